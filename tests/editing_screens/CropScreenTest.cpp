// The crop screen: where its corners come from, the toggle, quarter turns,
// Next and Cancel.
#include <filesystem>
#include <sstream>

#include "platform/camera/Camera.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/HUD.h"
#include "tests/editing/LabelledPhotos.h"
#include "tests/editing_screens/EditingTest.h"

using uikit::Point;

namespace {

// Shared set-up for the crop screen tests. Tests that need a document or page call launch
// themselves first, and open then keeps that running app, so the page and the screen share one
// database and navigation stack.
class CropScreenTest : public EditingTest {
protected:
    // Pushes the screen without animation and returns after idle, so callers can read the editor
    // at once. A null page leaves dealFiles empty, which suits tests that look just at corners or
    // at the picture.
    std::shared_ptr<VQCropVC> open(const coreimage::ImagePtr& image, const PagePtr& page,
                                   const std::string& from = "VQCameraVC", std::uint64_t tools = 0) {
        if (!delegate) launch();
        auto crop = std::make_shared<VQCropVC>();
        crop->OriginalImage = image;
        crop->vqFile = page;
        crop->fromWhere = from;
        crop->toolsType = tools;
        if (page) crop->dealFiles = {page};
        nav().push(crop, false);
        idle();
        return crop;
    }
    // Handle centres in the editor's own points, in the order top-left, top-right, bottom-right,
    // bottom-left. The editor is dereferenced unchecked, so the screen must already have built it.
    static std::array<Point, 4> corners(const VQCropVC& c) { return c.cropRect()->cornerCentres(); }
};

// Compares each axis on its own, with the limit included: for a tolerance of 6, points 6 apart
// both across and down still count as near, though the distance between them is about 8.5.
bool near(Point p, Point q, double tol) { return std::abs(p.x - q.x) <= tol && std::abs(p.y - q.y) <= tol; }

}  // namespace

TEST_F(CropScreenTest, CornersComeFromTheFinderElseTheWholeImageInsetByOne) {
    // A page on a desk: the found corners, in view points of the fitted image.
    auto crop = open(deskPhoto(), nullptr);
    ASSERT_TRUE(crop->cropRect());
    // View points per photo pixel. An editor 360 wide gives 0.4, so the page corner at pixel (150,
    // 120) is expected near (60, 48) and the one at (790, 1080) near (316, 432).
    const double s = crop->cropRect()->bounds().width() / 900.0;
    auto c = corners(*crop);
    EXPECT_TRUE(near(c[0], {150 * s, 120 * s}, 6)) << c[0].x << "," << c[0].y;
    EXPECT_TRUE(near(c[2], {790 * s, 1080 * s}, 6)) << c[2].x << "," << c[2].y;
    // The editor lies exactly over the picture (below the safe area).
    EXPECT_DOUBLE_EQ(crop->cropRect()->frame().y() + crop->cropRect()->frame().height() / 2,
                     crop->ImageView()->frame().midY());

    // Nothing to find: the whole image, 1 point inside.
    nav().popToRoot(false);
    idle();
    auto flat = open(plain({600, 800}), nullptr);
    const auto b = flat->cropRect()->bounds();
    auto f = corners(*flat);
    // Exact equality is right here, unlike the 6-point tolerance above: these corners come
    // straight from the editor's bounds and not from a search in the pixels.
    EXPECT_EQ(f[0], (Point{1, 1}));
    EXPECT_EQ(f[2], (Point{b.width() - 1, b.height() - 1}));
}

