// The recognition screens against a fake engine: the opening, the storing
// rule (a newer request or an edit wins over a slow result), copy, export,
// delete, save and close, the region screen's cut and outline, and the
// tablet sheet's size.
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/Wait.h"
#include "ocr/VQLocalOCRVC.h"
#include "ocr/VQOCRVC.h"
#include "ocr/VQOcrDetailsVC.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Pasteboard.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "tests/shell/ShellTest.h"

namespace {

// Answers an image with one line naming its width; an image whose width is
// held waits until it is released, so tests decide which result comes last.
struct GateEngine : vision::TextEngine {
    // Static, so that every engine the pool makes shares one set of gates and a test can steer
    // them without reaching a particular engine. `m` guards both `held` and `done`.
    static std::mutex m;
    static std::condition_variable cv;
    static std::set<int> held, done;
    bool start(const std::string&) override { return true; }
    // Blocks the calling worker while the image's width is in `held`. The width enters `done`
    // under the same lock, just before the answer is returned, so finding it there proves the
    // engine got past its gate but not that the screen has already received the text.
    std::vector<vision::TextObservation> recognize(cv::Mat image) override {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return !held.count(image.cols); });
        done.insert(image.cols);
        return {{"w" + std::to_string(image.cols), 1.0f, {}}};
    }
    // Has to come before the request it is meant to stop: a recognition already past the wait is
    // not called back.
    static void hold(int w) {
        std::lock_guard lock(m);
        held.insert(w);
    }
    // Notifies everyone because workers may be waiting on different widths and each must check its
    // own. The inner scope gives the mutex up first, so a woken worker can take it at once.
    static void release(int w) {
        {
            std::lock_guard lock(m);
            held.erase(w);
        }
        cv.notify_all();
    }
};
std::mutex GateEngine::m;
std::condition_variable GateEngine::cv;
std::set<int> GateEngine::held, GateEngine::done;

// The app's shared pool, with fake engines, for the whole test program.
const bool kPoolConfigured = [] {
    // Runs during static initialisation, ahead of the test bodies. The slow-result test relies on
    // the pool still answering a third image while two widths are held.
    vision::TextRecognitionPool::configureShared(3, [] { return std::make_unique<GateEngine>(); });
    return true;
}();

