#pragma once
// Canny's edge map of an 8-bit picture, as the page finders use it.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace vision {

// The edge map cv::Canny(grey, edges, low, high) gives (3 x 3 Sobel steps,
// their L1 size, thinned to the ridge across each step, then the ridge
// pixels over `low` joined to one over `high`): 255 on an edge, 0 elsewhere.
// The same pixels, found with less work where the picture is busy: the
// library's version takes branches per pixel over `low` and keeps its own
// stack, so a textured picture with edges on a quarter of its pixels costs
// several times a plain one. `grey` is one channel of 8 bits.
void cannyEdges(const cv::Mat& grey, cv::Mat& edges, double low, double high);

// The working memory of cannyEdges (about six bytes a pixel). Callers that
// map frame after frame keep one, so that a frame reuses the pages the one
// before touched rather than asking the system for fresh ones, which on a
// cold heap cost more than the mapping itself.
struct CannyScratch {
    cv::Mat dx, dy;
    std::vector<std::int16_t> sizes;
    std::vector<std::uint8_t> marks;
    std::vector<int> stack;
};
void cannyEdges(const cv::Mat& grey, cv::Mat& edges, double low, double high, CannyScratch& scratch);

}  // namespace vision
