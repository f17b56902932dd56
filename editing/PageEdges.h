#pragma once
// Tightening a page outline on the full-size photo. An outline found on a
// small picture (the camera's preview frame, the crop screen's view-sized
// copy) is a few pixels off once it is scaled up to the photo, and the warp
// then keeps a thin strip of the desk along the page's sides. Each side is
// moved onto the page's real edge nearby, and the corners are where the
// moved sides meet.

#include "editing/PageFinder.h"

#include <opencv2/core.hpp>

// How far (pixels) a side of an outline scaled up to a photo of this size is
// looked for from where it was found.
float outlineSearchBand(cv::Size photoSize);

// The outline (pixel coordinates of `photo`, 8-bit, one to four channels)
// with each side moved onto the strongest straight edge within `band`
// pixels of it, then pulled inside the page by the width of the edge's own
// blur, so that no desk is left along it. A side with no clear edge nearby
// stays where it was; an outline that is not a usable quadrilateral comes
// back unchanged.
QuadCorners refineOutline(const cv::Mat& photo, const QuadCorners& outline, float band);

// The page cut tight out of the photo: the outline (photo pixels) refined
// with the band for the photo's size, then warped (warpPage).
WarpResult warpTightPage(const coreimage::ImagePtr& photo, const QuadCorners& outline);
