/*
 * Reads a JPEG's header through libjpeg without decoding pixels, turning the library's errors into
 * an empty result by a long jump.
 */
#include "export/JpegInfo.h"

#include "platform/coreimage/NativeCodecs.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// base must stay the first member: onError casts libjpeg's pointer to it back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process, and a replacement must not return.
void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void onMessage(j_common_ptr) {}

// Plain C state only between setjmp and longjmp.
bool readHeader(const std::uint8_t* data, size_t size, JpegInfo& info) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    // Set before the decompressor is created, since that call can already report an error.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Must precede jpeg_read_header, which otherwise skips the APP1 data.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.components = cinfo.num_components;
    info.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // APP1 can also carry other data such as XMP, so the "Exif" prefix is checked.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && m->data[0] == 'E' && m->data[1] == 'x' &&
            m->data[2] == 'i' && m->data[3] == 'f') {
            info.orientation = coreimage::native::exifOrientation(m->data, m->data_length);
            break;
        }
    jpeg_destroy_decompress(&cinfo);
    return info.width > 0 && info.height > 0;
}

}  // namespace

std::optional<JpegInfo> readJpegInfo(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    JpegInfo info;
    if (!readHeader(bytes.data(), bytes.size(), info)) return std::nullopt;
    return info;
}
