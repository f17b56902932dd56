#pragma once
// The loupe of the crop editor: a circle near the top of the screen, on the
// side away from the finger, showing the piece of a still snapshot of the
// host screen around the touch, enlarged, with a cross-hair on the touch.
// The snapshot is the host's view drawn at x = 20 on a black canvas 40
// points wider (scale 1); touch points are in the host view's coordinates.
#include <memory>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Image.h"

class ASMagnifierManger {
public:
    static ASMagnifierManger& sharedInstance();
    // The same instance with its parameters back at their defaults.
    ASMagnifierManger& copy();

    float magnifierWidth() const { return magnifierWidth_; }
    void setMagnifierWidth(float w);
    float magnification() const { return magnification_; }
    // 1 or less is ignored.
    void setMagnification(float m);
    const uikit::ImagePtr& cutScreenImage() const { return cutScreenImage_; }
    void setCutScreenImage(uikit::ImagePtr image) { cutScreenImage_ = std::move(image); }
    const uikit::Rect& cutScreenFrame() const { return cutScreenFrame_; }
    void setCutScreenFrame(const uikit::Rect& r) { cutScreenFrame_ = r; }

    // The loupe, made on first use.
    const std::shared_ptr<uikit::ImageView>& cutImageView();

    void magnifier_touchesBegan(uikit::Point p);
    void magnifier_touchesMoved(uikit::Point p);
    void magnifier_touchesEnded();

    // The piece of the image at the rectangle moved 20 to the right, clipped
    // to the image; nothing when none of it lies on the image.
    static uikit::ImagePtr ct_imageFromImage(const uikit::ImagePtr& image, const uikit::Rect& rect);
    // Where the loupe's centre goes for a touch (window coordinates).
    static uikit::Point loupeCentreForTouch(uikit::Point p);
    // The snapshot format the hosts hand over: the view at x = 20 on black.
    static uikit::ImagePtr hostSnapshot(uikit::View& view);

    void resetForTests();

private:
    ASMagnifierManger() = default;
    void place(uikit::Point p);
    void fill(uikit::Point p);
    float magnifierWidth_ = 90;
    float magnification_ = 1.5f;
    uikit::ImagePtr cutScreenImage_;
    uikit::Rect cutScreenFrame_;
    std::shared_ptr<uikit::ImageView> cutImageView_;
};
