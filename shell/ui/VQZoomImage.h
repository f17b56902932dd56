#pragma once
// One image the user can pinch to zoom between 1x and 3x, pan while zoomed
// and double-tap to toggle between 1x and 2x; the image stays centred while
// it is smaller than the visible area. Screens place it through their
// layouts (class "VQZoomImage") and give it an image through setImage.
#include <memory>
#include <optional>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/ScrollView.h"

class VQZoomImage : public uikit::View, public uikit::ScrollViewDelegate {
public:
    static std::shared_ptr<VQZoomImage> initWithFrame(const uikit::Rect& frame);
    // Layouts make the view through its coder path.
    static void registerLayoutClass();
    std::string className() const override { return "VQZoomImage"; }

    // Every frame change lays the view out again.
    void setFrame(const uikit::Rect& frame) override;
    void setupUI();

    const uikit::ImagePtr& image() const { return image_; }
    // Back to 1x (animated) when zoomed in, then shows the image.
    void setImage(uikit::ImagePtr image);
    int ZoomScale() const { return zoomScale_; }
    void setZoomScale(int scale);
    const std::optional<uikit::Color>& BackgroudColor() const { return backgroundColour_; }
    void setBackgroudColor(const uikit::Color& color);

    // The double tap: above 1x back to 1x, else to 2x, animated.
    void tapimageview();

    const std::shared_ptr<uikit::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<uikit::ImageView>& imageview() const { return imageview_; }

    uikit::ViewPtr viewForZoomingInScrollView(uikit::ScrollView&) override { return imageview_; }
    void scrollViewDidZoom(uikit::ScrollView& scrollView) override;

private:
    VQZoomImage() = default;
    std::shared_ptr<uikit::ScrollView> scrollView_;
    std::shared_ptr<uikit::ImageView> imageview_;
    uikit::ImagePtr image_;
    int zoomScale_ = 0;
    std::optional<uikit::Color> backgroundColour_;
};
