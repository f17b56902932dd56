/*
 * Shows one shared message box, a spinner or an image with optional text, over the front window
 * and takes it down again. The show and dismiss calls only queue work on the main run loop. There
 * showStatusNow or showImageNow cancels the timers, raises generation_, attaches the overlay,
 * fills the views and calls fadeIn, at once or after a grace delay. fadeIn lays out, positions and
 * animates the box, then starts the timer that leads to dismissNow if a duration was given.
 * Delayed callbacks compare a saved generation with generation_, so an outdated one leaves a newer
 * message alone.
 */
#include "platform/uikit/HUD.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"

namespace uikit {

// The appear and disappear notifications are posted with the status text; the touch notification
// is posted with its name alone.
const char* const ProgressHUDWillAppearNotification = "ProgressHUDWillAppearNotification";
const char* const ProgressHUDDidAppearNotification = "ProgressHUDDidAppearNotification";
const char* const ProgressHUDWillDisappearNotification = "ProgressHUDWillDisappearNotification";
const char* const ProgressHUDDidDisappearNotification = "ProgressHUDDidDisappearNotification";
const char* const ProgressHUDDidReceiveTouchEventNotification = "ProgressHUDDidReceiveTouchEventNotification";

namespace {

// The spinner: a ring of strokes drawn in the foreground colour.
class Spinner : public View {
public:
    // attachToWindow overwrites this with the current style's foreground colour on each show.
    Color color = Color::black();
    void draw(GraphicsContext& ctx, const Rect&) override {
        Rect b = bounds();
        // The shorter side sets the radius, less a margin of 2. In the 37 by 37 frame that
        // showStatusNow gives, r is 16.5 and each stroke runs from about 9.1 to 16.5 from the
        // centre.
        double r = std::min(b.width(), b.height()) / 2 - 2;
        for (int i = 0; i < 12; ++i) {
            double a = i * M_PI / 6;
            Path p;
            p.moveTo({b.midX() + std::cos(a) * r * 0.55, b.midY() + std::sin(a) * r * 0.55});
            p.lineTo({b.midX() + std::cos(a) * r, b.midY() + std::sin(a) * r});
            // Opacity climbs around the ring, from 0.25 for stroke 0 to 1.0 for stroke 11, which
            // makes the head and tail of the spinner.
            ctx.strokePath(p, color.withAlpha(0.25 + 0.75 * i / 11.0), 3);
        }
    }
};

// The full-window view under the box; it takes touches unless the mask lets them through.
class HUDOverlay : public View {
public:
    std::string className() const override { return "ProgressHUDOverlay"; }
    // A touch is only announced; whether it should dismiss the message is left to whoever observes
    // the notification.
    void touchesBegan(const Touch&) override {
        foundation::NotificationCenter::defaultCenter().post(ProgressHUDDidReceiveTouchEventNotification);
    }
};

}  // namespace

// Built on first use and kept until the program ends, so the queued lambdas and timers can hold a
// bare this.
ProgressHUD& ProgressHUD::shared() {
    static ProgressHUD hud;
    return hud;
}

void ProgressHUD::build() {
    // The views are made once and reused by later messages; only resetForTests drops them.
    if (overlay_) return;
    overlay_ = std::make_shared<HUDOverlay>();
    overlay_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    hud_ = std::make_shared<View>();
    hud_->setClipsToBounds(true);
    hud_->setUserInteractionEnabled(false);
    // Starting at zero makes the first show count as hidden, so the grace delay and the fade-in
    // both apply to it.
    hud_->setAlpha(0);
    overlay_->addSubview(hud_);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    imageView_->setHidden(true);
    hud_->addSubview(imageView_);
    statusLabel_ = std::make_shared<Label>();
    statusLabel_->textAlignment = TextAlignment::Center;
    statusLabel_->numberOfLines = 0;
    hud_->addSubview(statusLabel_);
    spinner_ = std::make_shared<Spinner>();
    spinner_->setHidden(true);
    hud_->addSubview(spinner_);
    // A keyboard that comes or goes while a message shows (a field taking
    // over from another) moves the message clear of the field again.
    auto& nc = foundation::NotificationCenter::defaultCenter();
    // The handler tests overlay_ first because resetForTests can drop the views while the
    // observers stay registered.
    for (const char* name : {KeyboardDidShowNotification, KeyboardDidHideNotification})
        keyboardWatch_.push_back(nc.addObserver(name, [this](const foundation::Notification&) {
            if (overlay_ && overlay_->window()) positionHUD();
        }));
}

// Light and Dark ignore the colour settings and pair with effectiveBackgroundColor to give black
// on white or white on black; foregroundColor counts only for Custom.
Color ProgressHUD::effectiveForegroundColor() const {
    switch (defaultStyle) {
        case Style::Light: return Color::black();
        case Style::Dark: return Color::white();
        case Style::Custom: return foregroundColor;
    }
    // Reached only if defaultStyle holds a value outside the enum.
    return foregroundColor;
}

Color ProgressHUD::effectiveBackgroundColor() const {
    switch (defaultStyle) {
        case Style::Light: return Color::white();
        case Style::Dark: return Color::black();
        case Style::Custom: return backgroundColor;
    }
    return backgroundColor;
}

double ProgressHUD::displayDurationForString(const std::string& s) const {
    // Counts decoded characters, not bytes, so accented text is not shown longer than plain text.
    // With the default minimum of 5, 10 characters give 1.1 seconds, raised to 5, while 100
    // characters give 6.5.
    double d = double(decodeUtf8(s).size()) * 0.06 + 0.5;
    return std::min(std::max(d, minimumDismissTimeInterval), maximumDismissTimeInterval);
}

// False during the grace delay, when the overlay is already attached but the box still has zero
// alpha. build makes hud_ and overlay_ together, so testing hud_ covers both.
bool ProgressHUD::isVisible() const { return hud_ && overlay_->superviewRaw() && hud_->alpha() > 0; }

std::shared_ptr<Window> ProgressHUD::frontWindow() {
    auto windows = Application::shared().windows();
    // Walks the list from its end, so the last window that passes every test wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& w = *it;
        if (!w->isHidden() && w->alpha() > 0 && w->windowLevel == Window::LevelNormal && w->isKeyWindow())
            return w;
    }
    return nullptr;
}

