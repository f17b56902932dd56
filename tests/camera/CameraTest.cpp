// The capture platform: the sources, the session's frames on the clock,
// photos, and the permission.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/camera/Camera.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TempHome.h"

using namespace camera;

namespace {

double largestCornerMove(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b) {
    double worst = 0;
    for (size_t i = 0; i < 4; ++i) worst = std::max(worst, double(std::max(std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y))));
    return worst;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.reset();
        foundation::Clock::useVirtual(foundation::Date{1'700'000'000});
        foundation::AppPaths::setHome(home.path());
        Authorization::resetForTests();
        CaptureDevice::setLockFailsForTests(false);
    }
    void TearDown() override {
        CaptureDevice::setConnectedForTests(true);
        setOptions({});
        Authorization::resetForTests();
        foundation::drainForTests();
        foundation::RunLoop::main().reset();
        foundation::Clock::useReal();
    }

    // A running session on `source` whose frames are collected.
    std::shared_ptr<CaptureSession> start(const std::string& source) {
        CameraOptions o;
        o.source = source;
        o.sceneAspect = 0.5;
        setOptions(o);
        auto session = std::make_shared<CaptureSession>();
        std::string error;
        if (!session->addInput(CaptureDevice::defaultDevice(), &error)) return nullptr;
        session->setSampleBufferDelegate(
            [this](const SampleBuffer& b) {
                std::lock_guard lock(mutex);
                frames.push_back(b);
            },
            foundation::makeSerialQueue("frames"));
        session->setPreviewHandler([this](const cv::Mat& upright) { previews.push_back(upright); });
        session->startRunning();
        foundation::RunLoop::main().runUntilIdle();
        return session;
    }
    void advance(double s) {
        foundation::RunLoop::main().advance(s);
        foundation::drainForTests();
    }

    testsupport::TempHome home;
    foundation::LogCapture log;
    std::mutex mutex;
    std::vector<SampleBuffer> frames;
    std::vector<cv::Mat> previews;
};

}  // namespace

TEST(SampleScene, HoldsStillOrKeepsMovingByMoreThanAHandsTremble) {
    SampleScene still(false, 390.0 / 844.0), moving(true, 390.0 / 844.0);
    ASSERT_EQ(still.size(), cv::Size(540, 1169));
    // A preview point is 540 / 390 pixels; the stillness test allows 25 points.
    const double tolerance = 25 * 540.0 / 390.0;
    for (double t = 0; t < 6; t += 0.13) {
        EXPECT_LT(largestCornerMove(still.pageCorners(t), still.pageCorners(t + 0.4)), 4) << t;
        for (double gap : {0.4, 0.5, 0.8}) EXPECT_GT(largestCornerMove(moving.pageCorners(t), moving.pageCorners(t + gap)), tolerance) << t;
    }
    // The page lies inside the picture and is drawn where its corners say.
    std::string error;
    ASSERT_TRUE(still.open(error));
    cv::Mat frame;
    ASSERT_TRUE(still.frameAt(1.0, frame));
    auto c = still.pageCorners(1.0);
    cv::Point2f centre = (c[0] + c[2]) * 0.5f;
    cv::Vec3b paper = frame.at<cv::Vec3b>(int(c[0].y + 8), int(centre.x));
    cv::Vec3b desk = frame.at<cv::Vec3b>(10, 10);
    EXPECT_GT(paper[0] + paper[1] + paper[2], 600);
    EXPECT_LT(desk[0] + desk[1] + desk[2], 400);
}

TEST_F(SessionTest, FramesFollowTheClockTurnedAsASensorDeliversThem) {
    auto session = start("sample");
    ASSERT_TRUE(session);
    advance(1.0);
    // 15 frames a second on the virtual clock, each handled before the next.
    EXPECT_NEAR(session->framesProduced(), 15, 1);
    EXPECT_EQ(session->framesDelivered(), session->framesProduced());
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(previews.empty());
    const cv::Mat& upright = previews.back();
    EXPECT_GT(upright.rows, upright.cols);
    // The delivered buffer is the upright picture a quarter turn counter-clockwise.
    const cv::Mat& sensor = frames.back().pixels;
    ASSERT_EQ(sensor.size(), cv::Size(upright.rows, upright.cols));
    cv::Mat back;
    cv::rotate(sensor, back, cv::ROTATE_90_CLOCKWISE);
    EXPECT_EQ(cv::norm(back, upright, cv::NORM_INF), 0);
    // Stopped: no more frames.
    session->stopRunning();
    advance(0.1);
    int produced = session->framesProduced();
    advance(1.0);
    EXPECT_EQ(session->framesProduced(), produced);
}

