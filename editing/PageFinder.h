#pragma once
// Page finder and perspective warp: the geometry that turns a photo of a sheet
// of paper into a flat page. Used by the crop screen, the camera's automatic
// cut and the region screen of text recognition.

#include "platform/coreimage/Image.h"
#include "platform/vision/QuadFinder.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

// The page finder itself lives with the rectangle detector (platform/vision):
// detectQuadCandidates, isQuadCandidate and largestQuadCandidate.
using vision::QuadCandidate;
using vision::detectQuadCandidates;
using vision::isQuadCandidate;
using vision::largestQuadCandidate;

// Four corners of a page outline. The crop editor's handles are A
// (bottom-left), B (bottom-right), C (top-right) and D (top-left).
struct QuadCorners {
    cv::Point2f topLeft, topRight, bottomRight, bottomLeft;
    bool operator==(const QuadCorners&) const = default;
};

// Names the corners of a found outline. The corner with the smallest x + y is
// top-left; the others follow clockwise around the outline (top-right,
// bottom-right, bottom-left), so the named outline is never crossed. On a tie
// of x + y (a page turned 45 degrees) the higher corner is top-left.
// No result unless the candidate has exactly four points.
std::optional<QuadCorners> labelQuadCorners(const QuadCandidate& quad);

// The corner search of the crop screen: the finder on the image resized to
// its on-screen content size (both sides truncated), the choice, and the
// labelling. Corners are in content (view) points. No result when no outline
// was found or the sizes are unusable.
std::optional<QuadCorners> detectEdges(const coreimage::ImagePtr& image, cv::Size2f contentSize);

// The crop editor's corners when nothing was found or remembered: its whole
// frame inset by 1 point.
QuadCorners defaultCropCorners(float width, float height);

struct WarpResult {
    coreimage::ImagePtr image;  // the straightened page, or the uncut image
    bool cut = false;           // false: the outline was degenerate, `image` is the input
};

// Straightens the quadrilateral (image pixel coordinates) into an upright
// rectangle: width = the shorter of the top and bottom edges, height = the
// shorter of the left and right edges; bilinear, black outside the photo.
// A degenerate outline (an edge under 1 pixel, a side that truncates to 0,
// no area, or not finite) is not warped: the uncut image comes back with
// cut = false. No image in gives no image out.
WarpResult warpPage(const coreimage::ImagePtr& image, const QuadCorners& corners);

// GetCropImage of the crop screen: nothing unless the editor has drawn itself;
// the editor's corners (view points) are divided by the image view's content
// scale and the page is warped.
WarpResult GetCropImage(const coreimage::ImagePtr& shownImage, bool frameEdited,
                        const QuadCorners& editorCorners, float contentScale);

// The camera's automatic cut. `boundsRect` is the last detected outline in
// preview coordinates, in the order bottom-left, bottom-right, top-right,
// top-left; `previewSize` is the preview size it was measured in. The points
// are scaled to the photo, put in order by x (the upper of the two left-most
// is top-left, the upper of the two right-most top-right; on equal y the
// second one is the upper), and the photo is warped. No outline: the photo
// comes back unchanged (cut = false).
WarpResult GetCropImage(const coreimage::ImagePtr& photo,
                        const std::optional<std::array<cv::Point2f, 4>>& boundsRect,
                        cv::Size2f previewSize);
// Its corners: `boundsRect` scaled to the photo and named as above.
QuadCorners cameraCorners(const std::array<cv::Point2f, 4>& boundsRect, cv::Size2f photoSize, cv::Size2f previewSize);

// Preview point to photo point: (x * photo width / preview width,
// y * photo height / preview height).
cv::Point2f scalePoint(cv::Point2f point, cv::Size2f imageSize, cv::Size2f previewSize);
