// The signature's data format, the pad's Save and the placement on a page.
#include "capture/VQCameraDetailsVC.h"
#include "editing/signature/VQAddSignVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "platform/pencil/Drawing.h"
#include "shell/ui/VQView.h"
#include "tests/capture/CaptureTest.h"

using namespace uikit;

namespace {

// A single stroke with spread in both directions, x from 10 to 120 and y from 10 to 60, so the
// drawing has a real width and height to crop to. The tests that store a signature share it.
pencil::Drawing scribble() {
    pencil::Drawing d;
    d.addStroke({pencil::InkingTool{}, {{10, 10}, {40, 30}, {80, 20}, {120, 60}}});
    return d;
}

}  // namespace

class SignatureTest : public CaptureTest {};

TEST_F(SignatureTest, DrawingDataIsShortOnlyWhenEmptyAndReadsBack) {
    // The two size checks hold the limit from both sides: an empty drawing must not exceed it, and
    // one dot, the least a user can draw, must. If the data format grows or shrinks, the constant
    // has to stay between those two sizes.
    EXPECT_LE(pencil::Drawing().dataRepresentation().size(), VQAddSignVC::kEmptyDrawingMaxBytes);
    pencil::Drawing dot;
    dot.addStroke({pencil::InkingTool{}, {{5, 5}}});
    EXPECT_GT(dot.dataRepresentation().size(), VQAddSignVC::kEmptyDrawingMaxBytes);
    auto data = scribble().dataRepresentation();
    auto back = pencil::Drawing::fromData(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dataRepresentation(), data);
    // Cutting off the last three bytes leaves a plausible beginning with a missing end. Reading
    // must then give nothing at all, not a drawing with part of its strokes.
    data.resize(data.size() - 3);
    EXPECT_FALSE(pencil::Drawing::fromData(data));
    EXPECT_FALSE(pencil::Drawing::fromData({'x', 'y'}));
}

TEST_F(SignatureTest, SaveStoresTheDrawingAndImageAndAnEmptyPadRemovesThem) {
    auto drawing = scribble();
    // One call has to leave the data file, the image and the settings in step, so the checks below
    // look at each of them after a single store.
    ASSERT_TRUE(VQAddSignVC::storeSignature(drawing));
    const auto dir = std::filesystem::path(VQUserClass::SignaturePath());
    EXPECT_TRUE(std::filesystem::exists(dir / "SignatureData"));
    // The flag is kept as text, "1" with a signature stored and "0" without, not as a boolean.
    EXPECT_EQ(VQUserClass::Setting()->other3(), "1");
    EXPECT_TRUE(setting("Signature").isData());
    auto png = VQUserClass::Setting()->signature();
    ASSERT_TRUE(png);
    // The image is the drawing's bounds grown by 5 points each side, one pixel a point.
    auto b = drawing.bounds();
    // Rounding to the nearest whole pixel matters because the bounds may be fractional. A drawing
    // 110 points wide gives 110 + 10 = 120 pixels.
    EXPECT_EQ(png->width(), int(std::lround(b.width() + 10)));
    EXPECT_EQ(png->height(), int(std::lround(b.height() + 10)));

    // This runs on the state left by the store above, so there is something to remove. The false
    // result means that no signature is stored now, although the call has changed both files and
    // settings.
    EXPECT_FALSE(VQAddSignVC::storeSignature(pencil::Drawing()));
    EXPECT_FALSE(std::filesystem::exists(dir / "Lumadoc_signature.png"));
    EXPECT_TRUE(setting("Signature").isNil());
    EXPECT_EQ(VQUserClass::Setting()->other3(), "0");
}

