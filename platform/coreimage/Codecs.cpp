#include "platform/coreimage/Codecs.h"

#include "platform/coreimage/NativeCodecs.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plugin.h"

#include <climits>

namespace coreimage::codecs {
namespace {
const Table* table() {
    static const Table* t = foundation::plugin<Table>("codecs");
    return t;
}

// Only a picture whose header declares a size within the caps is decoded,
// reduced where it is a JPEG above kMaxDecodedPixels.
cv::Mat decodeChecked(std::span<const std::uint8_t> bytes, int flags) {
    const auto header = readPictureHeader(bytes);
    if (!header) return {};
    const auto capped = cappedReadFlags(*header, flags);
    if (!capped) {
        foundation::Log("Picture of " + std::to_string(header->width) + " x " + std::to_string(header->height) +
                        " pixels not decoded: larger than the app reads");
        return {};
    }
    if (auto image = native::decode(bytes, *capped)) return std::move(*image);
    auto* t = table();
    if (!t || bytes.size() > std::size_t(INT_MAX)) return {};
    const cv::Mat buffer(1, int(bytes.size()), CV_8UC1, const_cast<std::uint8_t*>(bytes.data()));
    return t->decode(buffer, *capped);
}
}  // namespace

cv::Mat read(const std::string& path, int flags) {
    auto bytes = foundation::files::readBytes(path, kMaxPictureFileBytes);
    return bytes ? decodeChecked(*bytes, flags) : cv::Mat();
}

cv::Mat decode(const cv::Mat& bytes, int flags) {
    if (bytes.empty() || !bytes.isContinuous() || bytes.elemSize() != 1) return {};
    return decodeChecked({bytes.ptr<std::uint8_t>(), bytes.total()}, flags);
}

bool isReadablePicture(const std::string& path) {
    auto bytes = foundation::files::readBytes(path, kMaxPictureFileBytes);
    const auto header = bytes ? readPictureHeader(*bytes) : std::nullopt;
    return header && cappedReadFlags(*header, cv::IMREAD_COLOR);
}

bool encode(const std::string& ext, const cv::Mat& image, std::vector<std::uint8_t>& out,
            const std::vector<int>& params) {
    if (ext == ".jpg" || ext == ".jpeg") {
        if (auto bytes = native::encodeJpeg(image, params)) {
            out = std::move(*bytes);
            return true;
        }
    }
    auto* t = table();
    if (!t) {
        out.clear();
        return false;
    }
    return t->encode(ext, image, out, params);
}

}  // namespace coreimage::codecs