TEST_F(CropScreenTest, NextCutsThePageStoresItsCopiesAndComesBackWithTheSameCorners) {
    launch();
    auto doc = newDoc("Doc 1", false);
    auto photo = deskPhoto();
    auto page = addPage(doc, photo, 0, false);
    auto crop = open(photo, page);
    // Move a corner first, so the remembered corners are the user's.
    crop->cropRect()->setActivePoint(crop->cropRect()->pointD());
    // The move shifts just the handle; ChangeView then puts the corners in order and stores them.
    // The corners are read after both, so they are the ones the cut uses.
    crop->cropRect()->moveActivePointToLocation({40, 30});
    crop->cropRect()->ChangeView();
    const auto used = corners(*crop);
    crop->NextBtnAction();
    crop->NextBtnAction();  // a second tap while busy does nothing
    idle();
    ASSERT_EQ(topName(nav()), "VQFilterVC");
    // The root, the crop screen and one filter screen. Had the second tap got through, a second
    // filter screen could make this four.
    EXPECT_EQ(nav().viewControllers().size(), 3u);
    auto filter = std::dynamic_pointer_cast<VQFilterVC>(nav().topViewController());
    EXPECT_EQ(filter->fromWhere, "VQCropVC");  // one page of an unsaved document
    ASSERT_TRUE(filter->OriginImage);
    ASSERT_TRUE(filter->AdjustImage);
    // The cut page keeps the page's proportions, not the photo's.
    EXPECT_LT(std::abs(double(filter->OriginImage->width()) / filter->OriginImage->height() - 640.0 / 920), 0.08);
    EXPECT_FALSE(page->fileCropImageName().empty());
    EXPECT_TRUE(std::filesystem::exists(page->fileCropImagePath()));
    // The corner is remembered as text in the settings, in editor points, and has to match the
    // handle as it stood when Next was tapped.
    EXPECT_EQ(setting("TopLeft").asString(), VQCropVC::pointString(used[0]));

    // Back from the filter screen: a new editor with exactly those corners.
    nav().pop(false);
    idle();
    ASSERT_EQ(topName(nav()), "VQCropVC");
    EXPECT_EQ(corners(*crop), used);
}

// Counterpart of the test above: with an unsaved document the filter screen is told it was opened
// from "VQCropVC", while with a saved one it receives the fromWhere that the crop screen itself
// was given.
TEST_F(CropScreenTest, ASavedDocumentPassesTheScreensOwnOrigin) {
    launch();
    auto doc = newDoc("Saved", true);
    auto page = addPage(doc, deskPhoto(), 0, true);
    auto crop = open(deskPhoto(), page, "VQPageDetailsVC", 0);
    crop->NextBtnAction();
    idle();
    auto filter = std::dynamic_pointer_cast<VQFilterVC>(nav().topViewController());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->fromWhere, "VQPageDetailsVC");
}

TEST_F(CropScreenTest, ADegenerateOutlineKeepsTheUserOnTheCropScreen) {
    auto crop = open(deskPhoto(), nullptr);
    // Tags 1 to 4 are the corner handles. Setting their centres directly goes round the drag
    // rules, which lets all four land on one point and leaves an outline with no area to cut.
    for (int t = 1; t <= 4; ++t) crop->cropRect()->handleWithTag(t)->setCenter({100, 100});
    crop->NextBtnAction();
    idle();
    EXPECT_EQ(topName(nav()), "VQCropVC");
    // Next ignores taps while the screen is busy, so a failed cut has to clear that state or the
    // user could not try again after moving the corners.
    EXPECT_FALSE(crop->isBusy());
    EXPECT_TRUE(uikit::ProgressHUD::shared().isVisible());
    EXPECT_EQ(uikit::ProgressHUD::shared().statusLabel()->text(), localizedText("alert_CropFailed"));
}

TEST_F(CropScreenTest, TheToggleSwitchesBetweenTheWholeImageAndTheFoundOutline) {
    auto crop = open(deskPhoto(), nullptr);
    const auto found = corners(*crop);
    set("TopLeft", foundation::Value(std::string("{5, 5}")));
    // The first toggle selects the whole image, 1 point inside, and forgets remembered corners;
    // the TopLeft value set just before gives it something to forget.
    crop->resizeAction();
    EXPECT_TRUE(crop->resizeBtn()->isSelected());
    EXPECT_FALSE(VQCropVC::hasRememberedCorners());
    EXPECT_EQ(corners(*crop)[0], (Point{1, 1}));
    // Toggling back has to give exactly the outline found on opening, with no drift, hence the
    // plain comparison with no tolerance.
    crop->resizeAction();
    EXPECT_FALSE(crop->resizeBtn()->isSelected());
    EXPECT_EQ(corners(*crop), found);
}

