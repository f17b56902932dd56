// The capture review screen and the rules of its Save button.
#include <fstream>

#include "capture/VQCameraDetailsVC.h"
#include "capture/VQCameraVC.h"
#include "platform/camera/Camera.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQNamedPlaceholderVC.h"
#include "documents/VQPageDetailsVC.h"
#include "documents/VQReorderDocVC.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "tests/capture/CaptureTest.h"

using namespace uikit;

namespace {

// Takes the place of the iCloud Drive copy and keeps the names of the pages in the order they were
// sent, so a test can tell which pages were passed on without any upload.
struct RecordingDrive : VQiCloudDrive {
    std::vector<std::string> pages;
    // The completion is not called, so the tests must not wait for anything that follows it.
    void addFileToiCloud(const std::shared_ptr<VqFile>& f, const Done&) override { pages.push_back(f->name()); }
};

// The numbers come in the order of the list given, not sorted, so one comparison checks both the
// sequence of the pages and their numbering.
std::vector<std::int64_t> orders(const std::vector<std::shared_ptr<VqFile>>& files) {
    std::vector<std::int64_t> out;
    for (auto& f : files) out.push_back(f->fileOrder());
    return out;
}

// With the error code a missing folder counts as 0 and does not throw. Subfolders are not entered,
// and the extension must be exactly ".jpg".
size_t photoCount(const std::filesystem::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".jpg") ++n;
    return n;
}

}  // namespace

// Most tests put a camera screen at the root with the review on top, as after a capture, then call
// the review's actions directly and check the pages, the stored settings and the screen reached.
// Settings, camera options and screen makers outlive a single screen, so what a test sets can
// change what the next review does.
class ReviewTest : public CaptureTest {
protected:
    // The camera options are set after the base set-up and before a test makes its first camera
    // screen.
    void SetUp() override {
        CaptureTest::SetUp();
        camera::CameraOptions o;
        o.source = "none";
        camera::setOptions(o);
    }
    void TearDown() override {
        for (auto n : {"VQPopContentVC_iPad", "VQReorderDocVC", "VQPageDetailsVC", "VQPageDetailsVC_iPad",
                       "VQRightContentVC_iPad", "VQDocDetails_iPad"})
            VQScreenMakers::set(n, nullptr);
        CaptureTest::TearDown();
        camera::setOptions({});
    }
    // A capture on the camera's stack: the camera at the root, the review on top.
    std::shared_ptr<VQCameraDetailsVC> openReview(const std::shared_ptr<VqDoc>& doc,
                                                  std::vector<std::shared_ptr<VqFile>> pages) {
        // A new camera for each call, so a test that opens several reviews does not carry the
        // state of the last one along.
        camera = std::make_shared<VQCameraVC>("VQCameraVC");
        show(camera);
        auto review = std::make_shared<VQCameraDetailsVC>();
        review->vqDoc = doc;
        review->imageArray = std::move(pages);
        review->hidesBottomBarWhenPushed = true;
        push(review);
        return review;
    }
    // Set by openReview and null before it. Tests compare it with the top screen and read what the
    // review handed back.
    std::shared_ptr<VQCameraVC> camera;
    // The document screen the save pushed (not installed here: its named stand-in with the arguments).
    std::shared_ptr<VQNamedPlaceholderVC> shownDocument() {
        // Gives null when the top screen is of another kind or another name, so checking the
        // result also checks that the save opened a document.
        auto shown = std::dynamic_pointer_cast<VQNamedPlaceholderVC>(nav->topViewController());
        return shown && shown->className() == "VQDocDetailsVC" ? shown : nullptr;
    }
    static size_t fileCount(const VQNamedPlaceholderVC& shown) { return shown.args.at("files").array().size(); }
};

