#pragma once
// The bridge between app images and OpenCV matrices used by the page finder,
// the perspective warp and the region screen of text recognition.

#include "platform/coreimage/Image.h"

#include <opencv2/core.hpp>

// Four-channel matrix (CV_8UC4) of the image: rows = height, columns = width,
// bytes red, green, blue and a fourth byte of 255 that nothing reads. App
// images are upright already, so no turning is needed here. An image with
// alpha gives its colour channels unchanged. No image gives an empty matrix.
cv::Mat cvMatFromUIImage(const coreimage::ImagePtr& image);

// A new image holding a copy of the matrix's pixels (the matrix may be freed
// at once): one channel is grey, three are red, green, blue, and of four the
// fourth byte is ignored (the image is opaque RGB). Any other matrix (not
// 2-dimensional, not 8-bit, empty) gives no image.
coreimage::ImagePtr imageWithCVMat(const cv::Mat& mat);