// A timer id of 0 means none is pending, so this may be called at any time, and repeatedly.
void ProgressHUD::cancelTimers() {
    auto& loop = foundation::RunLoop::main();
    if (fadeOutTimer_) loop.cancel(fadeOutTimer_);
    if (graceTimer_) loop.cancel(graceTimer_);
    fadeOutTimer_ = graceTimer_ = 0;
}

void ProgressHUD::attachToWindow() {
    build();
    auto w = frontWindow();
    // With no suitable window the overlay stays where it was, perhaps nowhere. Callers therefore
    // test its superview afterwards to learn whether they can go on.
    if (!w) return;
    if (overlay_->superviewRaw() != w.get()) {
        overlay_->removeFromSuperview();
        w->addSubview(overlay_);
    } else {
        // Views added to the window since the last message could otherwise cover the overlay.
        w->bringSubviewToFront(overlay_);
    }
    // Set on every show, since the window may have changed size while the overlay was detached;
    // positionHUD centres the box in these bounds.
    overlay_->setFrame(w->bounds());
    bool blocks = defaultMaskType != MaskType::None;
    overlay_->setUserInteractionEnabled(blocks);
    switch (defaultMaskType) {
        case MaskType::Black: overlay_->setBackgroundColor(Color::black().withAlpha(0.5)); break;
        case MaskType::Custom: overlay_->setBackgroundColor(backgroundLayerColor); break;
        default: overlay_->setBackgroundColor(Color::clear()); break;
    }
    hud_->setBackgroundColor(effectiveBackgroundColor());
    hud_->layer().cornerRadius = cornerRadius;
    statusLabel_->setFont(font);
    statusLabel_->setTextColor(effectiveForegroundColor());
    // spinner_ is declared as a plain View because Spinner is private to this file; the cast holds
    // because build puts nothing else there.
    static_cast<Spinner&>(*spinner_).color = effectiveForegroundColor();
}

