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
// reduced where it is a JPEG above kMaxDecodedPixels. A picture not decoded
// gets its reason in `why` when the caller asks for it, else in the log.
cv::Mat decodeChecked(std::span<const std::uint8_t> bytes, int flags, std::string* why) {
    auto refuse = [why](const std::string& reason) {
        if (why) *why = reason;
        else foundation::Log("Picture not decoded: " + reason);
        return cv::Mat();
    };
    const auto header = readPictureHeader(bytes);
    if (!header) return refuse("no JPEG, PNG, WebP, BMP or TIFF header (not a picture, or its header is damaged)");
    const std::string size =
        "picture of " + std::to_string(header->width) + " x " + std::to_string(header->height) + " pixels, ";
    const auto capped = cappedReadFlags(*header, flags);
    if (!capped) {
        // A JPEG cut short claims more blocks than its data codes: that is
        // its reason, unless its size alone is past what any decode starts on.
        const auto cost = jpegCostRefusal(*header);
        const bool claimable = header->width <= kMaxDeclaredPixels / header->height;
        return refuse(size + (cost && claimable ? *cost : "larger than the app reads"));
    }
    if (auto image = native::decode(bytes, *capped)) return std::move(*image);
    auto* t = table();
    cv::Mat image;
    if (t && bytes.size() <= std::size_t(INT_MAX)) {
        const cv::Mat buffer(1, int(bytes.size()), CV_8UC1, const_cast<std::uint8_t*>(bytes.data()));
        image = t->decode(buffer, *capped);
    }
    return image.empty() ? refuse(size + "its data could not be decoded") : image;
}
}  // namespace

cv::Mat read(const std::string& path, int flags, std::string* why) {
    std::string unread;
    auto bytes = foundation::files::readBytes(path, kMaxPictureFileBytes, foundation::files::Links::follow, &unread);
    if (!bytes) {
        if (why) *why = "the file could not be read: " + unread;
        return {};
    }
    return decodeChecked(*bytes, flags, why);
}

cv::Mat decode(const cv::Mat& bytes, int flags) {
    if (bytes.empty() || !bytes.isContinuous() || bytes.elemSize() != 1) return {};
    return decodeChecked({bytes.ptr<std::uint8_t>(), bytes.total()}, flags, nullptr);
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
