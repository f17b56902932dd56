/*
 * Works out the kind and pixel size of an encoded picture from its raw bytes, without decoding
 * pixels, and then decides whether and at what reduction it may be decoded. readPictureHeader
 * picks a parser by the leading bytes; the JPEG one walks on through the scans as well, to tally
 * what decoding would cost. The resulting header goes to cappedReadFlags, which asks
 * jpegCostRefusal first and then compares the size with the pixel limits. No state is kept between
 * calls.
 */
#include "platform/coreimage/PictureHeader.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace coreimage {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Written as a subtraction after the first test so that a huge `at` or `n` cannot wrap round: with
// 10 bytes, at 8 and n 3, 3 <= 2 fails.
bool has(Bytes b, std::size_t at, std::size_t n) { return at <= b.size() && n <= b.size() - at; }
// These readers do not check bounds: has() must have covered the bytes before any of them is
// called.
std::uint32_t be16(Bytes b, std::size_t at) { return std::uint32_t(b[at]) << 8 | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint32_t le16(Bytes b, std::size_t at) { return std::uint32_t(b[at + 1]) << 8 | b[at]; }
std::uint32_t le24(Bytes b, std::size_t at) { return std::uint32_t(b[at + 2]) << 16 | le16(b, at); }
std::uint32_t le32(Bytes b, std::size_t at) { return std::uint32_t(b[at + 3]) << 24 | le24(b, at); }
bool starts(Bytes b, std::size_t at, const char* text) {
    const auto n = std::strlen(text);
    return has(b, at, n) && std::memcmp(b.data() + at, text, n) == 0;
}

// A zero or negative side gives nothing, so the parsers can pass on raw values; the JPEG cost
// starts at its defaults.
std::optional<PictureHeader> sized(PictureKind kind, std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0) return std::nullopt;
    return PictureHeader{kind, w, h, {}};
}

// The components of a frame: their sampling factors and blocks (as libjpeg
// counts them, rounded up to whole MCUs).
struct JpegComponent {
    // The id by which a scan header names this component.
    std::uint8_t id = 0;
    std::int64_t blocks = 0;
};

// Past the entropy-coded data starting at `at`: the offset of the next
// marker (0xFF then neither a stuffed zero, a fill byte nor a restart).
std::size_t nextMarker(Bytes b, std::size_t at) {
    while (at < b.size()) {
        const auto* ff = static_cast<const std::uint8_t*>(std::memchr(b.data() + at, 0xFF, b.size() - at));
        if (!ff) return b.size();
        at = std::size_t(ff - b.data());
        if (!has(b, at, 2)) return b.size();
        const std::uint8_t m = b[at + 1];
        if (m != 0x00 && m != 0xFF && !(m >= 0xD0 && m <= 0xD7)) return at;
        // Steps one byte, not two, because the second byte may itself start a marker: in FF FF D9
        // the next round finds FF D9.
        ++at;
    }
    return b.size();
}

