// The crop and filter screens driven like a user does, through the script
// driver: drag a corner, drag one past the picture, Next, B&W 1, Save with a
// name. Screenshots go to $LUMADOC_SHOTS when it is set.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/render/ScriptDriver.h"
#include "tests/editing_screens/EditingTest.h"

using ScriptedFlowTest = EditingTest;

TEST_F(ScriptedFlowTest, ACapturedPageIsCroppedFilteredAndSavedAsANamedDocument) {
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    launch();
    auto doc = newDoc("Doc 2024-03-15", false);
    auto photo = deskPhoto();
    auto page = addPage(doc, photo, 0, false);
    auto crop = std::make_shared<VQCropVC>();
    crop->OriginalImage = photo;
    crop->vqFile = page;
    crop->dealFiles = {page};
    crop->fromWhere = "VQCameraVC";
    nav().push(crop, false);
    idle();

    auto windowPtr = delegate->window;
    render::ScriptDriver driver(windowPtr, 1);
    testsupport::TempDir tmp;
    const char* shots = std::getenv("LUMADOC_SHOTS");
    // tmp lives to the end of the test, so the fallback folder outlasts every run of the driver.
    driver.outputDirectory = shots ? std::filesystem::path(shots) : tmp.path();

    auto editor = crop->cropRect();
    // A handle's centre is in the editor's own coordinates. Converting it to a null view gives
    // window coordinates, which the script's drags are written in.
    auto inWindow = [&](int tag) { return editor->convertPoint(editor->handleWithTag(tag)->center(), nullptr); };
    // By the checks below, tag 1 moves corner 0 and tag 3 moves corner 2.
    const auto d = inWindow(1), b = inWindow(3);
    const auto frame = editor->frame();
    // The stream prints six significant digits, far finer than the half point the checks allow.
    std::ostringstream script;
    // The first drag stays inside the picture. The second aims 80 and 120 beyond the editor's far
    // corner, so it can only end at the limit.
    script << "screenshot crop.png\n"
           << "drag " << d.x << " " << d.y << " " << d.x + 40 << " " << d.y + 30 << "\n"
           << "screenshot crop-dragged.png\n"
           << "drag " << b.x << " " << b.y << " " << frame.maxX() + 80 << " " << frame.maxY() + 120 << "\n"
           << "screenshot crop-clamped.png\n";
    auto first = driver.runText(script.str());
    ASSERT_TRUE(first.ok) << first.line << ": " << first.error;
    auto c = editor->cornerCentres();
    // Corner centres are relative to the editor, so its origin is taken off first: a handle at 50
    // in the window, with the editor at 20, should end at 50 - 20 + 40 = 70.
    EXPECT_NEAR(c[0].x, d.x - frame.x() + 40, 0.5);
    EXPECT_NEAR(c[0].y, d.y - frame.y() + 30, 0.5);
    // The clamped corner has to sit on the edge itself, so this is compared exactly.
    EXPECT_EQ(c[2], (uikit::Point{frame.width(), frame.height()}));

    auto second = driver.runText(
        "tap \"Filter\"\nwait 1\n"
        "");
    ASSERT_TRUE(second.ok) << second.line << ": " << second.error;
    idle();
    ASSERT_EQ(topName(nav()), "VQFilterVC");
    auto third = driver.runText("screenshot filter.png\ntap \"B&W 1\"\nwait 1\n");
    ASSERT_TRUE(third.ok) << third.line << ": " << third.error;
    idle();
    auto fourth = driver.runText("screenshot filter-bw1.png\ntap \"Save\"\nwait 1\nscreenshot name.png\n"
                                 "type Invoice\ntap \"OK\"\nwait 1\nscreenshot saved.png\n");
    ASSERT_TRUE(fourth.ok) << fourth.line << ": " << fourth.error;
    idle();
    EXPECT_EQ(setting("FilterLast").asInt(), 1);
    // The name has to replace the old one: text added to "Doc 2024-03-15" would fail here.
    EXPECT_EQ(doc->name(), "Invoice");
    EXPECT_TRUE(doc->isSave());
    EXPECT_TRUE(page->isSave());
    // The picture is read back from disk, so the grey check covers what was saved and not what the
    // screen showed.
    auto written = coreimage::Image::fromFile(page->fileImagePath());
    ASSERT_TRUE(written);
    // B&W 1 leaves a page of grey levels only.
    cv::Mat m = written->mat(), ch[3];
    cv::split(m, ch);
    // NORM_INF is the largest difference at any pixel, so zero means that these two channels agree
    // everywhere.
    EXPECT_EQ(cv::norm(ch[0], ch[1], cv::NORM_INF), 0);
    EXPECT_EQ(topName(nav()), "VQDocDetailsVC");
}

TEST_F(ScriptedFlowTest, OnTheIPadTheEditorLiesOverThePictureInItsFramedBox) {
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    // The device is set ahead of launch() so that the app starts as it would on an iPad.
    useDevice(uikit::DeviceProfile::ipad());
    launch();
    // The cast gives null when the root is another kind of controller, and the assert then stops
    // the test before root is used.
    auto root = std::dynamic_pointer_cast<uikit::NavigationController>(window().rootViewController());
    ASSERT_TRUE(root);
    auto doc = newDoc("Doc", false);
    auto photo = deskPhoto();
    auto page = addPage(doc, photo, 0, false);
    auto crop = std::make_shared<VQCropVC>();
    crop->OriginalImage = photo;
    crop->vqFile = page;
    crop->dealFiles = {page};
    crop->fromWhere = "VQCameraVC";
    root->push(crop, false);
    idle();
    EXPECT_EQ(crop->layoutName(), "VQCropVC_iPad");
    auto editor = crop->cropRect();
    ASSERT_TRUE(editor);
    const auto box = crop->ImageView()->frame();
    EXPECT_DOUBLE_EQ(box.x(), 36);
    // The editor has the fitted picture's size and not the box's, so the two are compared by their
    // centres, within half a point.
    EXPECT_NEAR(editor->frame().midX(), box.midX(), 0.5);
    EXPECT_NEAR(editor->frame().midY(), box.midY(), 0.5);

    render::ScriptDriver driver(delegate->window, 0.5);
    testsupport::TempDir tmp;
    const char* shots = std::getenv("LUMADOC_SHOTS");
    driver.outputDirectory = shots ? std::filesystem::path(shots) : tmp.path();
    auto run = driver.runText("screenshot ipad-crop.png\ntap \"Filter\"\nwait 1\n");
    ASSERT_TRUE(run.ok) << run.error;
    idle();
    ASSERT_EQ(root->topViewController()->className(), "VQFilterVC");
    EXPECT_EQ(root->topViewController()->layoutName(), "VQFilterVC_iPad");
    auto shot = driver.runText("screenshot ipad-filter.png\n");
    ASSERT_TRUE(shot.ok) << shot.error;
}
