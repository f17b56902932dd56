#include "platform/coreimage/PngWriter.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "platform/foundation/Threads.h"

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
    put32(out, uint32_t(crc32_z(0, out.data() + start, size + 4)));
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

using Scratch = std::array<std::vector<uint8_t>, 5>;

// Filters one row (bpp bytes per pixel) into `out` (1 + n bytes) with the
// filter of the smallest cost. Each filter is one tight loop.
void filterRow(const uint8_t* row, const uint8_t* prev, size_t n, int bpp, uint8_t* out, Scratch& scratch) {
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

// Rows go to the deflate in bands of about this many filtered bytes, each
// deflated on its own by libdeflate, so that the bands run in parallel. A
// band's stream is made to go on into the next one: its last block loses
// the final mark and an empty stored block brings it to a byte boundary
// (what zlib's Z_SYNC_FLUSH ends with), so the outputs are joined as they
// stand. The bands depend on the picture only: the bytes are the same
// however many threads run them, and a band's size is known once it is done.
constexpr size_t kBandBytes = size_t(1) << 20;
constexpr int kMaxThreads = 4;

// Clears the final mark of the raw deflate stream in `data` and ends it with
// an empty stored block, so that another stream may follow. The last block is
// found by inflating the stream block by block. False when it does not
// inflate.
bool makeJoinable(std::vector<uint8_t>& data) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::array<uint8_t, 64 * 1024> sink;
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    // Where the next block's header begins: its first bit is the final mark.
    size_t headerByte = 0;
    unsigned headerMask = 1;
    unsigned unused = 0;  // free bits of the last byte, after the last block
    int rc = Z_OK;
    for (;;) {
        z.next_out = sink.data();
        z.avail_out = uInt(sink.size());
        rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK) break;
        if (z.data_type & 128) {  // just past a block's end
            const unsigned free = unsigned(z.data_type & 7);
            if (z.data_type & 64) {  // the last block's
                unused = free;
                continue;
            }
            const size_t used = data.size() - z.avail_in;
            headerByte = free ? used - 1 : used;
            headerMask = free ? 0x100u >> free : 1u;
        }
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole || headerByte >= data.size() || !(data[headerByte] & headerMask)) return false;
    data[headerByte] = uint8_t(data[headerByte] & ~headerMask);
    // The stored block's three header bits are zeros: in the last byte's
    // free bits when there are three, else in a byte of their own; then the
    // lengths 0 and ~0 on the byte boundary.
    data.back() = uint8_t(data.back() & (0xFFu >> unused));
    if (unused < 3) data.push_back(0);
    data.insert(data.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

struct Encode {
    const cv::Mat& pixels;
    int channels;
    size_t n;          // bytes of one pixel row
    int rowsPerBand;
    int bands;
    int level;
    size_t allowed;    // most deflated bytes of all bands together
    std::atomic<size_t> written{0};
    std::atomic<bool> stop{false};   // over the limit, or a band failed
    std::atomic<bool> failed{false};
    std::atomic<int> nextBand{0};
    std::vector<int> order;                 // the bands in the order they are taken
    std::vector<std::vector<uint8_t>> out;  // each band's deflated bytes
    std::vector<uint32_t> adler;            // and the Adler-32 of its rows
    std::vector<size_t> length;             // filtered bytes of each band

    Encode(const cv::Mat& p, int level, size_t allowed) : pixels(p), level(level), allowed(allowed) {
        channels = p.channels();
        n = size_t(p.cols) * size_t(channels);
        rowsPerBand = int(std::clamp<size_t>(kBandBytes / (n + 1), 1, size_t(p.rows)));
        bands = (p.rows + rowsPerBand - 1) / rowsPerBand;
        out.resize(size_t(bands));
        adler.resize(size_t(bands));
        length.resize(size_t(bands));
        order.resize(size_t(bands));
        for (int b = 0; b < bands; ++b) order[size_t(b)] = b;
        // Under a limit the bands likely to deflate largest go first, so a
        // picture over it is told from fewer of them; the bytes of a picture
        // within it are the same in any order.
        if (allowed != SIZE_MAX - kFrameBytes) takeDensestFirst();
    }

    static constexpr size_t kFrameBytes = 8 + 25 + 12 + 2 + 4 + 12;

    // Orders the bands by a cheap measure of their detail: over every eighth
    // row, the smaller of the sums of absolute differences to the row above
    // and to the pixel on the left (what the row filters leave for the
    // deflate).
    void takeDensestFirst() {
        std::vector<uint64_t> detail(size_t(bands), 0);
        const size_t b = size_t(channels);
        for (int y = 1; y < pixels.rows; y += 8) {
            const uint8_t* row = pixels.ptr<uint8_t>(y);
            const uint8_t* prev = pixels.ptr<uint8_t>(y - 1);
            uint64_t up = 0, left = 0;
            for (size_t i = 0; i < n; ++i) {
                up += uint64_t(std::abs(int8_t(uint8_t(row[i] - prev[i]))));
                left += uint64_t(std::abs(int8_t(uint8_t(i < b ? row[i] : row[i] - row[i - b]))));
            }
            detail[size_t(y / rowsPerBand)] += std::min(up, left);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int c) { return detail[size_t(a)] > detail[size_t(c)]; });
    }

    void fail() {
        failed = true;
        stop = true;
    }

    // Adds a finished band's bytes to the total; past the limit every band
    // stops, as the whole PNG passes it too.
    void count(size_t more) {
        if (written.fetch_add(more) + more > allowed) stop = true;
    }

    void band(int b, libdeflate_compressor* z, std::vector<uint8_t>& rows, Scratch& scratch) {
        const int first = b * rowsPerBand, end = std::min(pixels.rows, first + rowsPerBand);
        const size_t size = (n + 1) * size_t(end - first);
        if (rows.size() < size) rows.resize(size);
        for (int y = first; y < end; ++y)
            filterRow(pixels.ptr<uint8_t>(y), y ? pixels.ptr<uint8_t>(y - 1) : nullptr, n, channels,
                      rows.data() + size_t(y - first) * (n + 1), scratch);
        if (stop) return;
        std::vector<uint8_t> dst(libdeflate_deflate_compress_bound(z, size));
        dst.resize(libdeflate_deflate_compress(z, rows.data(), size, dst.data(), dst.size()));
        if (dst.empty()) return fail();
        // Joined, a band other than the last grows by 4 or 5 bytes: the
        // smaller growth is counted first, so that a picture over the limit
        // is told without inflating its bands.
        const size_t packed = dst.size();
        const bool joined = b + 1 < bands;
        count(packed + (joined ? 4 : 0));
        if (stop) return;
        if (joined && !makeJoinable(dst)) return fail();
        count(dst.size() - packed - (joined ? 4 : 0));
        out[size_t(b)] = std::move(dst);
        adler[size_t(b)] = uint32_t(adler32_z(1, rows.data(), size));
        length[size_t(b)] = size;
    }

    void work() {
        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> z(
            libdeflate_alloc_compressor(std::clamp(level, 0, 12)), libdeflate_free_compressor);
        if (!z) return fail();
        try {
            std::vector<uint8_t> rows;
            Scratch scratch;
            for (auto& s : scratch) s.resize(n);
            for (int k; !stop && (k = nextBand.fetch_add(1)) < bands;) band(order[size_t(k)], z.get(), rows, scratch);
        } catch (const std::bad_alloc&) {
            fail();  // a failed encode, not a thread that ends the program
        }
    }
};

}  // namespace

