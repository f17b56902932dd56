// The codecs module: OpenCV's image codecs behind the table of
// platform/coreimage/Codecs.h. No exception leaves the module.
#include "platform/coreimage/Codecs.h"
#include "platform/foundation/Plugin.h"

namespace {

cv::Mat decode(const cv::Mat& bytes, int flags) {
    try {
        return cv::imdecode(bytes, flags);
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool encode(const std::string& ext, const cv::Mat& image, std::vector<std::uint8_t>& out,
            const std::vector<int>& params) {
    try {
        if (cv::imencode(ext, image, out, params)) return true;
    } catch (const cv::Exception&) {
    }
    out.clear();
    return false;
}

const coreimage::codecs::Table kTable{decode, encode};

}  // namespace

LUMADOC_PLUGIN_ENTRY(codecs, kTable)
