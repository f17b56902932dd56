// The document screen: its More rows, the reload rules of its change event,
// rename, the page label's page under the middle, and the indices it is
// handed by the viewer and by long-pressed cells.
#include "documents/VQDocDetailsVC.h"

#include <filesystem>
#include <fstream>

#include "documents/VQDocSelectVC.h"
#include "library/lists/VQImageLoader.h"
#include "library/lists/VQDocSelectCell.h"
#include "platform/photos/PhotoSaver.h"
#include "shell/ui/VQFileMoveView.h"

#include "platform/uikit/NavigationController.h"
#include "scripts/tools/SeedLibrary.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

namespace {

// The tests run the document screen and its page selection inside a launched shell and read the
// screens' public members. docWithPages() makes the saved data; open() pushes the document's
// screen on the tab at index 1, and select() pushes the selection on top of it. Both reach through
// the window's root controller, so launch() or relaunch() has to succeed first. Work the screens
// queue is run by idle(), and a check placed before that call sees the state of the frame before
// any result came back. The rules that need no screen are static functions, tested without the
// fixture.
class DocDetailsTest : public ShellTest {
protected:
    // The makers are held by name outside the fixture, so one set by a test, such as a lambda that
    // captures a local by reference, would still be there for the next test. They are set to null
    // before the base class takes the shell down.
    void TearDown() override {
        VQScreenMakers::set("VQDocDetailsVC", nullptr);
        VQScreenMakers::set("VQDocSelectVC", nullptr);
        VQScreenMakers::set("VQFileMoveVC", nullptr);
        ShellTest::TearDown();
    }
    // Pages are numbered from 1, the order the document's files() gives them back in, so page i is
    // found at index i - 1. The number is drawn into the picture too, which makes the pages
    // differ. With pages at 0 the loop is skipped and the document is saved empty.
    std::shared_ptr<VqDoc> docWithPages(const std::string& name, int pages) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name);
        for (int i = 1; i <= pages; ++i) {
            auto jpeg = seedtool::drawnPage(name, i, pages);
            std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
            auto f = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, d, bytes, true, i);
            // Each page gets a key of its own and is tied to the document twice, by the document's
            // key and by the object itself.
            f->setFilePk(VQUserClass::getUniqueUUID());
            f->setFileFk(d->docPk());
            f->setFile_doc(d);
            f->setIsSave(true);
        }
        dm()->save();
        return d;
    }
    // The registered screen for the document, pushed on the All Scans tab.
    std::shared_ptr<VQDocDetailsVC> open(const std::shared_ptr<VqDoc>& doc) {
        // The makers have to be registered before the next line asks for the screen by name.
        installDocumentScreens();
        auto vc = std::dynamic_pointer_cast<VQDocDetailsVC>(VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", foundation::Value(doc)}}));
        // A null result instead of an assertion, because gtest's ASSERT macros return nothing and
        // cannot stand in a function that returns a value. Callers assert on the pointer before
        // using it.
        if (!vc) return nullptr;
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().at(1));
        tabs->setSelectedIndex(1);
        nav->push(vc, false);
        // The view is asked for its side effect of being built, so that the labels, buttons and
        // collection view exist before idle() runs the work queued for them.
        vc->view();
        idle();
        return vc;
    }
    // The page selection pushed over the document's screen, as the select
    // tool or a long press on a grid cell opens it.
    std::shared_ptr<VQDocSelectVC> select(const std::shared_ptr<VqDoc>& doc, VQScreenMakers::Args extra = {}) {
        // The document's screen goes on the stack first, so a selection that closes itself has a
        // screen to fall back to. The arguments are taken by value because the document is added
        // to them here.
        auto screen = open(doc);
        if (!screen) return nullptr;
        extra["vqDoc"] = foundation::Value(doc);
        auto vc = std::dynamic_pointer_cast<VQDocSelectVC>(VQScreenMakers::make("VQDocSelectVC", extra));
        if (!vc) return nullptr;
        screen->navigationController()->push(vc, false);
        vc->view();
        idle();
        return vc;
    }
    // A button counts as on when it takes touches at full opacity, and as off when it refuses them
    // at 0.4. One that is enabled but dimmed is neither, which clears both flags and fails the
    // expectation below, as does a mix of on and off buttons.
    static bool toolsActive(VQDocSelectVC& vc) {
        bool all = true, none = true;
        for (auto& b : {vc.shareBtn, vc.saveBtn, vc.deleteBtn, vc.moreBtn, vc.ocrBtn}) {
            const bool on = b->isUserInteractionEnabled() && b->alpha() == 1.0;
            const bool off = !b->isUserInteractionEnabled() && b->alpha() == 0.4;
            all = all && on;
            none = none && off;
        }
        EXPECT_TRUE(all || none) << "the five tools disagree";
        return all;
    }
    static size_t photoCount() {
        size_t n = 0;
        std::error_code ec;
        // The error code keeps a library folder that does not exist from throwing: the iterator is
        // then the end one and the count is 0. Callers compare a count before with one after, so
        // pictures already there do no harm.
        for (auto it = std::filesystem::directory_iterator(photos::PhotoSaver::libraryPath(), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            n += it->path().extension() == ".jpg";
        return n;
    }
};

// Email needs at least one page and reordering at least two. The 500 page case shows that the list
// stops changing after two pages.
TEST(DocDetailsRules, MoreRowsFollowThePageCount) {
    struct Case {
        std::size_t pages;
        std::vector<std::string> titles;
    } cases[] = {
        {0, {"Button_Copy", "Button_Move", "Button_Information", "Button_Delete"}},
        {1, {"Button_Copy", "Button_Move", "Setting_Emailtome", "Button_Information", "Button_Delete"}},
        {2, {"Button_Copy", "Button_Move", "Button_Reorder", "Setting_Emailtome", "Button_Information", "Button_Delete"}},
        {500, {"Button_Copy", "Button_Move", "Button_Reorder", "Setting_Emailtome", "Button_Information", "Button_Delete"}},
    };
    for (auto& c : cases) {
        auto [titles, icons] = VQDocDetailsVC::moreRows(c.pages);
        EXPECT_EQ(titles, c.titles) << c.pages << " pages";
        // Titles and icons are parallel lists matched by position, so a difference in length would
        // shift icons onto the wrong rows. It is asserted because the loop indexes both.
        ASSERT_EQ(icons.size(), titles.size());
        // Two truth values are compared for each row, so the check fails both when the reorder row
        // lacks its icon and when another row carries it.
        for (size_t i = 0; i < titles.size(); ++i)
            EXPECT_EQ(titles[i] == "Button_Reorder", icons[i] == "more_options_reorder") << c.pages;
        EXPECT_EQ(icons.back(), "pic_preview_more_delete");
    }
}

TEST(DocDetailsRules, PageLabelCountsByThePitchNotTheItemHeight) {
    // Items 512 high with 8 between: page n spans [(n-1)*520, n*520).
    const double h = 512, gap = 8, view = 600;
    // The middle of the view is at 300, inside the first pitch of 520, so the zero-based 0 becomes
    // page 1.
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(0, view, h, gap), 1);
    // The middle of the view 10 points into page 70; dividing by the item
    // height alone would say 71.
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(69 * 520 + 10 - view / 2, view, h, gap), 70);
    // The middle falls on 499 * 520 + 519 = 259999, the last whole point of page 500. One point
    // more would be the start of page 501.
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(499 * 520 + 519 - view / 2, view, h, gap), 500);
    // With no height and no gap there is no pitch to divide by. The answer is 0, which cannot be
    // mistaken for a page since those count from 1.
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(0, view, 0, 0), 0);
}