std::vector<uint8_t> encodePNG(const cv::Mat& pixels, int level) {
    return encodePNGWithin(pixels, level, SIZE_MAX).value_or(std::vector<uint8_t>{});
}

std::optional<std::vector<uint8_t>> encodePNGWithin(const cv::Mat& pixels, int level, std::size_t maxBytes,
                                                    int threads) {
    // Signature, IHDR, the IDAT chunk's frame, the zlib header and Adler-32,
    // and IEND around the deflated rows.
    constexpr std::size_t kFrame = Encode::kFrameBytes;
    if (pixels.empty() || pixels.depth() != CV_8U || pixels.dims != 2) return std::vector<uint8_t>{};
    const int channels = pixels.channels();
    uint8_t colourType = channels == 1 ? 0 : channels == 3 ? 2 : channels == 4 ? 6 : 255;
    if (colourType == 255) return std::vector<uint8_t>{};
    if (maxBytes < kFrame) return std::nullopt;

    Encode encode(pixels, level, maxBytes - kFrame);
    if (threads <= 0) threads = int(std::min<unsigned>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency())));
    // Fewer threads give the same bytes, later.
    foundation::workOnThreads(unsigned(std::min(threads, encode.bands)), [&encode] { encode.work(); });
    if (encode.failed) return std::vector<uint8_t>{};
    if (encode.stop) return std::nullopt;

    uint32_t adler = encode.adler[0];
    size_t packed = 0;
    for (int b = 0; b < encode.bands; ++b) {
        packed += encode.out[size_t(b)].size();
        if (b) adler = uint32_t(adler32_combine(adler, encode.adler[size_t(b)], z_off_t(encode.length[size_t(b)])));
    }
    std::vector<uint8_t> idat;
    idat.reserve(packed + 6);
    idat.insert(idat.end(), {0x78, 0x9C});
    for (auto& band : encode.out) {
        idat.insert(idat.end(), band.begin(), band.end());
        band = {};
    }
    put32(idat, adler);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(idat.size() + 64);
    std::vector<uint8_t> ihdr;
    put32(ihdr, uint32_t(pixels.cols));
    put32(ihdr, uint32_t(pixels.rows));
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
    chunk(out, "IHDR", ihdr.data(), ihdr.size());
    chunk(out, "IDAT", idat.data(), idat.size());
    chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace coreimage
