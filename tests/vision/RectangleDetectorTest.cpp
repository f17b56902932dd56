#include "platform/vision/EdgeMap.h"
#include "platform/vision/QuadFinder.h"
#include "platform/vision/RectangleDetector.h"

#include "tests/vision/SyntheticPhoto.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

using vision::DetectRectanglesRequest;
using vision::RectangleObservation;

namespace {

// The camera's request.
DetectRectanglesRequest cameraRequest() { return DetectRectanglesRequest::pages(); }

cv::Point2f toPixels(cv::Point2f normalised, cv::Size frame) {
    return {normalised.x * frame.width, (1.0f - normalised.y) * frame.height};
}

}  // namespace

TEST(RectangleDetector, FindsTheSyntheticPageWithinAFewPixels) {
    for (cv::Size size : {cv::Size(1920, 1080), cv::Size(640, 480)}) {
        auto ph = synthetic::standardPhoto(size);
        auto obs = vision::detectRectangles(ph.rgb, cameraRequest());
        ASSERT_FALSE(obs.empty()) << size;
        const RectangleObservation& o = obs.front();
        EXPECT_GE(o.confidence, 0.8f);
        // Corners come back normalised with the origin at the lower left.
        EXPECT_GT(o.topLeft.y, o.bottomLeft.y);
        const cv::Point2f found[4] = {o.topLeft, o.topRight, o.bottomRight, o.bottomLeft};
        const double tolerance = 0.012 * std::max(size.width, size.height);  // ~8 px at 640
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(cv::norm(toPixels(found[i], size) - ph.corners[i]), tolerance) << size << " corner " << i;
        }
    }
}

// A camera frame larger than the working size is shrunk by area averaging;
// frames of whole multiples take a faster path of their own. Whatever the
// path, the outlines must be those found on the frame shrunk beforehand.
TEST(RectangleDetector, LargeFramesGiveTheOutlinesOfTheFrameShrunkByArea) {
    struct Case {
        cv::Size size;
        int channels;
    };
    for (const Case& c : {Case{{1920, 1080}, 3}, Case{{1080, 1920}, 4}, Case{{1920, 1080}, 1}, Case{{1280, 720}, 3},
                          Case{{1500, 1000}, 3}}) {
        static const cv::Mat photo = synthetic::standardPhoto({1920, 1080}).rgb;
        cv::Mat frame;
        cv::resize(photo, frame, c.size, 0, 0, cv::INTER_LINEAR);
        if (c.channels == 4) cv::cvtColor(frame, frame, cv::COLOR_RGB2RGBA);
        if (c.channels == 1) cv::cvtColor(frame, frame, cv::COLOR_RGB2GRAY);
        const double f = double(vision::kMaximumFrameSide) / std::max(c.size.width, c.size.height);
        cv::Mat small;
        cv::resize(frame, small, cv::Size(int(std::lround(c.size.width * f)), int(std::lround(c.size.height * f))), 0, 0,
                   cv::INTER_AREA);
        const auto large = vision::detectRectangles(frame, cameraRequest());
        const auto expected = vision::detectRectangles(small, cameraRequest());
        ASSERT_FALSE(expected.empty()) << c.size << " x" << c.channels;
        ASSERT_EQ(large.size(), expected.size()) << c.size << " x" << c.channels;
        for (size_t i = 0; i < large.size(); ++i) {
            EXPECT_EQ(large[i].topLeft, expected[i].topLeft) << c.size << " x" << c.channels;
            EXPECT_EQ(large[i].bottomRight, expected[i].bottomRight) << c.size << " x" << c.channels;
            EXPECT_EQ(large[i].confidence, expected[i].confidence) << c.size << " x" << c.channels;
        }
    }
}

TEST(RectangleDetector, RequestLimitsAreApplied) {
    auto ph = synthetic::standardPhoto({1280, 960});
    // A page whose shorter side is about 0.72 of the frame's: refused when
    // the minimum size is above that.
    auto strict = cameraRequest();
    strict.minimumSize = 0.8f;
    EXPECT_TRUE(vision::detectRectangles(ph.rgb, strict).empty());
    // Aspect ratio about 0.7: refused by a request for squares only.
    auto squares = cameraRequest();
    squares.minimumAspectRatio = 0.9f;
    EXPECT_TRUE(vision::detectRectangles(ph.rgb, squares).empty());
    auto limited = cameraRequest();
    limited.maximumObservations = 1;
    EXPECT_EQ(vision::detectRectangles(ph.rgb, limited).size(), 1u);
}