// The photo is the moment of the last frame at the preset's resolution: the
// built-in scene is rendered again at that size, its page where the frame
// has it.
TEST_F(SessionTest, APhotoIsUprightJpegOfTheLastFrameAtThePresetsResolution) {
    for (auto [preset, size] : {std::pair{CaptureSession::Preset::High, cv::Size(1080, 2160)},
                                std::pair{CaptureSession::Preset::Hd4K, cv::Size(2160, 4320)}}) {
        previews.clear();
        auto session = start("sample");
        ASSERT_TRUE(session);
        session->setSessionPreset(preset);
        advance(0.3);
        std::vector<std::uint8_t> jpeg;
        std::string error = "not called";
        std::atomic<bool> done{false};
        session->capturePhoto({1}, [&](std::vector<std::uint8_t> bytes, std::string e) {
            jpeg = std::move(bytes);
            error = e;
            done = true;
        });
        foundation::drainForTests();
        ASSERT_TRUE(done);
        EXPECT_EQ(error, "");
        cv::Mat photo = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        ASSERT_FALSE(photo.empty());
        EXPECT_EQ(photo.size(), size);
        EXPECT_EQ(session->lastFlashMode(), 1);
        // The same scene as the frame: the paper (the picture's light part,
        // print closed over) lies in the same place and takes the same share.
        auto paper = [](const cv::Mat& bgr) {
            cv::Mat grey, light;
            cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
            cv::threshold(grey, light, 180, 255, cv::THRESH_BINARY);
            const int k = std::max(3, bgr.cols / 40) | 1;
            cv::morphologyEx(light, light, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {k, k}));
            return cv::boundingRect(light);
        };
        const cv::Rect inPhoto = paper(photo), inFrame = paper(previews.back());
        const double sx = double(photo.cols) / previews.back().cols, sy = double(photo.rows) / previews.back().rows;
        EXPECT_NEAR(inPhoto.x / sx, inFrame.x, 3);
        EXPECT_NEAR(inPhoto.y / sy, inFrame.y, 3);
        EXPECT_NEAR(inPhoto.width / sx, inFrame.width, 3);
        EXPECT_NEAR(inPhoto.height / sy, inFrame.height, 3);
        session->stopRunning();
        advance(0.1);
    }
}

TEST_F(SessionTest, AVideoFileDrivesTheSessionFrameByTimeAndStopsItAtItsEnd) {
    // A film of 20 frames at 10 per second whose grey level tells the frame.
    testsupport::TempDir dir;
    auto file = dir.path() / "film.avi";
    {
        cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(160, 120));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 20; ++i) writer.write(cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(10 + 12 * i)));
    }
    auto session = start(file.string());
    ASSERT_TRUE(session);
    advance(1.0);
    ASSERT_FALSE(previews.empty());
    // About one second in: frame 9 or 10 of the film.
    double level = cv::mean(previews.back())[0];
    EXPECT_NEAR(level, 10 + 12 * 9.5, 14);
    EXPECT_EQ(frames.back().pixels.size(), cv::Size(120, 160));
    // At its end the film stops the session as a camera that stops does,
    // once; the next start plays it from its beginning.
    std::vector<std::pair<CaptureSession::Event, int>> events;
    session->setEventHandler([&](CaptureSession::Event e, int code, const std::string&) { events.push_back({e, code}); });
    advance(1.5);
    EXPECT_FALSE(session->isRunning());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, CaptureSession::Event::RuntimeError);
    EXPECT_EQ(events[0].second, CaptureSession::kErrorMediaServicesWereReset);
    EXPECT_GT(cv::mean(previews.back())[0], 10 + 12 * 17);  // the last frame stays shown
    session->startRunning();
    advance(0.3);
    EXPECT_TRUE(session->isRunning());
    EXPECT_LT(cv::mean(previews.back())[0], 10 + 12 * 8);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SessionTest, AFolderShowsEachPictureForTwoSecondsAndNoneFailsToOpen) {
    testsupport::TempDir dir;
    cv::imwrite((dir.path() / "a.png").string(), cv::Mat(40, 30, CV_8UC3, cv::Scalar::all(30)));
    cv::imwrite((dir.path() / "b.png").string(), cv::Mat(40, 30, CV_8UC3, cv::Scalar::all(200)));
    auto session = start(dir.path().string());
    ASSERT_TRUE(session);
    advance(1.0);
    EXPECT_NEAR(cv::mean(previews.back())[0], 30, 2);
    advance(1.5);
    EXPECT_NEAR(cv::mean(previews.back())[0], 200, 2);

    CameraOptions o;
    o.source = "none";
    setOptions(o);
    CaptureSession none;
    std::string error;
    EXPECT_FALSE(none.addInput(CaptureDevice::defaultDevice(), &error));
    EXPECT_FALSE(error.empty());
    testsupport::TempDir empty;
    o.source = empty.path().string();
    setOptions(o);
    EXPECT_FALSE(none.addInput(CaptureDevice::defaultDevice(), &error));
}

