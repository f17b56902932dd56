/*
 * Draws and drives a slider whose value part grows to either side from the middle of its track. A
 * pan and a tap both end in panFirstCenterImage, which turns the touch into a value with
 * valueForX, clamps it and hands it to setValue; that stores it, asks for a redraw and tells the
 * delegate. Drawing goes the other way, from value to place, through xForValue. The setters keep
 * left_, top_ and span_ worked out from the bounds, so the frame has to be set before them and
 * ReloadView called after a resize.
 */
#include "editing/MJSlider.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Layouts.h"

using namespace uikit;

std::shared_ptr<MJSlider> MJSlider::initWithFrame(const Rect& frame) {
    auto s = std::shared_ptr<MJSlider>(new MJSlider());
    s->setFrame(frame);
    s->setBackgroundColor(Color{1, 1, 0, 1});
    // setRadius leaves the middle's width out of span_, so setMiddleWidth has to come after it,
    // here and in initWithCoder. At a width of 300 and a radius of 10, left_ is 34 and span_ is
    // 300 - 68 - 20 = 212.
    s->setRadius(10);
    s->setSliderHeight(20);
    s->lineWidth = 1;
    s->setMiddleWidth(0);
    s->fillColor = Color::red();
    s->unFillColor = Color::gray();
    s->addRecognisers();
    return s;
}

std::shared_ptr<MJSlider> MJSlider::initWithCoder(const foundation::Value& node) {
    auto s = std::shared_ptr<MJSlider>(new MJSlider());
    s->addRecognisers();
    const auto& f = node["frame"].array();
    if (f.size() == 4) s->setFrame({f[0].asDouble(), f[1].asDouble(), f[2].asDouble(), f[3].asDouble()});
    if (node["minValue"].isNumber()) s->minValue = node["minValue"].asDouble();
    if (node["maxValue"].isNumber()) s->maxValue = node["maxValue"].asDouble();
    if (node["radius"].isNumber()) s->setRadius(node["radius"].asDouble());
    if (node["sliderHeight"].isNumber()) s->setSliderHeight(node["sliderHeight"].asDouble());
    if (node["lineWidth"].isNumber()) s->lineWidth = node["lineWidth"].asDouble();
    if (node["MiddleWidth"].isNumber()) s->setMiddleWidth(node["MiddleWidth"].asDouble());
    if (auto c = colorFromValue(node["fillColor"])) s->fillColor = *c;
    if (auto c = colorFromValue(node["unFillColor"])) s->unFillColor = *c;
    // The argument is ignored: the middle is worked out from minValue and maxValue, which
    // therefore have to be read from the node first.
    s->setMiddleValue(0);
    return s;
}

void MJSlider::registerLayoutClass() {
    Layouts::registerClass("MJSlider", [](const foundation::Value& node) -> ViewPtr { return initWithCoder(node); });
}

void MJSlider::addRecognisers() {
    // The slider owns its recognisers and they own the handler, so a strong pointer here would
    // keep the slider alive for ever.
    std::weak_ptr<MJSlider> weak = std::static_pointer_cast<MJSlider>(self());
    auto handler = [weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->panFirstCenterImage(g);
    };
    panGes_ = std::make_shared<PanGestureRecognizer>(handler);
    tapGes_ = std::make_shared<TapGestureRecognizer>(handler);
    addGestureRecognizer(panGes_);
    addGestureRecognizer(tapGes_);
}

// For a range that spans zero this is its midpoint: -5 to 5 gives 0.
void MJSlider::setMiddleValue(double) { middleValue_ = (std::fabs(maxValue) - std::fabs(minValue)) / 2; }

void MJSlider::setRadius(double r) {
    radius_ = r;
    left_ = r + 24;
    span_ = bounds().width() - 2 * left_ - 2 * radius_;
    setNeedsDisplay();
}

void MJSlider::setSliderHeight(double h) {
    sliderHeight_ = h;
    top_ = (bounds().height() - h) / 2;
    setNeedsDisplay();
}

void MJSlider::setMiddleWidth(double w) {
    middleWidth_ = w;
    span_ = bounds().width() - 2 * left_ - 2 * radius_ - middleWidth_;
    setNeedsDisplay();
}

