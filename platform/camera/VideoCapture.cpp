#include "platform/camera/VideoCapture.h"

#include "platform/foundation/Plugin.h"
#include "platform/foundation/StderrIntoLog.h"

namespace camera {

VideoCapture::~VideoCapture() {
    if (capture_) table_->close(capture_);
}

bool VideoCapture::open(const std::string& source, int apiPreference) {
    if (capture_) {
        table_->close(capture_);
        capture_ = nullptr;
    }
    // OpenCV and GStreamer say on stderr why a source does not open; the
    // caller tells the user in its own words, their words go to the log.
    foundation::StderrIntoLog quiet("video: ");
    table_ = foundation::plugin<Table>("video");
    if (table_) capture_ = table_->open(source, apiPreference);
    return capture_ != nullptr;
}

bool VideoCapture::isOpened() const { return capture_ != nullptr; }
bool VideoCapture::read(cv::Mat& frame) { return capture_ && table_->read(capture_, frame); }
bool VideoCapture::grab() { return capture_ && table_->grab(capture_); }
double VideoCapture::get(int property) const { return capture_ ? table_->get(capture_, property) : 0; }
bool VideoCapture::set(int property, double value) { return capture_ && table_->set(capture_, property, value); }

}  // namespace camera