TEST(DocDetailsRules, OnlyTheStarToggleSkipsTheGridReload) {
    using foundation::Value;
    EXPECT_TRUE(VQDocDetailsVC::reloadsGrid(Value()));
    EXPECT_TRUE(VQDocDetailsVC::reloadsGrid(Value(foundation::Dictionary{{"other", true}})));
    EXPECT_FALSE(VQDocDetailsVC::reloadsGrid(Value(foundation::Dictionary{{"changestar", true}})));
    // The presence of the key decides, not its value: taking a star away skips the reload just as
    // giving one does.
    EXPECT_FALSE(VQDocDetailsVC::reloadsGrid(Value(foundation::Dictionary{{"changestar", false}})));
}

TEST_F(DocDetailsTest, ChangeEventsReloadExceptTheStarAndTheStarIsSaved) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Solo", 2);
    auto vc = open(doc);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->files.size(), 2u);
    // The middle dot takes two bytes in UTF-8, so these five characters are six bytes. What
    // follows depends on the drawn files and is left out of the comparison.
    EXPECT_EQ(vc->sizeLbl->text().substr(0, 6), "2P \u00B7 ");
    const int before = vc->gridReloads;
    // Counting starts after the screen is open, so events posted while the pages were made are not
    // included.
    EventCounter changes("VQNotiDocHadChanged");
    // Tag 102 is the star button. Its event is posted once like any other change, yet the reload
    // count has to stay where it was.
    vc->toolAction(102);
    idle();
    EXPECT_TRUE(doc->isStar());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(vc->gridReloads, before);
    EXPECT_EQ(vc->StarBtn->currentTitle(), localizedText("Button_Starred"));
    // The message: the yellow star in its own colour, beside the text.
    auto& hud = uikit::ProgressHUD::shared();
    EXPECT_EQ(hud.statusLabel()->text(), localizedText("alert_AddStarred"));
    EXPECT_EQ(hud.imageView()->image(), uikit::Image::named("navbar_icon_star_sel"));
    EXPECT_LT(hud.imageView()->frame().maxX(), hud.statusLabel()->frame().x());
    EXPECT_NEAR(hud.imageView()->center().y, hud.statusLabel()->center().y, 0.5);
    // The same event without a payload is an ordinary change. It reloads the grid once, which
    // shows that the screen was listening all along.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_EQ(vc->gridReloads, before + 1);
    vc->toolAction(999);  // an unknown tag does nothing
    EXPECT_TRUE(doc->isStar());
}

