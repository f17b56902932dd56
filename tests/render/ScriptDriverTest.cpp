/*
 * Runs text scripts against small test screens and checks what they did to the views, the main run
 * loop and the window's size. A test shows a Home controller through showWindow, builds a
 * ScriptDriver on that window and hands lines to runText, whose result carries success, the
 * failing line, the error and the screenshots. The steps find controls by the text they show, so
 * Home's texts and the scripts have to agree. The run loop and the current device are shared, so
 * work that refers to a test's locals has to end before the test returns.
 */
#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>

#include "UiTest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/render/ScriptDriver.h"
#include <cairo.h>
#include "platform/uikit/Controls.h"
#include "platform/uikit/NavigationController.h"

using namespace uikit;

namespace {
// The button spans y 200 to 244 and the field 300 to 334, which leaves the middle of a 390 by 844
// screen, at (195, 422), plain white. The resize test reads that pixel, so a control moved there
// would break it.
struct Home : ViewController {
    std::shared_ptr<TextField> field;
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::white());
        auto open = std::make_shared<Button>(ButtonType::System, Rect{20, 200, 200, 44});
        open->setTitle("Open");
        // The view holds the button and the button holds its action, so a strong reference here
        // would be a cycle that keeps the controller alive.
        std::weak_ptr<ViewController> weak = self();
        open->addAction(ControlEventTouchUpInside, [weak](Control&) {
            auto me = weak.lock();
            if (!me) return;
            auto next = std::make_shared<ViewController>();
            auto label = std::make_shared<Label>(Rect{20, 200, 200, 30});
            label->setText("Opened");
            next->view()->setBackgroundColor(Color::white());
            next->view()->addSubview(label);
            me->navigationController()->push(next, true);
        });
        // Kept as a member so that tests can read the typed text. While the field is empty its
        // placeholder is the text that a tap on "Name" goes by.
        field = std::make_shared<TextField>(Rect{20, 300, 300, 34});
        field->placeholder = "Name";
        view()->addSubview(open);
        view()->addSubview(field);
    }
};
}  // namespace

TEST_F(UiTest, ScriptTapsByTextTypesWaitsAndWritesScreenshots) {
    auto home = std::make_shared<Home>();
    auto nav = std::make_shared<NavigationController>(home);
    auto window = showWindow(nav);
    auto dir = std::filesystem::temp_directory_path() / "lumadoc-script-test";
    std::error_code ec;
    // A failed ASSERT returns before the removal at the end, so an earlier run may have left files
    // here. With the error code passed, a missing directory does not throw.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    render::ScriptDriver driver(window, 1);
    driver.outputDirectory = dir;
    auto r = driver.runText(
        "# a comment\n"
        "tap \"Name\"\n"
        "type Receipts\n"
        "key left\nkey left\nkey left\nkey delete\ntype P\n"  // the caret's keys, as on a desktop
        "tap \"Open\"\n"
        "wait 0.5\n"
        "screenshot opened.png\n");
    ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
    // The comment line is not counted: two taps, two types, four keys, a wait and a screenshot
    // make ten.
    EXPECT_EQ(r.steps, 10);
    // Three lefts from the end of "Receipts" put the caret before "pts". Delete takes the
    // character after the caret, the "p", and "P" goes in its place; a backspace would have taken
    // the "i".
    EXPECT_EQ(home->field->text(), "ReceiPts");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(driver.findView("Opened"));
    ASSERT_EQ(r.screenshots.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(dir / "opened.png", ec), 1000u);

    auto bad = driver.runText("wait 1\ntap \"Nowhere\"\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.line, 2);
    EXPECT_NE(bad.error.find("Nowhere"), std::string::npos);
    // An unknown step, a coordinate that is no number and an unknown key name each fail the run.
    EXPECT_FALSE(driver.runText("fly 1 2").ok);
    EXPECT_FALSE(driver.runText("drag 1 2 x 4").ok);
    EXPECT_FALSE(driver.runText("key spacebar").ok);
    std::filesystem::remove_all(dir, ec);
}

TEST_F(UiTest, IdleRunsTheLoopInRealTimeForBackgroundWorkAndTimers) {
    auto home = std::make_shared<Home>();
    auto window = showWindow(std::make_shared<NavigationController>(home));
    render::ScriptDriver driver(window, 1);
    auto& loop = foundation::RunLoop::main();
    std::atomic<bool> arrived{false};
    bool timerFired = false;
    // A worker thread that answers after real time has passed, as a server or download would.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.post([&] { arrived = true; });
    });
    // Both delays fit in the 0.3 seconds of idling: the worker posts after about 0.05 and the
    // timer is due at 0.2.
    loop.postDelayed(0.2, [&] { timerFired = true; });
    auto r = driver.runText("idle 0.3\n");
    // Joined ahead of the ASSERT, which may return early: destroying a thread that is still
    // joinable ends the whole process.
    worker.join();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(timerFired);
    EXPECT_FALSE(driver.runText("idle x").ok);
}