TEST_F(CropScreenTest, AQuarterTurnSwapsThePicturesSidesAndTheCornersFollow) {
    auto crop = open(plain({300, 400}), nullptr);
    const auto before = crop->cropRect()->frame();
    // Moved from its default (1, 1) to the very corner, so the expected place after the turn is
    // exact: a clockwise turn takes the top-left (0, 0) to the top-right (new width, 0).
    crop->cropRect()->topLeftCornerToCGPoint({0, 0});
    crop->rotationAction(101);  // clockwise
    idle();
    EXPECT_EQ(crop->cutimage()->width(), 400);
    EXPECT_EQ(crop->cutimage()->height(), 300);
    const auto after = crop->cropRect()->frame();
    EXPECT_GT(after.width(), after.height());
    // The sides trade places, so the new width over height equals the old height over width: 400 /
    // 300, about 1.33, for this picture. The small tolerance leaves room for rounding in the
    // fitted frame.
    EXPECT_NEAR(after.width() / after.height(), before.height() / before.width(), 0.01);
    // The old top-left corner is now the top-right one.
    EXPECT_TRUE(near(corners(*crop)[1], {after.width(), 0}, 0.01));
    crop->rotationAction(100);
    EXPECT_EQ(crop->cutimage()->width(), 300);
}

TEST_F(CropScreenTest, CancelAsksBeforeDiscardingAFreshPage) {
    launch();
    auto doc = newDoc("Doc 1", false);
    auto page = addPage(doc, deskPhoto(), 0, false);
    auto crop = open(deskPhoto(), page, "VQCameraVC", 0);
    crop->cancelAction();
    advance(1);
    auto alert = dynamic_cast<uikit::AlertController*>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("alert_DiscardPage"));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_TRUE(alert->dismissOnTapOutside);
    // Taken before the action runs, because discarding deletes the page's files and the test still
    // needs the path to look for them afterwards.
    const auto pagePath = page->fileImagePath();
    // The second action is the one that discards. It returns to the root screen, removes the
    // page's photo and, as this was the document's one page, leaves no document row either.
    alert->performAction(alert->actions()[1]);
    idle();
    advance(1);
    EXPECT_EQ(nav().viewControllers().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(pagePath));
    auto docs = dm()->dataArrayFromTableName("VqDoc");
    ASSERT_TRUE(docs);
    EXPECT_TRUE(docs->empty());
}

// The page belongs to a saved document here, so cancelling must not delete anything: the screen
// pops without an alert, the remembered review index is cleared, and the page's picture file stays
// on disk.
TEST_F(CropScreenTest, CancelFromTheReviewPopsWithoutAsking) {
    launch();
    auto doc = newDoc("Doc 1", true);
    auto page = addPage(doc, deskPhoto(), 0, true);
    set("CameraDetailsLastIndes", foundation::Value(std::int64_t(2)));
    auto crop = open(deskPhoto(), page, "VQCameraDetailsVC", 2);
    crop->cancelAction();
    idle();
    advance(1);
    EXPECT_FALSE(presented());
    EXPECT_EQ(nav().viewControllers().size(), 1u);
    EXPECT_TRUE(setting("CameraDetailsLastIndes").isNil());
    EXPECT_TRUE(std::filesystem::exists(page->filePlaceholderImagePath()));
}