class OcrScreensTest : public ShellTest {
protected:
    // A failed launch returns from here before the OCR screens are installed, and GoogleTest then
    // skips the test body.
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(launch());
        installOcrScreens();
    }
    // The loading overlay belongs to a shared manager, so a test that ends early on a failed
    // assertion could leave it up for the next one. It is taken down before the base class tears
    // down the rest.
    void TearDown() override {
        VQLoadingView::sharedManager().dismissLoad();
        ShellTest::TearDown();
    }
    // A saved document whose page i is a blank image `widths[i]` wide, with
    // the stored text `texts[i]` when given.
    std::vector<std::shared_ptr<VqFile>> pages(const std::vector<int>& widths, const std::vector<std::string>& texts = {}) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), "Doc");
        std::vector<std::shared_ptr<VqFile>> out;
        for (size_t i = 0; i < widths.size(); ++i) {
            std::vector<std::uint8_t> jpeg;
            // cv::Mat takes rows first, so the page is 40 high and `widths[i]` wide. JPEG keeps
            // the dimensions, which lets the width identify the page in the engine's answer: a
            // page 101 wide reads as "w101".
            cv::imencode(".jpg", cv::Mat(40, widths[i], CV_8UC3, cv::Scalar::all(255)), jpeg);
            auto f = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg, d, jpeg, true, std::int64_t(i + 1));
            f->setFilePk(VQUserClass::getUniqueUUID());
            f->setFileFk(d->docPk());
            f->setFile_doc(d);
            f->setIsSave(true);
            // `texts` may be shorter than `widths`; the pages beyond its end get no text here. An
            // empty string counts as no text too, so such a page is recognised on opening.
            if (i < texts.size()) f->setFileOther1(texts[i]);
            out.push_back(f);
        }
        dm()->save();
        return out;
    }
    // The screen as the document screen presents it.
    std::shared_ptr<VQOCRVC> open(const std::vector<std::shared_ptr<VqFile>>& files) {
        foundation::Array arr;
        for (auto& f : files) arr.push_back(foundation::Value(f));
        // Built by name through the screen makers, as an app screen would be. The result is null
        // if no screen is made or if the first controller is of another class, so callers assert
        // it before use.
        auto made = VQScreenMakers::make("VQOCRVC", {{"fileArray", foundation::Value(arr)}});
        if (!made) return nullptr;
        auto nav = std::make_shared<BaseNavigationController>(made);
        window().rootViewController()->present(nav, false);
        idle();
        return std::dynamic_pointer_cast<VQOCRVC>(nav->viewControllers().front());
    }
    // The main loop without waiting for background work (a held recognition
    // would keep a drain waiting).
    static void idle() {
        uikit::Application::shared().layoutAll();
        foundation::RunLoop::main().runUntilIdle();
    }
    static void advance(double seconds) {
        foundation::RunLoop::main().advance(seconds);
        idle();
    }
    // Turns the main loop until the condition holds (results arrive from the workers).
    template <class Pred>
    static bool waitFor(Pred pred) {
        // The loop is turned before each check because a worker's result reaches the screen
        // through the main loop; sleeping alone would never make the condition true.
        return testsupport::waitFor([&] {
            idle();
            return pred();
        });
    }
    // Needs every width in use to be released first, or the drain cannot finish. The ASSERT
    // returns only from this function: a failed drain is recorded, but the calling test carries
    // on.
    static void settle() {
        ASSERT_TRUE(foundation::drainForTests(20));
        idle();
    }
    // A mask view may exist without being on screen, so it counts as up only while it has a
    // superview.
    static bool overlayUp() { return VQLoadingView::sharedManager().maskView && VQLoadingView::sharedManager().maskView->superviewRaw(); }
    // Null when nothing is presented over the navigation controller, and also when what is
    // presented is not an alert.
    std::shared_ptr<uikit::AlertController> alert(const std::shared_ptr<VQOCRVC>& vc) {
        return std::dynamic_pointer_cast<uikit::AlertController>(vc->navigationController()->presentedViewController());
    }
    static std::string shown(const std::shared_ptr<VQOCRVC>& vc) { return vc->batchOCRTextView->text(); }
};

TEST_F(OcrScreensTest, OpeningRecognisesPagesWithoutTextUnderTheOverlayAndSaveStoresEveryText) {
    auto files = pages({101, 102, 103}, {"", "kept\n", ""});
    EventCounter selected("VQNotiDocSelectedHadChanged"), changed("VQNotiDocHadChanged");
    // Declared ahead of the two observers that write to it by reference, so it is destroyed after
    // them.
    std::vector<std::string> order;
    foundation::ObserverToken t1 = foundation::NotificationCenter::defaultCenter().addObserver(
        "VQNotiDocSelectedHadChanged", [&](const foundation::Notification&) { order.push_back("selected"); });
    foundation::ObserverToken t2 = foundation::NotificationCenter::defaultCenter().addObserver(
        "VQNotiDocHadChanged", [&](const foundation::Notification&) { order.push_back("doc"); });
    // Keeps the first page unfinished, so the overlay and its status can be checked without racing
    // the workers.
    GateEngine::hold(101);
    auto vc = open(files);
    ASSERT_TRUE(vc);
    EXPECT_TRUE(setting("HadOcrVC").asBool());
    EXPECT_TRUE(overlayUp());
    EXPECT_EQ(VQLoadingView::sharedManager().status, localizedText("title_Recognizing"));
    EXPECT_EQ(vc->pageCountLbl->text(), "1/3");
    EXPECT_TRUE(vc->leftBtn->isHidden());
    EXPECT_FALSE(vc->rightBtn->isHidden());
    GateEngine::release(101);
    settle();
    EXPECT_FALSE(overlayUp());
    EXPECT_EQ(shown(vc), "w101\n");
    EXPECT_GE(vc->collectionView->visibleCells().size(), 2u);
    // The stored text of page 2 is not recognised again.
    vc->BottomViewAction(vc->rightBtn);
    EXPECT_EQ(shown(vc), "kept\n");
    EXPECT_EQ(vc->pageCountLbl->text(), "2/3");
    // Saves all pages, not just the visible one: page 3 was never shown, yet its recognised text
    // is stored below.
    vc->SaveAction();
    advance(1);
    EXPECT_EQ(files[0]->fileOther1(), "w101\n");
    EXPECT_EQ(files[1]->fileOther1(), "kept\n");
    EXPECT_EQ(files[2]->fileOther1(), "w103\n");
    EXPECT_EQ(order, (std::vector<std::string>{"selected", "doc"}));
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
}