// The frame header (SOFn) after the segments before it, and the headers of
// the scans after it, up to the end of the picture.
std::optional<PictureHeader> jpeg(Bytes b) {
    std::optional<PictureHeader> header;
    std::vector<JpegComponent> components;
    bool firstScan = true;
    std::size_t at = 2;
    while (has(b, at, 2)) {
        // Leaving the loop keeps a header already found, so a file damaged or cut after its frame
        // still reports its size.
        if (b[at] != 0xFF) break;
        while (has(b, at + 1, 1) && b[at + 1] == 0xFF) ++at;  // fill bytes
        if (!has(b, at, 2)) break;
        const std::uint8_t marker = b[at + 1];
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD8 && !header) continue;
        if (marker == 0xD8 || marker == 0xD9) break;  // the picture's end
        if (!has(b, at, 2)) break;
        const std::size_t length = be16(b, at);
        // The length counts its own two bytes, so less than 2 is malformed; has() here covers the
        // reads within the segment below.
        if (length < 2 || !has(b, at, length)) break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !header) {
            // Length 2, precision 1, height 2, width 2 and component count 1 make 8 bytes; three
            // more follow for each component.
            if (length < 8) return std::nullopt;
            header = sized(PictureKind::Jpeg, be16(b, at + 5), be16(b, at + 3));
            if (!header) return std::nullopt;
            auto& cost = header->jpeg;
            cost.fileBytes = b.size();
            cost.arithmetic = marker >= 0xC9;
            // These are the progressive frames, whose coefficients must be kept until the last
            // scan.
            cost.buffered = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            const std::size_t n = b[at + 7];
            if (length < 8 + 3 * n) return header;
            int maxH = 1, maxV = 1;
            auto factor = [](int f) { return f >= 1 && f <= 4 ? f : 1; };  // libjpeg refuses others
            for (std::size_t i = 0; i < n; ++i) {
                maxH = std::max(maxH, factor(b[at + 9 + 3 * i] >> 4));
                maxV = std::max(maxV, factor(b[at + 9 + 3 * i] & 0xF));
            }
            for (std::size_t i = 0; i < n; ++i) {
                const int h = factor(b[at + 9 + 3 * i] >> 4), v = factor(b[at + 9 + 3 * i] & 0xF);
                auto blocksAcross = [](std::int64_t size, int f, int max) {
                    // Example: 100 pixels across with factors 2 and 1 (max 2) give 215 / 16 = 13
                    // blocks, rounded up to 14, and 115 / 16 = 7; both are 7 MCUs of 16 pixels.
                    const std::int64_t blocks = (size * f + 8 * max - 1) / (8 * max);
                    return (blocks + f - 1) / f * f;  // whole MCUs
                };
                const std::int64_t blocks = blocksAcross(header->width, h, maxH) * blocksAcross(header->height, v, maxV);
                components.push_back({b[at + 8 + 3 * i], blocks});
                cost.blocks += blocks;
            }
        } else if (marker == 0xDA) {
            if (!header) return std::nullopt;  // a scan before a frame
            const std::size_t n = length >= 3 ? b[at + 2] : 0;
            // A first scan with fewer components than the frame means the picture comes in several
            // scans, so even a sequential one needs its coefficients buffered.
            if (firstScan && n < components.size()) header->jpeg.buffered = true;
            firstScan = false;
            // The second condition keeps the id inside the segment when the count claims more
            // entries than its length holds.
            for (std::size_t i = 0; i < n && 3 + 2 * i < length; ++i)
                for (const auto& c : components)
                    if (c.id == b[at + 3 + 2 * i]) {
                        // Added again for each scan that names the component, so scanBlocks
                        // against blocks tells how many times over the frame is coded.
                        header->jpeg.scanBlocks += c.blocks;
                        break;
                    }
            // Entropy-coded data carries no length, so its end has to be searched for.
            at = nextMarker(b, at + length);
            continue;
        }
        at += length;
    }
    return header;
}

std::optional<PictureHeader> png(Bytes b) {
    // The signature takes 8 bytes and the chunk length 4, which puts the type at 12 and the two
    // sizes at 16 and 20.
    if (!starts(b, 12, "IHDR") || !has(b, 16, 8)) return std::nullopt;
    const std::uint32_t w = be32(b, 16), h = be32(b, 20);
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
    return sized(PictureKind::Png, w, h);
}

