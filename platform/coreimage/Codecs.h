#pragma once
// Image files in and out (JPEG, PNG, ...) through OpenCV's codecs, which live
// in a module opened at the first image read or written that libjpeg and
// libpng cannot take directly (NativeCodecs.h): the codecs library pulls in
// some hundred libraries a launch does not need. The flags are
// OpenCV's (cv::IMREAD_*, cv::IMWRITE_*). Nothing here throws: a file that
// cannot be read is an empty matrix, an image that cannot be written false.
// Reads take JPEG, PNG, WebP, BMP and TIFF only, and check the size their
// header declares first (PictureHeader.h): a JPEG too large to decode whole
// comes back reduced, any other picture too large not at all.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace coreimage::codecs {

// A picture not decoded is logged with the reason (a file that could not be
// read is not); `why`, when given, takes the reason instead: the file could
// not be read, it is no picture of those kinds, it is refused by its size or
// cost, or its data could not be decoded.
cv::Mat read(const std::string& path, int flags = cv::IMREAD_COLOR, std::string* why = nullptr);
cv::Mat decode(const cv::Mat& bytes, int flags);
bool encode(const std::string& ext, const cv::Mat& image, std::vector<std::uint8_t>& out,
            const std::vector<int>& params = {});
// Whether read() would take the file: a regular file of a kind it reads
// whose declared size is within the caps (the pixels are not decoded).
bool isReadablePicture(const std::string& path);

// The module's table (platform/foundation/Plugin.h).
struct Table {
    cv::Mat (*decode)(const cv::Mat& bytes, int flags);
    bool (*encode)(const std::string& ext, const cv::Mat& image, std::vector<std::uint8_t>& out,
                   const std::vector<int>& params);
};

}  // namespace coreimage::codecs
