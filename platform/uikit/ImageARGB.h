#pragma once
// An image's pixels as premultiplied native-endian ARGB words, the form
// drawing surfaces take: made once per pixel buffer, from any thread, and kept
// while the pixels live, so a loader can prepare them off the main thread and
// the renderer draws them without a copy.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/Image.h"

namespace uikit {

std::shared_ptr<const std::vector<std::uint32_t>> premultipliedARGB(const Image& image);
// Whether every pixel has full alpha (found while making the words above).
bool isOpaque(const Image& image);

}  // namespace uikit