TEST_F(ReviewTest, ShowsThePageOverTheCountAndFollowsDeletes) {
    auto doc = makeDoc("Scan", false, 3);
    auto pages = doc->doc_file();
    auto review = openReview(doc, pages);
    EXPECT_EQ(review->title(), "1/3");
    EXPECT_EQ(review->imageArray.size(), 3u);

    // Delete the current page: the file goes, the rest are renumbered.
    auto gone = pages[0]->fileImagePath();
    review->deleteAction();
    idle();
    EXPECT_EQ(review->title(), "1/2");
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_EQ(orders(review->imageArray), (std::vector<std::int64_t>{1, 2}));

    // Deleting the last page moves the pager to the new last one.
    review->ImageView()->ScrollToIndex(1);
    review->deleteAction();
    idle();
    EXPECT_EQ(review->title(), "1/1");

    // The only page of a new capture: the document goes and the capture is left.
    review->deleteAction();
    // Time is advanced because leaving the capture changes screens as well as data.
    advance(1);
    auto key = doc->docPk();
    // Looked up by key in the store, since the local pointer stays valid even when the document
    // has been deleted.
    EXPECT_FALSE(dm()->objectFromTableName("VqDoc", coredata::Predicate::withFormat("docPk = %@", {key})));
}

// The wheel over the pager turns one page the way it turns (right and down
// forward, left and up back), and the count follows; at either end it stays.
TEST_F(ReviewTest, TheWheelTurnsThePagerAPageAtATime) {
    auto doc = makeDoc("Scan", false, 3);
    auto review = openReview(doc, doc->doc_file());
    const auto& pager = review->ImageView();
    // Wheel events are placed in window coordinates, so the middle of the pager is converted
    // first.
    const Point over = pager->convertPoint(pager->bounds().center(), nullptr);
    // The rows build on each other: each turn starts on the page the one before it left. Their
    // order therefore matters, and a row moved or added changes the titles expected after it.
    const struct {
        const char* name;
        double dx, dy;  // the turn, in points
        const char* title;
    } turns[] = {
        {"up_at_the_first_page_stays", 0, -40, "1/3"}, {"right", 40, 0, "2/3"},  {"down", 0, 40, "3/3"},
        {"right_at_the_last_page_stays", 40, 0, "3/3"}, {"left", -40, 0, "2/3"}, {"up", 0, -40, "1/3"},
    };
    for (const auto& t : turns) {
        window->scrollWheel(over, t.dx, t.dy);
        idle();
        EXPECT_EQ(review->title(), t.title) << t.name;
        const double w = pager->mainScroll()->bounds().width();
        // The offset must be a whole number of page widths, for example twice the width on the
        // third page. This shows that the pager came to rest on a page and not between two.
        EXPECT_EQ(pager->mainScroll()->contentOffset().x, w * double(review->currentIndex)) << t.name;
    }
}

TEST_F(ReviewTest, RotateRewritesThePageTurnedAQuarterClockwise) {
    auto doc = makeDoc("Scan", false, 2);
    auto review = openReview(doc, doc->doc_file());
    auto before = review->imageArray[0]->fileImage();
    ASSERT_EQ(before->width(), 300);
    // The dark block sits top-left; after a clockwise turn it sits top-right.
    review->toolsAction(11);
    idle();
    // The picture is fetched again, because the one from before the turn still has the old pixels.
    // The sides swap from 300 x 400 to 400 x 300.
    auto after = review->imageArray[0]->fileImage();
    EXPECT_EQ(after->width(), 400);
    EXPECT_EQ(after->height(), 300);
    // OpenCV takes the row first, hence y before x. One channel is enough to tell the dark block
    // from light paper.
    auto px = [&](int x, int y) { return after->mat().at<cv::Vec3b>(y, x)[0]; };
    // A clockwise turn moves the pixel at (x, y) of a page 400 high to (399 - y, x), so (340, 70)
    // was at (70, 59), inside the block. The point checked next, (60, 70), came from (70, 339),
    // far below it.
    EXPECT_LT(px(400 - 60, 70), 100);
    EXPECT_GT(px(60, 70), 200);
    EXPECT_EQ(review->title(), "1/2");
}