TEST(RectangleDetector, NothingInAnEmptyOrUnusableFrame) {
    cv::Mat plain(480, 640, CV_8UC3, cv::Scalar(90, 80, 70));
    EXPECT_TRUE(vision::detectRectangles(plain, cameraRequest()).empty());
    EXPECT_TRUE(vision::detectRectangles(cv::Mat(), cameraRequest()).empty());
    EXPECT_TRUE(vision::detectRectangles(cv::Mat(10, 10, CV_32FC3), cameraRequest()).empty());
    // The frame's own border is no page.
    cv::Mat framed(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
    cv::rectangle(framed, cv::Rect(0, 0, 640, 480), cv::Scalar(0, 0, 0), 3);
    EXPECT_TRUE(vision::detectRectangles(framed, cameraRequest()).empty());
}

// Real phone photos: the detector must find a page-sized outline on each one
// where a person sees the page. Each entry gives the smallest share of the
// frame the outline must cover, and the part of the frame its centre must
// lie in (x0, y0, x1, y1, normalised, y down), as judged on the photos.
TEST(RectangleDetector, FindsThePageOnRealPhotos) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    struct Case {
        const char* file;
        double minShare;
        double x0, y0, x1, y1;  // where the centre must lie
    };
    const Case cases[] = {
        {"a4-on-dark-background.jpg", 0.45, 0.35, 0.3, 0.65, 0.55},
        {"a4-on-white-background.jpg", 0.45, 0.35, 0.3, 0.65, 0.55},
        {"book.jpg", 0.45, 0.3, 0.3, 0.7, 0.6},
        {"card-on-dark-background.jpg", 0.07, 0.3, 0.2, 0.7, 0.45},
        {"inner-lines-dark-background.jpg", 0.07, 0.3, 0.2, 0.7, 0.6},
        {"inner-lines.jpg", 0.07, 0.2, 0.3, 0.8, 0.6},
        {"inner-table-on-dark-background.jpg", 0.4, 0.35, 0.3, 0.65, 0.65},
        {"inner-table.jpg", 0.4, 0.35, 0.3, 0.65, 0.65},
        {"low-contrast.jpg", 0.3, 0.35, 0.3, 0.65, 0.65},
        {"with-graphics.jpg", 0.5, 0.35, 0.3, 0.65, 0.7},
        // Not listed: holding-with-a-hand.jpg, where the thumb covers a corner
        // of the card; the detector picks a larger outline of the desk there.
    };
    for (const auto& c : cases) {
        cv::Mat bgr = cv::imread((std::filesystem::path(fixtures) / "phone-photos" / c.file).string());
        ASSERT_FALSE(bgr.empty()) << c.file;
        auto obs = vision::detectRectangles(bgr, cameraRequest());
        ASSERT_FALSE(obs.empty()) << c.file;
        const auto& o = obs.front();
        std::vector<cv::Point2f> poly{o.topLeft, o.topRight, o.bottomRight, o.bottomLeft};
        double share = std::fabs(cv::contourArea(poly));
        cv::Point2f centre = (o.topLeft + o.topRight + o.bottomRight + o.bottomLeft) * 0.25f;
        centre.y = 1.0f - centre.y;
        EXPECT_GE(share, c.minShare) << c.file;
        EXPECT_TRUE(centre.x >= c.x0 && centre.x <= c.x1 && centre.y >= c.y0 && centre.y <= c.y1)
            << c.file << " centre " << centre;
    }
}