TEST_F(OcrScreensTest, ASlowWholePageResultNeverOverwritesALaterRegionResultOrTypedText) {
    auto files = pages({111, 112});
    // Both gates close before the screen opens, because opening starts the recognition of both
    // pages.
    GateEngine::hold(111);
    GateEngine::hold(112);
    auto vc = open(files);
    ASSERT_TRUE(vc);
    // Page 1: a region is recognised while the whole page is still running.
    vc->recognizeRegion(coreimage::Image::fromMat(cv::Mat(10, 55, CV_8UC3, cv::Scalar::all(255))));
    // Width 55 is not held, so the region's answer arrives while the older whole-page request
    // still waits.
    ASSERT_TRUE(waitFor([&] { return shown(vc) == "w55\n"; }));
    GateEngine::release(111);
    // `done` is read under the engine's mutex, since workers write to it. This only shows that the
    // engine has answered; the wait on the background tasks that follows covers the delivery.
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(GateEngine::m);
        return GateEngine::done.count(111) > 0;
    }));
    // Its answer handed to the main loop and taken: only page 2's, held, is left.
    ASSERT_TRUE(waitFor([] { return foundation::backgroundTasksInFlight() <= 1; }));
    EXPECT_EQ(shown(vc), "w55\n");
    EXPECT_EQ(*vc->modelFor(files[0])->ocrResult, "w55\n");
    // Page 2 is still held at this point, so the overlay does not stay up for a page that is not
    // showing.
    EXPECT_FALSE(overlayUp());
    // Page 2: the user types while its first recognition is still running.
    vc->BottomViewAction(vc->rightBtn);
    vc->batchOCRTextView->becomeFirstResponder();
    vc->batchOCRTextView->insertText("typed");
    vc->keyboardDismiss();
    EXPECT_EQ(*vc->modelFor(files[1])->ocrResult, "typed");
    GateEngine::release(112);
    // Safe to drain only now that neither width is held. The late "w112" arrives during it and
    // must lose to the typed text.
    settle();
    EXPECT_EQ(shown(vc), "typed");
    vc->SaveAction();
    advance(1);
    EXPECT_EQ(files[0]->fileOther1(), "w55\n");
    EXPECT_EQ(files[1]->fileOther1(), "typed");
}

TEST_F(OcrScreensTest, ReRecognisingTwiceKeepsOnlyTheLatestRequest) {
    auto files = pages({121}, {"old\n"});
    auto vc = open(files);
    ASSERT_TRUE(vc);
    EXPECT_EQ(shown(vc), "old\n");
    // Held only after opening: the page has stored text, so opening asks for no recognition and
    // the first request is the one made by the tool action below.
    GateEngine::hold(121);
    vc->toolAction(12);  // held
    EXPECT_TRUE(overlayUp());
    vc->recognizeRegion(coreimage::Image::fromMat(cv::Mat(10, 66, CV_8UC3, cv::Scalar::all(255))));
    ASSERT_TRUE(waitFor([&] { return shown(vc) == "w66\n"; }));
    GateEngine::release(121);
    settle();
    EXPECT_EQ(shown(vc), "w66\n");
    EXPECT_TRUE(vc->hadChange);
}

