#include "platform/coreimage/NativeCodecs.h"

#include "platform/coreimage/AreaShrink.h"
#include "platform/coreimage/JpegErrors.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>

namespace coreimage::native {
namespace {

// What a read asks for: colour or grey, the reduction, and whether an EXIF
// orientation is to be applied.
struct Request {
    bool grey = false;
    int denom = 1;
    bool applyOrientation = true;
    int num = 1;  // the scale is num / denom
};

std::optional<Request> request(int flags) {
    Request r;
    if (flags & cv::IMREAD_IGNORE_ORIENTATION) {
        r.applyOrientation = false;
        flags &= ~cv::IMREAD_IGNORE_ORIENTATION;
    }
    switch (flags) {
    case cv::IMREAD_COLOR: break;
    case cv::IMREAD_GRAYSCALE: r.grey = true; break;
    case cv::IMREAD_REDUCED_COLOR_2: r.denom = 2; break;
    case cv::IMREAD_REDUCED_COLOR_4: r.denom = 4; break;
    case cv::IMREAD_REDUCED_COLOR_8: r.denom = 8; break;
    case cv::IMREAD_REDUCED_GRAYSCALE_2: r = {true, 2, r.applyOrientation}; break;
    case cv::IMREAD_REDUCED_GRAYSCALE_4: r = {true, 4, r.applyOrientation}; break;
    case cv::IMREAD_REDUCED_GRAYSCALE_8: r = {true, 8, r.applyOrientation}; break;
    default: return std::nullopt;
    }
    return r;
}

// The most pixels a picture may claim: OpenCV's codecs refuse more
// (CV_IO_MAX_IMAGE_PIXELS), and so do these readers, before allocating.
constexpr double kMaxPixels = double(1 << 30);

bool claimsTooMuch(double width, double height) { return width * height > kMaxPixels; }

// --- JPEG -------------------------------------------------------------------

// Where a JPEG's rows go: into a picture of the decoded size in OpenCV's
// order, or, shrunk to a size of their own as they come, in the app's RGB
// order. Lives with the caller: between setjmp and longjmp only plain C state.
struct JpegSink {
    cv::Mat* out = nullptr;
    cv::Size shrinkTo;  // when not empty
    std::optional<AreaShrink> shrink;
    std::vector<std::uint8_t> row;
    // When set, a picture with an EXIF turn is decoded as stored and its
    // orientation (1-8) given here, for the caller to turn.
    int* orientation = nullptr;
};

// Decodes into the sink as OpenCV's JPEG reader does (libjpeg's own scaling,
// BGR or grey output). Plain C state only between setjmp and longjmp.
bool decodeJpeg(std::span<const std::uint8_t> bytes, const Request& r, JpegSink& sink) {
    jpeg_decompress_struct cinfo;
    JpegErrors err;
    cinfo.err = err.install();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // A picture in several scans keeps the coefficients of its whole frame:
    // above the cap libjpeg stops (it has no backing store) instead of allocating.
    cinfo.mem->max_memory_to_use = kMaxJpegCoefficientBytes;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    const bool orient = r.applyOrientation || sink.orientation;
    if (orient) jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    // CMYK goes to the module; a picture claiming too many pixels is refused.
    bool ours = cinfo.num_components != 4 && !claimsTooMuch(cinfo.image_width, cinfo.image_height);
    int orientation = 1;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; orient && m; m = m->next)
        if (m->data_length > 6 && std::memcmp(m->data, "Exif", 4) == 0) {
            orientation = exifOrientation(m->data, m->data_length);
            break;
        }
    if (sink.orientation) *sink.orientation = orientation;
    else if (orientation != 1) ours = false;  // the module turns the picture upright
    if (!ours) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool shrinking = !sink.shrinkTo.empty();
    cinfo.scale_num = static_cast<unsigned int>(r.num);
    cinfo.scale_denom = static_cast<unsigned int>(r.denom);
    cinfo.out_color_space = r.grey ? JCS_GRAYSCALE : shrinking ? JCS_EXT_RGB : JCS_EXT_BGR;
    cinfo.out_color_components = r.grey ? 1 : 3;
    jpeg_calc_output_dimensions(&cinfo);
    const cv::Size decoded(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (std::int64_t(decoded.width) * decoded.height > kMaxDecodedPixels ||
        (shrinking && (sink.shrinkTo.width > decoded.width || sink.shrinkTo.height > decoded.height))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int channels = r.grey ? 1 : 3;
    if (shrinking) {
        sink.shrink.emplace(decoded, sink.shrinkTo, channels);
        sink.row.resize(std::size_t(decoded.width) * std::size_t(channels));
    } else {
        sink.out->create(decoded.height, decoded.width, r.grey ? CV_8UC1 : CV_8UC3);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = shrinking ? sink.row.data() : sink.out->ptr<std::uint8_t>(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (shrinking) sink.shrink->addRow(row);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (shrinking) *sink.out = sink.shrink->result();
    return true;
}

// --- PNG --------------------------------------------------------------------

struct PngSource {
    std::span<const std::uint8_t> bytes;
    size_t at;
};

void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > s->bytes.size() - s->at) png_error(png, "short file");
    std::memcpy(data, s->bytes.data() + s->at, length);
    s->at += length;
}

void pngWarning(png_structp, png_const_charp) {}

// Plain 8-bit grey or RGB without transparency or EXIF, as OpenCV's PNG
// reader gives it (BGR order, grey spread to three channels for colour);
// rgb read as grey goes to the module.
bool decodePng(std::span<const std::uint8_t> bytes, const Request& r, cv::Mat& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    PngSource source{bytes, 0};
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    if (claimsTooMuch(png_get_image_width(png, info), png_get_image_height(png, info))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    const bool plain = depth == 8 && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB) &&
                       !png_get_valid(png, info, PNG_INFO_tRNS) && !png_get_valid(png, info, PNG_INFO_eXIf);
    if (!plain || (r.grey && type != PNG_COLOR_TYPE_GRAY)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (!r.grey) {
        if (type == PNG_COLOR_TYPE_GRAY) png_set_gray_to_rgb(png);
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const auto width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (std::int64_t(width) * height > kMaxDecodedPixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    out.create(h, w, r.grey ? CV_8UC1 : CV_8UC3);
    rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = out.ptr<std::uint8_t>(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool isJpeg(std::span<const std::uint8_t> b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }
bool isPng(std::span<const std::uint8_t> b) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() > 8 && std::memcmp(b.data(), sig, 8) == 0;
}

struct JpegDestination {
    jpeg_destination_mgr base;
    std::vector<std::uint8_t>* out;
    std::size_t limit = SIZE_MAX;  // more bytes than this stop the encode
    bool over = false;
    std::jmp_buf* stop = nullptr;
};

}  // namespace

int exifOrientation(const unsigned char* data, unsigned int length) {
    ExifData* exif = exif_data_new_from_data(data, length);
    if (!exif) return 1;
    int orientation = 1;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1)
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    exif_data_unref(exif);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

int jpegOrientation(std::span<const std::uint8_t> b) {
    if (!isJpeg(b)) return 1;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return 1;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        // The segments that may carry EXIF come before the frame and the scans.
        if (marker == 0xDA || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
            return 1;
        const std::size_t length = (std::size_t(b[at + 2]) << 8) | b[at + 3];
        if (length < 2 || at + 2 + length > b.size()) return 1;
        const std::uint8_t* payload = b.data() + at + 4;
        if (marker == 0xE1 && length - 2 > 6 && std::memcmp(payload, "Exif", 4) == 0)
            return exifOrientation(payload, static_cast<unsigned int>(length - 2));
        at += 2 + length;
    }
    return 1;
}

std::optional<cv::Mat> read(const std::string& path, int flags) {
    auto bytes = foundation::files::readBytes(path, kMaxPictureFileBytes);
    if (!bytes) return std::nullopt;
    return decode(*bytes, flags);
}

std::optional<cv::Mat> decode(std::span<const std::uint8_t> bytes, int flags) {
    const auto r = request(flags);
    if (!r) return std::nullopt;
    cv::Mat out;
    if (isJpeg(bytes)) {
        JpegSink sink;
        sink.out = &out;
        if (!decodeJpeg(bytes, *r, sink)) return std::nullopt;
        return out;
    }
    if (isPng(bytes)) {
        if (!decodePng(bytes, *r, out)) return std::nullopt;
        // OpenCV reduces other formats after decoding, from the full size; a
        // picture smaller than the reduction cannot be read (OpenCV's resize refuses it).
        if (r->denom > 1 && (out.cols < r->denom || out.rows < r->denom)) return cv::Mat();
        if (r->denom > 1) {
            cv::Mat reduced;
            cv::resize(out, reduced, cv::Size(out.cols / r->denom, out.rows / r->denom), 0, 0, cv::INTER_LINEAR_EXACT);
            out = reduced;
        }
        return out;
    }
    return std::nullopt;
}

std::optional<cv::Mat> decodeJpegScaled(std::span<const std::uint8_t> bytes, int eighths) {
    if (eighths < 1 || eighths > 8 || !isJpeg(bytes)) return std::nullopt;
    Request r;
    r.num = eighths;
    r.denom = 8;
    cv::Mat out;
    JpegSink sink;
    sink.out = &out;
    if (!decodeJpeg(bytes, r, sink)) return std::nullopt;
    return out;
}

std::optional<cv::Mat> decodeJpegShrunk(std::span<const std::uint8_t> bytes, cv::Size size) {
    return decodeJpegScaledShrunk(bytes, 8, size, nullptr);
}

std::optional<cv::Mat> decodeJpegScaledShrunk(std::span<const std::uint8_t> bytes, int eighths, cv::Size size,
                                              int* orientation) {
    if (eighths < 1 || eighths > 8 || !isJpeg(bytes) || size.width < 1 || size.height < 1) return std::nullopt;
    Request r;
    r.num = eighths;
    r.denom = 8;
    cv::Mat out;
    JpegSink sink;
    sink.out = &out;
    sink.shrinkTo = size;
    sink.orientation = orientation;
    if (!decodeJpeg(bytes, r, sink)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeJpeg(const cv::Mat& image, const std::vector<int>& params,
                                                   ChannelOrder order) {
    bool over = false;
    return encodeJpegWithin(image, params, SIZE_MAX, &over, order);
}

std::optional<std::vector<std::uint8_t>> encodeJpegWithin(const cv::Mat& image, const std::vector<int>& params,
                                                         std::size_t maxBytes, bool* over, ChannelOrder order) {
    *over = false;
    const int channels = image.channels();
    if (image.empty() || image.depth() != CV_8U ||
        !(channels == 1 || channels == 3 || (channels == 4 && order == ChannelOrder::Rgb)))
        return std::nullopt;
    int quality = 95;  // OpenCV's default
    for (size_t i = 0; i < params.size(); i += 2) {
        if (params[i] != cv::IMWRITE_JPEG_QUALITY || i + 1 >= params.size()) return std::nullopt;
        quality = std::clamp(params[i + 1], 0, 100);
    }
    const cv::Mat src = image.isContinuous() ? image : image.clone();
    std::vector<std::uint8_t> out;
    jpeg_compress_struct cinfo;
    JpegErrors err;
    cinfo.err = err.install();
    JpegDestination dest{};
    dest.out = &out;
    dest.limit = maxBytes;
    dest.stop = &err.jump;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        *over = dest.over;
        return std::nullopt;
    }
    jpeg_create_compress(&cinfo);
    // Grows the vector by doubling from 64 KB, never past one byte over the
    // limit; its final size is set at the end. A full buffer one byte over
    // the limit that needs more room stops the encode.
    dest.base.init_destination = [](j_compress_ptr c) {
        auto* d = reinterpret_cast<JpegDestination*>(c->dest);
        d->out->resize(std::min<std::size_t>(1 << 16, d->limit == SIZE_MAX ? SIZE_MAX : d->limit + 1));
        d->base.next_output_byte = d->out->data();
        d->base.free_in_buffer = d->out->size();
    };
    dest.base.empty_output_buffer = [](j_compress_ptr c) -> boolean {
        auto* d = reinterpret_cast<JpegDestination*>(c->dest);
        const size_t used = d->out->size();
        if (d->limit != SIZE_MAX && used > d->limit) {
            d->over = true;
            std::longjmp(*d->stop, 1);
        }
        d->out->resize(d->limit == SIZE_MAX ? used * 2 : std::min(used * 2, d->limit + 1));
        d->base.next_output_byte = d->out->data() + used;
        d->base.free_in_buffer = d->out->size() - used;
        return TRUE;
    };
    dest.base.term_destination = [](j_compress_ptr c) {
        auto* d = reinterpret_cast<JpegDestination*>(c->dest);
        d->out->resize(d->out->size() - d->base.free_in_buffer);
    };
    cinfo.dest = &dest.base;
    cinfo.image_width = static_cast<JDIMENSION>(src.cols);
    cinfo.image_height = static_cast<JDIMENSION>(src.rows);
    cinfo.input_components = channels;
    // libjpeg reads the colour straight from either order, and leaves alpha out.
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE
                           : channels == 4 ? JCS_EXT_RGBA
                           : order == ChannelOrder::Rgb ? JCS_EXT_RGB
                                                        : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(src.ptr<std::uint8_t>(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (out.size() > maxBytes) {
        *over = true;
        return std::nullopt;
    }
    return out;
}

}  // namespace coreimage::native