void MJSlider::ReloadView() {
    top_ = (bounds().height() - sliderHeight_) / 2;
    span_ = bounds().width() - 2 * left_ - 2 * radius_ - middleWidth_;
    setNeedsDisplay();
}

// Does not clamp, and calls the delegate even when the value is unchanged or set from code; a
// delegate that calls setValue from that callback without a condition would recurse.
void MJSlider::setValue(double v) {
    value_ = v;
    setNeedsDisplay();
    if (auto d = delegate.lock()) d->MJSliderValueHaveChange(v, *this);
}

double MJSlider::xForValue(double v) const {
    const double m = std::fabs(maxValue);
    return bounds().width() / 2 + (m > 0 ? v / m : 0) * span_ / 2;
}

double MJSlider::valueForX(double x) const {
    const double W = bounds().width(), half = span_ / 2, m = std::fabs(maxValue);
    // A touch on the middle's own width counts as the middle value. On either side the distance is
    // measured from that width's edge: with width 300, span_ 212, no middle width and a maxValue
    // of 5, x = 203 gives 53 / 106 x 5 = 2.5.
    if (x > (W - middleWidth_) / 2 && x < (W + middleWidth_) / 2) return middleValue_;
    if (half <= 0) return middleValue_;
    if (x <= (W - middleWidth_) / 2) return (x - (W - middleWidth_) / 2) / half * m;
    return (x - (W + middleWidth_) / 2) / half * m;
}

void MJSlider::panFirstCenterImage(GestureRecognizer& g) {
    if (g.state() == GestureState::Possible || g.state() == GestureState::Failed) return;
    // std::clamp needs minValue to be no greater than maxValue.
    double v = std::clamp(valueForX(g.locationInView(this).x), minValue, maxValue);
    setValue(v);
    if (g.state() == GestureState::Ended)
        if (auto d = delegate.lock()) d->MJSliderValueChangedEnd(value_, *this);
}

void MJSlider::draw(GraphicsContext& ctx, const Rect&) {
    const double W = bounds().width(), r = radius_, mw = middleWidth_;
    Rect track{left_ - r, top_, W - 2 * left_ + 2 * r, sliderHeight_};
    Path t = Path::roundedRect(track, r);
    ctx.fillPath(t, unFillColor);
    ctx.strokePath(t, Color::gray(), lineWidth);
    const double xv = xForValue(value_);
    // The value part, from the middle to the value's end.
    double knobX = W / 2;
    if (std::fabs(value_ - middleValue_) >= 1e-12 && xv > W / 2) {
        ctx.fillPath(Path::roundedRect({W / 2 - mw / 2, top_, xv + r + mw / 2 + r - (W / 2 - mw / 2), sliderHeight_},
                                       RectCornerTopRight | RectCornerBottomRight, {r, r}),
                     fillColor);
        // The knob's centre lies one radius beyond xv, so that at maxValue it ends flush with the
        // track: with width 300 and radius 10, xv is 256, the centre 266 and both right edges 276.
        knobX = xv + r;
    } else if (std::fabs(value_ - middleValue_) >= 1e-12) {
        double x0 = xv - r - mw / 2 - r;
        ctx.fillPath(Path::roundedRect({x0, top_, W / 2 + mw / 2 - x0, sliderHeight_},
                                       RectCornerTopLeft | RectCornerBottomLeft, {r, r}),
                     fillColor);
        knobX = xv - r;
    }
    // The knob, at every value: the capsule of the middle, drawn over the
    // value part's end in a white ring so that it stands out of the part it ends.
    const double ring = 2;
    Path outer = Path::roundedRect({knobX - mw / 2 - r - ring, top_ - ring, mw + 2 * (r + ring), sliderHeight_ + 2 * ring},
                                   r + ring);
    ctx.fillPath(outer, Color::white());
    ctx.strokePath(outer, Color::gray(), lineWidth);
    ctx.fillPath(Path::roundedRect({knobX - mw / 2 - r, top_, mw + 2 * r, sliderHeight_}, r), fillColor);
}
