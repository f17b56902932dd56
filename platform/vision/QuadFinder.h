#pragma once
// The page finder: four-cornered outlines in an 8-bit image, found on the
// edge maps of each colour channel. Shared by the editing code's corner search
// and the live rectangle detector.

#include "platform/vision/EdgeMap.h"

#include <opencv2/core.hpp>

#include <vector>

namespace vision {

using QuadCandidate = std::vector<cv::Point>;

// Searches the 8-bit matrix (three or four channels; one works too) and
// appends every outline that passes isQuadCandidate. The matrix's pixels are
// replaced by their 3 x 3 Gaussian blur. For each of the first three channels
// two edge maps are searched: Canny (10, 20) dilated once, and the pixels at
// 255. Every find is kept, duplicates included.
void detectQuadCandidates(cv::Mat& image, std::vector<QuadCandidate>& candidates);

// The two steps of detectQuadCandidates, for callers that search the
// channels beside other work: the 3 x 3 Gaussian blur (in place), then the
// search of one channel (0..2) of the blurred matrix, whose finds are
// appended level 0 first. Running the second for channels 0, 1 and 2 in
// turn gives what detectQuadCandidates gives.
void blurForQuadSearch(cv::Mat& image);
// The same blur into `blurred` (reused when it has the image's size and
// type; the blur in place takes a copy of the image first).
void blurForQuadSearch(const cv::Mat& image, cv::Mat& blurred);
void detectQuadCandidatesInChannel(const cv::Mat& blurred, int channel, std::vector<QuadCandidate>& candidates);

// The search of one channel in its own two steps, for callers that spread
// it over time: the channel's two edge maps, then the outlines on them.
// channelEdgeMaps then searchChannelEdgeMaps gives what
// detectQuadCandidatesInChannel gives. The maps keep the channel and
// Canny's working memory too, for callers that map again and again.
struct ChannelEdgeMaps {
    cv::Mat canny, saturated;
    cv::Mat channel;
    CannyScratch scratch;
};
void channelEdgeMaps(const cv::Mat& blurred, int channel, ChannelEdgeMaps& maps);
void searchChannelEdgeMaps(const ChannelEdgeMaps& maps, std::vector<QuadCandidate>& candidates);

// An approximated contour is a candidate when it has four points, an area
// above 1000, is convex, and the largest |cosine| of its corners at points 1,
// 2 and 3 is below 0.3 (the corner at point 0 is not tested).
bool isQuadCandidate(const QuadCandidate& approx);

// False when no polygon fitted to the contour can pass isQuadCandidate: the
// fit's corners are points of the contour, so a four-cornered one lies in
// the contour's bounding box and its area cannot exceed the box's. Spares
// the fit for the many small contours of an edge map.
bool mayHoldQuadCandidate(const std::vector<cv::Point>& contour);

// Copies into `out` the candidate whose bounding box is at least as wide and
// as tall as every earlier winner (the later one wins on equal sizes). With no
// candidate `out` is left untouched.
void largestQuadCandidate(const std::vector<QuadCandidate>& candidates, QuadCandidate& out);

}  // namespace vision
