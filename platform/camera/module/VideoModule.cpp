// The video module: OpenCV's video capture behind the table of
// platform/camera/VideoCapture.h. No exception leaves the module.
#include <memory>

#include "platform/camera/VideoCapture.h"
#include "platform/foundation/Plugin.h"

namespace {

cv::VideoCapture* as(void* capture) { return static_cast<cv::VideoCapture*>(capture); }

// The caller owns the returned handle and must hand it back to close.
void* open(const std::string& source, int apiPreference) {
    try {
        auto capture = std::make_unique<cv::VideoCapture>();
        // The unique_ptr frees the capture when open fails or throws; release gives up ownership
        // only on success.
        if (capture->open(source, apiPreference) && capture->isOpened()) return capture.release();
    } catch (const cv::Exception&) {
    }
    return nullptr;
}

void close(void* capture) {
    try {
        // The cast matters: deleting through void* would not run the destructor.
        delete as(capture);
    } catch (const cv::Exception&) {
    }
}

bool read(void* capture, cv::Mat& frame) {
    try {
        return as(capture)->read(frame);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool grab(void* capture) {
    try {
        return as(capture)->grab();
    } catch (const cv::Exception&) {
        return false;
    }
}

double get(void* capture, int property) {
    try {
        return as(capture)->get(property);
    } catch (const cv::Exception&) {
        // VideoCapture::get also gives 0 with no capture, so 0 does not tell a failure from a
        // property that is 0.
        return 0;
    }
}

bool set(void* capture, int property, double value) {
    try {
        return as(capture)->set(property, value);
    } catch (const cv::Exception&) {
        return false;
    }
}

// The initialisers are positional and must follow the order of Table's fields.
const camera::VideoCapture::Table kTable{open, close, read, grab, get, set};

}  // namespace

LUMADOC_PLUGIN_ENTRY(video, kTable)
