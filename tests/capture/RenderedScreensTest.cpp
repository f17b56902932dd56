// The capture screens drawn: the review, the More sheet, the picker grid and
// the signature pad. With LUMADOC_SCREENSHOTS set, each is also written there.
#include <cstdlib>

#include "capture/VQCameraDetailsVC.h"
#include "shell/VQPlaceholderScreens.h"
#include "capture/VQPhotoPickerVC.h"
#include "editing/signature/VQAddSignVC.h"
#include "platform/render/Renderer.h"
#include "tests/capture/CaptureTest.h"

using namespace uikit;

// The tests build a screen in the window, draw the window into a canvas in memory and check
// pixels, sizes or the frames of views. The frames are converted to window coordinates first, so
// that they can be compared with the canvas and the screen's edges.
class RenderedScreensTest : public CaptureTest {
protected:
    // Pending work is finished before drawing, or pictures still being loaded would be missing. At
    // scale 1 a pixel equals a point, so positions in the window can be used on the canvas
    // unchanged.
    std::unique_ptr<render::Canvas> shoot(const std::string& name) {
        idle();
        render::Renderer r;
        auto canvas = r.render(*window, 1);
        if (const char* dir = std::getenv("LUMADOC_SCREENSHOTS")) canvas->writePNG(std::filesystem::path(dir) / name);
        return canvas;
    }
    // All three channels must be low, so a strong colour such as pure red does not count as ink.
    static bool dark(const Color& c) { return c.r < 0.3 && c.g < 0.3 && c.b < 0.3; }
};

TEST_F(RenderedScreensTest, ReviewShowsThePageTheToolsAndTheSheet) {
    // Text is measured with Pango from here on, so labels take the room that real fonts need.
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    auto doc = makeDoc("Scan", false, 3);
    show(std::make_shared<VQPlaceholderVC>());
    auto review = std::make_shared<VQCameraDetailsVC>();
    review->vqDoc = doc;
    review->imageArray = doc->doc_file();
    review->hidesBottomBarWhenPushed = true;
    push(review);
    auto canvas = shoot("review.png");
    // The page's dark block is drawn inside the pager, above the tool bar.
    auto pager = review->ImageView()->convertRect(review->ImageView()->bounds(), nullptr);
    // Samples a point every 4 points each way and stops at the first dark one. Looking for any ink
    // avoids depending on exactly where the page is fitted in the pager.
    bool ink = false;
    for (double y = pager.y(); y < pager.maxY() && !ink; y += 4)
        for (double x = pager.x(); x < pager.maxX() && !ink; x += 4) ink = dark(canvas->pixelAtPoint({x, y}));
    EXPECT_TRUE(ink);
    EXPECT_EQ(review->title(), "1/3");
    review->toolsAction(14);
    auto sheet = shoot("review-more.png");
    EXPECT_TRUE(presented(review));
}

TEST_F(RenderedScreensTest, PickerGridAndSignaturePad) {
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    // The dates rise with the number, so p2.jpg is the newest and takes the first cell.
    for (int i = 0; i < 3; ++i)
        writeJpeg(photos::PhotoLibrary::root() / ("p" + std::to_string(i) + ".jpg"), 300, 400,
                  "2024:01:0" + std::to_string(i + 1) + " 00:00:00", i);
    auto picker = openPicker(std::make_shared<VQPlaceholderVC>());
    ASSERT_TRUE(picker);
    auto container = picker->navigationController();
    // Two pictures with a gap between them: the title must count the picks, so "(2)", and not the
    // position of the last one.
    picker->selectPicture(0);
    picker->selectPicture(2);
    auto canvas = shoot("picker.png");
    EXPECT_EQ(picker->doneBtn->currentTitle(), localizedText("Button_Done") + "(2)");
    // Every cell, its select button too, inside the screen.
    const double W = picker->view()->bounds().width();
    // Cell frames are converted to the window, as a cell's own bounds say nothing of its place.
    // The small allowance takes up floating-point rounding where the cells share out the width.
    for (auto& cell : picker->grid->visibleCells()) {
        auto f = cell->convertRect(cell->bounds(), nullptr);
        EXPECT_GE(f.minX(), 0);
        EXPECT_LE(f.maxX(), W + 1e-6);
    }
    // The picker is closed before the pad is pushed, or it would still cover the stack in the next
    // shot.
    container->dismiss(false);
    idle();

    auto pad = std::make_shared<VQAddSignVC>();
    push(pad);
    // The drag takes window points, so the start inside the pad is converted first. The stroke
    // then runs 250 right and 90 down from there.
    auto start = pad->signView->convertPoint({40, 60}, nullptr);
    window->drag(start, {start.x + 250, start.y + 90});
    auto padShot = shoot("signature-pad.png");
    EXPECT_EQ(padShot->width(), 844);
}

