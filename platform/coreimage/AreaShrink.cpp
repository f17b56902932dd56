/*
 * Shrinks in two passes with weights computed once in the constructor: input rows are first summed
 * vertically into 16-bit accumulators, and each finished sum is then reduced horizontally into a
 * row of the output. Rows must come in order, since position is tracked by counters alone. Two
 * accumulators are enough because an input row can straddle only one border between output rows;
 * the second collects what already belongs to the next one.
 */
#include "platform/coreimage/AreaShrink.h"

#include <algorithm>
#include <cmath>

namespace coreimage {
namespace {

constexpr int kOne = 256;  // a whole weight

// The input pixels output pixel i of m covers on an axis of n (m <= n), and
// their weights: each the share of the output's span the input pixel
// covers, rounded so that an output's weights add up to exactly kOne.
void taps(int n, int m, int i, int& first, std::vector<std::uint16_t>& weights) {
    // Example with n = 5, m = 2, i = 0: the span is 0 to 2.5 and covers pixels 0, 1 and 2. The
    // rounded cumulative shares are 0, 102, 205 and 256, so the weights are 102, 103 and 51.
    // Rounding the running total and taking differences is what keeps the sum at 256; rounding
    // each weight alone would not.
    const double scale = double(n) / double(m);
    const double start = i * scale, end = i + 1 == m ? double(n) : (i + 1) * scale;
    first = std::min(int(std::floor(start)), n - 1);
    const int last = std::clamp(int(std::ceil(end)) - 1, first, n - 1);
    weights.clear();
    auto at = [&](double x) { return std::lround(kOne * (x - start) / (end - start)); };
    for (int j = first; j <= last; ++j) {
        const double a = std::max(double(j), start), b = std::min(double(j + 1), end);
        weights.push_back(std::uint16_t(at(b) - at(a)));
    }
}

}  // namespace

AreaShrink::AreaShrink(cv::Size from, cv::Size to, int channels) : from_(from), to_(to), channels_(channels) {
    CV_Assert(channels >= 1 && channels <= 4 && to.width >= 1 && to.height >= 1 && to.width <= from.width &&
              to.height <= from.height);
    out_.create(to, CV_8UC(channels));
    std::vector<std::uint16_t> w;
    int first = 0;
    // Columns: every output column gets the same number of taps, padded
    // with zero weights, so the inner loop has a fixed length.
    std::vector<std::pair<int, std::vector<std::uint16_t>>> cols;
    for (int x = 0; x < to.width; ++x) {
        taps(from.width, to.width, x, first, w);
        columnTaps_ = std::max(columnTaps_, int(w.size()));
        cols.emplace_back(first, w);
    }
    columnTaps_ = std::min(columnTaps_, from.width);
    for (auto& [f, cw] : cols) {
        // Near the right edge the window is pulled left so that it never reads past the row, and
        // the taps before the real first pixel get weight 0. Shrinking 5 columns to 3 gives 3
        // taps; the last column starts at 3, moves to 2 and gets the weights 0, 102, 154.
        int start = std::min(f, from.width - columnTaps_);
        columnFirst_.push_back(start);
        for (int t = 0; t < columnTaps_; ++t) {
            const int k = start + t - f;
            columnWeights_.push_back(k >= 0 && k < int(cw.size()) ? cw[std::size_t(k)] : 0);
        }
    }
    // Rows: each input row adds to at most two output rows (the output is
    // no taller than the input).
    rowTo_.assign(std::size_t(from.height), -1);
    rowWeight_.assign(std::size_t(from.height), 0);
    nextRowWeight_.assign(std::size_t(from.height), 0);
    for (int y = 0; y < to.height; ++y) {
        taps(from.height, to.height, y, first, w);
        for (std::size_t t = 0; t < w.size(); ++t) {
            const auto j = std::size_t(first) + t;
            // Output rows are visited in ascending order, so the first visit to an input row sets
            // its upper output row and a second visit can only be for the one below.
            if (rowTo_[j] < 0) {
                rowTo_[j] = y;
                rowWeight_[j] = w[t];
            } else {
                nextRowWeight_[j] = w[t];
            }
        }
    }
    const auto length = std::size_t(from.width) * std::size_t(channels);
    sum_.assign(length, 0);
    next_.assign(length, 0);
}

void AreaShrink::addRow(const std::uint8_t* row) {
    if (inputRow_ >= from_.height) return;
    const auto y = std::size_t(inputRow_);
    const std::uint16_t w = rowWeight_[y], w2 = nextRowWeight_[y];
    const std::size_t length = sum_.size();
    std::uint16_t* s = sum_.data();
    // The weights of an output row add up to 256, so a sum reaches at most 256 x 255 = 65280 and
    // fits 16 bits.
    for (std::size_t i = 0; i < length; ++i) s[i] = std::uint16_t(s[i] + w * row[i]);
    if (w2) {
        std::uint16_t* n = next_.data();
        for (std::size_t i = 0; i < length; ++i) n[i] = std::uint16_t(n[i] + w2 * row[i]);
    }
    ++inputRow_;
    // The output row is complete when the next input row starts in a later one. The height is
    // tested first, as rowTo_ has no entry past the last row.
    if (inputRow_ == from_.height || rowTo_[std::size_t(inputRow_)] != outputRow_) finishRow();
}

namespace {

// Output row from the weighted input rows: each output column's taps.
template <int CN, int TAPS>
void shrinkColumns(const std::uint16_t* sum, const std::uint16_t* weights, const int* firsts, int width, int taps,
                   std::uint8_t* out) {
    const int n = TAPS > 0 ? TAPS : taps;
    for (int x = 0; x < width; ++x, weights += n, out += CN) {
        const std::uint16_t* in = sum + firsts[x] * CN;
        std::uint32_t v[CN] = {};
        for (int t = 0; t < n; ++t)
            for (int c = 0; c < CN; ++c) v[c] += std::uint32_t(weights[t]) * in[t * CN + c];
        // Both passes scale by 256, so the total is divided by 65536 with half a level added to
        // round: 255 everywhere gives 65280 x 256, which comes back as 255.
        for (int c = 0; c < CN; ++c) out[c] = std::uint8_t((v[c] + (1u << 15)) >> 16);
    }
}

template <int CN>
void shrinkColumns(const std::uint16_t* sum, const std::uint16_t* weights, const int* firsts, int width, int taps,
                   std::uint8_t* out) {
    switch (taps) {
    case 1: return shrinkColumns<CN, 1>(sum, weights, firsts, width, taps, out);
    case 2: return shrinkColumns<CN, 2>(sum, weights, firsts, width, taps, out);
    case 3: return shrinkColumns<CN, 3>(sum, weights, firsts, width, taps, out);
    case 4: return shrinkColumns<CN, 4>(sum, weights, firsts, width, taps, out);
    default: return shrinkColumns<CN, 0>(sum, weights, firsts, width, taps, out);
    }
}

}  // namespace

void AreaShrink::finishRow() {
    if (outputRow_ >= to_.height) return;
    std::uint8_t* o = out_.ptr<std::uint8_t>(outputRow_);
    const std::uint16_t* s = sum_.data();
    const std::uint16_t* w = columnWeights_.data();
    switch (channels_) {
    case 1: shrinkColumns<1>(s, w, columnFirst_.data(), to_.width, columnTaps_, o); break;
    case 2: shrinkColumns<2>(s, w, columnFirst_.data(), to_.width, columnTaps_, o); break;
    case 3: shrinkColumns<3>(s, w, columnFirst_.data(), to_.width, columnTaps_, o); break;
    default: shrinkColumns<4>(s, w, columnFirst_.data(), to_.width, columnTaps_, o); break;
    }
    // The share already gathered for the next output row becomes the current sum; the other buffer
    // must be cleared before a straddling row adds to it.
    std::swap(sum_, next_);
    std::fill(next_.begin(), next_.end(), std::uint16_t(0));
    ++outputRow_;
}

cv::Mat areaShrink(const cv::Mat& image, cv::Size to) {
    AreaShrink shrink(image.size(), to, image.channels());
    for (int y = 0; y < image.rows; ++y) shrink.addRow(image.ptr<std::uint8_t>(y));
    return shrink.result();
}

}  // namespace coreimage