TEST_F(CropScreenTest, TheMakerTakesItsArgumentsByPropertyName) {
    launch();
    auto doc = newDoc("Doc 1", false);
    auto page = addPage(doc, plain({300, 400}), 0, false);
    // Arguments arrive as a map from property name to value. The frame travels as an array of four
    // numbers, x, y, width and height, so 0, 47, 300, 400 becomes the rectangle checked below.
    auto vc = std::dynamic_pointer_cast<VQCropVC>(VQScreenMakers::make(
        "VQCropVC", {{"vqFile", foundation::Value(page)},
                     {"fromWhere", foundation::Value(std::string("VQCameraVC"))},
                     {"toolsType", foundation::Value(std::int64_t(4))},
                     {"retakeFilePk", foundation::Value(std::string("K"))},
                     {"dealFiles", pagesValue({page})},
                     {"imageViewContenSize", foundation::Value(foundation::Array{foundation::Value(0.0), foundation::Value(47.0),
                                                                                  foundation::Value(300.0), foundation::Value(400.0)})}}));
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->toolsType, 4u);
    EXPECT_EQ(vc->retakeFilePk, "K");
    ASSERT_EQ(vc->dealFiles.size(), 1u);
    EXPECT_EQ(vc->imageViewContenSize, (uikit::Rect{0, 47, 300, 400}));
    // No image given: the page's original photo.
    ASSERT_TRUE(vc->OriginalImage);
    EXPECT_EQ(vc->OriginalImage->width(), 300);
}

// The written finder settles on the picture's own border on some real
// photos; the live detector's smaller page outline is taken then.
TEST_F(CropScreenTest, AFinderOutlineOverTheWholeViewGivesWayToTheDetectorsPage) {
    // The photos are located through this environment variable. When it is unset the test fails
    // and is not skipped.
    const char* dir = std::getenv("LUMADOC_FIXTURES");
    ASSERT_NE(dir, nullptr);
    int mended = 0;
    for (auto name : {"card-on-dark-background.jpg", "inner-table.jpg", "inner-table-on-dark-background.jpg"}) {
        auto photo = coreimage::Image::fromFile(std::filesystem::path(dir) / "phone-photos" / name);
        ASSERT_TRUE(photo) << name;
        const cv::Size2f view(376, 669);
        auto written = ::detectEdges(photo, view);
        auto chosen = VQCropVC::findCorners(photo, view);
        ASSERT_TRUE(chosen) << name;
        // True when the written finder's top-left and bottom-right both lie within 6 points of the
        // view's own corners: in a 376 by 669 view, the latter past x 370 and y 663. No outline at
        // all counts as false.
        const bool whole = written && written->topLeft.x < 6 && written->topLeft.y < 6 &&
                           written->bottomRight.x > view.width - 6 && written->bottomRight.y > view.height - 6;
        if (!whole) continue;
        ++mended;
        EXPECT_FALSE(chosen->topLeft.x < 6 && chosen->topLeft.y < 6 && chosen->bottomRight.x > view.width - 6)
            << name << " still covers the whole view";
    }
    // Photos that the written finder handles well are passed over in the loop, so without this
    // check the test could pass having compared nothing.
    EXPECT_GT(mended, 0);
}

// The camera's built-in scene: a page on a wooden desk. On some frames the
// written finder joins grain lines of the desk to the page and takes an
// outline out to the picture's sides; the page must be found on every one.
TEST_F(CropScreenTest, TheSampleScenesPageIsFoundOnEveryFrame) {
    camera::SampleScene scene(false, 390.0 / 844.0);
    std::string error;
    ASSERT_TRUE(scene.open(error));
    int throughBorder = 0;
    // Twenty frames, from 0.25 to 9.75 seconds in half-second steps.
    for (double t = 0.25; t <= 10; t += 0.5) {
        cv::Mat bgr, rgb;
        ASSERT_TRUE(scene.frameAt(t, bgr));
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        auto photo = coreimage::Image::fromMat(rgb);
        const double s = std::min(390.0 / rgb.cols, 669.0 / rgb.rows);
        // The fitted size is cut down to whole points, while the true corners are scaled by the
        // uncut factor. The difference is under one point per side, well within the 6 allowed
        // below.
        const cv::Size2f view(float(int(rgb.cols * s)), float(int(rgb.rows * s)));
        auto written = ::detectEdges(photo, view);
        // Counts frames where the written outline reaches the left or right side of the view, the
        // case findCorners has to correct.
        if (written && (written->bottomLeft.x < 6 || written->topRight.x > view.width - 7)) ++throughBorder;
        auto chosen = VQCropVC::findCorners(photo, view);
        ASSERT_TRUE(chosen) << "t " << t;
        const auto truth = scene.pageCorners(t);
        const cv::Point2f got[4] = {chosen->topLeft, chosen->topRight, chosen->bottomRight, chosen->bottomLeft};
        for (int i = 0; i < 4; ++i)
            EXPECT_LE(cv::norm(got[i] - truth[size_t(i)] * float(s)), 6.0) << "t " << t << " corner " << i;
    }
    // The frames include the ones the written finder gets wrong.
    EXPECT_GT(throughBorder, 0);
}

