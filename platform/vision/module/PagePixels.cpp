#include "platform/vision/module/PagePixels.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include <leptonica/allheaders.h>

namespace vision::pagepixels {

namespace {

// Rows already converted go back to the system in steps of at least this.
constexpr std::size_t kGiveBackStep = std::size_t(2) << 20;

// Gives the pages of a sole-owned matrix's buffer back to the system as the
// rows before `end` are no longer needed.
class RowGiver {
public:
    explicit RowGiver(const cv::Mat& pixels) {
        if (!pixels.u || pixels.u->refcount != 1 || !pixels.isContinuous()) return;
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        pageMask_ = ~(page - 1);
        given_ = (reinterpret_cast<std::uintptr_t>(pixels.data) + page - 1) & pageMask_;
    }
    void doneBefore(const std::uint8_t* end) {
        if (!given_) return;
        const std::uintptr_t upto = reinterpret_cast<std::uintptr_t>(end) & pageMask_;
        if (upto < given_ + kGiveBackStep) return;
        madvise(reinterpret_cast<void*>(given_), upto - given_, MADV_DONTNEED);
        given_ = upto;
    }

private:
    std::uintptr_t given_ = 0;  // 0: nothing is given back
    std::uintptr_t pageMask_ = 0;
};

// Otsu's split of one channel's histogram, computed as the engine computes
// it (same arithmetic in the same order, so ties and roundings fall alike):
// the threshold (the last value of the lower class; -1 when the channel has
// a single value) and the count of pixels at or below it.
struct Split {
    int threshold = -1;
    int below = 0;
};

Split otsuSplit(const std::array<int, 256>& histogram, int total) {
    double sumAll = 0.0;
    for (int v = 0; v < 256; ++v) sumAll += static_cast<double>(v) * histogram[v];
    Split best;
    double bestBetween = 0.0;
    int below = 0;
    double sumBelow = 0.0;
    for (int t = 0; t < 255; ++t) {
        below += histogram[t];
        sumBelow += t * static_cast<double>(histogram[t]);
        if (below == 0) continue;
        const int above = total - below;
        if (above == 0) break;
        const double meanBelow = sumBelow / below;
        const double meanAbove = (sumAll - sumBelow) / above;
        double between = meanAbove - meanBelow;
        between *= between * below * above;
        if (best.threshold < 0 || between > bestBetween) {
            bestBetween = between;
            best = {t, below};
        }
    }
    return best;
}

// The value of channel `c` of pixel `x` of a row, as the engine indexes the
// bytes of a picture (channel 0 is red in a 32-bit picture).
inline int channelValue(const l_uint32* row, int x, int channels, int c) {
    return GET_DATA_BYTE(row, x * channels + c);
}

}  // namespace

Pix* pictureOf(cv::Mat& pixels) {
    if (pixels.empty() || pixels.depth() != CV_8U || (pixels.channels() != 3 && pixels.channels() != 1))
        return nullptr;
    const bool rgb = pixels.channels() == 3;
    // Every word of a 32-bit picture is written below; a grey one has row
    // padding, which stays zero.
    Pix* pix = rgb ? pixCreateNoInit(pixels.cols, pixels.rows, 32) : pixCreate(pixels.cols, pixels.rows, 8);
    if (!pix) return nullptr;
    RowGiver giver(pixels);
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < pixels.rows; ++y, data += wpl) {
        const std::uint8_t* row = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < pixels.cols; ++x) {
            if (rgb)
                data[x] = (l_uint32(row[3 * x]) << L_RED_SHIFT) | (l_uint32(row[3 * x + 1]) << L_GREEN_SHIFT) |
                          (l_uint32(row[3 * x + 2]) << L_BLUE_SHIFT);
            else SET_DATA_BYTE(data, x, row[x]);
        }
        giver.doneBefore(row + pixels.step[0]);
    }
    pixels.release();
    return pix;
}

Pix* blackAndWhite(Pix* page) {
    if (!page) return nullptr;
    const int depth = pixGetDepth(page);
    if ((depth != 8 && depth != 32) || pixGetColormap(page)) return nullptr;
    const int channels = depth / 8;  // a 32-bit picture's fourth channel (alpha) counts, as for the engine
    const int width = pixGetWidth(page), height = pixGetHeight(page);
    const int wpl = pixGetWpl(page);
    const l_uint32* data = pixGetData(page);

    std::array<std::array<int, 256>, 4> histograms{};
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = data + std::ptrdiff_t(y) * wpl;
        if (channels == 4) {
            for (int x = 0; x < width; ++x) {
                const l_uint32 w = row[x];
                ++histograms[0][w >> 24];
                ++histograms[1][(w >> 16) & 0xff];
                ++histograms[2][(w >> 8) & 0xff];
                ++histograms[3][w & 0xff];
            }
        } else {
            for (int x = 0; x < width; ++x) ++histograms[0][channelValue(row, x, 1, 0)];
        }
    }

    // Per channel: its threshold and which side is ink (1: at or below the
    // threshold, 0: above it, -1: the channel says nothing). A channel whose
    // split leaves most of the page on one side says clearly; when none
    // does, the least unclear one is taken.
    const int total = width * height;
    std::array<int, 4> thresholds{-1, -1, -1, -1};
    std::array<int, 4> inkBelow{-1, -1, -1, -1};
    bool anyClear = false;
    int fallbackSide = 1, fallbackChannel = 0;
    double fallbackDistance = 0.0;
    for (int c = 0; c < channels; ++c) {
        const Split split = otsuSplit(histograms[c], total);
        if (split.below == 0 || split.below == total) continue;  // one value only
        const int side = split.below < total * 0.5;
        thresholds[c] = split.threshold;
        if (split.below > total * 0.75) {
            anyClear = true;
            inkBelow[c] = 0;
        } else if (split.below < total * 0.25) {
            anyClear = true;
            inkBelow[c] = 1;
        } else {
            const double distance = side ? (total - split.below) : split.below;
            if (distance > fallbackDistance) {
                fallbackDistance = distance;
                fallbackSide = side;
                fallbackChannel = c;
            }
        }
    }
    if (!anyClear) inkBelow[fallbackChannel] = fallbackSide;

    // Whether each value of each channel is ink.
    std::array<std::array<bool, 256>, 4> ink{};
    for (int c = 0; c < channels; ++c) {
        if (inkBelow[c] < 0) continue;
        for (int v = 0; v < 256; ++v) ink[c][v] = (v > thresholds[c]) == (inkBelow[c] == 0);
    }

    Pix* binary = pixCreate(width, height, 1);
    if (!binary) return nullptr;
    pixCopyResolution(binary, page);
    l_uint32* out = pixGetData(binary);
    const int outWpl = pixGetWpl(binary);
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = data + std::ptrdiff_t(y) * wpl;
        l_uint32* line = out + std::ptrdiff_t(y) * outWpl;
        if (channels == 4) {
            for (int x = 0; x < width; ++x) {
                const l_uint32 w = row[x];
                if (ink[0][w >> 24] || ink[1][(w >> 16) & 0xff] || ink[2][(w >> 8) & 0xff] || ink[3][w & 0xff])
                    SET_DATA_BIT(line, x);
            }
        } else {
            for (int x = 0; x < width; ++x)
                if (ink[0][channelValue(row, x, 1, 0)]) SET_DATA_BIT(line, x);
        }
    }
    return binary;
}

}  // namespace vision::pagepixels
