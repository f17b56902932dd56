/*
 * Shows a content view centred on a mask laid over a host view, moving it in and out by changing
 * frame, transform, alpha and mask colour inside animations. An outside tap, Escape, a swipe and a
 * direct call can all lead to dismissWithStyle, whose completion takes the views down again.
 * presenting_ stays true through the exit while dismissing_ is set, so the input handlers test
 * both. The presenter must be owned by a shared_ptr, since show calls shared_from_this, and it
 * then holds itself until the exit completes.
 */
#include "platform/uikit/PopupPresenter.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Window.h"

namespace uikit {

// The reference back is weak because the presenter holds the mask in mask_; a strong one would
// form a cycle.
PopupMask::PopupMask(const Rect& frame, std::weak_ptr<PopupPresenter> presenter)
    : View(frame), presenter_(std::move(presenter)) {}

bool PopupMask::cancelKey() {
    // Locking keeps the presenter alive for the length of the call, even if the key dismisses it.
    // With the presenter gone the key is reported as not taken.
    auto p = presenter_.lock();
    return p && p->cancelKey();
}

bool PopupMask::confirmKey() {
    auto p = presenter_.lock();
    return p && p->confirmKey();
}

PopupPresenter::PopupPresenter(ViewPtr content) : content_(std::move(content)) {}

PopupPresenter::~PopupPresenter() {
    if (mask_) mask_->removeFromSuperview();
}

// The mask's bounds are the reference once there is a mask, the screen's before that. With no
// offset, a 200 x 100 view in a 400 x 800 mask rests at (100, 350).
Rect PopupPresenter::restingFrame() const {
    Rect hb = mask_ ? mask_->bounds() : DeviceProfile::current().screenBounds();
    Size s = content_ ? content_->bounds().size : Size{};
    return {hb.midX() - s.width / 2 + offsetFromCenter.horizontal, hb.midY() - s.height / 2 + offsetFromCenter.vertical,
            s.width, s.height};
}

void PopupPresenter::show(ViewPtr host, std::function<void()> completion) {
    // A call while the pop-up is up, its exit animation included, is dropped, and its completion
    // is not called.
    if (!content_ || presenting_) return;
    if (!host) host = Application::shared().keyWindowPtr();
    if (!host) return;
    std::weak_ptr<PopupPresenter> weak = shared_from_this();
    mask_ = std::make_shared<PopupMask>(host->bounds(), weak);
    mask_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    mask_->setBackgroundColor(maskColor);
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->handleMaskTap(g);
    });
    // The mask is the content's superview, so this recogniser also sees taps meant for controls
    // inside the content; cancelling touches would take those taps away from them.
    tap->cancelsTouchesInView = false;
    mask_->addGestureRecognizer(tap);
    host->addSubview(mask_);
    mask_->addSubview(content_);
    // Decided once per show: if both masks are zero here, setting one later has no effect until
    // the next show.
    if (dragDirections || sweepDirections) {
        pan_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
            if (auto me = weak.lock()) me->handlePan(static_cast<PanGestureRecognizer&>(g));
        });
        content_->addGestureRecognizer(pan_);
    }
    presenting_ = true;
    // A deliberate cycle: the caller may drop its pointer and the pop-up lives on until the exit's
    // completion clears this.
    keepAlive_ = shared_from_this();
    // Called before the frame and duration are worked out, so the callback can still resize the
    // content or change the offset and style.
    if (willPresent) willPresent(*this);
    Rect rest = restingFrame();
    content_->setFrame(rest);
    content_->setAlpha(1);
    content_->setTransform(AffineTransform::identity());
    double duration = popStyle == PopupPopStyle::None ? 0 : popDuration;
    // Start state, then the resting state inside the animation.
    Rect hb = mask_->bounds();
    // Slides start just out of sight. With a mask 800 high and a view 100 high resting at y 350,
    // SlideFromTop shifts by -450, putting its bottom edge at 0, and SlideFromBottom by 450,
    // putting its top at 800.
    switch (popStyle) {
        case PopupPopStyle::SlideFromTop: content_->setFrame(rest.offsetBy(0, -rest.maxY())); break;
        case PopupPopStyle::SlideFromBottom: content_->setFrame(rest.offsetBy(0, hb.height() - rest.minY())); break;
        case PopupPopStyle::SlideFromLeft: content_->setFrame(rest.offsetBy(-rest.maxX(), 0)); break;
        case PopupPopStyle::SlideFromRight: content_->setFrame(rest.offsetBy(hb.width() - rest.minX(), 0)); break;
        case PopupPopStyle::Scale: content_->setTransform(AffineTransform::makeScale(0.1, 0.1)); break;
        case PopupPopStyle::Fade: content_->setAlpha(0); break;
        case PopupPopStyle::None: break;
    }
    Color final = maskColor;
    mask_->setBackgroundColor(maskColor.withAlpha(0));
    View::animate(duration, 0, 0,
                  [this, rest, final] {
                      content_->setTransform(AffineTransform::identity());
                      content_->setFrame(rest);
                      content_->setAlpha(1);
                      mask_->setBackgroundColor(final);
                  },
                  [weak, completion](bool) {
                      auto me = weak.lock();
                      // A pop-up whose exit has already finished by now reports neither didPresent
                      // nor the completion.
                      if (!me || !me->presenting_) return;
                      if (me->didPresent) me->didPresent(*me);
                      if (completion) completion();
                  });
}

void PopupPresenter::dismiss(std::function<void()> completion) {
    dismissWithStyle(dismissStyle, dismissDuration, std::move(completion));
}