TEST_F(DocDetailsTest, RenameTakesTheUniqueNameAndIgnoresBlankOrUnchanged) {
    ASSERT_TRUE(launch());
    // This document is there to occupy the name that the second one is renamed to below.
    docWithPages("Solo", 1);
    auto doc = docWithPages("Other", 1);
    auto vc = open(doc);
    ASSERT_TRUE(vc);
    EventCounter changes("VQNotiDocHadChanged");
    // The document's own name must not count as taken, or confirming the dialog unchanged would
    // turn Other into Other(1).
    vc->renameConfirmed("Other");
    vc->renameConfirmed("   ");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(doc->name(), "Other");
    // The name belongs to the first document, so a number is appended. The title label follows,
    // and the three calls together post a single event.
    vc->renameConfirmed("Solo");
    idle();
    EXPECT_EQ(doc->name(), "Solo(1)");
    EXPECT_EQ(vc->titleLbl->text(), "Solo(1)");
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(DocDetailsTest, AnEmptyDocumentDimsShareAndSelect) {
    ASSERT_TRUE(launch());
    // The document has a record but no pages, so there is nothing to share, nothing to select and
    // no size to show.
    auto vc = open(savedDoc("E", "Empty"));
    ASSERT_TRUE(vc);
    for (auto& b : {vc->shareBtn, vc->selectBtn}) {
        EXPECT_DOUBLE_EQ(b->alpha(), 0.4);
        EXPECT_FALSE(b->isUserInteractionEnabled());
    }
    EXPECT_TRUE(vc->sizeLbl->isHidden());
}

TEST_F(DocDetailsTest, StaleIndicesFromTheViewerAndCellsAreIgnored) {
    ASSERT_TRUE(launch());
    auto vc = open(docWithPages("Many", 3));
    ASSERT_TRUE(vc);
    // The offset is kept before the events because an index that was accepted would scroll the
    // grid.
    const auto offset = vc->collectionView->contentOffset();
    // Three pages have the indices 0 to 2, so 3 is the first one past the end, 7 is far beyond it
    // and -1 lies before the start.
    for (std::int64_t index : {3, 7, -1}) {
        VQNotification::PostNotificationWithName("PageDetailsHadScroll",
                                                 foundation::Value(foundation::Dictionary{{"currentIndex", index}}));
        idle();
        EXPECT_EQ(vc->collectionView->contentOffset().y, offset.y) << index;
    }
    // A payload without currentIndex has to pass without a crash; there is no value to compare
    // afterwards.
    VQNotification::PostNotificationWithName("PageDetailsHadScroll", foundation::Value(foundation::Dictionary{{"x", 1}}));
    // A cell that shows a page of another document is not remembered.
    auto stranger = std::make_shared<VQDocDetailsCell>("VQDocDetailsCell");
    stranger->setVqfile(docWithPages("Else", 1)->files().front(), 1);
    vc->DocDetailsCelllongPress(stranger);
    EXPECT_FALSE(vc->pressCell.lock());
    // Cells are made during layout, so without this call cellForItem could have nothing to give
    // back.
    vc->collectionView->layoutIfNeeded();
    auto real = std::dynamic_pointer_cast<VQDocDetailsCell>(vc->collectionView->cellForItem(uikit::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(real);
    vc->DocDetailsCelllongPress(real);
    EXPECT_EQ(vc->pressCell.lock(), real);
}

TEST(DocDetailsRules, ListMenuOffersCoverOnlyWithTwoOrMorePages) {
    using K = std::vector<std::string>;
    EXPECT_EQ(VQDocDetailsCell::menuKeys(1), (K{"Button_Share", "Button_OCR", "Button_Save", "Button_Delete"}));
    EXPECT_EQ(VQDocDetailsCell::menuKeys(2),
              (K{"Button_Share", "Button_OCR", "Button_Save", "Button_Cover", "Button_Delete"}));
}

TEST_F(DocDetailsTest, CellMenuMovesTheCoverAndDeleteRenumbersThePages) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Four", 4);
    auto vc = open(doc);
    ASSERT_TRUE(vc);
    // The cell is built by hand, so it need not be on screen. The page is looked up in the
    // screen's list at the time of the call, which means an index refers to what is left after
    // earlier deletions.
    auto cellFor = [&](size_t i) {
        auto c = std::make_shared<VQDocDetailsCell>("VQDocDetailsCell");
        c->BassVC = vc;
        c->setVqfile(vc->files.at(i), std::int64_t(i) + 1);
        return c;
    };
    // The pages are kept from before the deletions, so the removed ones can still be examined and
    // the survivors recognised.
    auto pages = doc->files();
    ASSERT_EQ(pages.size(), 4u);
    ASSERT_TRUE(pages[0]->isCover());
    cellFor(2)->makeCover();
    EXPECT_FALSE(pages[0]->isCover());
    EXPECT_TRUE(pages[2]->isCover());
    // Deleting the cover and a middle page: the rest are 1..n and the first is the cover.
    cellFor(2)->deletePage();
    // Of pages 1 2 3 4 the third went first, leaving 1 2 4; now the first goes too, leaving 2 and
    // 4. They are renumbered 1 and 2, and the cover, lost with the third page, ends on the new
    // first one.
    cellFor(0)->deletePage();
    auto rest = doc->files();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], pages[1]);
    EXPECT_EQ(rest[1], pages[3]);
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i]->fileOrder(), std::int64_t(i) + 1);
    EXPECT_TRUE(rest[0]->isCover());
    // A deleted page's record stays and is marked with the string "1"; it just drops out of the
    // document's files().
    EXPECT_EQ(pages[2]->isDelete(), "1");
    // There is no idle() after the deletions, so the screen's own list has to be up to date by the
    // time deletePage() returns.
    EXPECT_EQ(vc->files.size(), 2u);
}