// Sizes the box around its visible content. A 28 by 28 image over text of 100 by 20 gives a width
// of 100 + 24 = 124 and a height of 20 + 28 + 24 + 8 = 80.
void ProgressHUD::updateHUDFrame() {
    const double m = 12;
    Size text{0, 0};
    if (!statusLabel_->text().empty()) {
        TextMeasureOptions o;
        o.maxWidth = 200;
        o.maxHeight = 300;
        Size s = TextMeasurer::current().measure(statusLabel_->text(), statusLabel_->font(), o);
        // Rounded up so that the label is not narrower or shorter than the measured text.
        text = {std::ceil(s.width), std::ceil(s.height)};
    }
    bool imageUsed = imageView_->image() && !imageView_->isHidden();
    bool progressUsed = !spinner_->isHidden();
    Size content{0, 0};
    if (imageUsed) content = imageView_->frame().size;
    else if (progressUsed) content = spinner_->frame().size;
    double w = std::max(text.width, content.width) + 2 * m;
    // The gap of 8 is added only when there is both a picture or spinner and text to separate.
    double h = text.height + content.height + 2 * m + ((imageUsed || progressUsed) && text.height > 0 ? 8 : 0);
    hud_->setBounds({0, 0, std::max(minimumSize.width, w), std::max(minimumSize.height, h)});
    Rect b = hud_->bounds();
    // If minimumSize makes the box taller than its content, the spare height is split evenly. For
    // content of 80 in a box of 100, the top moves from 12 to 22.
    double contentTop = (b.height() - h) / 2 + m;
    if (imageUsed) imageView_->setCenter({b.midX(), contentTop + content.height / 2});
    if (progressUsed) spinner_->setCenter({b.midX(), contentTop + content.height / 2});
    double labelTop = contentTop + content.height + ((imageUsed || progressUsed) && text.height > 0 ? 8 : 0);
    statusLabel_->setFrame({b.midX() - text.width / 2, labelTop, text.width, text.height});
}

void ProgressHUD::positionHUD() {
    if (!overlay_) return;
    Rect b = overlay_->bounds();
    double midY = b.midY();
    // While the keyboard shows, the message keeps clear of the field being
    // typed into: in the room between the field and the keyboard, else in
    // the room above the field, else where it would stand anyway.
    auto& app = Application::shared();
    auto* field = dynamic_cast<const View*>(app.firstResponder());
    // The field is avoided only if it sits in the same window as the overlay, since its frame is
    // converted into the overlay's coordinates below.
    if (app.isKeyboardVisible() && field && field->window() && overlay_->window() == field->window()) {
        const Rect f = field->convertRect(field->bounds(), overlay_.get());
        const double kb = app.keyboardFrame().minY();  // the overlay covers the window
        const double top = overlay_->window()->windowSafeAreaInsets().top;
        // The box height plus 8 of clearance on each side, so the box must have its size before
        // this runs.
        const double need = hud_->bounds().height() + 16;
        // With the field ending at 300, the keyboard starting at 500 and a box 80 high, 200 is at
        // least 96, so the box centres at 400.
        if (std::min(kb, b.maxY()) - f.maxY() >= need) midY = (f.maxY() + std::min(kb, b.maxY())) / 2;
        else if (f.minY() - top >= need) midY = (top + f.minY()) / 2;
    }
    hud_->setCenter({b.midX() + offsetFromCenter.horizontal, midY + offsetFromCenter.vertical});
}

// A hook takes the place of updateHUDFrame only. positionHUD still follows, because it reads the
// box height, and it overrides any centre the hook has set.
void ProgressHUD::layoutNow() {
    if (layoutHook_) layoutHook_(*this);
    else updateHUDFrame();
    positionHUD();
}

