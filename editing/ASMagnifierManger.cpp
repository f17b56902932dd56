/*
 * Shows a loupe over a still picture: a touch-down or a move first places the round view, then
 * fills it with the square of the snapshot around the finger. The snapshot has to be set before
 * the touches, because without one the loupe gets no picture. The shared instance keeps the
 * settings, the snapshot and one view, which is built on first use and leaves its window when the
 * touch ends. hostSnapshot puts the view 20 pixels in from the left and ct_imageFromImage adds the
 * same 20 when it cuts, so the two must change together.
 */
#include "editing/ASMagnifierManger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQViewSnapshot.h"

using namespace uikit;

ASMagnifierManger& ASMagnifierManger::sharedInstance() {
    static ASMagnifierManger instance;
    return instance;
}

// No second object is made, so the reset reaches everyone who uses the instance. The snapshot is
// dropped too: set it after this call, not before.
ASMagnifierManger& ASMagnifierManger::copy() {
    magnifierWidth_ = 90;
    magnification_ = 1.5f;
    cutScreenImage_ = nullptr;
    cutScreenFrame_ = {};
    return *this;
}

void ASMagnifierManger::resetForTests() {
    if (cutImageView_) cutImageView_->removeFromSuperview();
    cutImageView_ = nullptr;
    copy();
}

void ASMagnifierManger::setMagnifierWidth(float w) {
    magnifierWidth_ = w;
    if (cutImageView_) {
        cutImageView_->setFrame({0, 0, w, w});
        cutImageView_->layer().cornerRadius = w / 2;
    }
}

void ASMagnifierManger::setMagnification(float m) {
    // Staying above 1 keeps the divisor in fill away from zero and the cut smaller than the loupe.
    if (m > 1) magnification_ = m;
}

const std::shared_ptr<ImageView>& ASMagnifierManger::cutImageView() {
    if (cutImageView_) return cutImageView_;
    const float W = magnifierWidth_;
    cutImageView_ = std::make_shared<ImageView>(Rect{0, 0, W, W});
    cutImageView_->setClipsToBounds(true);
    cutImageView_->layer().borderWidth = 2;
    cutImageView_->layer().borderColor = VQColor::VQMainColor();
    cutImageView_->layer().cornerRadius = W / 2;
    cutImageView_->setContentMode(ContentMode::ScaleToFill);
    cutImageView_->accessibilityIdentifier = "magnifier";
    // The arms are 22 long and centred: at width 90, h is 34 and each line runs from 34 to 56,
    // around the middle at 45.
    const float h = (W - 22) / 2;
    auto line = [&](Point from, Point to) {
        auto l = std::make_shared<ShapeLayer>();
        l->frame = {0, 0, W, W};
        l->path.moveTo(from);
        l->path.lineTo(to);
        l->lineWidth = 2;
        l->strokeColor = VQColor::VQMainColor();
        l->fillColor = VQColor::VQMainColor();
        cutImageView_->layer().addSublayer(l);
    };
    line({W / 2, h}, {W / 2, h + 22});
    line({h, W / 2}, {h + 22, W / 2});
    return cutImageView_;
}

Point ASMagnifierManger::loupeCentreForTouch(Point p) {
    const double screenW = DeviceProfile::current().screenBounds().width();
    // On a screen 390 wide, a touch at x = 100 puts the centre at (290, 100); from x = 195 on it
    // is (100, 100).
    return p.x < screenW / 2 ? Point{screenW - 100, 100} : Point{100, 100};
}

void ASMagnifierManger::place(Point p) { cutImageView()->setCenter(loupeCentreForTouch(p)); }

void ASMagnifierManger::fill(Point p) {
    // At width 90 and magnification 1.5 the cut is 60 a side, so a touch at (100, 200) takes the
    // square that starts at (70, 170).
    const float s = magnifierWidth_ / magnification_;
    const float x = static_cast<float>(p.x) - s / 2, y = static_cast<float>(p.y) - s / 2;
    cutImageView()->setImage(ct_imageFromImage(cutScreenImage_, {x, y, s, s}));
}

void ASMagnifierManger::magnifier_touchesBegan(Point p) {
    place(p);
    fill(p);
    if (auto* w = Application::shared().keyWindow()) {
        // place has already built the view, so the member is not null here. A loupe still on this
        // window is only raised.
        if (cutImageView_->superviewRaw() != w) w->addSubview(cutImageView_);
        else w->bringSubviewToFront(cutImageView_);
    }
}

void ASMagnifierManger::magnifier_touchesMoved(Point p) {
    place(p);
    fill(p);
}

void ASMagnifierManger::magnifier_touchesEnded() {
    if (cutImageView_) cutImageView_->removeFromSuperview();
}

ImagePtr ASMagnifierManger::ct_imageFromImage(const ImagePtr& image, const Rect& rect) {
    if (!image || !image->rgba()) return nullptr;
    // Whole pixels covering the rectangle, clipped to the image.
    const double x0 = std::floor(rect.x() + 20), y0 = std::floor(rect.y());
    const double x1 = std::ceil(rect.x() + 20 + rect.width()), y1 = std::ceil(rect.y() + rect.height());
    const int W = image->pixelWidth(), H = image->pixelHeight();
    // Clamping keeps the row copy below inside the image's pixels; a rectangle wholly outside ends
    // up with no width or height and returns null.
    const int cx0 = std::max(0, int(x0)), cy0 = std::max(0, int(y0));
    const int cx1 = std::min(W, int(x1)), cy1 = std::min(H, int(y1));
    if (cx1 <= cx0 || cy1 <= cy0) return nullptr;
    const int w = cx1 - cx0, h = cy1 - cy0;
    std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::memcpy(&px[static_cast<size_t>(row) * w * 4], image->rgba() + (static_cast<size_t>(cy0 + row) * W + cx0) * 4,
                    static_cast<size_t>(w) * 4);
    return Image::fromRGBA(w, h, std::move(px), 1);
}

ImagePtr ASMagnifierManger::hostSnapshot(View& view) {
    auto shot = VQViewSnapshot::snapshot(view);
    const int vw = int(std::lround(view.bounds().width())), vh = int(std::lround(view.bounds().height()));
    if (vw < 1 || vh < 1) return nullptr;
    const int W = vw + 40;
    std::vector<std::uint8_t> px(static_cast<size_t>(W) * vh * 4, 0);
    // Alpha is made opaque first, so the margins, and whatever the snapshot does not cover, stay
    // solid black.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    if (shot && shot->rgba()) {
        const int sw = std::min(vw, shot->pixelWidth()), sh = std::min(vh, shot->pixelHeight());
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const std::uint8_t* s = shot->rgba() + (static_cast<size_t>(y) * shot->pixelWidth() + x) * 4;
                std::uint8_t* d = &px[(static_cast<size_t>(y) * W + x + 20) * 4];
                // Over black.
                const unsigned a = s[3];
                // Integer scaling by alpha: 200 at alpha 128 becomes 100. The target's own alpha
                // keeps the 255 set above.
                d[0] = static_cast<std::uint8_t>(s[0] * a / 255);
                d[1] = static_cast<std::uint8_t>(s[1] * a / 255);
                d[2] = static_cast<std::uint8_t>(s[2] * a / 255);
            }
    }
    return Image::fromRGBA(W, vh, std::move(px), 1);
}
