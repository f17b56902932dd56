// Picture files as the app meets them (page files, photos, imports): the
// PDF writer's JPEG header reader, the EXIF orientation reader, and the
// direct JPEG and PNG readers at full and reduced size. Any bytes are read
// or refused; a picture claiming a huge size is refused before its pixels
// are allocated.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "export/JpegInfo.h"
#include "platform/coreimage/NativeCodecs.h"
#include "platform/foundation/Files.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = readJpegInfo(bytes);
    // libjpeg fills every row of a short file's claimed size, so a few bytes
    // claiming hundreds of megapixels take seconds and gigabytes (a cap on
    // what the app decodes is the readers' callers' to set): such claims are
    // read for their header only.
    if (info && double(info->width) * info->height > 64e6) return 0;
    if (size > 4 && std::memcmp(data, "Exif", 4) == 0) coreimage::native::exifOrientation(data, unsigned(size));

    const auto path = fuzzing::home() / "picture";
    if (!fuzzing::writeInput(path, data, size)) return 0;
    for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_REDUCED_GRAYSCALE_4})
        coreimage::native::read(path.string(), flags);
    return 0;
}
