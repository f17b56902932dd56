#pragma once
// The tune slider of the filter screen: its zero sits in the middle of the
// track and the value part fills from the middle towards the value. A pan or
// a tap sets the value from the touch; the delegate hears every change and
// the end of each gesture.
#include <memory>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"

class MJSlider;

class MJSliderDelegate {
public:
    virtual ~MJSliderDelegate() = default;
    virtual void MJSliderValueHaveChange(double value, MJSlider& slider) {}
    virtual void MJSliderValueChangedEnd(double value, MJSlider& slider) {}
    virtual void MJSliderFrameHadChanged() {}
};

class MJSlider : public uikit::Control {
public:
    // Made in code: the code defaults (radius 10, height 20, red on grey).
    static std::shared_ptr<MJSlider> initWithFrame(const uikit::Rect& frame);
    // Made by a layout: only the recognisers; the attributes come from the node.
    static std::shared_ptr<MJSlider> initWithCoder(const foundation::Value& node);
    static void registerLayoutClass();
    std::string className() const override { return "MJSlider"; }

    double value() const { return value_; }
    // Stores, redraws and tells the delegate.
    void setValue(double v);
    double minValue = 0, maxValue = 1;
    double middleValue() const { return middleValue_; }
    void setMiddleValue(double ignored);
    double radius() const { return radius_; }
    void setRadius(double r);
    double sliderHeight() const { return sliderHeight_; }
    void setSliderHeight(double h);
    double lineWidth = 1;
    double MiddleWidth() const { return middleWidth_; }
    void setMiddleWidth(double w);
    uikit::Color fillColor = uikit::Color::red();
    uikit::Color unFillColor = uikit::Color::gray();
    std::weak_ptr<MJSliderDelegate> delegate;
    const std::shared_ptr<uikit::PanGestureRecognizer>& panGes() const { return panGes_; }
    const std::shared_ptr<uikit::TapGestureRecognizer>& tapGes() const { return tapGes_; }

    void ReloadView();
    // The value for a touch at x (before clamping and without setting it).
    double valueForX(double x) const;
    // Where a value sits on the track.
    double xForValue(double v) const;
    void panFirstCenterImage(uikit::GestureRecognizer& g);
    void draw(uikit::GraphicsContext& ctx, const uikit::Rect& rect) override;
    bool hasDefaultTapAction() const override { return false; }

private:
    MJSlider() = default;
    void addRecognisers();
    double value_ = 0, middleValue_ = 0;
    double radius_ = 10, sliderHeight_ = 20, middleWidth_ = 0;
    double left_ = 34, top_ = 0, span_ = 0;
    std::shared_ptr<uikit::PanGestureRecognizer> panGes_;
    std::shared_ptr<uikit::TapGestureRecognizer> tapGes_;
};