TEST_F(SignatureTest, PadDrawnWithTheMouseSavesAndGoesOnToPlacement) {
    auto doc = makeDoc("Signed", true, 1);
    auto root = std::make_shared<VQPlaceholderVC>();
    show(root);
    auto pad = std::make_shared<VQAddSignVC>();
    pad->vqfile = doc->files().front();
    push(pad);
    // iPhone: the window turns to landscape while the pad shows, its bar at
    // the top (no status bar in landscape).
    EXPECT_EQ(window->bounds().size.width, 844);
    // The canvas position is read only after this, since a point converted before the landscape
    // layout has settled would miss the canvas.
    idle();
    EXPECT_EQ(nav->navigationBar().convertRect(nav->navigationBar().bounds(), nullptr).minY(), 0);
    auto canvas = pad->signView;
    // The drag is given in window coordinates, so the canvas point (30, 30) is converted first.
    // Passing nullptr converts to the window.
    auto start = canvas->convertPoint({30, 30}, nullptr);
    window->drag(start, {start.x + 200, start.y + 80});
    idle();
    EXPECT_EQ(canvas->drawing().strokes().size(), 1u);
    EXPECT_TRUE(pad->signHereImage->isHidden());
    pad->SaveBtnAction();
    // The next screen is looked up only after time has moved on, because saving leads to it
    // through a transition.
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<VQFileAddSignVC>(nav->topViewController()));
    EXPECT_EQ(VQUserClass::Setting()->other3(), "1");
    EXPECT_TRUE(std::filesystem::exists(home.documents() / "Signature" / "Lumadoc_signature.png"));
    // Leaving the pad must also undo the turn: the width is back from 844 to the portrait 390.
    EXPECT_EQ(window->bounds().size.width, 390);
}

TEST_F(SignatureTest, PlacementBurnsTheSignatureIntoThePage) {
    ASSERT_TRUE(VQAddSignVC::storeSignature(scribble()));
    auto doc = makeDoc("Signed", true, 1);
    auto page = doc->files().front();
    // The name is copied before saving, as the check at the end needs the value from before the
    // signature was burned in.
    const auto oldName = page->name();
    show(std::make_shared<VQPlaceholderVC>());
    auto placement = VQFileAddSignVC::make();
    placement->vqFile = page;
    // Starts at -1, so that a 0 at the end can come only from the callback passing on
    // currentIndex.
    std::int64_t gotIndex = -1;
    placement->currentIndex = 0;
    placement->signResult = [&](std::int64_t i, const std::shared_ptr<VqFile>&) { gotIndex = i; };
    push(placement);
    ASSERT_TRUE(placement->pasterCurrent()->superview());
    EXPECT_TRUE(placement->saveAction());
    EXPECT_EQ(gotIndex, 0);
    EXPECT_NE(placement->vqFile->name(), oldName);  // a saved page gets a new file
    // Ink lands in the middle of the page.
    auto img = placement->vqFile->fileImage();
    cv::Mat grey;
    cv::cvtColor(img->mat(), grey, cv::COLOR_RGB2GRAY);
    double minV;
    // Searches the middle half of the width and the middle third of the height. On a page of 800
    // by 1200 pixels that is x 200 to 600 and y 400 to 800. One pixel darker than 80 is enough to
    // show that ink arrived there.
    cv::minMaxLoc(grey(cv::Rect(img->width() / 4, img->height() / 3, img->width() / 2, img->height() / 3)), &minV);
    EXPECT_LT(minV, 80);
}