TEST_F(DocDetailsTest, InformationLocationComesFromTheFolderRecords) {
    ASSERT_TRUE(launch());
    // Names holding slashes or dots are legal folder names here. Splitting or normalising a path
    // would turn a/b/../x.y into a/x.y, so the names have to be joined as they stand.
    struct Case {
        std::string top, sub, doc, want;
    } cases[] = {
        {"Work", "Trip", "Report", "All Scans/Work/Trip/Report"},
        {"a/b", "..", "x.y", "All Scans/a/b/../x.y"},
        {"sub_Folder", ".", "Doc", "All Scans/sub_Folder/./Doc"},
    };
    int n = 0;
    for (auto& c : cases) {
        auto top = savedFolder("T" + std::to_string(n), c.top);
        auto sub = savedFolder("S" + std::to_string(n++), c.sub);
        // The parent is set both by key and by object, in the way pages are tied to their
        // document.
        sub->setFolderFk(top->folderPk());
        sub->setFather_folder(top);
        auto doc = savedDoc(VQUserClass::getUniqueUUID(), c.doc, sub);
        EXPECT_EQ(VQDocInfoView::locationForDoc(*doc), c.want);
    }
}

TEST_F(DocDetailsTest, SaveToPhotosSkipsAnUnreadablePage) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Broken", 1);
    auto page = doc->files().front();
    // The record is left whole and just the picture file is removed, so the failure comes from
    // reading the page.
    std::filesystem::remove(page->fileImagePath());
    auto cell = std::make_shared<VQDocDetailsCell>("VQDocDetailsCell");
    cell->setVqfile(page, 1);
    EXPECT_FALSE(cell->saveToPhotos());
}

// While a screen of the grid is shown, the pages of the next ones in the
// direction of the scroll are decoded: scrolling on finds every picture in
// memory. After a fast scroll past pages never decoded, every cell ends on
// its own page's picture, not on one a reused cell asked for before.
TEST_F(DocDetailsTest, GridDecodesTheNextScreenAheadAndCellsEndOnTheirOwnPages) {
    ASSERT_TRUE(launch());
    // True means the grid and false the list. It is saved before the screen is opened, so the
    // screen comes up in that form.
    VQUserDefaults::SaveData(true, "DocdetailsShowType");
    auto doc = docWithPages("Long", 36);
    auto& loader = VQImageLoader::shared();
    loader.clearMemory();
    loader.clearDisk();
    auto vc = open(doc);
    ASSERT_TRUE(vc);
    auto& cv = *vc->collectionView;
    const double screen = cv.bounds().height(), last = cv.contentSize().height - screen;
    // The later steps need room: with more than five screens to scroll, last - 2 * screen still
    // lies beyond 3 * screen, so the way back up does not meet pages decoded on the way down.
    ASSERT_GT(last, 5 * screen);
    // Scrolling lays out the cells, which then ask for their pictures, but runs no idle(). A check
    // right after it therefore tells what was already in memory.
    auto scrollTo = [&](double y) {
        cv.setContentOffset({0, y});
        uikit::Application::shared().layoutAll();
    };
    auto cellsShowTheirPages = [&] {
        // An ASSERT here leaves the lambda and not the test, which goes on with the failure
        // recorded.
        ASSERT_FALSE(cv.visibleCells().empty());
        for (auto& c : cv.visibleCells()) {
            auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(c);
            auto ip = cv.indexPathForCell(c.get());
            ASSERT_TRUE(cell && ip);
            // An empty view asks for the same file at the size the cell uses, with no placeholder.
            // It has an image at once just when the picture is in memory, and comparing the
            // pointers shows that the cell holds that very picture.
            auto probe = std::make_shared<uikit::ImageView>();
            loader.setImage(probe, vc->files.at(size_t(ip->item()))->fileImagePath(), uikit::ImagePtr(),
                            VQDocDetailsCell::imageFrame(cv.layout.itemSize, true, cell->infoHeight).size);
            ASSERT_TRUE(probe->image()) << "page " << ip->item() << " not in memory";
            EXPECT_EQ(cell->imageView->image(), probe->image()) << "page " << ip->item();
        }
    };
    scrollTo(screen);
    idle();
    scrollTo(2 * screen);
    // Nothing waits although idle() has not run since the scroll, so this screen's pictures were
    // decoded while the one before was shown.
    EXPECT_EQ(loader.waitingCount(), 0u);
    idle();
    cellsShowTheirPages();
    // Fast, to the end; then back up, where the second screen up was decoded
    // while the first was shown.
    scrollTo(3 * screen);
    scrollTo(last);
    // Some cells must still be waiting here. Otherwise the jump would have landed on decoded
    // pages, and the check below would say nothing about results that arrive late in reused cells.
    EXPECT_GT(loader.waitingCount(), 0u);
    idle();
    cellsShowTheirPages();
    scrollTo(last - screen);
    idle();
    scrollTo(last - 2 * screen);
    EXPECT_EQ(loader.waitingCount(), 0u);
    cellsShowTheirPages();
}

