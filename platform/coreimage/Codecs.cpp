#include "platform/coreimage/Codecs.h"

#include "platform/coreimage/NativeCodecs.h"
#include "platform/foundation/Plugin.h"

namespace coreimage::codecs {
namespace {
const Table* table() {
    static const Table* t = foundation::plugin<Table>("codecs");
    return t;
}
}  // namespace

cv::Mat read(const std::string& path, int flags) {
    if (auto image = native::read(path, flags)) return std::move(*image);
    auto* t = table();
    return t ? t->read(path, flags) : cv::Mat();
}

cv::Mat decode(const cv::Mat& bytes, int flags) {
    auto* t = table();
    return t ? t->decode(bytes, flags) : cv::Mat();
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