// Every shape the pad can save shows whole in its sticker, the handles
// apart, and Save burns it where the sticker shows it, at the size shown.
TEST_F(SignatureTest, EveryShapeLandsOnThePageWhereItsStickerShowsIt) {
    // The proportions run from 1:1 to about 20:1 (616 / 31 is 19.9), and the last is a mark of few
    // pixels that has to be enlarged.
    const struct {
        const char* name;
        int w, h;  // the signature image, in pixels
    } shapes[] = {
        {"square", 300, 300}, {"four_to_one", 400, 100}, {"ten_to_one", 600, 60},
        {"twenty_to_one", 616, 31}, {"short_mark", 40, 16},
    };
    show(std::make_shared<VQPlaceholderVC>());
    for (const auto& c : shapes) {
        // An opaque red signature, so the burned pixels stand out on any page.
        const auto signature = Image::fromColor(Color::rgb255(255, 0, 0), Size{double(c.w), double(c.h)});
        // Stores the image directly instead of going through the pad, which would crop to the
        // drawing's bounds. The test thus controls the exact pixel size.
        ASSERT_TRUE(VQUserClass::SaveSignature(signature->coreImage()));
        auto doc = makeDoc(c.name, true, 1);
        auto placement = VQFileAddSignVC::make();
        placement->vqFile = doc->files().front();
        placement->signResult = [](std::int64_t, const std::shared_ptr<VqFile>&) {};
        push(placement);
        auto& sticker = placement->pasterCurrent();
        // The sticker is measured before Save, as the geometry on screen is what the burned result
        // is compared with.
        const Rect rotate = sticker->btRotate->frame(), resize = sticker->btSizeCtrl->frame();
        EXPECT_FALSE(rotate.intersects(resize)) << c.name;
        // The image as the sticker shows it, in the overlay, then on the page.
        const Rect shown = sticker->imgContentView->convertRect(VQImageView::contentFrame(*sticker->imgContentView),
                                                                placement->bgView().get());
        EXPECT_GE(shown.height(), 8) << c.name;
        // The part of the image view that the page really covers. With the page fitted into the
        // view there can be empty margins, and these must not count as page.
        const Rect content = VQImageView::contentFrame(*placement->imageView);
        ASSERT_TRUE(placement->saveAction()) << c.name;
        auto page = placement->vqFile->fileImage();
        ASSERT_TRUE(page) << c.name;
        // Turns overlay points into page pixels: subtract the page's corner, then scale. If 390
        // points show 780 pixels, sx is 2, and a sticker 100 points from the page's left edge is
        // expected at pixel 200. This relies on the overlay and the image view having the same
        // origin.
        const double sx = page->width() / content.width(), sy = page->height() / content.height();
        const cv::Rect2d expected((shown.x() - content.x()) * sx, (shown.y() - content.y()) * sy, shown.width() * sx,
                                  shown.height() * sy);
        cv::Mat red;
        // Accepts a range of reds, since JPEG compression shifts the pure (255, 0, 0). The channel
        // order is RGB, so the first number is red.
        cv::inRange(page->mat(), cv::Scalar(170, 0, 0), cv::Scalar(255, 90, 90), red);
        const cv::Rect burned = cv::boundingRect(red);
        ASSERT_GT(burned.area(), 0) << c.name << ": nothing burned";
        const double slack = 2.5;  // a pixel of rounding and the JPEG's colour edges
        // Comparing all four edges checks the size as well as the place; a signature burned at the
        // right corner but too large fails on the far edges.
        EXPECT_NEAR(burned.x, expected.x, slack) << c.name;
        EXPECT_NEAR(burned.y, expected.y, slack) << c.name;
        EXPECT_NEAR(burned.x + burned.width, expected.x + expected.width, slack) << c.name;
        EXPECT_NEAR(burned.y + burned.height, expected.y + expected.height, slack) << c.name;
        nav->popToRoot(false);
        idle();
    }
}

TEST_F(SignatureTest, PlacementWithoutASignatureLeavesThePageAlone) {
    auto doc = makeDoc("Plain", true, 1);
    auto page = doc->files().front();
    const auto oldName = page->name();
    show(std::make_shared<VQPlaceholderVC>());
    auto placement = VQFileAddSignVC::make();
    placement->vqFile = page;
    // Counts the callbacks, because with no signature stored Save must refuse without reporting
    // any result.
    int results = 0;
    placement->signResult = [&](std::int64_t, const std::shared_ptr<VqFile>&) { ++results; };
    push(placement);
    EXPECT_FALSE(placement->saveAction());
    EXPECT_EQ(page->name(), oldName);
    EXPECT_EQ(results, 0);
}