// A page whose file is missing or not a picture shows the loading picture,
// in the grid and in the list alike; a readable page its own picture.
TEST_F(DocDetailsTest, APageThatCannotBeReadShowsTheLoadingPictureInBothForms) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Gaps", 3);
    auto pages = doc->files();
    // The three pages cover the three cases: the first stays readable, the second has no file, and
    // the third has a file that no decoder accepts.
    std::filesystem::remove(pages[1]->fileImagePath());
    std::ofstream(pages[2]->fileImagePath(), std::ios::trunc) << "not a picture";
    const auto loading = uikit::Image::named("doc_loading");
    ASSERT_TRUE(loading);
    for (bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "grid" : "list");
        VQUserDefaults::SaveData(grid, "DocdetailsShowType");
        VQImageLoader::shared().clearMemory();
        VQImageLoader::shared().clearDisk();
        auto vc = open(doc);
        ASSERT_TRUE(vc);
        ASSERT_EQ(vc->isGrid(), grid);
        // The background work is finished first and idle() then runs what it handed back, so both
        // calls are needed, in this order.
        foundation::drainForTests();
        idle();
        for (int i = 0; i < 3; ++i) {
            auto& cv = *vc->collectionView;
            // Each page is brought to 8 points below the top edge so that it has a cell to look
            // at. The lower bound keeps the first page from asking for a negative offset.
            cv.setContentOffset({0, std::max(0.0, cv.frameForItem({0, i}).y() - 8)});
            uikit::Application::shared().layoutAll();
            foundation::drainForTests();
            idle();
            auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(cv.cellForItem({0, i}));
            ASSERT_TRUE(cell) << "page " << i;
            auto image = cell->imageView->image();
            ASSERT_TRUE(image) << "page " << i << " shows nothing";
            // The pictures are told apart by size here, which works because a drawn page does not
            // have the size of the loading picture.
            if (i == 0) EXPECT_NE(image->size(), loading->size());
            else EXPECT_EQ(image->size(), loading->size()) << "page " << i;
        }
        // The screen is taken away before the next pass opens the same document in the other form.
        vc->navigationController()->pop(false);
        idle();
    }
}

// A frame of the grid reads no file: on a cold open every shown cell draws
// the paper fill at once (its small thumbnail not yet read) and asks the
// reader; the thumbnails come into memory off the main thread, the pictures
// after them, and a scroll has the thumbnails of the screens ahead read.
TEST_F(DocDetailsTest, AFrameOfTheGridReadsNoFileAndThumbnailsComeFromTheReader) {
    ASSERT_TRUE(launch());
    VQUserDefaults::SaveData(true, "DocdetailsShowType");
    auto doc = docWithPages("Cold", 36);
    auto& loader = VQImageLoader::shared();
    loader.clearMemory();
    loader.clearDisk();
    installDocumentScreens();
    // The steps of open() are repeated here without its idle(), which would let the reader's
    // results in before the first frame could be examined.
    auto vc = std::dynamic_pointer_cast<VQDocDetailsVC>(VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", foundation::Value(doc)}}));
    ASSERT_TRUE(vc);
    auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
    auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().at(1));
    tabs->setSelectedIndex(1);
    nav->push(vc, false);
    uikit::Application::shared().layoutAll();  // the first frame, before any work comes back
    auto& cv = *vc->collectionView;
    ASSERT_FALSE(cv.visibleCells().empty());
    // The fill is asked for at the cell's own picture size, so that the same object comes back and
    // pointers can be compared.
    auto fillOf = [&](const VQDocDetailsCell& cell) {
        return loader.paperFill(VQDocDetailsCell::imageFrame(cv.layout.itemSize, true, cell.infoHeight).size);
    };
    for (auto& c : cv.visibleCells()) {
        auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(c);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->imageView->image(), fillOf(*cell)) << "a cell read its thumbnail or shows nothing";
    }
    // The first frame has asked for thumbnails, but none is in memory yet; a file read during
    // layout would show up in this count.
    EXPECT_EQ(loader.placeholderCount(), 0u);
    foundation::drainForTests();
    idle();
    for (auto& c : cv.visibleCells()) {
        auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(c);
        auto ip = cv.indexPathForCell(c.get());
        ASSERT_TRUE(cell && ip);
        auto page = vc->files.at(size_t(ip->item()));
        EXPECT_TRUE(loader.pagePlaceholder(page)) << "page " << ip->item() << ": its thumbnail was not read";
        auto image = cell->imageView->image();
        ASSERT_TRUE(image);
        EXPECT_NE(image, fillOf(*cell));
        EXPECT_NE(image, loader.pagePlaceholder(page)) << "page " << ip->item() << " stayed on its thumbnail";
    }
    // One screen down: the thumbnails of the screens below are read ahead.
    const double screen = cv.bounds().height();
    cv.setContentOffset({0, screen});
    uikit::Application::shared().layoutAll();
    foundation::drainForTests();
    idle();
    int ahead = 0;
    for (int i = 0; i < int(vc->files.size()); ++i) {
        const auto frame = cv.frameForItem(uikit::IndexPath::forItem(i, 0));
        // At an offset of one screen the view covers 1 to 2 screens. The pages checked are those
        // whose top lies from 2 to 4 screens down, the next two screens below what is shown.
        if (frame.y() < 2 * screen || frame.y() > 4 * screen) continue;
        ++ahead;
        EXPECT_TRUE(loader.pagePlaceholder(vc->files[size_t(i)])) << "page " << i << " not read ahead";
    }
    // Without a page in that range the loop would have checked nothing and passed.
    EXPECT_GT(ahead, 0);
    // The loader is shared by the whole process, so its pictures are dropped instead of being left
    // for the next test.
    loader.clearMemory();
}

