// Quitting finishes what the user confirmed: an alert's action confirmed
// while the alert is still closing, and the work it sets going (animations'
// completions, delayed calls, background work handing its result back to
// the main loop), runs before the app ends; calls due much later and
// repeating timers do not hold the quit up.
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "UiTest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AppLifecycle.h"

using namespace uikit;

namespace {

// What a confirmed action sets going before its work is done, each a way
// the app's rename, delete, move, new folder, passcode and save handlers go.
struct PendingCase {
    const char* name;
    std::function<void(std::vector<std::string>& done)> work;
};

void afterAnimation(std::vector<std::string>& done) {
    View::animate(0.3, [] {}, [&done](bool) { done.push_back("saved"); });
}
void afterDelay(std::vector<std::string>& done) {
    foundation::dispatch_after(0.5, foundation::mainQueue(), [&done] { done.push_back("saved"); });
}
void inTheBackground(std::vector<std::string>& done) {
    foundation::dispatch_async(foundation::globalQueue(), [&done] {
        foundation::dispatch_async(foundation::mainQueue(), [&done] { done.push_back("saved"); });
    });
}
// A dismissal, then a delayed call, then background work, then an animation.
void chained(std::vector<std::string>& done) {
    foundation::dispatch_after(0.1, foundation::mainQueue(), [&done] {
        foundation::dispatch_async(foundation::globalQueue(), [&done] {
            foundation::dispatch_async(foundation::mainQueue(), [&done] { afterAnimation(done); });
        });
    });
}

const PendingCase kCases[] = {
    {"at_once", [](auto& done) { done.push_back("saved"); }},
    {"after_an_animation", afterAnimation},
    {"after_a_delayed_call", afterDelay},
    {"handed_back_by_background_work", inTheBackground},
    {"delayed_then_background_then_animation", chained},
};

class QuitPathTest : public UiTest, public testing::WithParamInterface<PendingCase> {};

TEST_P(QuitPathTest, AnActionConfirmedWhileItsAlertClosesFinishesBeforeTheQuit) {
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto alert = std::make_shared<AlertController>("New Document", "", AlertController::Style::Alert);
    alert->addTextField([](TextField& f) { f.setText("Doc 1"); });
    alert->addAction("Cancel", AlertAction::Style::Cancel);
    std::vector<std::string> done;
    alert->addAction("OK", AlertAction::Style::Default, [&](AlertAction&) { GetParam().work(done); });
    root->present(alert, true);
    advance(1);
    alert->textFields().front()->becomeFirstResponder();
    Application::shared().sendText("Invoice");
    Application::shared().sendReturn();
    idle();  // the alert is closing; its action waits for the end of that
    ASSERT_TRUE(done.empty());
    // Work due much later and a repeating timer do not hold the quit up.
    bool late = false;
    foundation::RunLoop::main().postDelayed(60, [&] { late = true; });
    int ticks = 0;
    foundation::RunLoop::main().scheduleTimer(0.05, true, [&] { ++ticks; });

    AppLifecycle::finishPendingWork(60);
    EXPECT_EQ(done, std::vector<std::string>{"saved"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(late);
    EXPECT_EQ(ticks, 0);
    foundation::drainForTests();
}

INSTANTIATE_TEST_SUITE_P(Work, QuitPathTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, AChainOfDelayedCallsEndsAtTheQuitsHorizon) {
    // A call that asks for itself again half a second on: the quit runs it
    // as far as a few seconds ahead, not for ever and not as fast as it can.
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        foundation::RunLoop::main().postDelayed(0.5, again);
    };
    foundation::RunLoop::main().postDelayed(0.5, again);
    AppLifecycle::finishPendingWork(1);
    EXPECT_GE(runs, 2);
    EXPECT_LE(runs, 10);
    foundation::RunLoop::main().reset();
}

}  // namespace

TEST_F(UiTest, BackgroundWorkThatKeepsStartingMoreEndsAtTheQuitsOneBound) {
    // Work nobody confirmed that hands back more work each time (a page at a
    // time, say): the quit's bound is for all its rounds together, not one
    // bound a round.
    std::atomic<bool> quitting{false};
    std::function<void()> more = [&] {
        foundation::dispatch_async(foundation::globalQueue(), [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!quitting) foundation::dispatch_async(foundation::mainQueue(), more);
        });
    };
    more();
    const auto began = std::chrono::steady_clock::now();
    AppLifecycle::finishPendingWork(1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    // A bound a round would take its 8 rounds: 8 s.
    EXPECT_LT(took.count(), 4);
    quitting = true;
    foundation::drainForTests();
}