// The finder written the plain way: every contour of both edge maps of every
// channel fitted and tested, one channel after the other.
TEST(QuadFinder, SkipsNoContourThatCouldPassAndSplitsByChannel) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    cv::Mat book = cv::imread((std::filesystem::path(fixtures) / "phone-photos" / "book.jpg").string());
    ASSERT_FALSE(book.empty());
    cv::resize(book, book, cv::Size(640, 640 * book.rows / book.cols), 0, 0, cv::INTER_AREA);
    for (const cv::Mat& picture : {synthetic::standardPhoto({640, 480}).rgb, book}) {
        cv::Mat blurred;
        cv::GaussianBlur(picture, blurred, cv::Size(3, 3), 0, 0, cv::BORDER_DEFAULT);
        std::vector<vision::QuadCandidate> plain;
        for (int c = 0; c < 3; ++c) {
            cv::Mat channel, canny;
            cv::extractChannel(blurred, channel, c);
            cv::Canny(channel, canny, 10, 20, 3, false);
            cv::dilate(canny, canny, cv::Mat());
            for (const cv::Mat& edges : {canny, cv::Mat(channel >= 255)}) {
                std::vector<std::vector<cv::Point>> contours;
                cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
                for (const auto& contour : contours) {
                    vision::QuadCandidate approx;
                    cv::approxPolyDP(contour, approx, cv::arcLength(contour, true) * 0.02, true);
                    if (vision::isQuadCandidate(approx)) plain.push_back(approx);
                }
            }
        }
        ASSERT_FALSE(plain.empty());
        cv::Mat image = picture.clone();
        std::vector<vision::QuadCandidate> found;
        vision::detectQuadCandidates(image, found);
        EXPECT_EQ(found, plain);
        EXPECT_EQ(cv::norm(image, blurred, cv::NORM_INF), 0);  // blurred in place

        std::vector<vision::QuadCandidate> byChannel, inTwoSteps;
        for (int c = 0; c < 3; ++c) vision::detectQuadCandidatesInChannel(blurred, c, byChannel);
        EXPECT_EQ(byChannel, plain);
        // The edge maps made first and searched later, as the live detector
        // spreads a channel's search over two frames.
        vision::ChannelEdgeMaps maps;
        for (int c = 0; c < 3; ++c) {
            vision::channelEdgeMaps(blurred, c, maps);
            vision::searchChannelEdgeMaps(maps, inTwoSteps);
        }
        EXPECT_EQ(inTwoSteps, plain);
    }
}

// The finders' Canny map is the library's, pixel for pixel: on busy and
// plain pictures (a textured book, noise, flat grey, a hard step), with the
// thresholds the finders use (fractional ones floored, swapped ones put in
// order), and at sizes that leave pixels past the last whole group of
// sixteen or make the first row the last; also with one working memory kept
// from picture to picture, larger ones before smaller, as a live detector
// keeps it from frame to frame.
TEST(EdgeMap, CannyEdgesAreTheLibrarysCanny) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    cv::Mat book = cv::imread((std::filesystem::path(fixtures) / "phone-photos" / "book.jpg").string(), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(book.empty());
    cv::resize(book, book, cv::Size(360, 640), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(book, book, cv::Size(3, 3), 0);
    cv::Mat noise(97, 131, CV_8U), step(40, 50, CV_8U, cv::Scalar(30));
    cv::randu(noise, 0, 256);
    step(cv::Rect(20, 0, 30, 40)).setTo(220);
    const cv::Mat flat(33, 45, CV_8U, cv::Scalar(128));
    const struct {
        const char* name;
        cv::Mat picture;
    } pictures[] = {{"book", book}, {"noise", noise}, {"flat", flat}, {"step", step},
                    {"book 17 x 5", book(cv::Rect(100, 200, 17, 5)).clone()},
                    {"noise 1 x 1", noise(cv::Rect(3, 3, 1, 1)).clone()},
                    {"noise 2 x 40", noise(cv::Rect(0, 0, 2, 40)).clone()},
                    {"noise 40 x 1", noise(cv::Rect(0, 0, 40, 1)).clone()}};
    const std::pair<double, double> thresholds[] = {{10, 20}, {40.5, 80.9}, {120, 60}, {0, 0}, {300, 900}};
    vision::CannyScratch kept;
    for (const auto& p : pictures) {
        for (const auto& [low, high] : thresholds) {
            cv::Mat ours, reused, theirs;
            vision::cannyEdges(p.picture, ours, low, high);
            vision::cannyEdges(p.picture, reused, low, high, kept);
            cv::Canny(p.picture, theirs, low, high, 3, false);
            ASSERT_EQ(ours.size(), theirs.size()) << p.name;
            EXPECT_EQ(cv::countNonZero(ours != theirs), 0) << p.name << " " << low << " / " << high;
            EXPECT_EQ(cv::countNonZero(reused != theirs), 0) << p.name << " " << low << " / " << high << ", memory kept";
        }
    }
    cv::Mat edges;
    vision::cannyEdges(noise, edges, 10, 20);
    EXPECT_GT(cv::countNonZero(edges), 1000);  // the comparison saw edges
}

// The camera's live detector keeps what its searches found on the frames
// before. Whatever it keeps, each frame's outline is that frame's page: it
// follows a page that moves, shows nothing once the page has gone (though
// the frames before had searched the colour channels for a faint one), and
// takes frames of another size or channel count.
TEST(RectangleDetector, TheLiveDetectorFollowsThePageAndForgetsOneThatLeaves) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    const cv::Mat faint = cv::imread((std::filesystem::path(fixtures) / "photos" / "low-contrast.jpg").string());
    ASSERT_FALSE(faint.empty());
    auto worstError = [](const std::vector<RectangleObservation>& found, const std::array<cv::Point2f, 4>& truth,
                         cv::Size size) {
        if (found.empty()) return std::numeric_limits<double>::infinity();
        const auto& o = found.front();
        const cv::Point2f corners[4] = {o.topLeft, o.topRight, o.bottomRight, o.bottomLeft};
        double worst = 0;
        for (int i = 0; i < 4; ++i) worst = std::max(worst, double(cv::norm(toPixels(corners[i], size) - truth[i])));
        return worst;
    };

    vision::LiveRectangleDetector live(cameraRequest());
    for (int frame = 0; frame < 5; ++frame) live.detect(faint);
    EXPECT_FALSE(live.detect(faint).empty());
    const cv::Mat desk(faint.size(), faint.type(), cv::Scalar(120, 110, 100));
    EXPECT_TRUE(live.detect(desk).empty());
    EXPECT_TRUE(live.detect(desk).empty());

    const cv::Size size(1920, 1080);
    const std::array<cv::Point2f, 4> page{{{700, 250}, {1200, 270}, {1180, 860}, {690, 840}}};
    for (int frame = 0; frame < 4; ++frame) {
        std::array<cv::Point2f, 4> moved = page;
        for (auto& c : moved) c += cv::Point2f(70.0f * frame, -25.0f * frame);
        cv::Mat pixels = synthetic::photo(size, moved, 3).rgb;
        if (frame == 3) cv::cvtColor(pixels, pixels, cv::COLOR_RGB2GRAY);
        EXPECT_LE(worstError(live.detect(pixels), moved, size), 0.012 * size.width) << "frame " << frame;
    }
}