// A cell waiting for its page's picture shows the small thumbnail when it
// is in memory, else the paper fill until the reader brings it (a missing
// thumbnail rebuilt from the page by its record); the picture replaces
// either, and nothing is read on the main thread.
TEST_F(DocDetailsTest, AWaitingCellShowsTheThumbnailFromMemoryElseThePaperFill) {
    ASSERT_TRUE(launch());
    auto page = docWithPages("Thumb", 1)->files().front();
    auto& loader = VQImageLoader::shared();
    const uikit::Size cell{100, 140};
    struct Case {
        const char* name;
        bool readAhead;      // the thumbnail brought into memory before the cell asks
        bool removeThumb;    // the thumbnail file deleted
    };
    for (const Case& c : {Case{"cold", false, false}, Case{"read ahead", true, false}, Case{"thumbnail missing", false, true}}) {
        SCOPED_TRACE(c.name);
        loader.clearMemory();
        loader.clearDisk();
        // This case has to come last, as the passes share one page. Removal is asserted, because a
        // thumbnail that was not there to begin with would make the case the same as the cold one.
        if (c.removeThumb) {
            ASSERT_TRUE(std::filesystem::remove(page->filePlaceholderImagePath()));
        }
        if (c.readAhead) {
            loader.prefetchPlaceholders({page});
            foundation::drainForTests();
            ASSERT_EQ(loader.placeholderCount(), 1u);
        }
        auto view = std::make_shared<uikit::ImageView>();
        bool loaded = false;
        // The callback writes to a local of this pass, so the request has to finish before the
        // pass ends; the drain and idle() below see to that.
        loader.setPageImage(view, page, cell, [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(view->image());
        EXPECT_TRUE(loader.isWaiting(view.get()));
        if (c.readAhead) {
            EXPECT_EQ(view->image(), loader.pagePlaceholder(page));
            EXPECT_EQ(view->image()->pixelWidth(), 100);
        } else {
            EXPECT_EQ(view->image(), loader.paperFill(cell));
            EXPECT_EQ(loader.placeholderCount(), 0u);
        }
        foundation::drainForTests();
        idle();
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(std::filesystem::exists(page->filePlaceholderImagePath()));
        auto thumb = loader.pagePlaceholder(page);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), 100);
        EXPECT_NE(view->image(), thumb);  // the page's own picture once decoded
        EXPECT_NE(view->image(), loader.paperFill(cell));
    }
    loader.clearMemory();
}

TEST_F(DocDetailsTest, SelectionFollowsTapsSelectAllAndTheRecognisedMark) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Three", 3);
    auto pages = doc->files();
    // Recognised words on the third page alone are what switches the OCR button's mark below.
    pages[2]->setFileOther1("recognised words");
    auto vc = select(doc);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->title(), "0 Selected");
    EXPECT_FALSE(toolsActive(*vc));
    EXPECT_FALSE(vc->RightButton()->isSelected());
    vc->toolsAction(VQDocSelectVC::Delete);  // inert while nothing is chosen
    EXPECT_FALSE(vc->deleteCard);

    // Taps keep the order of choosing; the last unchosen page turns on Deselect All.
    vc->toggleItem(2);
    vc->toggleItem(0);
    EXPECT_EQ(vc->selectArray, (std::vector<std::shared_ptr<VqFile>>{pages[2], pages[0]}));
    EXPECT_EQ(vc->title(), "2 Selected");
    EXPECT_TRUE(toolsActive(*vc));
    // Pages 2 and 0 are chosen and just page 2 has recognised words, so one such page in the
    // choice is enough for the mark. Once it is taken out, leaving 0 and 1, the plain icon
    // returns.
    EXPECT_EQ(vc->ocrBtn->currentImage(), uikit::Image::named("icon_t"));
    EXPECT_FALSE(vc->RightButton()->isSelected());
    vc->toggleItem(1);
    EXPECT_TRUE(vc->RightButton()->isSelected());
    vc->toggleItem(2);
    EXPECT_FALSE(vc->RightButton()->isSelected());
    EXPECT_EQ(vc->ocrBtn->currentImage(), uikit::Image::named("icon_ocr"));
    vc->toggleItem(7);  // a stale item changes nothing
    EXPECT_EQ(vc->selectArray.size(), 2u);

    // The shown cell draws the chosen look.
    vc->view()->layoutIfNeeded();
    // Items 0 and 1 are chosen at this point, so the first cell has to show itself selected.
    auto cell = std::dynamic_pointer_cast<VQDocSelectCell>(vc->collectView->cellForItem(uikit::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelect());
    EXPECT_TRUE(cell->selectBtn->isSelected());

    // Select all puts the pages in document order; deselect all empties the choice.
    vc->SelectAllAction();
    EXPECT_EQ(vc->selectArray, pages);
    EXPECT_EQ(vc->title(), "3 Selected");
    vc->SelectAllAction();
    EXPECT_TRUE(vc->selectArray.empty());
    EXPECT_FALSE(toolsActive(*vc));
}

