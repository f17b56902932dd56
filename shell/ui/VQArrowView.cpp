/*
 * Builds a bubble of buttons, sizes it and cuts it to an outline with an arrow. After creation the
 * caller sets the button size, arrow height and column count, then draws either a menu, which
 * picks its own arrow side, or a hint, which uses the side already set. Both replace the old
 * buttons and post the outline to the main loop. A tap recogniser on the window dismisses the
 * view, while button taps reach the delegate as an index.
 */
#include "shell/ui/VQArrowView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"
#include "shell/ui/VQView.h"

using namespace uikit;

namespace {

// The app's one window: the key window, else the first one.
std::shared_ptr<Window> appWindow() {
    if (auto w = Application::shared().keyWindowPtr()) return w;
    auto windows = Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

}  // namespace

std::shared_ptr<VQArrowView> VQArrowView::initWithFrame(const Rect& frame, Point point, std::vector<std::string> imageArray,
                                                        std::vector<std::string> titleArray,
                                                        const std::shared_ptr<View>& superView) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<VQArrowView> v(new VQArrowView());
    v->point = point;
    v->imageArray = std::move(imageArray);
    v->titleArray = std::move(titleArray);
    v->superView = superView;
    v->radius = 3;
    // The frame's own y is ignored in favour of the point's.
    v->setFrame({frame.x(), point.y, frame.width(), frame.height()});
    v->tag = kViewTag;
    // The view owns the recogniser, so a strong capture here would be a cycle and the view would
    // never be freed.
    std::weak_ptr<VQArrowView> weak = v;
    v->tap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto me = weak.lock()) me->DismissArrow();
    });
    if (auto w = appWindow()) {
        w->addGestureRecognizer(v->tap_);
        v->window_ = w;
    }
    v->maxCount_ = 1;
    return v;
}

VQArrowView::~VQArrowView() { detachFromWindow(); }

void VQArrowView::detachFromWindow() {
    if (!tap_) return;
    // A window that is itself going away takes its recognisers with it.
    if (auto w = window_.lock()) w->removeGestureRecognizer(tap_.get());
    // Forgetting the window makes a second call harmless, as when the destructor follows
    // DismissArrow.
    window_.reset();
}

void VQArrowView::setMaxCount(int count) {
    int n = static_cast<int>(titleArray.size());
    // With 3 titles, a count of 5 is stored as 3. Zero or less is stored as given, and columns()
    // then treats it as 1.
    maxCount_ = count > n ? n : count;
}

int VQArrowView::rows() const {
    int n = static_cast<int>(titleArray.size());
    // Rounds up so that a part-filled row counts: 5 titles in 2 columns give (5 + 1) / 2 = 3 rows.
    return (n + columns() - 1) / columns();
}

// Needs BtnSize, arrowHeight and the column count set beforehand, since the frame is computed from
// them.
void VQArrowView::DrawArrow() {
    BtnType = 1;
    auto old = subviews();
    for (auto& s : old) s->removeFromSuperview();

    const double m = BtnSize.width * columns();
    const double h = BtnSize.height * rows();
    const Point p = point;
    Size container{0, 0};
    if (auto c = superView.lock()) container = c->frame().size;
    const double CW = container.width, CH = container.height;

    double y1 = p.y - h / 2;
    // Applies only to a point far below the container: with h 100, CH 600 and p.y 700, y1 is 650
    // and is pulled back to 530.
    if (y1 > CH) y1 = CH - h / 2 - 20;
    double y2 = p.y - (h + 20);
    if (y2 > CH) y2 = CH - (h + 20) - 20;

    Rect f;
    // The menu goes under the point when the grid fits there, centred in the container whatever
    // the point's x. Otherwise a point within 50 of the left or right edge puts the arrow on that
    // side, and any other point puts the menu above with the arrow below.
    if (p.y <= CH - h) {
        arrowdirection = Top;
        f = {(CW - 20 - m) / 2, p.y, m + 20, h + arrowHeight};
    } else if (p.x < 50) {
        arrowdirection = Left;
        f = {p.x, y1 - 50, m + 40, h};
    } else if (p.x > CW - 50) {
        arrowdirection = Right;
        f = {p.x - (m + 20), y1, m + 40, h};
    } else {
        arrowdirection = Bottom;
        f = {p.x - m / 2, y2, m + 20, h + 20};
    }
    setFrame(f);
    // The point now holds the frame's origin, so set it again before another DrawArrow around the
    // same spot.
    point = f.origin;
    buildButtons(true);
    scheduleOutline();
}

void VQArrowView::DrawPoint() {
    BtnType = 0;
    auto old = subviews();
    for (auto& s : old) s->removeFromSuperview();
    const double m = BtnSize.width * columns();
    const double h = BtnSize.height * rows();
    bool vertical = arrowdirection == Top || arrowdirection == Bottom;
    // Centred on the point's x, with one radius of extra room along the arrow's axis. One column
    // and two rows of 100 x 40 at radius 3 with a Top arrow give 100 x 83.
    setFrame({point.x - m / 2, point.y, vertical ? m : m + radius, vertical ? h + radius : h});
    buildButtons(false);
    scheduleOutline();
}

