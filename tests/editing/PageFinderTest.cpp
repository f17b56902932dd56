/*
 * Checks the path from a candidate outline to a cut page: four-point shapes are filtered, the
 * largest is picked, its corners are labelled, and the photo is warped to them. The parts are
 * first tested alone on hand-made points, then together on a synthetic photo whose corners are
 * known. Two coordinate spaces meet here, view points and image pixels, and several tests pin
 * which one a function takes or returns. The last test covers the conversion between images and
 * OpenCV matrices. Each test builds its own input, so their order doesn't matter.
 */
#include "editing/PageFinder.h"

#include "Tools/OpenCV/UIImage+OpenCV.h"
#include "tests/vision/SyntheticPhoto.h"

#include <gtest/gtest.h>

#include <algorithm>

using coreimage::Image;

namespace {

QuadCandidate rect(int x, int y, int w, int h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

// Corner cosine at the second point of (a, b, c).
double cosineAt(cv::Point a, cv::Point b, cv::Point c) {
    // Both vectors leave b, so a right angle gives 0 and the absolute value treats 80 and 100
    // degrees alike.
    cv::Point2d d1 = c - b, d2 = a - b;
    return std::fabs(d1.dot(d2)) / std::sqrt(d1.dot(d1) * d2.dot(d2));
}

// Each pixel's colour holds its own position, so one pixel of a warped page tells where in the
// source it was taken from: (x 50, y 60) is (50, 60, 128). The pattern repeats after 256 pixels in
// either direction.
coreimage::ImagePtr gradientImage(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x % 256), uint8_t(y % 256), 128);
    return Image::fromMat(m);
}

}  // namespace

TEST(PageFinder, CandidateThresholdsAreStrict) {
    EXPECT_FALSE(isQuadCandidate(rect(0, 0, 40, 25)));  // area exactly 1000
    EXPECT_TRUE(isQuadCandidate(rect(0, 0, 40, 26)));   // 1040
    EXPECT_FALSE(isQuadCandidate({{0, 0}, {100, 0}, {100, 100}}));
    EXPECT_FALSE(isQuadCandidate({{0, 0}, {100, 0}, {20, 20}, {0, 100}}));  // not convex

    // A parallelogram whose corners at points 1 to 3 have |cosine| c: the
    // slant (s, 100) of the side gives c = s / sqrt(s^2 + 100^2).
    auto slanted = [](int s) { return QuadCandidate{{0, 0}, {200, 0}, {200 + s, 100}, {s, 100}}; };
    ASSERT_LT(cosineAt({0, 0}, {200, 0}, {231, 100}), 0.3);
    ASSERT_GT(cosineAt({0, 0}, {200, 0}, {32, 100}), 0.3);
    EXPECT_TRUE(isQuadCandidate(slanted(31)));   // cosine 0.2962
    EXPECT_FALSE(isQuadCandidate(slanted(32)));  // cosine 0.3048
    // The corner at point 0 is not tested: its cosine here is 0.53, the
    // others are at most 0.275. Started one point later, it is tested.
    EXPECT_TRUE(isQuadCandidate({{-40, -40}, {100, 0}, {100, 100}, {0, 100}}));
    EXPECT_FALSE(isQuadCandidate({{100, 0}, {100, 100}, {0, 100}, {-40, -40}}));
}

TEST(PageFinder, LargestCandidateKeepsTheFirstWinnerAgainstWiderButShorter) {
    QuadCandidate out = rect(1, 1, 5, 5);
    largestQuadCandidate({}, out);
    EXPECT_EQ(out, rect(1, 1, 5, 5));  // untouched

    // The second and third have the larger area, 13500 against 10000, but each has one side of 90,
    // shorter than the first's 100. A candidate that gains in one direction only must not replace
    // the winner.
    std::vector<QuadCandidate> list{rect(0, 0, 100, 100), rect(0, 0, 150, 90), rect(0, 0, 90, 150)};
    largestQuadCandidate(list, out);
    EXPECT_EQ(out, list[0]);

    list.push_back(rect(10, 10, 100, 100));  // equal size: the later wins
    largestQuadCandidate(list, out);
    EXPECT_EQ(out, list[3]);
}

TEST(PageFinder, LabellingGivesTheSameCornersInEveryOrder) {
    std::vector<cv::Point> pts{{10, 10}, {110, 12}, {108, 150}, {12, 148}};
    const QuadCorners expected{{10, 10}, {110, 12}, {108, 150}, {12, 148}};
    // next_permutation stops after the last order in sorted sequence, so the indices must start
    // ascending for all 4! = 24 to be visited. Some of these orders describe crossed outlines.
    std::vector<int> idx{0, 1, 2, 3};
    int orders = 0;
    do {
        QuadCandidate q{pts[idx[0]], pts[idx[1]], pts[idx[2]], pts[idx[3]]};
        auto c = labelQuadCorners(q);
        ASSERT_TRUE(c);
        EXPECT_EQ(*c, expected);
        ++orders;
    } while (std::next_permutation(idx.begin(), idx.end()));
    EXPECT_EQ(orders, 24);
    EXPECT_FALSE(labelQuadCorners({{0, 0}, {1, 1}, {2, 2}}));
}