TEST_F(DocDetailsTest, SelectionOpenedByALongPressStartsWithThePage) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("One", 1);
    auto vc = select(doc, {{"selectArray", foundation::Value(foundation::Array{foundation::Value(doc->files().front())})},
                           {"SelectIndex", foundation::Value(std::int64_t(5))}});  // a stale index is ignored
    ASSERT_TRUE(vc);
    // Time is moved on so that anything delayed by the opening, with its index of 5 in a document
    // of one page, has run before the checks.
    foundation::RunLoop::main().advance(0.2);
    EXPECT_TRUE(vc->RightButton()->isSelected());
    EXPECT_EQ(vc->RightButton()->currentTitle(), "Deselect All");
    EXPECT_TRUE(toolsActive(*vc));

    // The grid form's long press opens it the same way, pushed over the document.
    VQUserDefaults::SaveData(true, "DocdetailsShowType");
    auto doc2 = docWithPages("Two", 2);
    auto screen = open(doc2);
    ASSERT_TRUE(screen);
    screen->collectionView->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(screen->collectionView->cellForItem(uikit::IndexPath::forItem(1, 0)));
    ASSERT_TRUE(cell);
    cell->longPressAction();
    idle();
    auto top = std::dynamic_pointer_cast<VQDocSelectVC>(screen->navigationController()->topViewController());
    ASSERT_TRUE(top);
    // Just the pressed page is chosen, and its zero-based index is handed along with it.
    EXPECT_EQ(top->selectArray, (std::vector<std::shared_ptr<VqFile>>{doc2->files()[1]}));
    EXPECT_EQ(top->SelectIndex, 1);
}

TEST_F(DocDetailsTest, SelectionDeleteTombstonesRenumbersAndPopsWhenEmpty) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Four", 4);
    auto pages = doc->files();
    auto vc = select(doc);
    ASSERT_TRUE(vc);
    // The controller is fetched while the screen is still on the stack; once popped, the screen
    // can no longer be relied on to name it.
    auto* nav = vc->navigationController();
    vc->toggleItem(1);
    vc->toggleItem(3);
    vc->toolsAction(VQDocSelectVC::Delete);
    ASSERT_TRUE(vc->deleteCard);
    EXPECT_EQ(vc->deleteCard->titleLbl->text(), localizedText("alert_DeleteAllItem"));
    vc->deleteCard->cancelBtnAction();  // a cancelled confirmation changes nothing
    idle();
    EXPECT_EQ(doc->files().size(), 4u);

    EventCounter changes("VQNotiDocHadChanged");
    vc->toolsAction(VQDocSelectVC::Delete);
    ASSERT_TRUE(vc->deleteCard);
    vc->deleteCard->saveBtnAction();
    idle();
    EXPECT_EQ(pages[1]->isDelete(), "1");
    EXPECT_EQ(pages[3]->isDelete(), "1");
    // The picture file is gone from disk while the record stays behind with its mark.
    EXPECT_FALSE(std::filesystem::exists(pages[1]->fileImagePath()));
    auto rest = doc->files();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], pages[0]);
    EXPECT_EQ(rest[1], pages[2]);
    // The survivors were pages 1 and 3, so the second one moves from 3 to 2. Both deletions
    // together post one event.
    EXPECT_EQ(rest[1]->fileOrder(), 2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(vc->selectArray.empty());
    EXPECT_EQ(vc->title(), "0 Selected");
    EXPECT_EQ(vc->pages().size(), 2u);
    EXPECT_EQ(nav->topViewController(), vc);

    // Deleting what is left takes the screen away.
    vc->SelectAllAction();
    vc->toolsAction(VQDocSelectVC::Delete);
    EXPECT_EQ(vc->deleteCard->titleLbl->text(), localizedText("alert_DeleteAllItem"));
    vc->deleteCard->saveBtnAction();
    idle();
    // Closing takes time after the deletion, so the clock is moved on a second before the stack is
    // examined.
    foundation::RunLoop::main().advance(1);
    EXPECT_TRUE(doc->files().empty());
    EXPECT_NE(nav->topViewController(), vc);
}