// Without a duration the message stays up until something dismisses it.
void ProgressHUD::fadeIn(std::optional<double> duration) {
    layoutNow();
    auto& nc = foundation::NotificationCenter::defaultCenter();
    auto startFadeOut = [this](std::optional<double> d) {
        if (!d) return;
        // The timer belongs to the message current at this moment; a later show or dismiss raises
        // generation_ and the callback then does nothing.
        auto gen = generation_;
        fadeOutTimer_ = foundation::RunLoop::main().postDelayed(*d, [this, gen] {
            // Cleared first, because dismissNow calls cancelTimers and this timer has already
            // fired.
            fadeOutTimer_ = 0;
            if (gen == generation_) dismissNow(0, nullptr);
        });
    };
    // A box already fully shown just takes the new content and a new timer, with no second
    // animation and no appear notifications.
    if (hud_->alpha() >= 1) {
        startFadeOut(duration);
        return;
    }
    nc.post(ProgressHUDWillAppearNotification, statusLabel_->text());
    // Grows from 2/3 to full size while fading in.
    hud_->setTransform(AffineTransform::makeScale(2.0 / 3, 2.0 / 3));
    auto gen = generation_;
    View::animate(fadeInAnimationDuration, 0, 0,
                  [this] {
                      hud_->setTransform(AffineTransform::identity());
                      hud_->setAlpha(1);
                  },
                  [this, gen, duration, startFadeOut](bool) {
                      // The generation is compared before hud_ is touched, as resetForTests may
                      // have dropped the view. The display time starts only here, so the fade-in
                      // does not shorten it.
                      if (gen != generation_ || hud_->alpha() < 1) return;
                      foundation::NotificationCenter::defaultCenter().post(ProgressHUDDidAppearNotification,
                                                                           statusLabel_->text());
                      startFadeOut(duration);
                  });
}

void ProgressHUD::showImageNow(ImagePtr image, const std::string& status, std::optional<double> duration,
                               LayoutHook layout) {
    build();
    cancelTimers();
    // Makes the callbacks of the previous message stale, including a fade-out still running that
    // would otherwise remove the overlay.
    ++generation_;
    attachToWindow();
    if (!overlay_->superviewRaw()) return;  // no window to show on
    layoutHook_ = std::move(layout);
    progress_ = -1;
    spinner_->setHidden(true);
    if (image && shouldTintImages) {
        // withRenderingMode returns a copy, so the caller's image keeps its own mode.
        imageView_->setImage(image->renderingMode() == ImageRenderingMode::AlwaysTemplate
                                 ? image
                                 : image->withRenderingMode(ImageRenderingMode::AlwaysTemplate));
        imageView_->setTintColor(effectiveForegroundColor());
    } else {
        imageView_->setImage(image);
        imageView_->setTintColor(std::nullopt);
    }
    // updateHUDFrame reads the content size from this frame, so it must be set before fadeIn.
    imageView_->setFrame({0, 0, imageViewSize.width, imageViewSize.height});
    imageView_->setHidden(!image);
    statusLabel_->setText(status);
    statusLabel_->setHidden(status.empty());
    // The grace delay applies only while the box is hidden; a message already on screen is
    // replaced at once.
    if (graceTimeInterval > 0 && hud_->alpha() <= 0) {
        auto gen = generation_;
        graceTimer_ = foundation::RunLoop::main().postDelayed(graceTimeInterval, [this, gen, duration] {
            graceTimer_ = 0;
            if (gen == generation_) fadeIn(duration);
        });
    } else {
        fadeIn(duration);
    }
}

void ProgressHUD::showStatusNow(const std::string& status, double progress) {
    build();
    cancelTimers();
    ++generation_;
    attachToWindow();
    if (!overlay_->superviewRaw()) return;
    layoutHook_ = nullptr;
    // Kept for progress() to report; the spinner looks the same whatever the value, and -1 means
    // no progress was given.
    progress_ = progress;
    imageView_->setHidden(true);
    // Drops the previous message's picture, so the hidden view does not keep it alive.
    imageView_->setImage(nullptr);
    spinner_->setFrame({0, 0, 37, 37});
    spinner_->setHidden(false);
    statusLabel_->setText(status);
    statusLabel_->setHidden(status.empty());
    if (graceTimeInterval > 0 && hud_->alpha() <= 0) {
        auto gen = generation_;
        graceTimer_ = foundation::RunLoop::main().postDelayed(graceTimeInterval, [this, gen] {
            graceTimer_ = 0;
            if (gen == generation_) fadeIn(std::nullopt);
        });
    } else {
        fadeIn(std::nullopt);
    }
}