// Three real phone photos, full size, through the picker into a review.
TEST_F(RenderedScreensTest, RealPhotosThroughThePickerIntoAReview) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    // Without the folder of photos the test fails here; it is not skipped.
    ASSERT_NE(fixtures, nullptr);
    const auto phonePhotos = std::filesystem::path(fixtures) / "phone-photos";
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    const char* names[] = {"book.jpg", "a4-on-white-background.jpg", "card-on-dark-background.jpg"};
    auto lib = photos::PhotoLibrary::root();
    // A copied file gets a new time, so the times are set by hand to 10, 9 and 8 hours ago. The
    // grid shows the newest first, which turns the listed order round: the card first, the book
    // last.
    for (int i = 0; i < 3; ++i) {
        auto to = lib / names[i];
        std::filesystem::copy_file(phonePhotos / names[i], to);
        // Older to newer in the order listed.
        std::filesystem::last_write_time(to, std::filesystem::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }
    auto picker = openPicker(std::make_shared<VQPlaceholderVC>());
    ASSERT_TRUE(picker);
    // Keeps the picker's navigation controller alive while the import runs and the picker is
    // closed.
    [[maybe_unused]] auto container = picker->navigationController();
    ASSERT_EQ(picker->pictures.size(), 3u);
    EXPECT_EQ(picker->pictures.front().filename, "card-on-dark-background.jpg");
    EXPECT_EQ(picker->pictures.back().filename, "book.jpg");
    for (size_t i = 0; i < 3; ++i) picker->selectPicture(i);
    shoot("real-picker.png");
    picker->doneAction();
    idle();  // read and saved off the main loop
    advance(2);
    auto review = std::dynamic_pointer_cast<VQCameraDetailsVC>(nav->topViewController());
    ASSERT_TRUE(review);
    ASSERT_EQ(review->imageArray.size(), 3u);
    // Each page at scanning size: at least three times A4's width in points.
    auto first = review->imageArray.front()->fileImage();
    EXPECT_GE(first->width(), 1080);
    EXPECT_EQ(review->title(), "1/3");
    shoot("real-review.png");
}

TEST_F(RenderedScreensTest, ReviewOnIPad) {
    // The device is chosen before the first screen is shown, so that the layout is made for its
    // size from the start.
    useDevice(DeviceProfile::ipad());
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    auto doc = makeDoc("Scan", false, 2);
    show(std::make_shared<VQPlaceholderVC>());
    auto review = std::make_shared<VQCameraDetailsVC>();
    review->vqDoc = doc;
    review->imageArray = doc->doc_file();
    push(review);
    auto canvas = shoot("review-ipad.png");
    EXPECT_EQ(canvas->width(), 1024);
    EXPECT_EQ(review->title(), "1/2");
    // The tool bar spans the screen at the bottom, above the safe area.
    auto bar = review->toolsView->convertRect(review->toolsView->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(bar.width(), 1024);
    EXPECT_DOUBLE_EQ(bar.maxY(), 1366);
}