void PopupPresenter::dismissWithStyle(PopupDismissStyle style, double duration, std::function<void()> completion) {
    if (!presenting_ || dismissing_) return;
    dismissing_ = true;
    if (willDismiss) willDismiss(*this);
    if (style == PopupDismissStyle::None) duration = 0;
    // The present frame, not the resting one, so a view that was being dragged leaves from where
    // the finger had taken it.
    Rect f = content_->frame();
    Rect hb = mask_->bounds();
    auto self = shared_from_this();
    View::animate(duration, 0, 0,
                  [this, style, f, hb] {
                      switch (style) {
                          case PopupDismissStyle::SlideToBottom: content_->setFrame(f.offsetBy(0, hb.height() - f.minY())); break;
                          case PopupDismissStyle::SlideToTop: content_->setFrame(f.offsetBy(0, -f.maxY())); break;
                          case PopupDismissStyle::SlideToLeft: content_->setFrame(f.offsetBy(-f.maxX(), 0)); break;
                          case PopupDismissStyle::SlideToRight: content_->setFrame(f.offsetBy(hb.width() - f.minX(), 0)); break;
                          case PopupDismissStyle::Scale: content_->setTransform(AffineTransform::makeScale(0.1, 0.1)); break;
                          case PopupDismissStyle::Fade: content_->setAlpha(0); break;
                          case PopupDismissStyle::None: break;
                      }
                      mask_->setBackgroundColor(maskColor.withAlpha(0));
                  },
                  [self, completion](bool) {
                      // The content is put back to full size and opacity because the caller may
                      // show it again, and the pan is removed because each show that needs one
                      // adds its own. The flags are cleared before the callbacks, which therefore
                      // see isPresenting() as false.
                      self->content_->removeFromSuperview();
                      self->content_->setTransform(AffineTransform::identity());
                      self->content_->setAlpha(1);
                      if (self->pan_) self->content_->removeGestureRecognizer(self->pan_.get());
                      self->pan_.reset();
                      if (self->mask_) self->mask_->removeFromSuperview();
                      self->mask_.reset();
                      self->presenting_ = false;
                      self->dismissing_ = false;
                      if (self->didDismiss) self->didDismiss(*self);
                      if (completion) completion();
                      // The captured self still holds the presenter while its own reference is
                      // dropped.
                      self->keepAlive_.reset();
                  });
}

void PopupPresenter::handleMaskTap(GestureRecognizer& g) {
    if (!presenting_ || dismissing_) return;
    Point p = g.locationInView(content_.get());
    if (content_->pointInside(p)) return;  // a tap on the view itself
    tappedOutside();
}

// maskTouched runs whether or not the tap dismisses, and first, so it can still change
// dismissOnMaskTouched. If it dismisses by itself, the second dismiss is ignored.
void PopupPresenter::tappedOutside() {
    if (maskTouched) maskTouched(*this);
    if (dismissOnMaskTouched) dismiss();
}

// With no cancel control to tap and outside taps not dismissing, the key is left to others and
// maskTouched is not called.
bool PopupPresenter::cancelKey() {
    if (!presenting_ || dismissing_) return false;
    if (KeyControls::tap(keyControls.cancel)) return true;
    if (!dismissOnMaskTouched) return false;
    tappedOutside();
    return true;
}

bool PopupPresenter::confirmKey() { return presenting_ && !dismissing_ && KeyControls::tap(keyControls.confirm); }

void PopupPresenter::handlePan(PanGestureRecognizer& g) {
    if (!presenting_ || dismissing_) return;
    Point t = g.translationInView(mask_.get());
    Rect rest = restingFrame();
    // Drops the part of the movement that is not permitted: with only PopupDirectionDown set, (30,
    // 40) becomes (0, 40) and (30, -40) becomes (0, 0).
    auto allowed = [&](double dx, double dy) {
        Point a{0, 0};
        if ((dx < 0 && (dragDirections & PopupDirectionLeft)) || (dx > 0 && (dragDirections & PopupDirectionRight))) a.x = dx;
        if ((dy < 0 && (dragDirections & PopupDirectionUp)) || (dy > 0 && (dragDirections & PopupDirectionDown))) a.y = dy;
        return a;
    };
    switch (g.state()) {
        case GestureState::Began:
        case GestureState::Changed: {
            Point a = allowed(t.x, t.y);
            content_->setFrame(rest.offsetBy(a.x, a.y));
            break;
        }
        case GestureState::Ended: {
            Point v = g.velocityInView(mask_.get());
            unsigned dir = 0;
            // The faster axis names the direction, and a tie counts as vertical.
            if (std::fabs(v.x) > std::fabs(v.y)) dir = v.x < 0 ? PopupDirectionLeft : PopupDirectionRight;
            else dir = v.y < 0 ? PopupDirectionUp : PopupDirectionDown;
            // Only sweepDirections matters here, so a swipe can dismiss in a direction the view
            // cannot be dragged in. A velocity of (200, 1200) has length of about 1217 and counts
            // as a downward swipe.
            if (std::hypot(v.x, v.y) > 1000 && (sweepDirections & dir)) {
                dismissWithStyle(sweepDismissStyle, dismissDuration, nullptr);
                return;
            }
            View::animate(0.25, [this, rest] { content_->setFrame(rest); });
            break;
        }
        default:
            // Other states, a cancelled pan among them, put the view back at once without
            // animation.
            content_->setFrame(rest);
            break;
    }
}

}  // namespace uikit