TEST_F(SignatureTest, StickerSizeAndResizeLimits) {
    auto bg = std::make_shared<View>(Rect{0, 0, 400, 600});
    // This image and the next differ by one unit of width. At 199 the expected height is the full
    // 240, while from 200 on it follows the image's proportions: 240 * 50 / 200 = 60.
    auto narrow = VQPasterView::make(bg, 1001, Image::fromColor(Color::black(), {199, 50}));
    EXPECT_EQ(narrow->bounds().size.height, 240);
    auto wide = VQPasterView::make(bg, 1001, Image::fromColor(Color::black(), {200, 50}));
    EXPECT_DOUBLE_EQ(wide->bounds().size.height, 60);
    EXPECT_EQ(wide->center(), (Point{200, 300}));
    // Grows to at most 1.5 times, a jump above 80 points is ignored.
    wide->resizeTranslate(GestureState::Began, {0, 0});
    // Moves in steps of 50, each below the 80 point limit, to 500 in total. The width stops at 240
    // * 1.5 = 360 long before that.
    for (int i = 1; i <= 10; ++i) wide->resizeTranslate(GestureState::Changed, {double(i * 50), 0});
    EXPECT_DOUBLE_EQ(wide->bounds().size.width, 360);
    // From 500 to 700 is a jump of 200, so this step is dropped.
    wide->resizeTranslate(GestureState::Changed, {700, 0});
    EXPECT_DOUBLE_EQ(wide->bounds().size.width, 360);
    // A signature wider than 4:1 keeps the height of its handles, shrunk as
    // far as it goes too; a taller one shrinks to half.
    const struct {
        // The starting height is 240 * height / width, but not below 60. For 616 by 31 that gives
        // about 12, raised to 60, while 400 by 200 gives 120 and can shrink to 60.
        const char* name;
        Size image;
        double height, shrunk;
    } heights[] = {
        {"twenty_to_one", {616, 31}, 60, 60},
        {"four_to_one", {200, 50}, 60, 60},
        {"two_to_one", {400, 200}, 120, 60},
        {"square", {300, 300}, 240, 120},
    };
    for (const auto& c : heights) {
        auto p = VQPasterView::make(bg, 1001, Image::fromColor(Color::black(), c.image));
        EXPECT_DOUBLE_EQ(p->bounds().size.height, c.height) << c.name;
        p->resizeTranslate(GestureState::Began, {0, 0});
        for (int i = 1; i <= 10; ++i) p->resizeTranslate(GestureState::Changed, {0, double(-i * 50)});
        EXPECT_DOUBLE_EQ(p->bounds().size.height, c.shrunk) << c.name;
        // Checked at the smallest size, where the two handles come closest to each other.
        EXPECT_FALSE(p->btRotate->frame().intersects(p->btSizeCtrl->frame())) << c.name;
    }
}

TEST_F(SignatureTest, FromTheReviewThePadAndPlacementReplaceTheReviewedPage) {
    auto doc = makeDoc("Capture", false, 2);
    // Keeps the original pages for the comparison at the end, when the review's own array has a
    // replaced entry.
    auto pages = doc->doc_file();
    show(std::make_shared<VQPlaceholderVC>());
    auto review = std::make_shared<VQCameraDetailsVC>();
    review->vqDoc = doc;
    review->imageArray = pages;
    push(review);
    // The second page is chosen so that an index left at its default of 0 would be noticed.
    review->ImageView()->ScrollToIndex(1);
    review->addSignatureRow();  // no signature stored: the pad first
    idle();
    auto pad = std::dynamic_pointer_cast<VQAddSignVC>(nav->topViewController());
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->vqfile, pages[1]);
    EXPECT_EQ(pad->currentIndex, 1);
    // Sets the strokes directly; drawing by touch is covered by the mouse test.
    pad->signView->setDrawing(scribble());
    pad->SaveBtnAction();
    advance(1);
    auto placement = std::dynamic_pointer_cast<VQFileAddSignVC>(nav->topViewController());
    ASSERT_TRUE(placement);
    // With no callback set, the saved page has to reach the review by another way, which the
    // checks after Save confirm.
    EXPECT_FALSE(placement->signResult);
    EXPECT_TRUE(placement->saveAction());
    advance(1);
    EXPECT_EQ(nav->topViewController(), review);
    // The saved page takes the place of the signed one only; the first page must still be the very
    // same object.
    EXPECT_EQ(review->imageArray[1], placement->vqFile);
    EXPECT_EQ(review->imageArray[0], pages[0]);
}