// The crop screen's first outline, on each device's image box, against the
// labelled page: the phone photos, the rendered hard ones and the camera's own scene (a photo at the
// camera's resolution, as a hand-taken page brings it).
TEST_F(CropScreenTest, TheFirstOutlineIsTheLabelledPageOnEveryDevice) {
    // A picture with its true page corners, listed top-left, top-right, bottom-right, bottom-left,
    // the order in which the found corners are handed to the overlap score.
    struct Picture {
        std::string name;
        coreimage::ImagePtr image;
        std::array<cv::Point2f, 4> page;  // image pixels
    };
    std::ostringstream report;
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::iphoneSE(),
                               uikit::DeviceProfile::ipad()}) {
        const auto insets = device.safeAreaInsets;
        const double W = device.screenSize.width, H = device.screenSize.height;
        // The space left for the picture on each kind of device. A 390 by 844 phone with insets of
        // 47 and 34 leaves 390 by 669, since 844 - 94 - 34 - 47 = 669.
        const cv::Size2d box = device.idiom == uikit::Idiom::Phone
                                   ? cv::Size2d(W, H - 94 - insets.bottom - insets.top)
                                   : cv::Size2d(W - 72, H - 114 - 16 - insets.top - 36);
        std::vector<Picture> pictures;
        for (const auto& dir : {labelled::fixtureDir(), labelled::hardPhotosDir()}) {
            for (const auto& p : labelled::photos(dir)) {
                auto image = coreimage::Image::fromFile(dir / p.file);
                ASSERT_TRUE(image) << p.file;
                Picture pic{p.file, image, p.cornersAt(image->width())};
                pictures.push_back(pic);
            }
        }
        camera::SampleScene scene(false, W / H);
        std::string error;
        ASSERT_TRUE(scene.open(error));
        cv::Mat bgr, rgb;
        ASSERT_TRUE(scene.photoAt(1.0, {3840, 2160}, bgr));
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        Picture sample{"sample scene", coreimage::Image::fromMat(rgb), {}};
        const auto truth = scene.pageCorners(1.0);
        // The scene gives its corners in its own frame size, so they are scaled up to the photo:
        // with a photo three times as wide as the frame, a corner at x 200 moves to 600.
        for (int i = 0; i < 4; ++i) sample.page[size_t(i)] = truth[size_t(i)] * (float(rgb.cols) / scene.size().width);
        pictures.push_back(sample);

        for (const auto& pic : pictures) {
            const double s = std::min(box.width / pic.image->width(), box.height / pic.image->height());
            const cv::Size2f view(float(pic.image->width() * s), float(pic.image->height() * s));
            auto first = VQCropVC::findCorners(pic.image, view);
            ASSERT_TRUE(first) << device.name << " " << pic.name;
            // Found corners are in view points and the labels in image pixels, so the fit is
            // undone before scoring: with s at 0.25, a corner at x 90 returns to 360.
            const float back = float(1 / s);
            const double score = labelled::iou(
                pic.page, {first->topLeft * back, first->topRight * back, first->bottomRight * back, first->bottomLeft * back});
            report << device.name << " " << pic.name << ": IoU " << score << "\n";
            // The overlap is 1 for identical outlines and 0 for separate ones. The floor is looked
            // up by picture name, so each picture can have its own limit.
            EXPECT_GE(score, labelled::iouFloor(pic.name)) << device.name << " " << pic.name;
        }
    }
    std::cout << report.str();
}