TEST_F(UiTest, SettleWaitsForChainedBackgroundWorkWithoutMovingTheClock) {
    auto home = std::make_shared<Home>();
    auto window = showWindow(std::make_shared<NavigationController>(home));
    render::ScriptDriver driver(window, 1);
    auto& loop = foundation::RunLoop::main();
    std::atomic<bool> handedBack{false};
    bool timerFired = false;
    // Background work whose result starts more background work, as a photo
    // is compressed and then saved; a timer stands for the next frame.
    foundation::dispatch_async(foundation::globalQueue(), [&] {
        // The two sleeps add up to about 0.3 seconds, well under the limit of 10. A settle that
        // stopped once the first job was done would miss the second, which is queued only when the
        // loop runs the posted closure.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        loop.post([&] {
            foundation::dispatch_async(foundation::globalQueue(), [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                loop.post([&] { handedBack = true; });
            });
        });
    });
    // Due after 0.01 seconds of the loop's clock, far less than the real time the chain takes, so
    // it would fire if settling moved that clock.
    loop.postDelayed(0.01, [&] { timerFired = true; });
    auto r = driver.runText("settle 10\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(handedBack);
    EXPECT_FALSE(timerFired);

    // Work that outlasts the limit fails the step.
    std::atomic<bool> release{false};
    // Spins until released, so the 0.2 second limit is sure to run out first.
    foundation::dispatch_async(foundation::globalQueue(), [&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    auto late = driver.runText("settle 0.2\n");
    // Set before the checks and the drain, since the job refers to this local and would otherwise
    // never end.
    release = true;
    EXPECT_FALSE(late.ok);
    EXPECT_NE(late.error.find("still running"), std::string::npos);
    EXPECT_FALSE(driver.runText("settle 0").ok);
    foundation::drainForTests(10);
    // The timer was held back, not lost: it fires once the clock is moved past its time.
    loop.advance(1);
    EXPECT_TRUE(timerFired);
}

TEST_F(UiTest, ResizeAndTurnFollowTheOrientationsAndTheProgramsStepsRun) {
    // A size whose shape the orientations allow is the screen's size; any
    // other keeps the device's screen whole, letterboxed in the host.
    struct Case {
        const char* name;
        DeviceProfile device;
        const char* steps;
        // The screen is what the controllers are laid out in, the host is the window around it.
        // They differ only where the screen is letterboxed, as with a 390 by 844 phone in an 844
        // by 390 window.
        Size screen, host;
    } cases[] = {
        {"phone, wide window", DeviceProfile::iphone(), "resize 844 390\n", {390, 844}, {844, 390}},
        {"phone turned", DeviceProfile::iphone(), "turn landscape\n", {390, 844}, {844, 390}},
        {"phone, taller window", DeviceProfile::iphone(), "resize 400 900\n", {400, 900}, {400, 900}},
        {"phone, narrower window", DeviceProfile::iphone(), "resize 360 844\n", {390, 844}, {360, 844}},
        {"iPad turned", DeviceProfile::ipad(), "turn landscape\n", {1366, 1024}, {1366, 1024}},
        {"iPad turned and back", DeviceProfile::ipad(), "turn landscape\nturn portrait\n", {1024, 1366}, {1024, 1366}},
        {"iPad, wide window", DeviceProfile::ipad(), "resize 1200 700\n", {1200, 700}, {1200, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is set after the reset and before the controllers and window are built, so
        // each case starts from its own profile.
        resetWorld();
        DeviceProfile::setCurrent(c.device);
        auto home = std::make_shared<Home>();
        auto window = showWindow(std::make_shared<NavigationController>(home));
        render::ScriptDriver driver(window, 1);
        driver.outputDirectory = testing::TempDir();
        // The screenshot comes before the tap, so it shows Home. The tap then has to reach the
        // button even where the screen is drawn smaller inside its host.
        auto r = driver.runText(std::string(c.steps) + "screenshot hosted.png\ntap \"Open\"\nwait 1\n");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(window->frame().size, c.screen);
        EXPECT_EQ(home->view()->bounds().size, c.screen);  // laid out at the new size
        EXPECT_EQ(window->hostSize(), c.host);
        // The screenshot is the host as drawn; the screen's controls still take taps.
        auto* png = cairo_image_surface_create_from_png((driver.outputDirectory / "hosted.png").c_str());
        EXPECT_EQ(cairo_image_surface_get_width(png), int(c.host.width));
        EXPECT_EQ(cairo_image_surface_get_height(png), int(c.host.height));
        if (c.screen != c.host) {
            // Black bands beside the screen (or above and below it), the
            // white screen between them.
            auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png));
            // Cairo gives the stride in bytes and may pad its rows, so the row length in 32-bit
            // pixels comes from it and not from the width.
            const int stride = cairo_image_surface_get_stride(png) / 4;
            // Pixel (2, 2) lies in a band either way: a phone screen fitted into 844 by 390 is
            // about 180 wide with some 332 black on each side, and into 360 by 844 it leaves about
            // 32 above and below. The mask drops the top byte, which holds no colour.
            EXPECT_EQ(px[2 * stride + 2] & 0xffffff, 0u);
            EXPECT_EQ(px[(int(c.host.height) / 2) * stride + int(c.host.width) / 2] & 0xffffff, 0xffffffu);
        }
        cairo_surface_destroy(png);
        EXPECT_TRUE(driver.findView("Opened"));
    }
}

TEST_F(UiTest, ScriptStepsOfTheProgramRunAndBadSizesFail) {
    auto home = std::make_shared<Home>();
    auto nav = std::make_shared<NavigationController>(home);
    auto window = showWindow(nav);
    render::ScriptDriver driver(window, 1);
    std::vector<std::string> heard;
    // The handler gets the words after the step's name. An empty optional means success; a string
    // fails the step, and the driver puts the step's name before it.
    driver.addStep("camera", [&](const std::vector<std::string>& args) -> std::optional<std::string> {
        if (args.empty()) return std::string("what?");
        heard = args;
        return std::nullopt;
    });
    auto r = driver.runText("camera unplug now\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(heard, (std::vector<std::string>{"unplug", "now"}));
    auto failed = driver.runText("camera\n");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "camera: what?");
    for (const char* bad : {"resize 0 390", "resize 844", "resize x 390", "turn", "turn sideways"})
        EXPECT_FALSE(driver.runText(bad).ok) << bad;
    // A quote closes where its word ends, or the line is no step, though the
    // text it names is shown; `type` takes its quotes as text.
    for (const char* bad : {"tap \"Open", "tap \"Open\"ed", "longpress \"Open\"2", "camera \"unplug"})
        EXPECT_FALSE(driver.runText(bad).ok) << bad;
    // No malformed line had an effect: "Open" was not tapped, and the camera handler did not hear
    // the unclosed word.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(heard, (std::vector<std::string>{"unplug", "now"}));
    auto typed = driver.runText("tap \"Name\"\ntype say \"hi\n");
    ASSERT_TRUE(typed.ok) << typed.error;
    EXPECT_EQ(home->field->text(), "say \"hi");
}
