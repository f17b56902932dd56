#pragma once
// Saving a picture into the photo library, which is the folder
// <home>/Photos/ (or --photos DIR), while access is granted: the JPEG is written under a fresh name with an exclusive
// create, so an existing picture is never replaced. The save runs on the
// library's own queue; the completion runs there too and says whether the
// picture landed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/coreimage/Image.h"

namespace photos {

using SaveCompletion = std::function<void(bool success, const std::string& error)>;

class PhotoSaver {
public:
    // JPEG bytes as they are; an image as a JPEG of quality 0.9 (encoded on
    // the library's queue).
    static void saveJPEG(std::vector<std::uint8_t> jpeg, SaveCompletion completion = nullptr);
    static void saveImage(const coreimage::ImagePtr& image, SaveCompletion completion = nullptr);

    // The save itself, on the calling thread: the new file, or nothing with
    // the reason in `error`. The name is "IMG_" and the time, then `suffix`
    // (a caller saving several pictures at once numbers them with it, so
    // their names sort in the order it saved them), then ".jpg".
    static std::optional<std::filesystem::path> writeJPEG(std::span<const std::uint8_t> jpeg, std::string* error = nullptr,
                                                          const std::string& suffix = "");
    // The library folder (created when missing).
    static std::filesystem::path libraryPath();
    // How many saves were handed to the queue and have not finished (tests).
    static int pendingSaves();
};

}  // namespace photos