void ProgressHUD::dismissNow(double delay, std::function<void()> completion) {
    // With nothing attached there is nothing to fade, so the completion runs at once and no
    // notifications are posted.
    if (!overlay_ || !overlay_->superviewRaw()) {
        cancelTimers();
        if (completion) completion();
        return;
    }
    cancelTimers();
    auto gen = ++generation_;
    foundation::NotificationCenter::defaultCenter().post(ProgressHUDWillDisappearNotification, statusLabel_->text());
    View::animate(fadeOutAnimationDuration, delay, 0,
                  [this] {
                      hud_->setTransform(AffineTransform::makeScale(1.0 / 1.3, 1.0 / 1.3));
                      hud_->setAlpha(0);
                  },
                  [this, gen, completion](bool) {
                      // A newer show or dismiss has taken over, so the overlay must stay. The
                      // caller's completion still runs, so nobody waits forever.
                      if (gen != generation_) {
                          if (completion) completion();
                          return;
                      }
                      // The box is already transparent here, so undoing the shrink is not seen.
                      hud_->setTransform(AffineTransform::identity());
                      overlay_->removeFromSuperview();
                      foundation::NotificationCenter::defaultCenter().post(ProgressHUDDidDisappearNotification,
                                                                           statusLabel_->text());
                      if (completion) completion();
                  });
}

void ProgressHUD::show() { showWithStatus(""); }

void ProgressHUD::showWithStatus(const std::string& status) {
    // The status is captured by value because the lambda runs after this call has returned.
    foundation::RunLoop::main().post([this, status] { showStatusNow(status, -1); });
}

void ProgressHUD::showProgress(double progress, const std::string& status) {
    foundation::RunLoop::main().post([this, progress, status] { showStatusNow(status, progress); });
}

void ProgressHUD::showImage(ImagePtr image, const std::string& status) {
    // The display time is worked out now, from the limits set at the time of the call, not when
    // the queued show runs.
    showImage(std::move(image), status, displayDurationForString(status));
}

void ProgressHUD::showImage(ImagePtr image, const std::string& status, double duration, LayoutHook layout) {
    foundation::RunLoop::main().post([this, image, status, duration, layout] {
        showImageNow(image, status, duration, layout);
    });
}

// These three read their image setting when called; if it is null, the message shows as text only.
void ProgressHUD::showSuccess(const std::string& status) { showImage(successImage, status); }
void ProgressHUD::showError(const std::string& status) { showImage(errorImage, status); }
void ProgressHUD::showInfo(const std::string& status) { showImage(infoImage, status); }

void ProgressHUD::dismiss(std::function<void()> completion) { dismissWithDelay(0, std::move(completion)); }

void ProgressHUD::dismissWithDelay(double delay, std::function<void()> completion) {
    foundation::RunLoop::main().post([this, delay, completion] { dismissNow(delay, completion); });
}

// Works directly rather than through the run loop, so everything is down when it returns.
void ProgressHUD::resetForTests() {
    cancelTimers();
    // Timers are cancelled above, but animation completions may still arrive; the new generation
    // stops them before they reach the dropped views.
    ++generation_;
    if (overlay_) overlay_->removeFromSuperview();
    overlay_.reset();
    hud_.reset();
    spinner_.reset();
    imageView_.reset();
    statusLabel_.reset();
    layoutHook_ = nullptr;
    progress_ = -1;
    // A new object supplies the defaults declared in the class, so the values need not be repeated
    // here.
    ProgressHUD fresh;
    defaultStyle = fresh.defaultStyle;
    defaultMaskType = fresh.defaultMaskType;
    backgroundColor = fresh.backgroundColor;
    foregroundColor = fresh.foregroundColor;
    cornerRadius = fresh.cornerRadius;
    imageViewSize = fresh.imageViewSize;
    font = fresh.font;
    minimumSize = fresh.minimumSize;
    shouldTintImages = fresh.shouldTintImages;
    graceTimeInterval = fresh.graceTimeInterval;
    minimumDismissTimeInterval = fresh.minimumDismissTimeInterval;
    maximumDismissTimeInterval = fresh.maximumDismissTimeInterval;
    fadeInAnimationDuration = fresh.fadeInAnimationDuration;
    fadeOutAnimationDuration = fresh.fadeOutAnimationDuration;
    offsetFromCenter = fresh.offsetFromCenter;
}

}  // namespace uikit
