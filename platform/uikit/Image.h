#pragma once
// The UI's image: pixels (straight RGBA, 8-bit) at a point scale, a rendering
// mode (original or template, drawn in the tint colour through its alpha),
// and optionally the frames of an animated image. Codecs live in the image
// core; SVG drawings and GIF animations in the pictures module (Pictures.h),
// with SVG assets kept drawn in the icon cache.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Color.h"
#include "platform/uikit/Geometry.h"

#if defined(LUMADOC_HAS_COREIMAGE)
#include "platform/coreimage/Image.h"
#endif

namespace uikit {

class Image;
using ImagePtr = std::shared_ptr<const Image>;

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image {
public:
    // Straight RGBA bytes, width x height x 4.
    static ImagePtr fromRGBA(int width, int height, std::vector<std::uint8_t> rgba, double scale = 1);
    // A plain image of one colour (the platform's image-from-colour helper).
    static ImagePtr fromColor(const Color& color, Size size, double scale = 1);
    // PNG, JPEG (through the image core), SVG or GIF (all frames).
    static ImagePtr fromFile(const std::filesystem::path& path, double scale = 1);
    // An SVG document drawn at `size` points (its own size when zero) and `scale`.
    static ImagePtr fromSVGData(const std::string& svg, Size size = {}, double scale = 1);
    // An asset by name from the bundle's Images folder ("icon_back",
    // "icon_toast_flash_open 3", "NoDataPlaceholder.bundle/无数据"); SVG assets
    // are drawn at the device scale. nullptr when there is none.
    static ImagePtr named(const std::string& name);
    // A bundle file by name and type ("ocr_loading", "gif").
    static ImagePtr fromBundleResource(const std::string& name, const std::string& type);
    static ImagePtr animated(std::vector<ImagePtr> frames, double duration, std::vector<double> frameDurations = {});
    static void clearNamedCache();

#if defined(LUMADOC_HAS_COREIMAGE)
    static ImagePtr fromCoreImage(const coreimage::ImagePtr& image, double scale = 1);
    coreimage::ImagePtr coreImage() const;
#endif

    Size size() const { return {pixelWidth_ / scale_, pixelHeight_ / scale_}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    const std::uint8_t* rgba() const { return pixels_ ? pixels_->data() : nullptr; }
    // The shared pixel buffer (renderers cache converted copies by it).
    const std::shared_ptr<const std::vector<std::uint8_t>>& pixelBuffer() const { return pixels_; }
    // RGBA of one pixel (tests).
    Color pixel(int x, int y) const;

    ImageRenderingMode renderingMode() const { return mode_; }
    ImagePtr withRenderingMode(ImageRenderingMode mode) const;
    // Every pixel in `color`, keeping its alpha (imageWithNewColor:).
    ImagePtr tinted(const Color& color) const;

    const std::vector<ImagePtr>& frames() const { return frames_; }
    double duration() const { return duration_; }
    // Frame delays of an animated image loaded from a file (seconds each).
    const std::vector<double>& frameDurations() const { return frameDurations_; }

    // PNG bytes (empty when the image core is not there or encoding failed).
    std::vector<std::uint8_t> pngData() const;
    std::vector<std::uint8_t> jpegData(double quality) const;

    Image(int w, int h, std::shared_ptr<const std::vector<std::uint8_t>> px, double scale)
        : pixelWidth_(w), pixelHeight_(h), scale_(scale > 0 ? scale : 1), pixels_(std::move(px)) {}

private:
    int pixelWidth_ = 0, pixelHeight_ = 0;
    double scale_ = 1;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
    ImageRenderingMode mode_ = ImageRenderingMode::Automatic;
    std::vector<ImagePtr> frames_;
    std::vector<double> frameDurations_;
    double duration_ = 0;
};

}  // namespace uikit