TEST_F(SessionTest, ASourceThatStopsStopsTheSessionWithAResetAndTheNextStartOpensItAfresh) {
    testsupport::TempDir dir;
    auto write = [&](const char* name, int grey) {
        cv::imwrite((dir.path() / name).string(), cv::Mat(40, 30, CV_8UC3, cv::Scalar::all(grey)));
    };
    write("a.png", 30);
    write("b.png", 200);
    auto session = start(dir.path().string());
    ASSERT_TRUE(session);
    std::vector<std::pair<CaptureSession::Event, int>> events;
    session->setEventHandler([&](CaptureSession::Event e, int code, const std::string&) { events.push_back({e, code}); });
    advance(1.0);
    std::filesystem::remove(dir.path() / "b.png");  // the next picture can no longer be read
    advance(1.5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, CaptureSession::Event::RuntimeError);
    EXPECT_EQ(events[0].second, CaptureSession::kErrorMediaServicesWereReset);
    EXPECT_FALSE(session->isRunning());

    // Nothing to open: the start fails and says so.
    std::filesystem::remove(dir.path() / "a.png");
    session->startRunning();
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(session->isRunning());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, CaptureSession::kErrorDeviceNotAvailable);

    // Back again: the source is opened afresh and pictures flow.
    write("a.png", 30);
    session->startRunning();
    EXPECT_TRUE(session->isRunning());
    const size_t before = previews.size();
    advance(1.0);
    EXPECT_GT(previews.size(), before);
    EXPECT_NEAR(cv::mean(previews.back())[0], 30, 2);
    EXPECT_EQ(events.size(), 2u);
}

// A camera that goes away interrupts the session rather than failing it: no
// picture and no photo while it is gone, and once it is back the session
// ends the interruption and runs on without being started again.
TEST_F(SessionTest, AnUnpluggedCameraInterruptsTheSessionUntilItIsBack) {
    auto session = start("sample");
    ASSERT_TRUE(session);
    std::vector<std::pair<CaptureSession::Event, int>> events;
    session->setEventHandler([&](CaptureSession::Event e, int code, const std::string&) { events.push_back({e, code}); });
    advance(0.5);
    ASSERT_FALSE(previews.empty());

    CaptureDevice::setConnectedForTests(false);
    advance(0.5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, CaptureSession::Event::WasInterrupted);
    EXPECT_EQ(events[0].second, CaptureSession::kInterruptionVideoDeviceNotAvailable);
    EXPECT_FALSE(session->isRunning());
    EXPECT_TRUE(session->isInterrupted());
    const size_t shown = previews.size();
    std::string photoError = "not called";
    session->capturePhoto({}, [&](std::vector<std::uint8_t> jpeg, std::string error) {
        photoError = jpeg.empty() ? error : "";
    });
    advance(2);
    EXPECT_EQ(previews.size(), shown);
    EXPECT_FALSE(photoError.empty()) << "the frozen picture was taken as a photo";
    EXPECT_EQ(events.size(), 1u) << "the retries must not report again";

    CaptureDevice::setConnectedForTests(true);
    advance(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].first, CaptureSession::Event::InterruptionEnded);
    EXPECT_TRUE(session->isRunning());
    EXPECT_FALSE(session->isInterrupted());
    EXPECT_GT(previews.size(), shown);

    // Stopped while interrupted: no more retries; a start opens it afresh.
    CaptureDevice::setConnectedForTests(false);
    advance(0.5);
    session->stopRunning();
    CaptureDevice::setConnectedForTests(true);
    advance(1);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_FALSE(session->isRunning());
    session->startRunning();
    advance(0.5);
    EXPECT_TRUE(session->isRunning());
}

