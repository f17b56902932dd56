#include "platform/coreimage/PngWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>

namespace coreimage {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

// The Paeth predictor without branches (the compiler turns the selects into
// conditional moves and vector blends).
inline uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

// The usual measure of a filtered row: the sum of its bytes read as signed.
inline uint64_t cost(const uint8_t* f, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int8_t v = static_cast<int8_t>(f[i]);
        sum += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    return sum;
}

// Filters one row (bpp bytes per pixel) into `out` (1 + n bytes) with the
// filter of the smallest cost. Each filter is one tight loop.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out,
               std::array<std::vector<uint8_t>, 5>& scratch) {
    const size_t b = static_cast<size_t>(bpp);
    uint8_t* f1 = scratch[1].data();
    for (size_t i = 0; i < b && i < n; ++i) f1[i] = row[i];
    for (size_t i = b; i < n; ++i) f1[i] = uint8_t(row[i] - row[i - b]);
    uint64_t best = cost(row, n);
    int bestType = 0;
    if (uint64_t c = cost(f1, n); c < best) best = c, bestType = 1;
    if (prev) {
        uint8_t* f2 = scratch[2].data();
        uint8_t* f3 = scratch[3].data();
        uint8_t* f4 = scratch[4].data();
        for (size_t i = 0; i < n; ++i) f2[i] = uint8_t(row[i] - prev[i]);
        for (size_t i = 0; i < b && i < n; ++i) f3[i] = uint8_t(row[i] - (prev[i] >> 1));
        for (size_t i = b; i < n; ++i) f3[i] = uint8_t(row[i] - ((row[i - b] + prev[i]) >> 1));
        for (size_t i = 0; i < b && i < n; ++i) f4[i] = uint8_t(row[i] - prev[i]);
        for (size_t i = b; i < n; ++i) f4[i] = uint8_t(row[i] - paeth(row[i - b], prev[i], prev[i - b]));
        if (uint64_t c = cost(f2, n); c < best) best = c, bestType = 2;
        if (uint64_t c = cost(f3, n); c < best) best = c, bestType = 3;
        if (uint64_t c = cost(f4, n); c < best) best = c, bestType = 4;
    }
    out[0] = uint8_t(bestType);
    const uint8_t* chosen = bestType == 0 ? row : scratch[bestType].data();
    std::copy(chosen, chosen + n, out + 1);
}

}  // namespace

std::vector<uint8_t> encodePNG(const cv::Mat& pixels, int level) {
    return encodePNGWithin(pixels, level, SIZE_MAX).value_or(std::vector<uint8_t>{});
}

std::optional<std::vector<uint8_t>> encodePNGWithin(const cv::Mat& pixels, int level, std::size_t maxBytes) {
    // Signature, IHDR, the IDAT chunk's frame and IEND around the deflated rows.
    constexpr std::size_t kFrame = 8 + 25 + 12 + 12;
    if (pixels.empty() || pixels.depth() != CV_8U || pixels.dims != 2) return std::vector<uint8_t>{};
    const int channels = pixels.channels();
    uint8_t colourType = channels == 1 ? 0 : channels == 3 ? 2 : channels == 4 ? 6 : 255;
    if (colourType == 255) return std::vector<uint8_t>{};
    const int w = pixels.cols, h = pixels.rows;
    const size_t n = size_t(w) * channels;
    // Large buffers are left uninitialised: every byte is written before use.
    const size_t rawSize = (n + 1) * size_t(h);
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]);
    if (!raw) return std::vector<uint8_t>{};
    std::array<std::vector<uint8_t>, 5> scratch;
    for (auto& s : scratch) s.resize(n);
    for (int y = 0; y < h; ++y)
        filterRow(pixels.ptr<uint8_t>(y), y ? pixels.ptr<uint8_t>(y - 1) : nullptr, n, channels,
                  raw.get() + size_t(y) * (n + 1), scratch);

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> z(
        libdeflate_alloc_compressor(std::clamp(level, 0, 12)), libdeflate_free_compressor);
    if (!z) return std::vector<uint8_t>{};
    const size_t bound = libdeflate_zlib_compress_bound(z.get(), rawSize);
    if (maxBytes < kFrame) return std::nullopt;
    // libdeflate stops writing once its output passes the room it has, and
    // then gives 0. It also refuses a room within a few bytes (its end
    // padding, 9 at most here) of what it would write, so the room is
    // kSlack over the limit: a refusal then proves the output passes the
    // limit, and an output that fits is held to the limit exactly.
    constexpr size_t kSlack = 256;
    const size_t allowed = maxBytes - kFrame;
    const size_t room = allowed >= bound - std::min(bound, kSlack) ? bound : allowed + kSlack;
    std::unique_ptr<uint8_t[]> idat(new (std::nothrow) uint8_t[room]);
    if (!idat) return std::vector<uint8_t>{};
    const size_t packed = libdeflate_zlib_compress(z.get(), raw.get(), rawSize, idat.get(), room);
    if (packed == 0) return room < bound ? std::nullopt : std::optional(std::vector<uint8_t>{});
    if (packed > allowed) return std::nullopt;
    raw.reset();

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(packed + 64);
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    chunk(out, "IHDR", ihdr.data(), ihdr.size());
    chunk(out, "IDAT", idat.get(), packed);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace coreimage