void VQArrowView::buildButtons(bool menu) {
    const int c = columns();
    // Menu buttons are shifted to clear the arrow, and the 10 added below is half of the 20 by
    // which the menu is wider than its grid.
    const double x0 = menu && (arrowdirection == Left || arrowdirection == Right) ? radius : 0;
    const double y0 = menu && arrowdirection == Top ? arrowHeight : 0;
    std::weak_ptr<VQArrowView> weak = std::static_pointer_cast<VQArrowView>(self());
    for (size_t i = 0; i < titleArray.size(); ++i) {
        // Fills row by row: with 3 columns, index 4 goes to column 1 of row 1.
        const int col = static_cast<int>(i) % c, row = static_cast<int>(i) / c;
        Rect frame = menu ? Rect{x0 + 10 + BtnSize.width * col, y0 + BtnSize.height * row, BtnSize.width, BtnSize.height}
                          : Rect{BtnSize.width * col, BtnSize.height * row, BtnSize.width, BtnSize.height};
        auto b = std::make_shared<Button>(ButtonType::Custom, frame);
        b->setTitle(titleArray[i]);
        // The icon list may be shorter than the titles; the remaining buttons show text only.
        ImagePtr icon = i < imageArray.size() ? Image::named(imageArray[i]) : nullptr;
        if (menu) {
            b->setTitleColor(Color::white());
            // Menu icons are turned white to match the titles, except the one titled "OCR", which
            // keeps its own colours.
            if (icon && titleArray[i] != "OCR") icon = icon->tinted(Color::white());
            b->titleLabel()->setFont(Font::named("SFProText-Medium", isPad() ? 11 : 12));
        } else {
            b->setTitleColor(Color::black());
            b->titleLabel()->setFont(Font::system(15));
        }
        if (icon) b->setImage(icon);
        b->tag = kButtonTagBase + static_cast<int>(i);
        b->addAction(ControlEventTouchUpInside, [weak](Control& sender) {
            if (auto me = weak.lock()) me->btnAction(static_cast<Button&>(sender));
        });
        addSubview(b);
        VQButton::imagePositionStyle(*b, 2, menu ? 3 : 0);
    }
}

void VQArrowView::scheduleOutline() {
    setNeedsDisplay();
    std::weak_ptr<VQArrowView> weak = std::static_pointer_cast<VQArrowView>(self());
    // Size, side and radius are read when the post runs, so changes made right after drawing still
    // count. The weak reference lets a view released in the meantime simply be skipped.
    foundation::RunLoop::main().post([weak] {
        auto me = weak.lock();
        if (!me) return;
        Size s = me->frame().size;
        auto mask = std::make_shared<ShapeLayer>();
        mask->frame = me->bounds();
        mask->path = outline(s, me->arrowdirection, me->radius, me->arrowHeight);
        mask->contentsScale = DeviceProfile::current().scale;
        me->layer().mask = mask;
        me->setBackgroundColor(bodyColor());
    });
}

// Traces the body clockwise from just after the top left corner, adding the arrow while passing
// its side. Only Top uses A for the arrow; the other sides use R for its depth and half width. For
// 100 x 60 with A 8 and R 3, Top runs (3, 8), (42, 8), (50, 0), (58, 8), (97, 8). An unknown
// direction gives a plain rounded rectangle.
Path VQArrowView::outline(Size size, unsigned direction, double R, double A) {
    const double W = size.width, H = size.height;
    // The body rectangle; the arrow stands out of one of its sides.
    double x0 = 0, y0 = 0, x1 = W, y1 = H;
    switch (direction) {
        case Top: y0 = A; break;
        case Left: x0 = R; break;
        case Bottom: y1 = H - R; break;
        case Right: x1 = W - R; break;
        default: break;
    }
    const double q = M_PI / 2;
    Path p;
    p.moveTo({x0 + R, y0});
    if (direction == Top) {
        p.lineTo({W / 2 - A, A});
        p.lineTo({W / 2, 0});
        p.lineTo({W / 2 + A, A});
    }
    p.lineTo({x1 - R, y0});
    p.addArc({x1 - R, y0 + R}, R, -q, 0, true);
    if (direction == Right) {
        p.lineTo({W - R, H / 2 - R});
        p.lineTo({W, H / 2});
        p.lineTo({W - R, H / 2 + R});
    }
    p.lineTo({x1, y1 - R});
    p.addArc({x1 - R, y1 - R}, R, 0, q, true);
    if (direction == Bottom) {
        p.lineTo({W / 2 + R, H - R});
        p.lineTo({W / 2, H});
        p.lineTo({W / 2 - R, H - R});
    }
    p.lineTo({x0 + R, y1});
    p.addArc({x0 + R, y1 - R}, R, q, 2 * q, true);
    if (direction == Left) {
        p.lineTo({R, H / 2 + R});
        p.lineTo({0, H / 2});
        p.lineTo({R, H / 2 - R});
    }
    p.lineTo({x0, y0 + R});
    p.addArc({x0 + R, y0 + R}, R, 2 * q, 3 * q, true);
    p.close();
    return p;
}

void VQArrowView::DismissArrow() {
    auto keep = self();  // the superview may hold the last reference
    removeFromSuperview();
    if (auto c = superView.lock()) {
        // Resets the container's corners and leaves it with a clear border; the delegate is not
        // told of the dismissal.
        c->layer().cornerRadius = 0;
        c->setClipsToBounds(true);
        c->layer().borderWidth = 2;
        c->layer().borderColor = Color::clear();
        markDisplayDirty();
    }
    detachFromWindow();
}

void VQArrowView::btnAction(Button& button) {
    // The tag carries the index: 1230012303 gives 2. Nothing happens once the delegate is gone.
    if (auto d = delegate.lock()) d->DidSelectedIndex(button.tag - kButtonTagBase, *this);
}

void VQAlertController::tapGesAlert(AlertController& alert) { alert.dismissOnTapOutside = true; }

void VQAlertController::tap(AlertController& alert) { alert.dismiss(true); }