TEST_F(SessionTest, AMediaServicesResetStopsEveryRunningSessionOnce) {
    auto session = start("sample");
    ASSERT_TRUE(session);
    std::vector<int> codes;
    session->setEventHandler([&](CaptureSession::Event e, int code, const std::string&) {
        if (e == CaptureSession::Event::RuntimeError) codes.push_back(code);
    });
    CaptureSession::resetMediaServicesForTests();
    CaptureSession::resetMediaServicesForTests();
    advance(0.5);
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(codes, std::vector<int>{CaptureSession::kErrorMediaServicesWereReset});
    session->startRunning();
    advance(0.5);
    EXPECT_TRUE(session->isRunning());
}

// Turned to landscape, the built-in scene gives landscape pictures with the
// page still upright and whole; a recording keeps its own shape.
TEST_F(SessionTest, TheSceneTurnsWithThePreview) {
    auto session = start("sample");
    ASSERT_TRUE(session);
    advance(0.3);
    ASSERT_FALSE(previews.empty());
    EXPECT_LT(previews.back().cols, previews.back().rows);
    session->setVideoOrientation(3, 2.0);
    advance(0.3);
    EXPECT_EQ(session->videoOrientation(), 3);
    const cv::Mat turned = previews.back();
    EXPECT_NEAR(double(turned.cols) / turned.rows, 2.0, 0.01);
    SampleScene scene(false, 2.0, turned.cols);
    for (auto& p : scene.pageCorners(0)) {
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.x, turned.cols);
        EXPECT_LT(p.y, turned.rows);
    }
    EXPECT_LT(scene.pageCorners(0)[0].y, scene.pageCorners(0)[3].y);
}

TEST_F(SessionTest, PermissionIsAskedOnceAndRemembered) {
    CameraOptions o;
    o.access = AuthorizationStatus::NotDetermined;
    setOptions(o);
    EXPECT_EQ(Authorization::status(), AuthorizationStatus::NotDetermined);
    Authorization::setPrompt([] { return false; });
    std::vector<bool> answers;
    Authorization::requestAccess([&](bool granted) { answers.push_back(granted); });
    Authorization::requestAccess([&](bool granted) { answers.push_back(granted); });
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(Authorization::promptCount(), 1);
    EXPECT_EQ(Authorization::status(), AuthorizationStatus::Denied);
    // A decision on the command line wins over the remembered one.
    o.access = AuthorizationStatus::Authorized;
    setOptions(o);
    EXPECT_EQ(Authorization::status(), AuthorizationStatus::Authorized);
    EXPECT_EQ(authorizationStatusNamed("restricted"), AuthorizationStatus::Restricted);
    EXPECT_FALSE(authorizationStatusNamed("maybe"));
}

TEST_F(SessionTest, TheDeviceLocksUnlessItCannot) {
    auto session = start("sample");
    ASSERT_TRUE(session);
    auto device = CaptureDevice::defaultDevice();
    CaptureSession other;
    std::string error;
    ASSERT_TRUE(other.addInput(device, &error));
    EXPECT_TRUE(device->hasFlash());
    EXPECT_TRUE(device->lockForConfiguration(&error));
    device->unlockForConfiguration();
    CaptureDevice::setLockFailsForTests(true);
    EXPECT_FALSE(device->lockForConfiguration(&error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SessionTest, OnTheWallClockFramesComeWhileTheHandlerIsBusyAndAreDropped) {
    foundation::Clock::useReal();
    CameraOptions o;
    o.sceneAspect = 0.5;
    setOptions(o);
    auto session = std::make_shared<CaptureSession>();
    std::string error;
    ASSERT_TRUE(session->addInput(CaptureDevice::defaultDevice(), &error));
    std::atomic<int> handled{0};
    session->setSampleBufferDelegate(
        [&](const SampleBuffer&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            ++handled;
        },
        foundation::makeSerialQueue("slow frames"));
    session->startRunning();
    auto& loop = foundation::RunLoop::main();
    // Runs for 1.8 s, longer on a starved machine until five frames came
    // (a deadline keeps a broken session from hanging the test).
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(1800);
    const auto deadline = start + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end ||
           (session->framesProduced() < 5 && std::chrono::steady_clock::now() < deadline)) {
        loop.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    session->stopRunning();
    const auto ranMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start).count();
    loop.runUntilIdle();
    foundation::drainForTests();
    // A frame every 1/15 s, but one at a time to a handler that takes 0.6 s
    // (generous, so a loaded machine still makes frames faster than that).
    EXPECT_GE(session->framesProduced(), 5);
    EXPECT_LE(session->framesDelivered(), ranMs / 600 + 2);
    EXPECT_LT(session->framesDelivered(), session->framesProduced());
    EXPECT_EQ(handled.load(), session->framesDelivered());
}
