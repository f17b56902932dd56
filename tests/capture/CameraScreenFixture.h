/*
 * Starts each capture test from a known camera state and drives the app on the virtual clock.
 * SetUp restores the camera options, authorization and detector before the screens are installed,
 * and TearDown undoes the test hooks before the base fixture is taken down. A test usually calls
 * openCamera, which launches the app on demand and posts the scan notification, then moves time on
 * with advance or advanceUntil and reads the results from the database. ScriptedDetector stands in
 * for the page detection with a resting or jumping outline, so the stillness logic can be tested
 * apart from the picture.
 */
#pragma once
// A launched app with the capture screens installed, the built-in camera
// scene and the virtual clock.
#include "capture/VQCameraInstall.h"
#include "capture/VQAutoDetectionDetailsVC.h"
#include "capture/VQCameraVC.h"
#include "capture/VQCameraDetailsVC.h"
#include "platform/camera/Camera.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

class CameraScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        camera::setOptions({});
        camera::Authorization::resetForTests();
        camera::CaptureDevice::setLockFailsForTests(false);
        VQCameraVC::setDetectorForTests(nullptr);
        installCameraScreens();
    }
    void TearDown() override {
        // The camera leaves the stack first, while the window and the app behind it still exist.
        if (auto nav = recent()) nav->popToRoot(false);
        VQCameraVC::setDetectorForTests(nullptr);
        camera::CaptureDevice::setLockFailsForTests(false);
        camera::CaptureDevice::setConnectedForTests(true);
        camera::setOptions({});
        BaseViewController::setCameraMaker(nullptr);
        VQScreenMakers::set("VQCameraVC", nullptr);
        ShellTest::TearDown();
    }

    // The first tab's navigation stack, or null without a window or a tab controller, which lets
    // TearDown run after a test that launched nothing.
    std::shared_ptr<uikit::NavigationController> recent() {
        if (!delegate || !delegate->window) return nullptr;
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        return tabs ? std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers()[0]) : nullptr;
    }

    // The scan button's camera on the Recent tab.
    std::shared_ptr<VQCameraVC> openCamera() {
        if (!delegate && !launch()) return nullptr;
        VQNotification::PostNotificationWithName("clickAdd");
        idle();
        return std::dynamic_pointer_cast<VQCameraVC>(recent()->topViewController());
    }

    // What is presented over the window's root (where presentations go).
    uikit::ViewControllerPtr presented() { return window().rootViewController()->presentedViewController(); }

    // Moves the clock on in tenths until `done` holds (at most `limit` seconds).
    bool advanceUntil(const std::function<bool()>& done, double limit = 5) {
        // The condition is tested before each step, so one that already holds costs no time.
        for (double t = 0; t <= limit; t += 0.1) {
            if (done()) return true;
            advance(0.1);
        }
        return done();
    }

    // Unsaved rows are included, so tests can look for leftovers of an abandoned capture.
    static std::vector<std::shared_ptr<VqFile>> pages() {
        std::vector<std::shared_ptr<VqFile>> out;
        if (auto rows = dm()->dataArrayFromTableName("VqFile"))
            for (auto& r : *rows) out.push_back(std::dynamic_pointer_cast<VqFile>(r));
        return out;
    }
    static std::vector<std::shared_ptr<VqDoc>> docs() {
        std::vector<std::shared_ptr<VqDoc>> out;
        if (auto rows = dm()->dataArrayFromTableName("VqDoc"))
            for (auto& r : *rows) out.push_back(std::dynamic_pointer_cast<VqDoc>(r));
        return out;
    }
};

// A detector that reports one outline; `shift` moves it on at every call.
struct ScriptedDetector {
    // Shared with the closure that make() returns, so the test can read the count while the camera
    // holds the detector.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    float shift = 0;
    VQCameraVC::Detector make() const {
        auto c = calls;
        float s = shift;
        return [c, s](const cv::Mat&) {
            int n = (*c)++;
            // Even calls give the base outline, odd calls the shifted one: a shift of 0.1 moves
            // the left edge 0.2, 0.3, 0.2.
            float d = s * float(n % 2);
            vision::RectangleObservation o;
            o.topLeft = {0.2f + d, 0.8f};
            o.topRight = {0.8f + d, 0.8f};
            o.bottomRight = {0.8f + d, 0.2f};
            o.bottomLeft = {0.2f + d, 0.2f};
            o.confidence = 1;
            return std::vector<vision::RectangleObservation>{o};
        };
    }
};
