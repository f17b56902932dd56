#pragma once
// Outlines of pages whose edge never closes into one contour: a card held
// in a hand with the thumb over a corner, a page whose side lies on a
// background as light as the paper. They are put together from the
// straight edges of an edge map: a side with an edge meeting it at each
// end (three sides of the page, two corners), closed by a fourth side
// where those two edges end.

#include "platform/vision/QuadFinder.h"

#include <opencv2/core.hpp>

#include <vector>

namespace vision {

// Appends to `candidates` at most `limit` outlines assembled from the
// straight runs of `contours` (those of an edge map, as cv::findContours
// gives them), those whose sides lie best on edges first. A straight run
// shorter than half of `minSide` (pixels) is not used; neither is a side
// less than half covered by runs. The outlines are not checked further:
// callers judge them as they judge their other candidates.
void addOpenOutlines(const std::vector<std::vector<cv::Point>>& contours, double minSide,
                     std::vector<QuadCandidate>& candidates, size_t limit = 8);

}  // namespace vision