TEST_F(ReviewTest, ToolsHandOverToTheCameraAndIgnoreUnknownTags) {
    auto doc = makeDoc("Scan", false, 3);
    auto review = openReview(doc, doc->doc_file());
    // The tags 9 and 15 lie just outside those the tests use for real tools, 10 to 14. They must
    // neither present nor push anything.
    review->toolsAction(9);
    review->toolsAction(15);
    idle();
    EXPECT_FALSE(presented(review));
    EXPECT_EQ(nav->topViewController(), review);

    review->ImageView()->ScrollToIndex(1);
    review->toolsAction(10);
    advance(1);
    EXPECT_EQ(nav->topViewController(), camera);
    EXPECT_EQ(camera->lastSaveFiles, review->imageArray);
    EXPECT_EQ(camera->toolsType, 1u);
    // The key is that of the last page although the pager stands on the second: an added page goes
    // to the end.
    EXPECT_EQ(camera->retakeFilePk, review->imageArray.back()->filePk());
    // Three pages are there, so the next one gets order 4.
    EXPECT_EQ(camera->fileOrder, 4);
    EXPECT_EQ(camera->Docname(), "Scan");
    // The index the pager stood on is stored, so that the review opened after the camera can
    // return to that page.
    EXPECT_EQ(setting("CameraDetailsLastIndes").asInt(), 1);
}

// Add Page and Retake restore the camera's automatic detection from the
// setting: the switch the detector reads goes with the button's look, also
// when detection was switched off during the capture.
TEST_F(ReviewTest, AddPageAndRetakeRestoreTheDetectionSwitchWithItsButton) {
    struct Case {
        const char* mode;  // Setting.other1: "0" always on, "1" off, "2" as last used
        const char* last;  // "AutoDetectionLast": "0" on, "1" off
        bool on;
    };
    // In the first two cases the last state is the opposite of what is expected, which proves that
    // modes "0" and "1" ignore it. Mode "2" is tried with both states and must follow them.
    for (const Case& c : {Case{"0", "1", true}, Case{"1", "0", false}, Case{"2", "0", true}, Case{"2", "1", false}}) {
        for (bool retake : {false, true}) {
            SCOPED_TRACE(std::string("mode ") + c.mode + ", last " + c.last + (retake ? ", retake" : ", add page"));
            auto doc = makeDoc("Scan", false, 2);
            auto review = openReview(doc, doc->doc_file());
            VQUserClass::Setting()->setOther1(c.mode);
            dm()->save();
            // Detection switched against the setting during the capture.
            camera->setAutoDetection(!c.on);
            set("AutoDetectionLast", foundation::Value(c.last));
            if (retake) review->retakeAction();
            else review->toolsAction(10);
            advance(1);
            // The button's look and the switch behind it are checked separately, since one could
            // be right while the other is not.
            EXPECT_EQ(camera->autoDetectionBtn->isSelected(), c.on);
            EXPECT_EQ(camera->isAutoDetectionOn(), c.on);
        }
    }
}

TEST_F(ReviewTest, AStaleLastIndexIsClampedIntoThePages) {
    auto doc = makeDoc("Scan", false, 3);
    set("CameraDetailsLastIndes", std::int64_t(7));
    auto review = openReview(doc, doc->doc_file());
    // The stored index 7 is past the last of three pages and becomes 2, shown as "3/3".
    EXPECT_EQ(review->currentIndex, 2);
    EXPECT_EQ(review->title(), "3/3");
    // The key is used up by the review that reads it, so it cannot move the next one to an old
    // page.
    EXPECT_TRUE(setting("CameraDetailsLastIndes").isNil());
}

