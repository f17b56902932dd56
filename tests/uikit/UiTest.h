/*
 * Gives UI tests a fixture that puts process-wide state back to known values before and after each
 * test, so nothing one test sets reaches the next. Tests show a controller with showWindow, then
 * move on through idle and advance instead of waiting in real time. LoggingVC records lifecycle
 * calls for tests that check their order.
 */
#pragma once
// A clean UI world per test: virtual clock, empty run loop, no windows, the
// fixed text measurer and the notched phone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

class UiTest : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it, or its tests start on whatever state
    // came before.
    void SetUp() override { resetWorld(); }
    void TearDown() override {
        // The shared HUD is reset only here, ahead of the run loop and application it may still be
        // using.
        uikit::ProgressHUD::shared().resetForTests();
        resetWorld();
    }

    static void resetWorld() {
        auto& loop = foundation::RunLoop::main();
        loop.bindToCurrentThread();
        loop.reset();
        // A fixed start makes any date read from the clock the same on every run.
        foundation::Clock::useVirtual(foundation::Date{1'700'000'000});
        uikit::Application::shared().reset();
        uikit::DeviceProfile::setCurrent(uikit::DeviceProfile::iphone());
        uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makeFixed());
        uikit::TableView::setReloadHook(nullptr);
        uikit::CollectionView::setReloadHook(nullptr);
        uikit::View::clearRecordedAnimations();
    }

    std::shared_ptr<uikit::Window> showWindow(uikit::ViewControllerPtr root) {
        auto w = std::make_shared<uikit::Window>();
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        idle();
        return w;
    }
    static void idle() {
        // Layout can queue new work, so the loop is drained once before it and once after.
        foundation::RunLoop::main().runUntilIdle();
        uikit::Application::shared().layoutAll();
        foundation::RunLoop::main().runUntilIdle();
    }
    static void advance(double seconds) {
        foundation::RunLoop::main().advance(seconds);
        idle();
    }
};

// A screen that writes its lifecycle calls into a shared log.
class LoggingVC : public uikit::ViewController {
public:
    // Controllers given the same log show how their calls interleave. The log must not be null, as
    // the overrides write to it unchecked.
    LoggingVC(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};
