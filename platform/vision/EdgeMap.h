#pragma once
// Canny's edge map of an 8-bit picture, as the page finders use it.

#include <opencv2/core.hpp>

namespace vision {

// The edge map cv::Canny(grey, edges, low, high) gives (3 x 3 Sobel steps,
// their L1 size, thinned to the ridge across each step, then the ridge
// pixels over `low` joined to one over `high`): 255 on an edge, 0 elsewhere.
// The same pixels, found with less work where the picture is busy: the
// library's version takes branches per pixel over `low` and keeps its own
// stack, so a textured picture with edges on a quarter of its pixels costs
// several times a plain one. `grey` is one channel of 8 bits.
void cannyEdges(const cv::Mat& grey, cv::Mat& edges, double low, double high);

}  // namespace vision