TEST_F(ReviewTest, MoreReorderSaveWritesTheNewOrder) {
    auto doc = makeDoc("Scan", false, 3);
    auto pages = doc->doc_file();
    auto review = openReview(doc, pages);
    review->toolsAction(14);
    idle();
    auto sheet = std::dynamic_pointer_cast<VQDocMoreVC>(presented(review));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->imageArray.size(), 3u);
    EXPECT_EQ(sheet->docMoreType, 2u);
    // The first row of the sheet leads to the reorder screen, which on the phone is pushed on the
    // same stack.
    sheet->didSelectRow(*sheet->tableView, IndexPath::forRow(0, 0));
    advance(1);
    auto reorder = std::dynamic_pointer_cast<VQReorderDocVC>(nav->topViewController());
    ASSERT_TRUE(reorder);
    // The target place counts from 1, so the third page goes to the front and the result is pages
    // 3, 1, 2.
    reorder->movePage(pages[2], 1);
    reorder->SaveAction();
    advance(1);
    EXPECT_EQ(nav->topViewController(), review);
    // The review must hold the same page objects in the new sequence, and their stored orders must
    // be written anew from 1.
    EXPECT_EQ(review->imageArray, (std::vector<std::shared_ptr<VqFile>>{pages[2], pages[0], pages[1]}));
    EXPECT_EQ(orders(review->imageArray), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ReviewTest, OnIPadTheReorderInThePopOverHandsItsOrderBackAndTheSaveKeepsIt) {
    useDevice(DeviceProfile::ipad());
    // The screens are made by name when they are needed, so their makers have to be in place
    // before the sheet opens them.
    installPopContentScreen();
    installPageViewerScreens();
    auto doc = makeDoc("Scan", false, 3);
    auto pages = doc->doc_file();
    auto review = openReview(doc, pages);
    review->toolsAction(14);
    advance(1);  // the pop-over is in place
    auto sheet = std::dynamic_pointer_cast<VQDocMoreVC>(presented(review));
    ASSERT_TRUE(sheet);
    sheet->didSelectRow(*sheet->tableView, IndexPath::forRow(0, 0));
    advance(1);
    // On the iPad the pop-over replaces the sheet and holds the reorder screen itself, so it is
    // found there and not on the navigation stack.
    auto pop = std::dynamic_pointer_cast<VQPopContentVC_iPad>(presented(review));
    ASSERT_TRUE(pop);
    auto reorder = std::dynamic_pointer_cast<VQReorderDocVC>(pop->hostedScreen());
    ASSERT_TRUE(reorder);
    EXPECT_EQ(reorder->vqFiles, pages);
    // The first page moves to the third place, which gives 2, 3, 1.
    reorder->movePage(pages[0], 3);
    reorder->SaveAction();
    advance(1);
    EXPECT_FALSE(presented(review));
    const std::vector<std::shared_ptr<VqFile>> moved{pages[1], pages[2], pages[0]};
    EXPECT_EQ(review->imageArray, moved);
    // Saving the capture writes the order of the review's pages: still the new one.
    review->SaveAction();
    idle();
    auto alert = review->nameAlert();
    ASSERT_TRUE(alert);
    alert->performAction(review->newdocAction);
    advance(1);
    EXPECT_TRUE(doc->isSave());
    // Read back from the document and not from the review, so this shows that the save stored the
    // new order and did not return to the old one.
    EXPECT_EQ(doc->files(), moved);
    EXPECT_EQ(orders(moved), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(ReviewTest, NewDocumentSaveNamesSavesAndOpensTheDocument) {
    auto doc = makeDoc("Doc Dec 14", false, 3);
    auto review = openReview(doc, doc->doc_file());
    review->SaveAction();
    idle();
    auto alert = review->nameAlert();
    ASSERT_TRUE(alert);
    auto field = alert->textFields().front();
    EXPECT_EQ(field->text(), "Doc Dec 14");
    // A blank name disables OK.
    field->setText("   ");
    // Setting the text in code is followed by a direct call of the handler, which decides whether
    // OK is enabled.
    review->nameFieldChanged(*field);
    EXPECT_FALSE(review->newdocAction->enabled);
    field->setText("Invoice");
    review->nameFieldChanged(*field);
    EXPECT_TRUE(review->newdocAction->enabled);
    alert->performAction(review->newdocAction);
    advance(1);
    EXPECT_TRUE(doc->isSave());
    EXPECT_EQ(doc->name(), "Invoice");
    EXPECT_EQ(orders(doc->files()), (std::vector<std::int64_t>{1, 2, 3}));
    // The counter of new documents goes up with the save.
    EXPECT_EQ(setting("NewDocsCount").asInt(), 1);
    auto shown = shownDocument();
    ASSERT_TRUE(shown);
    // The document screen must get the very object that was saved, not another one with the same
    // name.
    EXPECT_EQ(shown->args.at("vqDoc").objectAs<VqDoc>(), doc);
    EXPECT_EQ(fileCount(*shown), 3u);
}

TEST_F(ReviewTest, NewDocumentNamesFollowTheUniquenessRuleOnlyWhenChanged) {
    makeDoc("Invoice", true, 1);
    auto keep = makeDoc("Same", true, 1);
    // A saved document named "Same" exists already. This one carries the name too, and saving it
    // unchanged must leave it without a number.
    auto a = makeDoc("Same", false, 1);
    auto review = std::make_shared<VQCameraDetailsVC>();
    review->vqDoc = a;
    review->imageArray = a->doc_file();
    ASSERT_TRUE(review->saveNewDocument("Same"));
    EXPECT_EQ(a->name(), "Same");  // unchanged: used as typed

    auto b = makeDoc("Doc", false, 1);
    review->vqDoc = b;
    review->imageArray = b->doc_file();
    // The name was "Doc" and is changed to one already taken, so a number is added: "Invoice(1)".
    ASSERT_TRUE(review->saveNewDocument("Invoice"));
    EXPECT_EQ(b->name(), "Invoice(1)");
    // An empty name is refused and must not be counted, so the counter ends at 2 for the two saves
    // that worked.
    EXPECT_FALSE(review->saveNewDocument(""));
    EXPECT_EQ(setting("NewDocsCount").asInt(), 2);
}

TEST_F(ReviewTest, RetakeReplacesThePageAndShiftsTheRest) {
    // The old pages that stay and the new ones are listed apart, because a retake both numbers the
    // new pages and moves the old ones behind them.
    struct Case {
        const char* name;
        std::vector<std::int64_t> docOrders;
        int replaced;                 // index of the page named by key (-1: none)
        std::int64_t retakeIndexKey;  // what the opener stored
        std::vector<std::int64_t> keptOrders;  // the old pages left, in old order
        std::vector<std::int64_t> newOrders;
    };
    // Replacing order 2 of 1 to 5 by three pages gives these 2, 3, 4, and the later pages move up
    // by 3 - 1 = 2 to 5, 6, 7. With gaps, order 3 is replaced, the new pages get 3, 4, 5, and 5
    // and 7 become 7 and 9. With nothing to replace, the new pages follow the last one.
    const Case cases[] = {
        {"page 2 of 5 by three", {1, 2, 3, 4, 5}, 1, 2, {1, 5, 6, 7}, {2, 3, 4}},
        // The opener stored the page's order (3), not its position (2): the key wins.
        {"gaps in the orders", {1, 3, 5, 7}, 1, 3, {1, 7, 9}, {3, 4, 5}},
        // Nothing named and the position out of range: nothing is deleted.
        {"out of range", {1, 2}, -1, 9, {1, 2}, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = makeDoc(c.name, true, int(c.docOrders.size()), c.docOrders);
        // Taken before the new pages are added, so it holds just the pages that were there before.
        auto old = doc->files();
        auto fresh = addPages(doc, 3, false, {1, 2, 3});
        set("cameraDetailsFrom", "PageDetails");
        set("retakeIndex", c.retakeIndexKey);
        // The review is never shown; the rule and the save work on its fields and the settings
        // alone.
        VQCameraDetailsVC review;
        review.vqDoc = doc;
        review.imageArray = fresh;
        review.retakeIndex = c.retakeIndexKey;
        review.retakeFilePk = c.replaced >= 0 ? old[size_t(c.replaced)]->filePk() : "";
        // Rule 1 is the retake; the test after this one gets 2 for pages added to a saved
        // document.
        ASSERT_EQ(review.saveRule(), 1);
        ASSERT_TRUE(review.saveRetake());
        std::vector<std::int64_t> kept;
        // A page counts as kept when it is neither marked as deleted nor cut off from its
        // document.
        for (auto& f : old)
            if (f->isDelete() != "1" && f->file_doc()) kept.push_back(f->fileOrder());
        EXPECT_EQ(kept, c.keptOrders);
        EXPECT_EQ(orders(fresh), c.newOrders);
        if (c.replaced >= 0) { EXPECT_EQ(old[size_t(c.replaced)]->isDelete(), "1"); }
        // Both keys are cleared by the save, or the next capture could be taken for a retake of
        // this page.
        EXPECT_EQ(setting("cameraDetailsFrom").asString(), "");
        EXPECT_TRUE(setting("retakeIndex").isNil());
    }
}

TEST_F(ReviewTest, StaleRetakeKeysDoNotTurnAddedPagesIntoARetake) {
    auto drive = std::make_shared<RecordingDrive>();
    VQiCloudDrive::install(drive);
    set("iCloudIsOn", "1");
    auto doc = makeDoc("Saved", true, 2);
    // Both new pages start with order 3, so the save must number them afresh; 3 and 4 are expected
    // after the two old ones.
    auto fresh = addPages(doc, 2, false, {3, 3});
    set("cameraDetailsFrom", "PageDetails");
    set("retakeIndex", std::int64_t(1));
    auto review = openReview(doc, fresh);
    // The settings still speak of a retake, but this review was given no page to replace, so the
    // pages count as added.
    EXPECT_EQ(review->saveRule(), 2);
    idle();
    drive->pages.clear();  // the document's own pages, sent when they were made
    review->SaveAction();
    advance(1);
    EXPECT_EQ(orders(doc->files()), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(setting("cameraDetailsFrom").asString(), "");
    EXPECT_TRUE(setting("retakeIndex").isNil());
    // Added pages reach the iCloud Drive copy too.
    EXPECT_EQ(drive->pages, (std::vector<std::string>{fresh[0]->name(), fresh[1]->name()}));
    auto shown = shownDocument();
    ASSERT_TRUE(shown);
    EXPECT_EQ(fileCount(*shown), 4u);
}

TEST_F(ReviewTest, SaveScanCopiesThePagesToPhotosOnEveryTap) {
    auto s = VQUserClass::Setting();
    // With this setting on, Save copies the pages to the photo library before a name has been
    // given, so the copies are there while the alert is still open.
    s->setSaveScan(true);
    dm()->save();
    auto doc = makeDoc("Scan", false, 3);
    auto review = openReview(doc, doc->doc_file());
    review->SaveAction();
    idle();
    EXPECT_EQ(photoCount(photos::PhotoLibrary::root()), 3u);
    // Cancelling the name leaves the review in place, so Save can be tapped again for the same
    // pages.
    review->nameAlert()->performAction(review->nameAlert()->actions().front());  // Cancel
    idle();
    review->SaveAction();
    idle();
    // The second tap adds three more files and does not replace the first three: 3 + 3 = 6.
    EXPECT_EQ(photoCount(photos::PhotoLibrary::root()), 6u);
}

TEST_F(ReviewTest, BackDiscardsOnlyThisCapturesNewPages) {
    auto doc = makeDoc("Saved", true, 2);
    auto fresh = addPages(doc, 2, false, {3, 4});
    auto other = makeDoc("Elsewhere", false, 1);  // another capture's unsaved page
    // The paths are noted now, because after the discard the pages may no longer be asked for
    // them.
    std::vector<std::string> freshPaths;
    for (auto& f : fresh) freshPaths.push_back(f->fileImagePath());
    auto otherPath = other->doc_file().front()->fileImagePath();
    auto review = openReview(doc, fresh);
    review->BackAction();
    idle();
    auto popup = review->backConfirmation();
    ASSERT_TRUE(popup);
    auto view = std::dynamic_pointer_cast<VQFileMoveView>(popup->contentView());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isDelete());
    // Stands for the user confirming in the pop-up; until then nothing is discarded.
    view->fileMoveResult(true);
    advance(1);
    // The two saved pages stay in the document, and the other capture's file is still on disk: the
    // discard goes by the pages of this review and not by their unsaved state.
    EXPECT_EQ(doc->files().size(), 2u);
    for (auto& p : freshPaths) EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_TRUE(std::filesystem::exists(otherPath));
}
