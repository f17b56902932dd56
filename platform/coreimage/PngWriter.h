#pragma once
// A PNG encoder for 8-bit grey, RGB and RGBA pixels: each row gets the
// filter with the smallest sum of absolute differences (the usual adaptive
// choice), and the rows are deflated in one pass with libdeflate, which is
// several times faster than zlib at a like ratio.
#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace coreimage {

// `pixels` is CV_8UC1 (grey), CV_8UC3 (RGB order) or CV_8UC4 (RGBA order).
// Empty on failure.
std::vector<uint8_t> encodePNG(const cv::Mat& pixels, int level);

// The same bytes when they come to at most maxBytes; nothing when they would
// come to more (empty bytes on failure). The deflate writes nothing past the
// limit, but it still reads every row: this saves the large output, not
// much time.
std::optional<std::vector<uint8_t>> encodePNGWithin(const cv::Mat& pixels, int level, std::size_t maxBytes);

}  // namespace coreimage