TEST_F(OcrScreensTest, CopyAllJoinsPagesAndExportWritesSafeTextFiles) {
    auto files = pages({131, 132, 133}, {"one", "two", "three"});
    auto vc = open(files);
    ASSERT_TRUE(vc);
    vc->toolAction(10);  // several pages: the chooser first
    ASSERT_TRUE(vc->chooser);
    advance(1);
    vc->SingleOrAll(1001);
    advance(1);
    // The separator stands between pages only: three texts give two " -- \n" and nothing after
    // "three".
    EXPECT_EQ(uikit::Pasteboard::general().string(), "one -- \ntwo -- \nthree");
    ASSERT_EQ(vc->lastShare.texts.size(), 1u);
    auto sheet = std::dynamic_pointer_cast<uikit::AlertController>(vc->navigationController()->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), uikit::AlertController::Style::ActionSheet);
    sheet->dismiss(false);
    advance(1);

    vc->toolAction(11);
    advance(1);
    vc->SingleOrAll(1001);
    advance(1);
    ASSERT_EQ(vc->lastShare.files.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        auto path = vc->lastShare.files[i];
        EXPECT_EQ(path.parent_path(), std::filesystem::path(VQUserClass::ocrSharePath()));
        std::string stem = files[i]->name();
        // Cuts the last four characters, the ".jpg" of the page's name, before adding ".txt".
        EXPECT_EQ(path.filename().string(), stem.substr(0, stem.size() - 4) + ".txt");
        std::ifstream in(path);
        std::string body((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(body, i == 0 ? "one" : i == 1 ? "two" : "three");
    }
    // Names that would leave the folder stay inside it as one safe name.
    const auto root = std::filesystem::path(VQUserClass::ocrSharePath());
    // Each stored name with the file it must become: a repeated extension goes entirely, leading
    // parent steps are dropped, and a slash inside the name turns into an underscore, so
    // "sub/page.jpg" gives "sub_page.txt" and no subfolder.
    struct Case {
        std::string name, file;
    } cases[] = {{"20240101120000001.jpg", "20240101120000001.txt"},
                 {"a.jpg.jpg", "a.txt"},
                 {"../../evil.jpg", "evil.txt"},
                 {"sub/page.jpg", "sub_page.txt"}};
    for (auto& c : cases) {
        auto p = VQOCRVC::exportPath(c.name);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(*p, root / c.file) << c.name;
    }
}

TEST_F(OcrScreensTest, DeletingTheCurrentTextOfSeveralPagesMovesOnAndSaveEmptiesIt) {
    auto files = pages({141, 142, 143}, {"a", "b", "c"});
    auto vc = open(files);
    ASSERT_TRUE(vc);
    vc->BottomViewAction(vc->rightBtn);
    vc->toolAction(14);
    auto a = alert(vc);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->alertTitle, localizedText("alert_DeleteOCR1"));
    a->performAction(a->actions().back());
    advance(1);
    EXPECT_EQ(vc->fileArray.size(), 2u);
    // With "b" removed from a, b, c, the index stays 1 and now points at "c", the page that
    // followed.
    EXPECT_EQ(vc->currentIndex, 1);
    EXPECT_EQ(shown(vc), "c");
    EXPECT_EQ(files[1]->fileOther1(), "b");  // nothing written before Save
    // The last page's text deleted: the current index moves back.
    vc->deleteCurrentText();
    // Only "a" is left, so index 1 would be past the end and falls back to 0.
    EXPECT_EQ(vc->currentIndex, 0);
    vc->SaveAction();
    advance(1);
    EXPECT_EQ(files[0]->fileOther1(), "a");
    // Pages taken off the screen's list are still written on save, as empty text; the untouched
    // "a" keeps its own.
    EXPECT_EQ(files[1]->fileOther1(), "");
    EXPECT_EQ(files[2]->fileOther1(), "");
}

TEST_F(OcrScreensTest, DeletingTheOnlyPagesTextSavesAndCloses) {
    auto files = pages({151}, {"x"});
    auto doc = files[0]->file_doc();
    // A known old date, so that any later change shows the deletion also marked the document as
    // modified.
    doc->setModifyDate(foundation::Date{1000});
    auto vc = open(files);
    ASSERT_TRUE(vc);
    // Called directly, without the confirming alert. With no page left it must save and close by
    // itself, so no SaveAction follows.
    vc->deleteCurrentText();
    advance(1);
    EXPECT_EQ(files[0]->fileOther1(), "");
    EXPECT_NE(doc->modifyDate(), foundation::Date{1000});
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
}

