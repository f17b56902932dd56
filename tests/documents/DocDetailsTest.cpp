// The document screen: its More rows, the reload rules of its change event,
// rename, the page label's page under the middle, and the indices it is
// handed by the viewer and by long-pressed cells.
#include "documents/VQDocDetailsVC.h"

#include <filesystem>

#include "platform/uikit/NavigationController.h"
#include "scripts/tools/SeedLibrary.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

namespace {

class DocDetailsTest : public ShellTest {
protected:
    void TearDown() override {
        VQScreenMakers::set("VQDocDetailsVC", nullptr);
        ShellTest::TearDown();
    }
    std::shared_ptr<VqDoc> docWithPages(const std::string& name, int pages) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name);
        for (int i = 1; i <= pages; ++i) {
            auto jpeg = seedtool::drawnPage(name, i, pages);
            std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
            auto f = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, d, bytes, true, i);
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
        installDocumentScreens();
        auto vc = std::dynamic_pointer_cast<VQDocDetailsVC>(VQScreenMakers::make("VQDocDetailsVC", {{"vqDoc", foundation::Value(doc)}}));
        if (!vc) return nullptr;
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        auto nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().at(1));
        tabs->setSelectedIndex(1);
        nav->push(vc, false);
        vc->view();
        idle();
        return vc;
    }
};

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
        ASSERT_EQ(icons.size(), titles.size());
        for (size_t i = 0; i < titles.size(); ++i)
            EXPECT_EQ(titles[i] == "Button_Reorder", icons[i] == "more_options_reorder") << c.pages;
        EXPECT_EQ(icons.back(), "pic_preview_more_delete");
    }
}

TEST(DocDetailsRules, PageLabelCountsByThePitchNotTheItemHeight) {
    // Items 512 high with 8 between: page n spans [(n-1)*520, n*520).
    const double h = 512, gap = 8, view = 600;
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(0, view, h, gap), 1);
    // The middle of the view 10 points into page 70; dividing by the item
    // height alone would say 71.
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(69 * 520 + 10 - view / 2, view, h, gap), 70);
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(499 * 520 + 519 - view / 2, view, h, gap), 500);
    EXPECT_EQ(VQDocDetailsVC::pageIndexAt(0, view, 0, 0), 0);
}

TEST(DocDetailsRules, OnlyTheStarToggleSkipsTheGridReload) {
    using foundation::Value;
    EXPECT_TRUE(VQDocDetailsVC::reloadsGrid(Value()));
    EXPECT_TRUE(VQDocDetailsVC::reloadsGrid(Value(foundation::Dictionary{{"other", true}})));
    EXPECT_FALSE(VQDocDetailsVC::reloadsGrid(Value(foundation::Dictionary{{"changestar", true}})));
    EXPECT_FALSE(VQDocDetailsVC::reloadsGrid(Value(foundation::Dictionary{{"changestar", false}})));
}

TEST_F(DocDetailsTest, ChangeEventsReloadExceptTheStarAndTheStarIsSaved) {
    ASSERT_TRUE(launch());
    auto doc = docWithPages("Solo", 2);
    auto vc = open(doc);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->files.size(), 2u);
    EXPECT_EQ(vc->sizeLbl->text().substr(0, 6), "2P \u00B7 ");
    const int before = vc->gridReloads;
    EventCounter changes("VQNotiDocHadChanged");
    vc->toolAction(102);
    idle();
    EXPECT_TRUE(doc->isStar());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(vc->gridReloads, before);
    EXPECT_EQ(vc->StarBtn->currentTitle(), localizedText("Button_Starred"));
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_EQ(vc->gridReloads, before + 1);
    vc->toolAction(999);  // an unknown tag does nothing
    EXPECT_TRUE(doc->isStar());
}

TEST_F(DocDetailsTest, RenameTakesTheUniqueNameAndIgnoresBlankOrUnchanged) {
    ASSERT_TRUE(launch());
    docWithPages("Solo", 1);
    auto doc = docWithPages("Other", 1);
    auto vc = open(doc);
    ASSERT_TRUE(vc);
    EventCounter changes("VQNotiDocHadChanged");
    vc->renameConfirmed("Other");
    vc->renameConfirmed("   ");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(doc->name(), "Other");
    vc->renameConfirmed("Solo");
    idle();
    EXPECT_EQ(doc->name(), "Solo(1)");
    EXPECT_EQ(vc->titleLbl->text(), "Solo(1)");
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(DocDetailsTest, AnEmptyDocumentDimsShareAndSelect) {
    ASSERT_TRUE(launch());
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
    const auto offset = vc->collectionView->contentOffset();
    for (std::int64_t index : {3, 7, -1}) {
        VQNotification::PostNotificationWithName("PageDetailsHadScroll",
                                                 foundation::Value(foundation::Dictionary{{"currentIndex", index}}));
        idle();
        EXPECT_EQ(vc->collectionView->contentOffset().y, offset.y) << index;
    }
    VQNotification::PostNotificationWithName("PageDetailsHadScroll", foundation::Value(foundation::Dictionary{{"x", 1}}));
    // A cell that shows a page of another document is not remembered.
    auto stranger = std::make_shared<VQDocDetailsCell>("VQDocDetailsCell");
    stranger->setVqfile(docWithPages("Else", 1)->files().front(), 1);
    vc->DocDetailsCelllongPress(stranger);
    EXPECT_FALSE(vc->pressCell.lock());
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
    auto cellFor = [&](size_t i) {
        auto c = std::make_shared<VQDocDetailsCell>("VQDocDetailsCell");
        c->BassVC = vc;
        c->setVqfile(vc->files.at(i), std::int64_t(i) + 1);
        return c;
    };
    auto pages = doc->files();
    ASSERT_EQ(pages.size(), 4u);
    ASSERT_TRUE(pages[0]->isCover());
    cellFor(2)->makeCover();
    EXPECT_FALSE(pages[0]->isCover());
    EXPECT_TRUE(pages[2]->isCover());
    // Deleting the cover and a middle page: the rest are 1..n and the first is the cover.
    cellFor(2)->deletePage();
    cellFor(0)->deletePage();
    auto rest = doc->files();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], pages[1]);
    EXPECT_EQ(rest[1], pages[3]);
    for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i]->fileOrder(), std::int64_t(i) + 1);
    EXPECT_TRUE(rest[0]->isCover());
    EXPECT_EQ(pages[2]->isDelete(), "1");
    EXPECT_EQ(vc->files.size(), 2u);
}

TEST_F(DocDetailsTest, InformationLocationComesFromTheFolderRecords) {
    ASSERT_TRUE(launch());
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
    std::filesystem::remove(page->fileImagePath());
    auto cell = std::make_shared<VQDocDetailsCell>("VQDocDetailsCell");
    cell->setVqfile(page, 1);
    EXPECT_FALSE(cell->saveToPhotos());
}

}  // namespace
