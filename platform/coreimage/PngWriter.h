#pragma once
// A PNG encoder for 8-bit grey, RGB and RGBA pixels: each row gets the
// filter with the smallest sum of absolute differences (the usual adaptive
// choice), and the rows are deflated by libdeflate in bands of about 1 MiB
// on up to four threads; the bands' streams, joined, make the one zlib
// stream of the IDAT chunk.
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
// come to more (empty bytes on failure). The PNG's size is the sum of its
// bands', so the encode stops as soon as the bands done pass the limit
// together: a picture far over it is told from its first bands (those with
// the most detail are deflated first). The answer
// and the bytes do not depend on `threads` (0: up to four, as the machine
// has cores).
std::optional<std::vector<uint8_t>> encodePNGWithin(const cv::Mat& pixels, int level, std::size_t maxBytes,
                                                    int threads = 0);

}  // namespace coreimage
