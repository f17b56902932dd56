#pragma once
// Area averaging of 8-bit pixels to a smaller size (each output pixel the
// mean of the input area it covers, as OpenCV's INTER_AREA), fed one input
// row at a time: a decoder can shrink a picture as its rows come, without
// ever holding it whole. Fixed-point weights; the result is within one level
// of OpenCV's.
#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace coreimage {

class AreaShrink {
public:
    // From `from` to `to` (each side at least 1 and no larger than the
    // input's) with 1 to 4 interleaved channels; the output is made at `to`.
    AreaShrink(cv::Size from, cv::Size to, int channels);

    // The next input row (from.width x channels bytes), top to bottom.
    void addRow(const std::uint8_t* row);
    // The output, complete once every input row was added.
    cv::Mat& result() { return out_; }

private:
    void finishRow();

    cv::Size from_, to_;
    int channels_;
    cv::Mat out_;
    // Each output column's first input column and its taps' weights (each
    // column's adding up to 256), columnTaps_ of them.
    std::vector<int> columnFirst_;
    std::vector<std::uint16_t> columnWeights_;
    int columnTaps_ = 0;
    // Vertical weights: of input row y for output row (rowTo_[y]) and the one after it.
    std::vector<int> rowTo_;
    std::vector<std::uint16_t> rowWeight_, nextRowWeight_;
    std::vector<std::uint16_t> sum_, next_;  // weighted input rows of the current and next output row
    int inputRow_ = 0, outputRow_ = 0;
};

// The whole image shrunk (CV_8UC1 to CV_8UC4); `to` no larger than the image.
cv::Mat areaShrink(const cv::Mat& image, cv::Size to);

}  // namespace coreimage
