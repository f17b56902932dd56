// The iPhone page viewer on a real document screen: opening, paging, the
// drag fade, rotate (serialised, and never from the loading picture), Save,
// set as cover, delete, the More rows and stale signature indices.
#include <filesystem>

#include "Tools/Image/ImageCompression.h"
#include "documents/VQDocDetailsVC.h"
#include "documents/VQPageDetailsVC.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Spring.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

namespace {

// A page 300 x 200 whose top-left corner is red, so turns can be told apart.
std::vector<std::uint8_t> markedPage() {
    // cv::Mat takes rows before columns, so the page is 200 high and 300 wide. Channel 0 is red,
    // which the turn test reads back as px[0].
    cv::Mat m(200, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    // At 60 by 40 pixels the block is large enough that a sample 10 pixels in from the corner
    // stays clear of the blur JPEG leaves along its edges.
    m(cv::Rect(0, 0, 60, 40)).setTo(cv::Scalar(255, 0, 0));
    return coreimage::Image::fromMat(m)->jpegData(0.9);
}

class PageViewerTest : public ShellTest {
protected:
    void TearDown() override {
        // openViewer installs the screen makers. They go back to null before the base teardown so
        // that they don't reach the next test.
        for (auto n : {"VQDocDetailsVC", "VQPageDetailsVC"}) VQScreenMakers::set(n, nullptr);
        ShellTest::TearDown();
    }
    std::shared_ptr<VqDoc> docWithPages(const std::string& name, int pages) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name);
        auto bytes = markedPage();
        // The order passed in starts at 1, the numbering the delete test expects of fileOrder(),
        // while indices into files() start at 0.
        for (int i = 1; i <= pages; ++i) {
            auto f = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, d, bytes, true, i);
            f->setFilePk(VQUserClass::getUniqueUUID());
            f->setFileFk(d->docPk());
            f->setFile_doc(d);
            f->setIsSave(true);
        }
        dm()->save();
        return d;
    }
    // The document screen on the All Scans tab, then a tap on page `index`.
    std::shared_ptr<VQPageDetailsVC> openViewer(const std::shared_ptr<VqDoc>& doc, int index) {
        installDocumentScreens();
        installPageViewerScreens();
        // Kept in the fixture because the tests look at the grid's cells after the viewer has
        // opened over it, and pop it afterwards.
        grid = std::dynamic_pointer_cast<VQDocDetailsVC>(VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", foundation::Value(doc)}}));
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        // The tab taken here and the one selected on the next line must be the same, or the grid
        // is pushed where it isn't on screen.
        auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().at(1));
        tabs->setSelectedIndex(1);
        nav->push(grid, false);
        idle();
        grid->didSelectItem(*grid->collectionView, uikit::IndexPath::forItem(index, 0));
        idle();
        // The cast gives null when nothing, or some other screen, was presented, so callers assert
        // the result before they use it.
        auto viewer = std::dynamic_pointer_cast<VQPageDetailsVC>(presented());
        advance(2);  // the opening flight lands
        return viewer;
    }
    // What the tab bar (the presentation context of its screens) presents.
    uikit::ViewControllerPtr presented() { return window().rootViewController()->presentedViewController(); }
    // Runs a fixed 20 rounds instead of waiting on a condition, so an unfinished turn shows up in
    // the checks that follow, such as pending() not being 0.
    static void settleTurns() {
        for (int i = 0; i < 20; ++i) idle();
    }
    std::shared_ptr<VQDocDetailsVC> grid;
};

