// The camera's pure rules: the outline mapping, the stillness test and the
// hand-off routing.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "capture/VQCameraVC.h"
#include "platform/camera/Camera.h"

TEST(CameraGeometry, DetectorCornersMapToThePreviewForEachDeviceAndOrientation) {
    const uikit::Size size{390, 844};
    const cv::Point2f n{0.25f, 0.75f};  // x, y of the sensor frame, origin lower left
    struct Case {
        bool pad;
        int orientation;
        uikit::Point expected;
    } cases[] = {
        {false, 1, {0.75 * 390, 0.25 * 844}},        // phone: always (y w, x h)
        {false, 3, {0.75 * 390, 0.25 * 844}},
        {true, 1, {0.75 * 390, 0.25 * 844}},         // iPad portrait
        {true, 0, {0.75 * 390, 0.25 * 844}},         // unknown
        {true, 2, {0.25 * 390, 0.75 * 844}},         // upside down
        {true, 3, {0.25 * 390, 0.25 * 844}},         // (x w, (1 - y) h)
        {true, 4, {0.75 * 390, 0.75 * 844}},         // ((1 - x) w, y h)
    };
    for (const auto& c : cases) {
        auto p = scalepoint(n, size, c.pad, c.orientation);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3) << c.pad << " " << c.orientation;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3) << c.pad << " " << c.orientation;
    }
}

// The preview shows the picture aspect-filled: a picture of another shape
// than the preview is cut at two edges, and the outline and the photo's cut
// follow the same mapping.
TEST(CameraGeometry, APictureOfAnotherShapeIsCentredAndCutAtTwoEdges) {
    const uikit::Size preview{400, 800}, picture{640, 480};  // a webcam in a phone's preview
    // Scaled by 800 / 480: 1066.7 wide, 333.3 cut off at each side.
    auto p = previewPointForUnit({0.5, 0.5}, picture, preview);
    EXPECT_NEAR(p.x, 200, 1e-9);
    EXPECT_NEAR(p.y, 400, 1e-9);
    p = previewPointForUnit({0.25, 0}, picture, preview);
    EXPECT_NEAR(p.x, -333.333 + 0.25 * 1066.667, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-9);
    for (auto u : {uikit::Point{0.1, 0.9}, uikit::Point{0.7, 0.3}}) {
        auto back = unitForPreviewPoint(previewPointForUnit(u, picture, preview), picture, preview);
        EXPECT_NEAR(back.x, u.x, 1e-9);
        EXPECT_NEAR(back.y, u.y, 1e-9);
    }
    // The same shape, or no picture yet: the picture fills the preview exactly.
    p = previewPointForUnit({0.3, 0.6}, {200, 400}, preview);
    EXPECT_NEAR(p.x, 120, 1e-9);
    EXPECT_NEAR(p.y, 480, 1e-9);
    p = previewPointForUnit({0.3, 0.6}, {}, preview);
    EXPECT_NEAR(p.x, 120, 1e-9);
}

TEST(CameraGeometry, StillnessAllowsTwentyFivePointsLeftAndUpButLessRightAndDown) {
    const VQOutline ref{{100, 100}, {300, 100}, {100, 500}, {300, 500}};
    auto moved = [&](double dx, double dy, int corner) {
        VQOutline o = ref;
        uikit::Point* c[] = {&o.topLeft, &o.topRight, &o.bottomLeft, &o.bottomRight};
        c[corner]->x += dx;
        c[corner]->y += dy;
        return o;
    };
    EXPECT_FALSE(rangeContainPoint(ref, std::nullopt));
    EXPECT_TRUE(rangeContainPoint(ref, ref));
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_TRUE(rangeContainPoint(moved(-25, -25, corner), ref)) << corner;
        EXPECT_TRUE(rangeContainPoint(moved(24.9, 24.9, corner), ref)) << corner;
        EXPECT_FALSE(rangeContainPoint(moved(25, 0, corner), ref)) << corner;
        EXPECT_FALSE(rangeContainPoint(moved(0, 25, corner), ref)) << corner;
        EXPECT_FALSE(rangeContainPoint(moved(-30, 0, corner), ref)) << corner;
    }
}

TEST(CameraGeometry, HandOffRoutesByPagesPhotoAndPurpose) {
    using S = VQHandOffRoute::Screen;
    struct Case {
        size_t pages;
        bool automatic;
        std::uint64_t tools;
        bool pad;
        S screen;
        std::string from;
        bool animated;
    } cases[] = {
        {1, true, 0, false, S::Filter, "VQCropVC", true},
        {1, true, 2, false, S::Filter, "", true},           // the camera's own (empty) fromWhere
        {1, true, 4, true, S::Filter, "", true},
        {1, false, 0, false, S::Crop, "VQCameraVC", false},  // animated on iPad only
        {1, false, 0, true, S::Crop, "VQCameraVC", true},
        {1, false, 3, false, S::Crop, "VQCameraVC", true},
        {3, false, 0, false, S::Review, "", true},
        {2, true, 1, true, S::Review, "", true},
    };
    for (const auto& c : cases) {
        auto r = handOffRoute(c.pages, c.automatic, c.tools, c.pad, "");
        EXPECT_EQ(r.screen, c.screen) << c.pages << c.automatic << c.tools;
        if (c.screen != S::Review) {
            EXPECT_EQ(r.fromWhere, c.from) << c.pages << c.automatic << c.tools;
        }
        if (c.screen == S::Crop) {
            EXPECT_EQ(r.animated, c.animated) << c.tools << c.pad;
        }
    }
}

// A batch photo without a live outline is cut to the page the live detector
// finds in it: the built-in scene's page, on the phone's and the tablet's
// picture, from JPEG photos of a few qualities and moments.
TEST(CameraGeometry, AHandPhotoWithoutALiveOutlineIsCutToTheScenesPage) {
    for (double aspect : {390.0 / 844.0, 3.0 / 4.0}) {
        camera::SampleScene scene(false, aspect);
        std::string error;
        ASSERT_TRUE(scene.open(error)) << error;
        for (double t : {0.0, 1.3}) {
            cv::Mat bgr, rgb;
            ASSERT_TRUE(scene.frameAt(t, bgr));
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            const auto c = scene.pageCorners(t);
            const double pageW = cv::norm(c[1] - c[0]), pageH = cv::norm(c[3] - c[0]);
            for (double q : {0.7, 0.9, 1.0}) {
                auto photo = coreimage::Image::fromData(coreimage::Image::fromMat(rgb)->jpegData(q));
                ASSERT_TRUE(photo);
                auto page = VQCameraVC::cutToPage(photo, std::nullopt, {});
                ASSERT_TRUE(page) << aspect << " " << t << " " << q;
                EXPECT_NEAR(page->width(), pageW, pageW * 0.05) << aspect << " " << t << " " << q;
                EXPECT_NEAR(page->height(), pageH, pageH * 0.05) << aspect << " " << t << " " << q;
            }
        }
    }
    // A picture with no page in it stays whole.
    cv::Mat plain(400, 300, CV_8UC3, cv::Scalar(120, 90, 60));
    EXPECT_FALSE(VQCameraVC::cutToPage(coreimage::Image::fromMat(plain), std::nullopt, {}));
}