TEST_F(DocDetailsTest, SelectionSaveWritesThePagesAndClaimsNoSuccessForAnUnreadableOne) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Save", 3);
    auto pages = doc->files();
    auto vc = select(doc);
    ASSERT_TRUE(vc);
    const size_t before = photoCount();
    vc->toggleItem(0);
    vc->toggleItem(2);
    // The count is returned at once, while the files are written in the background; the folder is
    // counted after that work is drained.
    EXPECT_EQ(vc->saveToPhotos(), 2u);
    foundation::drainForTests();
    idle();
    EXPECT_EQ(photoCount(), before + 2);
    EXPECT_EQ(uikit::ProgressHUD::shared().statusLabel()->text(), localizedText("alert_SavePhotos"));

    // The message view is shared and still holds the success text of the first save, which would
    // spoil the check below.
    uikit::ProgressHUD::shared().resetForTests();
    std::filesystem::remove(pages[1]->fileImagePath());
    vc->toggleItem(1);
    // Pages 0, 2 and now 1 are chosen. The two readable ones are written a second time as new
    // files, hence four more than at the start.
    EXPECT_EQ(vc->saveToPhotos(), 2u);  // the unreadable page is left out
    foundation::drainForTests();
    idle();
    EXPECT_EQ(photoCount(), before + 4);
    auto status = uikit::ProgressHUD::shared().statusLabel();
    // After the reset there may be no label at all, which is as good as one with another text.
    EXPECT_TRUE(!status || status->text() != localizedText("alert_SavePhotos"));
}

TEST_F(DocDetailsTest, SelectionMoreHandsACopyOfThePagesToThePagePicker) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Pick", 3);
    std::vector<VQScreenMakers::Args> asked;
    VQScreenMakers::set("VQFileMoveVC", [&asked](const VQScreenMakers::Args& args) -> uikit::ViewControllerPtr {
        asked.push_back(args);
        return std::make_shared<BaseViewController>("VQFileMoveVC");
    });
    auto vc = select(doc);
    ASSERT_TRUE(vc);
    vc->toggleItem(2);
    vc->toggleItem(0);
    VQDocMoreVC sheet;
    for (int row : {0, 1, 2}) vc->DocMoreDidSelectedIndexPath(uikit::IndexPath::forRow(row, 0), "", 3, sheet);
    ASSERT_EQ(asked.size(), 2u);  // row 2 does nothing
    // Row 0 asks the picker for type 3 and row 1 for type 2; both use the same screen, which tells
    // them apart by this number.
    EXPECT_EQ(asked[0].at("type").asInt(), 3);
    EXPECT_EQ(asked[1].at("type").asInt(), 2);
    auto handed = asked[0].at("managerArray").array();
    ASSERT_EQ(handed.size(), 2u);
    // The pages arrive in the order they were chosen, so the third page comes before the first.
    EXPECT_EQ(handed[0].objectAs<VqFile>(), doc->files()[2]);
    vc->selectArray.clear();  // the picker's list is its own
    EXPECT_EQ(asked[0].at("managerArray").array().size(), 2u);
}

}  // namespace

// The floating camera button leaves the first page's date and size in
// sight, the document's only page too, on a notched phone and on the short
// iPhone SE (where a card as wide as the screen ran under it).
TEST_F(DocDetailsTest, TheFirstPagesDateAndSizeShowBesideTheCameraButton) {
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::iphoneSE()}) {
        for (int pages : {1, 3}) {
            // The device is set before the relaunch, so that the shell is laid out for its screen
            // size.
            useDevice(device);
            ASSERT_TRUE(relaunch());
            auto vc = open(docWithPages("Trip", pages));
            ASSERT_TRUE(vc);
            const VQDocDetailsCell* first = nullptr;
            // The whole view tree is searched for the visible cell whose top is highest in window
            // coordinates. The order of subviews need not follow the page order, so the first cell
            // met may not be the first page's.
            std::function<void(const uikit::View&)> walk = [&](const uikit::View& v) {
                if (auto* c = dynamic_cast<const VQDocDetailsCell*>(&v); c && !c->isHidden())
                    if (!first || c->convertRect(c->bounds(), nullptr).minY() < first->convertRect(first->bounds(), nullptr).minY())
                        first = c;
                for (auto& s : v.subviews()) walk(*s);
            };
            walk(window());
            ASSERT_TRUE(first) << device.name;
            const auto& button = vc->AddButton();
            // The button and the labels have different parents, so all frames are converted to
            // window coordinates before they are compared.
            const auto buttonFrame = button->convertRect(button->bounds(), nullptr);
            for (const auto& label : {first->DateLbl, first->SizeLbl}) {
                const auto f = label->convertRect(label->bounds(), nullptr);
                EXPECT_FALSE(f.intersects(buttonFrame)) << device.name << ", " << pages << " pages: \"" << label->text()
                                                        << "\" under the camera button";
                // The labels must also end above the toolbar, which could cover them on the short
                // screen even when the button does not.
                EXPECT_LE(f.maxY(), vc->toolView->convertRect(vc->toolView->bounds(), nullptr).minY()) << device.name;
            }
        }
    }
}