TEST_F(OcrScreensTest, CloseAsksOnlyWhenSomethingWouldBeLost) {
    // Stored and untouched text closes at once, and an edit asks about discarding. The page stored
    // as "" is recognised on opening, so its unsaved result is what would be lost.
    struct Case {
        std::vector<std::string> stored;
        bool edit;
        std::string title, action;  // title "" means: closes at once
    } cases[] = {
        {{"a"}, false, "", ""},
        {{"a", "b"}, true, "alert_DiscardOCR", "DISCARD"},
        {{""}, false, "alert_DeleteOCR", "Button_Delete"},
    };
    for (auto& c : cases) {
        std::vector<int> widths;
        for (size_t i = 0; i < c.stored.size(); ++i) widths.push_back(160 + int(i));
        auto files = pages(widths, c.stored);
        auto vc = open(files);
        ASSERT_TRUE(vc);
        // Lets the recognition of the empty page finish, so that closing finds its result there.
        settle();
        if (c.edit) {
            vc->batchOCRTextView->becomeFirstResponder();
            vc->batchOCRTextView->insertText("!");
        }
        vc->BackAction();
        advance(1);
        if (c.title.empty()) {
            EXPECT_FALSE(window().rootViewController()->presentedViewController());
            continue;
        }
        auto a = alert(vc);
        ASSERT_TRUE(a) << c.title;
        EXPECT_EQ(a->alertTitle, localizedText(c.title));
        // "DISCARD" is compared as it stands, while the other action title is looked up in the
        // localised texts.
        EXPECT_EQ(a->actions().back()->title, c.action == "DISCARD" ? c.action : localizedText(c.action));
        a->performAction(a->actions().back());
        advance(1);
        EXPECT_FALSE(window().rootViewController()->presentedViewController()) << c.title;
        EXPECT_EQ(files[0]->fileOther1(), c.stored[0]);  // nothing saved
    }
}

// ---- Region screen ----

class RegionTest : public OcrScreensTest {
protected:
    // The region screen pushed over the results screen of one page whose
    // picture is a white sheet on a dark desk.
    std::shared_ptr<VQLocalOCRVC> openRegion(std::shared_ptr<VQOCRVC>& vc) {
        // Rows come first, so the photo is 600 wide and 900 high. The sheet drawn on it runs from
        // (120, 150) to (480, 720), about 360 x 570 pixels.
        cv::Mat photo(900, 600, CV_8UC3, cv::Scalar(40, 50, 60));
        cv::rectangle(photo, {120, 150}, {480, 720}, cv::Scalar::all(245), cv::FILLED);
        std::vector<std::uint8_t> jpeg;
        cv::imencode(".jpg", photo, jpeg);
        auto files = pages({170}, {"page text"});
        std::error_code ec;
        // The blank page made by `pages` is replaced on disk by the photo. The error code keeps a
        // missing file from throwing, and the temporary stream closes at the end of its statement,
        // so the bytes are written before the screen opens.
        std::filesystem::remove(files[0]->fileImagePath(), ec);
        std::ofstream(files[0]->fileImagePath(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        vc = open(files);
        if (!vc) return nullptr;
        vc->toolAction(13);
        advance(1);
        return std::dynamic_pointer_cast<VQLocalOCRVC>(vc->navigationController()->topViewController());
    }
};

TEST_F(RegionTest, OutlineLandsOnTheSheetAndRecogniseReplacesTheText) {
    std::shared_ptr<VQOCRVC> vc;
    auto region = openRegion(vc);
    ASSERT_TRUE(region);
    ASSERT_TRUE(region->cropRect());
    // The sheet's corners, in editor points.
    const double s = VQImageView::contentScale(*region->imageView());
    auto corners = region->cropRect()->cornerCentres();
    const cv::Point2f want[4] = {{120, 150}, {480, 150}, {480, 720}, {120, 720}};
    for (int i = 0; i < 4; ++i) {
        // Dividing by the scale turns editor points back into picture pixels, where the sheet's
        // corners are known; the detected outline may be off by up to 8 pixels.
        EXPECT_NEAR(corners[i].x / s, want[i].x, 8) << i;
        EXPECT_NEAR(corners[i].y / s, want[i].y, 8) << i;
    }
    region->recognizeAction();
    advance(1);
    // A prefix test: the old "page text" starts with "p", so this holds only once the engine's
    // answer has replaced it.
    ASSERT_TRUE(waitFor([&] { return shown(vc).rfind("w", 0) == 0; }));
    EXPECT_EQ(vc->navigationController()->topViewController(), vc);
    // The region is about 360 x 570 pixels of the page.
    EXPECT_NEAR(std::stoi(shown(vc).substr(1)), 360, 10);
}

TEST_F(RegionTest, CancelAndAnInvalidOutlineLeaveTheTextAlone) {
    std::shared_ptr<VQOCRVC> vc;
    auto region = openRegion(vc);
    ASSERT_TRUE(region);
    // All four corners on one point: nothing can be cut, Recognise does nothing.
    for (auto set : {&MMCropView::topLeftCornerToCGPoint, &MMCropView::topRightCornerToCGPoint,
                     &MMCropView::bottomRightCornerToCGPoint, &MMCropView::bottomLeftCornerToCGPoint})
        ((*region->cropRect()).*set)({50, 50});
    region->recognizeAction();
    idle();
    EXPECT_EQ(vc->navigationController()->topViewController(), region);
    EXPECT_FALSE(overlayUp());
    region->cancelAction();
    advance(1);
    EXPECT_EQ(vc->navigationController()->topViewController(), vc);
    EXPECT_EQ(shown(vc), "page text");
    EXPECT_FALSE(vc->hadChange);
}

TEST_F(RegionTest, TurningRightThenLeftBringsPictureAndCornersBack) {
    std::shared_ptr<VQOCRVC> vc;
    auto region = openRegion(vc);
    ASSERT_TRUE(region);
    set("TopLeft", foundation::Value("{1, 1}"));
    const auto before = region->cropRect()->cornerCentres();
    const auto size = region->cutimage()->size();
    region->rotationAction(101);
    // A corner position stored before the turn no longer fits the turned picture, so turning must
    // drop it.
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("TopLeft"));
    // A quarter turn swaps the sides: the new width is the old height, and the turn back restores
    // it.
    EXPECT_EQ(region->cutimage()->size().width, size.height);
    region->rotationAction(100);
    EXPECT_EQ(region->cutimage()->size().width, size.width);
    const auto after = region->cropRect()->cornerCentres();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(after[i].x, before[i].x, 1.0) << i;
        EXPECT_NEAR(after[i].y, before[i].y, 1.0) << i;
    }
}