TEST_F(PageViewerTest, OpensOnTheTappedPageAndFollowsPageChanges) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Three", 3);
    auto viewer = openViewer(doc, 1);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->titleLbl->text(), "2/3");
    EXPECT_FALSE(viewer->mainScrollView()->isHidden());
    EXPECT_EQ(viewer->imageNameArray.size(), 3u);
    EXPECT_EQ(viewer->topViewHeight, 44 + 47);

    // Made after the viewer has opened, so a notice posted during the opening isn't counted.
    EventCounter scrolls("PageDetailsHadScroll");
    // Called directly, as the browser calls its delegate after a swipe. The index is zero-based,
    // so 2 reads "3/3" in the title.
    viewer->YYPhotoBrowserMainScrollViewChangeCurrentIndex(2);
    EXPECT_EQ(viewer->titleLbl->text(), "3/3");
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.objects[0].dictionary().at("currentIndex").asInt(), 2);
    // The grid hides the cell of the page being viewed. Moving from index 1 to 2 must therefore
    // bring cell 1 back as well as hide cell 2.
    for (auto& cell : grid->collectionView->visibleCells())
        EXPECT_EQ(cell->isHidden(), grid->collectionView->indexPathForCell(cell.get())->item() == 2);
    // A stale index from the browser is ignored.
    viewer->YYPhotoBrowserMainScrollViewChangeCurrentIndex(7);
    // With three pages the last index is 2, so 7 must leave the value set by the call before it.
    EXPECT_EQ(viewer->currentIndex, 2);

    // A single tap hides both bars, a second shows them; a pull fades the screen.
    viewer->YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame({});
    EXPECT_TRUE(viewer->topView->isHidden() && viewer->bottomView->isHidden());
    viewer->YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame({});
    EXPECT_FALSE(viewer->topView->isHidden() || viewer->bottomView->isHidden());
    viewer->YYPhotoBrowserMainScrollViewDoingDownDrag(0.25);
    // The screen and the rotate button fade to 1 - progress: 1 - 0.25 = 0.75. The top bar's
    // background has its own, much fainter value.
    EXPECT_DOUBLE_EQ(viewer->view()->backgroundColor().a, 0.75);
    EXPECT_DOUBLE_EQ(viewer->rotateBtn->alpha(), 0.75);
    EXPECT_NEAR(viewer->topView->backgroundColor().a, 0.08, 1e-9);

    viewer->BackAction();
    advance(2);
    EXPECT_EQ(presented(), nullptr);
    // Closing must show the hidden cell again, or the grid would keep a gap where the last viewed
    // page was.
    for (auto& cell : grid->collectionView->visibleCells()) EXPECT_FALSE(cell->isHidden());
}

TEST_F(PageViewerTest, TwoQuickTurnsBothLandAndOnlyThePageFileChanges) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Turn", 2);
    auto viewer = openViewer(doc, 0);
    ASSERT_TRUE(viewer);
    auto page = doc->files()[0];
    // Name and path are copied now because a written turn gives the page a new name. The origin
    // file is expected to stay as it was.
    const std::string before = page->name(), origin = page->fileOriginImagePath();
    const auto originBytes = std::filesystem::file_size(origin);
    EventCounter changes("VQNotiDocHadChanged");
    viewer->toolsAction(VQPageDetailsVC::Rotate);
    // The second turn has to build on the result of the first. If both started from the unturned
    // file, the page would end up 200 x 300 instead of 300 x 200.
    viewer->toolsAction(VQPageDetailsVC::Rotate);  // before the first turn is written
    settleTurns();
    EXPECT_EQ(viewer->rotator()->pending(page), 0);
    EXPECT_NE(page->name(), before);
    EXPECT_EQ(changes.count(), 2);
    auto image = coreimage::Image::fromFile(page->fileImagePath());
    ASSERT_TRUE(image);
    // Half a turn: same sides, the red corner now bottom right.
    EXPECT_EQ(image->width(), 300);
    EXPECT_EQ(image->height(), 200);
    // at() takes the row first, so this is x 290, y 190. Half a turn moves the red block from x
    // 0-59, y 0-39 to x 240-299, y 160-199, which contains that point.
    auto px = image->mat().at<cv::Vec3b>(190, 290);
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    EXPECT_EQ(std::filesystem::file_size(origin), originBytes);

    // One more turn swaps the sides.
    viewer->toolsAction(VQPageDetailsVC::Rotate);
    settleTurns();
    image = coreimage::Image::fromFile(page->fileImagePath());
    EXPECT_EQ(image->width(), 200);
    EXPECT_EQ(image->height(), 300);
}

TEST_F(PageViewerTest, AMissingPageFileIsNeitherTurnedNorSaved) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Missing", 3);
    auto pages = doc->files();
    // Removed before the viewer opens, so that the picture list it builds already meets the
    // missing file.
    std::filesystem::remove(pages[1]->fileImagePath());
    auto viewer = openViewer(doc, 1);
    ASSERT_TRUE(viewer);
    // One picture per page: the missing one keeps its place with the loading picture.
    ASSERT_EQ(viewer->imageNameArray.size(), 3u);
    EXPECT_TRUE(viewer->imageNameArray[1]->isFallback());
    EXPECT_FALSE(viewer->imageNameArray[2]->isFallback());
    const std::string name = pages[1]->name();
    // The rotator is asked directly first, then through the toolbar. Neither may rename the page
    // or create a file in its place.
    EXPECT_FALSE(viewer->rotator()->turn(pages[1]));
    viewer->toolsAction(VQPageDetailsVC::Rotate);
    settleTurns();
    EXPECT_EQ(pages[1]->name(), name);
    EXPECT_FALSE(std::filesystem::exists(pages[1]->fileImagePath()));
    // Access is granted first so that the refusal below comes from the missing file and not from
    // permission. The next page, whose file exists, shows that saving works.
    photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
    EXPECT_FALSE(VQPageTools::saveToPhotos(pages[1]));
    EXPECT_TRUE(VQPageTools::saveToPhotos(pages[2]));
}

