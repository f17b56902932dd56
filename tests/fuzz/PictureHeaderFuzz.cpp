// Picture files as the app meets them (page files, photos, imports): the
// PDF writer's JPEG header reader, the EXIF orientation reader, and the
// app's picture reader at full and reduced size. Any bytes are read or
// refused; a picture whose claimed size or decode cost is beyond the caps is
// refused before its pixels are decoded.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "export/JpegInfo.h"
#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/NativeCodecs.h"
#include "platform/foundation/Files.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    readJpegInfo(bytes);
    if (size > 4 && std::memcmp(data, "Exif", 4) == 0) coreimage::native::exifOrientation(data, unsigned(size));

    const auto path = fuzzing::home() / "picture";
    if (!fuzzing::writeInput(path, data, size)) return 0;
    for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_REDUCED_GRAYSCALE_4})
        coreimage::codecs::read(path.string(), flags);
    return 0;
}
