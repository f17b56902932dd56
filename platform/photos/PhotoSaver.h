#pragma once
// Adds photos to the photo library folder: each a new JPEG under a fresh
// name, created exclusively (an existing file is never replaced).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/coreimage/Image.h"

namespace photos {

class PhotoSaver {
public:
    // Writes the JPEG bytes as a new file in the library folder; the path
    // written, or nothing when access is not authorised or writing failed.
    static std::optional<std::filesystem::path> saveJPEG(const std::vector<std::uint8_t>& jpeg);
    // The image encoded as JPEG (quality 0.9) and written the same way.
    static std::optional<std::filesystem::path> saveImage(const coreimage::ImagePtr& image);
};

}  // namespace photos
