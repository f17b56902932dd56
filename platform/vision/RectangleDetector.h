#pragma once
// The rectangle request of the camera's live outline detection: the page
// finder run on the frame scaled to at most 640 pixels, filtered by the
// request's limits.

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace vision {

// Corners are normalised to 0..1 with the origin at the lower left of the
// frame (y grows upwards), as rectangle observations are. topLeft is the
// corner that is top-left in the frame as given.
struct RectangleObservation {
    cv::Point2f topLeft, topRight, bottomRight, bottomLeft;
    // Share of the outline's length that lies on an edge of the frame's
    // picture (the mean over its four sides), 0..1.
    float confidence = 0;
};

struct DetectRectanglesRequest {
    // Aspect ratio = shorter side / longer side of the outline.
    float minimumAspectRatio = 0.5f;
    float maximumAspectRatio = 1.0f;
    // Shorter side of the outline as a share of the frame's shorter side.
    float minimumSize = 0.2f;
    // 0: no limit.
    int maximumObservations = 1;
    float minimumConfidence = 0.0f;
    // Largest allowed deviation of any corner from 90 degrees.
    float quadratureTolerance = 30.0f;

    // What the camera asks for a page: an outline of any proportions at
    // least a fifth of the frame, every one found with confidence 0.8,
    // corners within 45 degrees of square.
    static DetectRectanglesRequest pages() {
        DetectRectanglesRequest r;
        r.minimumAspectRatio = 0.0f;
        r.maximumAspectRatio = 1.0f;
        r.minimumSize = 0.2f;
        r.maximumObservations = 0;
        r.minimumConfidence = 0.8f;
        r.quadratureTolerance = 45.0f;
        return r;
    }
};

// The longest side the finder works on; larger frames are scaled down first.
inline constexpr int kMaximumFrameSide = 640;

// Runs the request on an 8-bit frame (one, three or four channels; the
// channel order does not matter). Observations come best first, by how much
// they look like a page: sides on strong edges all round, lighter paper
// inside than around, then size. Outlines along two or more edges of the
// frame (a desk edge, the photo's own border) are not pages. Empty when
// nothing passes or the frame is unusable; never throws.
std::vector<RectangleObservation> detectRectangles(const cv::Mat& frame, const DetectRectanglesRequest& request);

// The request run on the frames of one camera session, one after the other
// (not from two threads at once). Each frame costs a bounded share of the
// work, the session's first as the others: where no outline clearly looks
// like a page, the colour channels are searched one at a time, in turn, each
// over two frames (its edge maps on one, the outlines on them on the next),
// rather than all three on every frame, and the outlines the searches found
// on the frames before are placed again on each new frame's edges and
// weighed with its own. The frames are worked on in images the detector
// keeps (and leaves to the next detector when it ends), so no frame waits
// on fresh memory. On a still scene the outlines are those of
// detectRectangles once each channel has had its frames (by the sixth).
class LiveRectangleDetector {
public:
    explicit LiveRectangleDetector(const DetectRectanglesRequest& request = DetectRectanglesRequest::pages());
    ~LiveRectangleDetector();
    LiveRectangleDetector(const LiveRectangleDetector&) = delete;
    LiveRectangleDetector& operator=(const LiveRectangleDetector&) = delete;

    std::vector<RectangleObservation> detect(const cv::Mat& frame);

    struct State;

private:
    DetectRectanglesRequest request_;
    std::unique_ptr<State> state_;
};

}  // namespace vision
