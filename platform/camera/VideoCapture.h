#pragma once
// cv::VideoCapture in the video module, opened when the first webcam or video
// file is: video capture brings GStreamer, FFmpeg and their chains, which a
// launch without the camera never needs. The same calls as OpenCV's class;
// the constants are OpenCV's (cv::CAP_*). Nothing here throws.
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <string>

namespace camera {

class VideoCapture {
public:
    VideoCapture() = default;
    ~VideoCapture();
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    bool open(const std::string& source, int apiPreference);
    bool isOpened() const;
    bool read(cv::Mat& frame);
    bool grab();
    double get(int property) const;
    bool set(int property, double value);

    // The module's table (platform/foundation/Plugin.h); a capture is an opaque handle.
    struct Table {
        void* (*open)(const std::string& source, int apiPreference);  // null when it cannot be opened
        void (*close)(void* capture);
        bool (*read)(void* capture, cv::Mat& frame);
        bool (*grab)(void* capture);
        double (*get)(void* capture, int property);
        bool (*set)(void* capture, int property, double value);
    };

private:
    const Table* table_ = nullptr;
    void* capture_ = nullptr;
};

}  // namespace camera