TEST(RegionRules, AnAxisAlignedSquareCutsToItsSizeAndScalePointTurnsCorners) {
    cv::Mat m(300, 400, CV_8UC3, cv::Scalar::all(200));
    auto image = coreimage::Image::fromMat(m);
    // Corners go clockwise from the top left. The sides run from 50 to 150 and from 60 to 160,
    // hence a cut of 100 x 100.
    auto warp = GetCropImage(image, true, QuadCorners{{50, 60}, {150, 60}, {150, 160}, {50, 160}}, 1.0f);
    ASSERT_TRUE(warp.image);
    EXPECT_EQ(warp.image->mat().cols, 100);
    EXPECT_EQ(warp.image->mat().rows, 100);
    // Old editor 200 x 100, new 50 x 100: a right turn takes the top-left
    // corner to the top-right.
    const uikit::Rect oldF{0, 0, 200, 100}, newF{0, 0, 50, 100};
    auto p = VQLocalOCRVC::ScalePoint({0, 0}, oldF, newF, 1);
    EXPECT_NEAR(p.x, 50, 1e-4);
    EXPECT_NEAR(p.y, 0, 1e-4);
    // The last argument picks the direction: 1 above turns right, 0 here turns left, which takes
    // the top-left corner to the bottom-left, (0, 100) in the new editor.
    auto q = VQLocalOCRVC::ScalePoint({0, 0}, oldF, newF, 0);
    EXPECT_NEAR(q.x, 0, 1e-4);
    EXPECT_NEAR(q.y, 100, 1e-4);
}

TEST(OcrViewerRules, TheTabletSheetKeepsItsSizeInBothOrientations) {
    for (auto screen : {uikit::Size{1080, 810}, uikit::Size{810, 1080}}) {
        auto s = VQOcrDetailsVC_iPad::preferredSizeFor(screen);
        EXPECT_NEAR(s.width, 563, 1e-6);
        EXPECT_NEAR(s.height, 640, 1e-6);
    }
}

}  // namespace
