#include "platform/vision/EdgeMap.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vision {

void cannyEdges(const cv::Mat& grey, cv::Mat& edges, double low, double high) {
    CannyScratch scratch;
    cannyEdges(grey, edges, low, high, scratch);
}

void cannyEdges(const cv::Mat& grey, cv::Mat& edges, double low, double high, CannyScratch& scratch) {
    CV_Assert(grey.type() == CV_8UC1);
    if (low > high) std::swap(low, high);
    const int lo = int(std::floor(low)), hi = int(std::floor(high));
    const int rows = grey.rows, cols = grey.cols;
    if (grey.empty()) {
        edges.create(grey.size(), CV_8U);
        return;
    }

    cv::Mat& dx = scratch.dx;
    cv::Mat& dy = scratch.dy;
    cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);

    // The steps' sizes (at most 8 * 255) with a frame of zeros one pixel
    // wide, and the map of what each pixel may be, framed by pixels that are
    // no edge: 0 a ridge over `low`, 1 no edge, 2 an edge, 3 a ridge over
    // `high` the edges have not been followed from yet. The inside of
    // both is written whole below.
    const int stride = cols + 2;
    const std::size_t total = std::size_t(stride) * std::size_t(rows + 2);
    if (scratch.sizes.size() < total) scratch.sizes.resize(total);
    if (scratch.marks.size() < total) scratch.marks.resize(total);
    std::int16_t* const size = scratch.sizes.data();
    std::uint8_t* const map = scratch.marks.data();
    std::fill_n(size, stride, 0);
    std::fill_n(size + total - std::size_t(stride), stride, 0);
    std::fill_n(map, stride, 1);
    std::fill_n(map + total - std::size_t(stride), stride, 1);
    for (int i = 0; i < rows; ++i) {
        const std::int16_t* x = dx.ptr<std::int16_t>(i);
        const std::int16_t* y = dy.ptr<std::int16_t>(i);
        std::int16_t* m = size + std::size_t(i + 1) * std::size_t(stride);
        m[0] = m[cols + 1] = 0;
        map[std::size_t(i + 1) * std::size_t(stride)] = map[std::size_t(i + 1) * std::size_t(stride) + std::size_t(cols) + 1] = 1;
        ++m;
        for (int j = 0; j < cols; ++j) m[j] = std::int16_t(std::abs(x[j]) + std::abs(y[j]));
    }

    // A pixel is on the ridge when its step is larger than its neighbours'
    // across it: left and right for a step within 22.5 degrees of the x
    // axis, above and below within 22.5 degrees of the y axis, else the
    // diagonal neighbours the step points to. tan(22.5 degrees) in 15-bit
    // fixed point; a tie with the neighbour after it stays on the ridge
    // except along a diagonal, as in the library. Every neighbour is read
    // and the two across chosen by mask, sixteen pixels at a time.
    constexpr int kTan22 = 13573;
    for (int i = 0; i < rows; ++i) {
        const std::int16_t* x = dx.ptr<std::int16_t>(i);
        const std::int16_t* y = dy.ptr<std::int16_t>(i);
        const std::int16_t* up = size + std::size_t(i) * std::size_t(stride) + 1;
        const std::int16_t* at = up + stride;
        const std::int16_t* down = at + stride;
        std::uint8_t* out = map + std::size_t(i + 1) * std::size_t(stride) + 1;
        int j = 0;
#if CV_SIMD128
        const cv::v_int32x4 vLow = cv::v_setall_s32(lo), vHigh = cv::v_setall_s32(hi), vTan = cv::v_setall_s32(kTan22);
        const cv::v_int32x4 zero = cv::v_setzero_s32(), one = cv::v_setall_s32(1), three = cv::v_setall_s32(3);
        const cv::v_int16x8 low16 = cv::v_setall_s16(std::int16_t(std::clamp(lo, -1, 32767)));
        for (; j <= cols - 16; j += 16) {
            // Most of a page or a desk has no step over `low`.
            if (!cv::v_check_any(cv::v_load(at + j) > low16) && !cv::v_check_any(cv::v_load(at + j + 8) > low16)) {
                cv::v_store(out + j, cv::v_setall_u8(1));
                continue;
            }
            cv::v_int32x4 value[4];
            for (int k = 0; k < 4; ++k) {
                const int c = j + 4 * k;
                const cv::v_int32x4 m = cv::v_load_expand(at + c);
                const cv::v_int32x4 sx = cv::v_load_expand(x + c), sy = cv::v_load_expand(y + c);
                const cv::v_int32x4 ax = cv::v_reinterpret_as_s32(cv::v_abs(sx));
                const cv::v_int32x4 ay = cv::v_reinterpret_as_s32(cv::v_abs(sy)) << 15;
                const cv::v_int32x4 tg22 = ax * vTan, tg67 = tg22 + (ax << 16);
                const cv::v_int32x4 across = ay < tg22, along = ay > tg67;
                const cv::v_int32x4 falling = (sx ^ sy) < zero;
                const cv::v_int32x4 diagBefore = cv::v_select(falling, cv::v_load_expand(up + c + 1), cv::v_load_expand(up + c - 1));
                const cv::v_int32x4 diagAfter = cv::v_select(falling, cv::v_load_expand(down + c - 1), cv::v_load_expand(down + c + 1));
                const cv::v_int32x4 before =
                    cv::v_select(across, cv::v_load_expand(at + c - 1), cv::v_select(along, cv::v_load_expand(up + c), diagBefore));
                const cv::v_int32x4 after =
                    cv::v_select(across, cv::v_load_expand(at + c + 1), cv::v_select(along, cv::v_load_expand(down + c), diagAfter));
                const cv::v_int32x4 ridge = (m > vLow) & (m > before) & ((m > after) | ((m == after) & (across | along)));
                value[k] = cv::v_select(ridge, cv::v_select(m > vHigh, three, zero), one);
            }
            cv::v_store(out + j, cv::v_pack_u(cv::v_pack(value[0], value[1]), cv::v_pack(value[2], value[3])));
        }
#endif
        for (; j < cols; ++j) {
            const int m = at[j];
            const int ax = std::abs(int(x[j])), ay = std::abs(int(y[j])) << 15;
            const int tg22 = ax * kTan22, tg67 = tg22 + (ax << 16);
            const bool across = ay < tg22, along = ay > tg67;
            const bool falling = (x[j] ^ y[j]) < 0;
            const int before = across ? at[j - 1] : along ? up[j] : falling ? up[j + 1] : up[j - 1];
            const int after = across ? at[j + 1] : along ? down[j] : falling ? down[j - 1] : down[j + 1];
            const bool ridge = m > lo && m > before && (m > after || (m == after && (across || along)));
            out[j] = std::uint8_t(ridge ? (m > hi ? 3 : 0) : 1);
        }
    }

    // The ridge pixels joined to an edge, eight ways round: from each edge
    // pixel the ridge met from it is followed (a pixel is put on the stack
    // once, when it is marked).
    if (scratch.stack.size() < total) scratch.stack.resize(total);
    std::uint8_t* m = map;
    auto follow = [m, stride, top = scratch.stack.data()](int from) {
        int* end = top;
        m[from] = 2;
        *end++ = from;
        while (end != top) {
            const int q = *--end;
            const int around[8] = {q - 1, q + 1, q - stride - 1, q - stride, q - stride + 1, q + stride - 1, q + stride, q + stride + 1};
            for (int n : around) {
                const std::uint8_t v = m[n];
                if (v == 0 || v == 3) {
                    m[n] = 2;
                    *end++ = n;
                }
            }
        }
    };
    const int last = (rows + 1) * stride;
    int p = stride;
#if CV_SIMD128
    const cv::v_uint8x16 strong = cv::v_setall_u8(3);
    for (; p <= last - 16; p += 16) {
        if (!cv::v_check_any(cv::v_load(m + p) == strong)) continue;
        for (int k = p; k < p + 16; ++k)
            if (m[k] == 3) follow(k);
    }
#endif
    for (; p < last; ++p)
        if (m[p] == 3) follow(p);

    edges.create(rows, cols, CV_8U);
    for (int i = 0; i < rows; ++i) {
        const std::uint8_t* row = map + std::size_t(i + 1) * std::size_t(stride) + 1;
        std::uint8_t* out = edges.ptr<std::uint8_t>(i);
        int j = 0;
#if CV_SIMD128
        const cv::v_uint8x16 edge = cv::v_setall_u8(2);
        for (; j <= cols - 16; j += 16) cv::v_store(out + j, cv::v_load(row + j) == edge);
#endif
        for (; j < cols; ++j) out[j] = std::uint8_t(row[j] == 2 ? 255 : 0);
    }
}

}  // namespace vision