TEST(PageFinder, PageTurned45DegreesGetsFourDistinctUncrossedCorners) {
    // x + y ties twice: (50, 0) and (0, 50) share the smallest sum.
    QuadCandidate diamond{{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    // With sums 50, 150, 150 and 50, picking corners by smallest and largest sum alone is
    // ambiguous. The expected result takes (50, 0) as top-left and goes on clockwise from there.
    auto c = labelQuadCorners(diamond);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->topLeft, cv::Point2f(50, 0));
    EXPECT_EQ(c->topRight, cv::Point2f(100, 50));
    EXPECT_EQ(c->bottomRight, cv::Point2f(50, 100));
    EXPECT_EQ(c->bottomLeft, cv::Point2f(0, 50));
    std::vector<cv::Point2f> outline{c->topLeft, c->topRight, c->bottomRight, c->bottomLeft};
    EXPECT_TRUE(cv::isContourConvex(outline));  // not crossed
}

TEST(PageFinder, WarpSizesFollowTheShorterEdges) {
    auto img = gradientImage(500, 600);
    auto axis = warpPage(img, {{50, 60}, {350, 60}, {350, 460}, {50, 460}});
    ASSERT_TRUE(axis.cut && axis.image);
    // The size is the plain distance between corners, 350 - 50 by 460 - 60, with no extra pixel
    // for the end points.
    EXPECT_EQ(axis.image->size(), cv::Size(300, 400));
    // Mat::at takes the row first, so (60, 50) is the outline's top-left corner at x 50, y 60.
    EXPECT_EQ(axis.image->mat().at<cv::Vec3b>(0, 0), img->mat().at<cv::Vec3b>(60, 50));

    // Top edge 300, bottom edge 320: width 300.
    auto trapezoid = warpPage(img, {{60, 50}, {360, 50}, {370, 450}, {50, 450}});
    ASSERT_TRUE(trapezoid.cut);
    EXPECT_EQ(trapezoid.image->width(), 300);
}

TEST(PageFinder, OutsideThePhotoComesOutBlack) {
    auto img = Image::fromMat(cv::Mat(200, 200, CV_8UC3, cv::Scalar(200, 180, 160)));
    // The outline starts 100 pixels left of the photo, so page column 10 falls near photo x -90,
    // which has no pixels, and column 190 near x 90, inside it.
    auto r = warpPage(img, {{-100, 0}, {100, 0}, {100, 200}, {-100, 200}});
    ASSERT_TRUE(r.cut);
    EXPECT_EQ(r.image->mat().at<cv::Vec3b>(100, 10), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(r.image->mat().at<cv::Vec3b>(100, 190), cv::Vec3b(200, 180, 160));
}

TEST(PageFinder, DegenerateOutlineReturnsTheUncutImage) {
    auto img = gradientImage(100, 100);
    // The NaN corner needs its own case: ordinary comparisons with NaN are false, so a check of
    // the form "side < minimum" alone would not catch it.
    const QuadCorners bad[] = {
        {{10, 10}, {10, 10}, {90, 90}, {10, 90}},           // two corners coincide
        {{10, 10}, {90, 10}, {90, 10.5f}, {10, 10.5f}},     // half a pixel high
        {{10, 10}, {50, 50}, {90, 90}, {30, 30}},           // all on one line: no area
        {{10, 10}, {90, 10}, {90, NAN}, {10, 90}},
    };
    for (const auto& q : bad) {
        auto r = warpPage(img, q);
        EXPECT_FALSE(r.cut);
        // The input itself comes back, so a caller has to look at cut to tell an uncut photo from
        // a page.
        EXPECT_EQ(r.image, img);
    }
    EXPECT_EQ(warpPage(nullptr, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}).image, nullptr);
}

TEST(PageFinder, CropScreenWarpNeedsADrawnEditorAndDividesByTheScale) {
    auto img = gradientImage(400, 400);
    QuadCorners view{{25, 25}, {125, 25}, {125, 75}, {25, 75}};  // view points at scale 0.5
    // Without a drawn editor the result has no image at all, unlike a bad outline in warpPage,
    // which hands the input back.
    EXPECT_EQ(GetCropImage(img, false, view, 0.5f).image, nullptr);
    auto r = GetCropImage(img, true, view, 0.5f);
    ASSERT_TRUE(r.cut);
    // The view outline is 100 by 50 points; divided by 0.5 it is 200 by 100 pixels, and its corner
    // (25, 25) lands on pixel (50, 50).
    EXPECT_EQ(r.image->size(), cv::Size(200, 100));
    EXPECT_EQ(r.image->mat().at<cv::Vec3b>(0, 0), img->mat().at<cv::Vec3b>(50, 50));
}

TEST(PageFinder, CameraCutOrdersCornersByXAndScalesToThePhoto) {
    auto photo = gradientImage(800, 600);
    // With no corners the photo is passed through uncut.
    EXPECT_EQ(GetCropImage(photo, std::nullopt, cv::Size2f(400, 300)).image, photo);
    // Preview 400 x 300, photo twice as large; slots in any order.
    std::array<cv::Point2f, 4> corners{cv::Point2f(150, 50), cv::Point2f(50, 150), cv::Point2f(150, 150),
                                       cv::Point2f(50, 50)};
    auto r = GetCropImage(photo, corners, cv::Size2f(400, 300));
    ASSERT_TRUE(r.cut);
    // The corners span 50 to 150 in the preview, thus 100 to 300 in the photo, which makes a 200
    // pixel square.
    EXPECT_EQ(r.image->size(), cv::Size(200, 200));
    EXPECT_EQ(r.image->mat().at<cv::Vec3b>(0, 0), photo->mat().at<cv::Vec3b>(100, 100));
    // The target size comes before the source size: 10 * 800 / 400 = 20 and 20 * 600 / 300 = 40.
    // Swapping the two would shrink the point instead.
    EXPECT_EQ(scalePoint({10, 20}, {800, 600}, {400, 300}), cv::Point2f(20, 40));
}

TEST(PageFinder, FindsTheSyntheticPageAtTheViewSize) {
    auto ph = synthetic::standardPhoto({1600, 1200});
    auto img = Image::fromMat(ph.rgb);
    const cv::Size2f content(400, 300);  // the image fitted in the view
    auto found = detectEdges(img, content);
    ASSERT_TRUE(found);
    const float s = 0.25f;
    const cv::Point2f got[4] = {found->topLeft, found->topRight, found->bottomRight, found->bottomLeft};
    for (int i = 0; i < 4; ++i) {
        // Found corners are in view points, so the true ones are scaled down to match; 4 points
        // here are 16 pixels in the photo.
        EXPECT_LE(cv::norm(got[i] - ph.corners[i] * s), 4.0) << "corner " << i << " " << got[i];
    }
    // Cutting there gives the shorter top edge (612) by the left and right
    // edges (871).
    QuadCorners inImage{found->topLeft / s, found->topRight / s, found->bottomRight / s, found->bottomLeft / s};
    auto page = warpPage(img, inImage);
    ASSERT_TRUE(page.cut);
    // The finder works at a quarter of the photo's size, so its few points
    // of error grow four times here.
    EXPECT_NEAR(page.image->width(), 612, 30);
    EXPECT_NEAR(page.image->height(), 871, 30);
}

TEST(PageFinder, NoOutlineInAPlainImage) {
    auto plain = Image::fromMat(cv::Mat(300, 400, CV_8UC3, cv::Scalar(120, 120, 120)));
    EXPECT_FALSE(detectEdges(plain, cv::Size2f(200, 150)));
    // A fitted size less than one point wide must give no outline rather than fail.
    EXPECT_FALSE(detectEdges(plain, cv::Size2f(0.5f, 10)));
    // The fallback outline lies one point inside the given size on all sides. The parentheses keep
    // the macro from splitting the braced list at its commas.
    EXPECT_EQ(defaultCropCorners(300, 400), (QuadCorners{{1, 1}, {299, 1}, {299, 399}, {1, 399}}));
}

TEST(ImageBridge, MatrixIsRgbxOfTheImageAndBack) {
    // The constructor takes rows before columns while cv::Size takes width first, so this image is
    // 300 wide and 400 high.
    cv::Mat rgb(400, 300, CV_8UC3, cv::Scalar(10, 20, 30));
    auto img = Image::fromMat(rgb);
    cv::Mat m = cvMatFromUIImage(img);
    EXPECT_EQ(m.type(), CV_8UC4);
    EXPECT_EQ(m.size(), cv::Size(300, 400));
    EXPECT_EQ(m.at<cv::Vec4b>(5, 5), cv::Vec4b(10, 20, 30, 255));

    // Read as alpha, a fourth byte of 0 would mean fully transparent; the checks below require an
    // opaque image with its colours unchanged.
    cv::Mat four(100, 50, CV_8UC4, cv::Scalar(1, 2, 3, 0));  // fourth byte ignored
    auto back = imageWithCVMat(four);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), cv::Size(50, 100));
    EXPECT_EQ(back->scale(), 1.0);
    EXPECT_FALSE(back->hasAlpha());
    EXPECT_EQ(back->mat().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));

    auto round = imageWithCVMat(cvMatFromUIImage(img));
    // A largest difference of 0 means the round trip is exact in each channel, with no rounding
    // allowed.
    EXPECT_EQ(cv::norm(round->mat(), rgb, cv::NORM_INF), 0);

    // A matrix of 16-bit channels gives a null image, and a null image gives an empty matrix, so
    // callers must check both ways.
    EXPECT_EQ(imageWithCVMat(cv::Mat(4, 4, CV_16UC3)), nullptr);
    EXPECT_TRUE(cvMatFromUIImage(nullptr).empty());
}