std::optional<PictureHeader> webp(Bytes b) {
    if (!has(b, 12, 8)) return std::nullopt;
    const std::size_t data = 20;
    if (starts(b, 12, "VP8 ")) {
        if (!has(b, data, 10) || b[data + 3] != 0x9D || b[data + 4] != 0x01 || b[data + 5] != 0x2A) return std::nullopt;
        // The low 14 bits are the size; the top two are a scaling hint and are masked off.
        return sized(PictureKind::WebP, le16(b, data + 6) & 0x3FFF, le16(b, data + 8) & 0x3FFF);
    }
    if (starts(b, 12, "VP8L")) {
        if (!has(b, data, 5) || b[data] != 0x2F) return std::nullopt;
        const std::uint32_t bits = le32(b, data + 1);
        // Both sides are stored less one in 14 bits each: 639 stands for 640.
        return sized(PictureKind::WebP, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (starts(b, 12, "VP8X")) {
        if (!has(b, data, 10)) return std::nullopt;
        return sized(PictureKind::WebP, std::int64_t(le24(b, data + 4)) + 1, std::int64_t(le24(b, data + 7)) + 1);
    }
    return std::nullopt;
}

std::optional<PictureHeader> bmp(Bytes b) {
    if (!has(b, 14, 4)) return std::nullopt;
    const std::uint32_t info = le32(b, 14);
    if (info == 12) {  // the old core header: 16-bit sizes
        if (!has(b, 18, 4)) return std::nullopt;
        return sized(PictureKind::Bmp, le16(b, 18), le16(b, 20));
    }
    if (info < 16 || !has(b, 18, 8)) return std::nullopt;
    const auto w = std::int64_t(std::int32_t(le32(b, 18)));
    // Widened to 64 bits before the sign is turned, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    auto h = std::int64_t(std::int32_t(le32(b, 22)));
    if (h < 0) h = -h;  // stored top down
    return sized(PictureKind::Bmp, w, h);
}

// Width and height tags of the first image directory, classic or big TIFF.
std::optional<PictureHeader> tiff(Bytes b) {
    // Reading b[0], and the version at 2, relies on readPictureHeader having checked for four
    // bytes.
    const bool little = b[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? le16(b, at) : be16(b, at); };
    auto u32 = [&](std::size_t at) { return little ? le32(b, at) : be32(b, at); };
    auto u64 = [&](std::size_t at) {
        const std::uint64_t lo = u32(at), hi = u32(at + 4);
        return little ? hi << 32 | lo : lo << 32 | hi;
    };
    if (!has(b, 4, 4)) return std::nullopt;
    const std::uint32_t version = u16(2);
    const bool big = version == 43;
    if (version != 42 && !big) return std::nullopt;
    if (big && (!has(b, 4, 12) || u16(4) != 8)) return std::nullopt;
    const std::uint64_t directory = big ? u64(8) : u32(4);
    const std::size_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12;
    // Compared while still 64 bits wide, before the offset is narrowed to size_t.
    if (directory > b.size() || !has(b, std::size_t(directory), countSize)) return std::nullopt;
    const std::uint64_t count = big ? u64(std::size_t(directory)) : u16(std::size_t(directory));
    std::int64_t w = 0, h = 0;
    std::size_t at = std::size_t(directory) + countSize;
    // has() ends the loop at the end of the file, whatever count the directory claims.
    for (std::uint64_t i = 0; i < count && has(b, at, entrySize); ++i, at += entrySize) {
        const std::uint32_t tag = u16(at), type = u16(at + 2);
        const std::size_t value = at + (big ? 12 : 8);
        // Stays -1 for other field types, which sized() then refuses if the tag is a side; a
        // missing tag leaves 0, refused likewise.
        std::int64_t v = -1;
        if (type == 3) v = u16(value);                                // SHORT
        else if (type == 4) v = u32(value);                           // LONG
        else if (type == 16 && big) v = std::int64_t(u64(value) & 0x7FFFFFFFFFFFull);  // LONG8
        if (tag == 256) w = v;
        if (tag == 257) h = v;
    }
    return sized(PictureKind::Tiff, w, h);
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::span<const std::uint8_t> b) {
    if (b.size() < 4) return std::nullopt;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg(b);
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), pngSignature, 8) == 0) return png(b);
    if (starts(b, 0, "RIFF") && starts(b, 8, "WEBP")) return webp(b);
    if (starts(b, 0, "BM")) return bmp(b);
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return tiff(b);
    return std::nullopt;
}

