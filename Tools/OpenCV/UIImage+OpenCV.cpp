/*
 * Copies pixels between app images and matrices in both directions, so neither side shares memory
 * with the other.
 */
#include "Tools/OpenCV/UIImage+OpenCV.h"

#include <opencv2/imgproc.hpp>

cv::Mat cvMatFromUIImage(const coreimage::ImagePtr& image) {
    if (!image || image->mat().empty()) return {};
    cv::Mat out;
    const cv::Mat& src = image->mat();
    if (src.channels() == 4) {
        // Cloned first because insertChannel writes into its target; without the copy the app
        // image would lose its own alpha.
        out = src.clone();
        cv::Mat opaque(out.size(), CV_8UC1, cv::Scalar(255));
        cv::insertChannel(opaque, out, 3);
    } else {
        cv::cvtColor(src, out, cv::COLOR_RGB2RGBA);
    }
    return out;
}

coreimage::ImagePtr imageWithCVMat(const cv::Mat& mat) {
    if (mat.empty() || mat.dims != 2 || mat.depth() != CV_8U) return nullptr;
    cv::Mat copy;
    switch (mat.channels()) {
    case 1:
    case 3:
        copy = mat.clone();
        break;
    case 4:
        cv::cvtColor(mat, copy, cv::COLOR_RGBA2RGB);
        break;
    default:
        return nullptr;
    }
    return coreimage::Image::fromMat(std::move(copy));
}
