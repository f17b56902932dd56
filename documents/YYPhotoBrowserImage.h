#pragma once
// A picture of the image browser: either an image decoded already, or a page
// file that is decoded only when its page comes near the screen. Its size is
// known at once (from the file's header), so pages lay out without decoding.
// Decoded page files are kept in a small cache shared by all browsers, so
// paging through a long document holds a bounded number of full images.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Image.h"

class YYPhotoBrowserImage;
using YYPhotoBrowserImagePtr = std::shared_ptr<const YYPhotoBrowserImage>;

class YYPhotoBrowserImage {
public:
    // An image at hand (the recognition viewer's strip picture, a test image).
    static YYPhotoBrowserImagePtr withImage(uikit::ImagePtr image);
    // A page file. `thumbnailPath` (may be empty) is a small picture of the same
    // page shown until the file is decoded. When the file cannot be read, the
    // picture is `fallback` (the loading picture) and stays so.
    static YYPhotoBrowserImagePtr withFile(const std::string& path, const std::string& thumbnailPath,
                                           uikit::ImagePtr fallback);
    static std::vector<YYPhotoBrowserImagePtr> withImages(const std::vector<uikit::ImagePtr>& images);

    // Size in points (the upright pixel size of a page file); empty when there is nothing to show.
    uikit::Size size() const { return size_; }
    // The page file could not be read; the fallback stands in for it.
    bool isFallback() const { return fallback_; }
    const std::string& path() const { return path_; }

    // The full image when at hand now (given, fallback, or decoded and cached).
    uikit::ImagePtr image() const;
    // Something to show at once: the full image when at hand, else the thumbnail (read now, small).
    uikit::ImagePtr preview() const;
    // The page's image at the screen's width in pixels (no larger than the
    // file), decoded off the main thread when needed; `done` runs on
    // the main thread (at once when the image is at hand) with the image, or
    // null when the file became unreadable.
    void load(std::function<void(uikit::ImagePtr)> done) const;

    // The shared cache of decoded page files.
    static constexpr std::size_t kCacheCapacity = 4;
    static std::size_t cachedImageCount();
    static void clearCache();

    YYPhotoBrowserImage() = default;

private:
    std::string path_, thumbnailPath_, key_;
    uikit::ImagePtr image_;  // given or fallback
    uikit::Size size_;
    bool fallback_ = false;
};