// Live detectors work on images they keep and leave to the next detector
// when they end. Two at once, one after another, on frames of other sizes
// and channel counts: each settles on the still detector's outlines for
// its own frames, whatever the other did with its images.
TEST(RectangleDetector, LiveDetectorsSideBySideAndOneAfterAnotherKeepToTheirOwnFrames) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    const cv::Mat faint = cv::imread((std::filesystem::path(fixtures) / "photos" / "low-contrast.jpg").string());
    ASSERT_FALSE(faint.empty());
    const cv::Mat wide = synthetic::photo({1920, 1080}, {{{700, 250}, {1200, 270}, {1180, 860}, {690, 840}}}, 5).rgb;
    cv::Mat grey;
    cv::cvtColor(wide, grey, cv::COLOR_RGB2GRAY);
    auto settlesOnStill = [](vision::LiveRectangleDetector& live, const cv::Mat& frame, const char* name) {
        const auto still = vision::detectRectangles(frame, cameraRequest());
        std::vector<RectangleObservation> found;
        for (int i = 0; i < 6; ++i) found = live.detect(frame);
        ASSERT_EQ(found.size(), still.size()) << name;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].topLeft, still[i].topLeft) << name;
            EXPECT_EQ(found[i].bottomRight, still[i].bottomRight) << name;
            EXPECT_EQ(found[i].confidence, still[i].confidence) << name;
        }
    };
    auto first = std::make_unique<vision::LiveRectangleDetector>(cameraRequest());
    vision::LiveRectangleDetector second(cameraRequest());
    for (int round = 0; round < 2; ++round) {  // side by side, each on the other's photo in turn
        settlesOnStill(*first, round ? wide : faint, "first");
        settlesOnStill(second, round ? faint : wide, "second");
    }
    first.reset();  // its images go to the next detector
    vision::LiveRectangleDetector third(cameraRequest());
    settlesOnStill(third, grey, "third");
    settlesOnStill(second, grey, "second on grey");
    settlesOnStill(third, faint, "third");
}