// On an iPad in landscape the outline lies over the picture as the screen
// shows it, whatever frame its opener worked out (none, one for the upright
// screen, one for a narrower pane); corners remembered on Next follow a turn
// made while the filter screen was up.
TEST_F(CropScreenTest, OnTheIPadTheOutlineLiesOverThePictureAsShownWhateverTheOpenerWorkedOut) {
    useDevice(uikit::DeviceProfile::ipad());
    ASSERT_TRUE(relaunch());
    window().setHostSize({1366, 1024});
    idle();
    auto doc = newDoc("Doc 1", false);
    auto photo = deskPhoto();
    auto page = addPage(doc, photo, 0, false);
    const std::vector<uikit::Rect> openerFrames = {{}, {36, 40, 952, 1180}, {36, 40, 300, 400}};
    // Declared outside the loop because the last crop screen and its stack stay up afterwards and
    // carry the second half of the test; the earlier ones are dismissed at the start of the next
    // round.
    std::shared_ptr<VQCropVC> crop;
    std::shared_ptr<uikit::NavigationController> stack;
    for (const auto& given : openerFrames) {
        if (stack) {
            stack->dismiss(false);
            idle();
        }
        crop = std::make_shared<VQCropVC>();
        crop->OriginalImage = photo;
        crop->vqFile = page;
        crop->dealFiles = {page};
        crop->fromWhere = "VQCameraDetailsVC";
        crop->imageViewContenSize = given;
        stack = std::make_shared<uikit::NavigationController>(crop);
        stack->modalPresentationStyle = uikit::ModalPresentationStyle::FullScreen;
        window().rootViewController()->present(stack, false);
        idle();
        ASSERT_TRUE(crop->cropRect()) << given.width();
        const auto f = crop->cropRect()->frame();
        EXPECT_EQ(f, crop->editorFrame()) << "given " << given.width() << "x" << given.height();
        EXPECT_LE(f.maxY(), crop->ImageView()->frame().maxY() + 0.5) << given.width();
        EXPECT_GT(crop->view()->bounds().width(), crop->view()->bounds().height()) << "not shown in landscape";
    }

    // Next, then the iPad turned upright under the filter screen, then back.
    const auto used = corners(*crop);
    const auto before = crop->cropRect()->frame();
    crop->NextBtnAction();
    idle();
    ASSERT_EQ(stack->topViewController()->className(), "VQFilterVC");
    // The host changes size while the crop screen lies under the filter screen, so its editor
    // frame is out of date when the pop brings it back.
    window().setHostSize({1024, 1366});
    idle();
    stack->pop(false);
    idle();
    ASSERT_TRUE(crop->cropRect());
    const auto after = crop->cropRect()->frame();
    EXPECT_EQ(after, crop->editorFrame());
    // If both orientations gave the same width, the scaling below would prove nothing, so the test
    // stops here in that case.
    ASSERT_NE(after.width(), before.width());
    const auto now = corners(*crop);
    for (size_t i = 0; i < 4; ++i) {
        // Each axis scales by its own ratio: if the frame went from 900 to 600 wide, a corner at x
        // 300 would be wanted at 200.
        const Point want{used[i].x * after.width() / before.width(), used[i].y * after.height() / before.height()};
        EXPECT_TRUE(near(now[i], want, 1)) << i << ": " << now[i].x << "," << now[i].y;
    }
    // The remembered corner is rewritten in the new frame's points as well, so the settings and
    // the handles agree after the turn.
    EXPECT_EQ(setting("TopLeft").asString(), VQCropVC::pointString(now[0]));
}