TEST_F(PageViewerTest, DeletingRenumbersMovesToTheLastPageAndTheOnlyPageCloses) {
    struct Case {
        // Deleting index 0 of 3 stays at index 0, "1/2". Deleting index 2 of 3 would point past
        // the two pages left, so it moves to index 1, "2/2". With no page left the viewer closes.
        int pages, at;
        std::string title;  // "" when the viewer closes
    } cases[] = {{3, 0, "1/2"}, {3, 2, "2/2"}, {1, 0, ""}};
    ASSERT_TRUE(launch());
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, at " + std::to_string(c.at));
        auto doc = docWithPages("Del", c.pages);
        auto viewer = openViewer(doc, c.at);
        ASSERT_TRUE(viewer);
        viewer->deleteCurrentPage();
        advance(2);
        auto left = doc->files();
        EXPECT_EQ(left.size(), size_t(c.pages - 1));
        // The orders must close up without a gap: deleting the first of 1, 2, 3 leaves 1, 2.
        for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i]->fileOrder(), std::int64_t(i) + 1);
        if (c.title.empty()) {
            EXPECT_EQ(presented(), nullptr);
        } else {
            EXPECT_EQ(viewer->titleLbl->text(), c.title);
            viewer->BackAction();
            advance(2);
        }
        // Takes this case's grid off the stack so that the next case pushes its own onto the same
        // navigation controller.
        grid->navigationController()->pop(false);
        idle();
    }
}

TEST_F(PageViewerTest, MoreRowsCoverAndStaleSignatureIndices) {
    using Rows = std::vector<std::string>;
    // A document with one page offers neither reordering nor a choice of cover, even when the
    // cover flag is true.
    EXPECT_EQ(VQPageDetailsVC::moreRows(1, true).first, (Rows{"Button_AddSignature", "Button_Delete"}));
    EXPECT_EQ(VQPageDetailsVC::moreRows(3, false).first,
              (Rows{"Button_Reorder", "Button_SetasCover", "Button_AddSignature", "Button_Delete"}));
    // The icons run parallel to the row names, so entry 1 belongs to "Button_SetasCover".
    EXPECT_EQ(VQPageDetailsVC::moreRows(3, true).second[1], "icon_cover_sel");
    EXPECT_EQ(VQPageDetailsVC::moreRows(3, false).second[1], "icon_cover");

    ASSERT_TRUE(launch());
    auto doc = docWithPages("Cover", 3);
    auto viewer = openViewer(doc, 2);
    ASSERT_TRUE(viewer);
    auto pages = doc->files();
    ASSERT_TRUE(doc->coverFile() == pages[0]);
    {
        // The inner scope ends this counter before the signature notices below are posted.
        EventCounter changes("VQNotiDocHadChanged");
        // The first page is already the cover, so nothing changes: the call returns false and
        // posts no notice.
        EXPECT_FALSE(VQPageTools::setCover(pages[0], true, nullptr));
        EXPECT_EQ(changes.count(), 0);
        EXPECT_TRUE(VQPageTools::setCover(pages[2], true, nullptr));
        EXPECT_EQ(changes.count(), 1);
        EXPECT_TRUE(pages[2]->isCover());
        // A document keeps one cover, so choosing a new one has to clear the flag on the old page.
        EXPECT_FALSE(pages[0]->isCover());
    }
    // "FileHadAddSign" with an index past the pages is ignored; a good one replaces the page.
    auto other = docWithPages("Other", 1)->files()[0];
    VQNotification::PostNotificationWithName(
        "FileHadAddSign", foundation::Value(foundation::Dictionary{{"currentIndex", 9}, {"VqFile", foundation::Value(other)}}));
    EXPECT_EQ(viewer->files.size(), 3u);
    // A negative index needs its own try, as a signed check against the upper bound alone would
    // let it through.
    VQNotification::PostNotificationWithName(
        "FileHadAddSign", foundation::Value(foundation::Dictionary{{"currentIndex", -1}, {"VqFile", foundation::Value(other)}}));
    VQNotification::PostNotificationWithName(
        "FileHadAddSign", foundation::Value(foundation::Dictionary{{"currentIndex", 1}, {"VqFile", foundation::Value(other)}}));
    // The viewer reloads from the document, so the record took its place only until then.
    EXPECT_EQ(viewer->files.size(), 3u);
}

}  // namespace