// Returns the reason for refusing, or nothing when the picture may be decoded or is no JPEG.
std::optional<const char*> jpegCostRefusal(const PictureHeader& header) {
    const JpegCost& c = header.jpeg;
    if (header.kind != PictureKind::Jpeg) return std::nullopt;
    if (c.arithmetic) {
        // Arithmetic coding can pack many blocks into very few bytes, so the file's length proves
        // nothing here and the full pixel count is limited instead.
        if (header.width * header.height > kMaxDecodedPixels) return "arithmetic coded and above the size decoded whole";
    } else if (std::int64_t(c.fileBytes) < c.blocks / 8) {
        return "its data too short for the blocks it claims";
    }
    // A block is 64 coefficients of two bytes, 128 bytes; dividing the cap avoids a product that
    // might overflow.
    if (c.buffered && c.blocks > kMaxJpegCoefficientBytes / 128) return "its coefficients above the memory cap";
    if (c.scanBlocks > kMaxJpegFrameScans * c.blocks) return "its scans too many";
    return std::nullopt;
}

// Gives back the caller's flags when the result fits, flags with a stronger reduction for a JPEG
// that would be too large, or nothing when the picture must not be read.
std::optional<int> cappedReadFlags(const PictureHeader& header, int flags) {
    const std::int64_t w = header.width, h = header.height;
    // Division instead of w * h, which could overflow for the sizes a header can claim.
    if (w <= 0 || h <= 0 || w > kMaxDeclaredPixels / h) return std::nullopt;
    if (jpegCostRefusal(header)) return std::nullopt;
    auto fits = [&](std::int64_t denom) {
        // Rounds each side up as libjpeg's scaling does: 1001 at a half is 501.
        return ((w + denom - 1) / denom) * ((h + denom - 1) / denom) <= kMaxDecodedPixels;
    };
    // What was asked for: the reduction and grey or colour.
    int denom = 1;
    bool grey = false;
    int keep = 0;  // the orientation bit
    // Negative flags (IMREAD_UNCHANGED) have the other bits set too, so they must not be taken
    // apart as a mask.
    if (flags >= 0) {
        keep = flags & cv::IMREAD_IGNORE_ORIENTATION;
        switch (flags & ~cv::IMREAD_IGNORE_ORIENTATION) {
        case cv::IMREAD_GRAYSCALE: grey = true; break;
        case cv::IMREAD_REDUCED_GRAYSCALE_2: grey = true, denom = 2; break;
        case cv::IMREAD_REDUCED_GRAYSCALE_4: grey = true, denom = 4; break;
        case cv::IMREAD_REDUCED_GRAYSCALE_8: grey = true, denom = 8; break;
        case cv::IMREAD_REDUCED_COLOR_2: denom = 2; break;
        case cv::IMREAD_REDUCED_COLOR_4: denom = 4; break;
        case cv::IMREAD_REDUCED_COLOR_8: denom = 8; break;
        default: break;
        }
    } else {
        keep = cv::IMREAD_IGNORE_ORIENTATION;  // unchanged: as stored
    }
    // Only JPEG is reduced while it is decoded; the others are decoded whole first.
    if (header.kind != PictureKind::Jpeg) return fits(1) ? std::optional<int>(flags) : std::nullopt;
    if (fits(denom)) return flags;
    for (int d : {2, 4, 8}) {
        // Takes the mildest reduction that fits: if a half was asked for and a quarter is still
        // too large, an eighth is tried.
        if (d <= denom || !fits(d)) continue;
        const int reduced = d == 2   ? (grey ? cv::IMREAD_REDUCED_GRAYSCALE_2 : cv::IMREAD_REDUCED_COLOR_2)
                            : d == 4 ? (grey ? cv::IMREAD_REDUCED_GRAYSCALE_4 : cv::IMREAD_REDUCED_COLOR_4)
                                     : (grey ? cv::IMREAD_REDUCED_GRAYSCALE_8 : cv::IMREAD_REDUCED_COLOR_8);
        return reduced | keep;
    }
    return std::nullopt;
}

}  // namespace coreimage
