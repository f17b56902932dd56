// The search pop-over on iPad: the search hosted by the container, and the
// folder pane it opens, with the search's own settings, its bar, index
// strip, commands and the screens it opens on the pop-over's stack.
#include "library/ipad/VQFolderDetails_iPad.h"
#include "library/ipad/VQLeftContentVC_iPad.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/screens/VQSearchVC.h"
#include "platform/foundation/Files.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQNamedPlaceholderVC.h"
#include "store/Localization.h"
#include "tests/library_ipad/IPadTest.h"

namespace {

using foundation::Value;

class SearchPopOverTest : public IPadTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so nothing it registers can replace the maker set below.
        IPadTest::SetUp();
        // The document pane records the document it was opened with.
        VQScreenMakers::set("VQDocDetails_iPad", [this](const VQScreenMakers::Args& a) -> uikit::ViewControllerPtr {
            openedDoc = VQIPadArgs::object<VqDoc>(a, "vqDoc");
            return std::make_shared<VQNamedPlaceholderVC>("VQDocDetails_iPad", a);
        });
    }
    void TearDown() override {
        // The makers are held statically and outlive a test, and the one for documents captures
        // this fixture. Clearing the names keeps a later test from calling into a destroyed
        // object.
        for (const char* name : {"VQDocDetails_iPad", "VQFolderDetails_iPad", "VQSearchVC"}) VQScreenMakers::set(name, nullptr);
        IPadTest::TearDown();
    }
    // The search pop-over, opened as the library pane opens it.
    std::shared_ptr<VQSearchVC> openSearch(const std::shared_ptr<VqFolder>& in = nullptr) {
        VQScreenMakers::Args args{{"contentType", Value(std::int64_t(1))}};
        if (in) args["vqFolder"] = Value(in);
        pop = present(args);
        // Null comes back both when no container opened and when it hosts something other than the
        // search, so callers that use the result assert it first.
        return pop ? std::dynamic_pointer_cast<VQSearchVC>(pop->hostedScreen()) : nullptr;
    }
    void type(VQSearchVC& search, const std::string& text) {
        search.searchBar->setText(text);
        // The delegate method is called by hand, as typing would do. The bar gets the text first
        // so that it agrees with the argument, and idle lets the resulting work finish before
        // results are read.
        search.searchBarTextDidChange(*search.searchBar, text);
        idle();
    }
    uikit::NavigationController& stack() { return *pop->navigation(); }
    std::string top() { return stack().topViewController()->className(); }
    // A folder pane pushed on the pop-over's stack.
    std::shared_ptr<VQFolderDetails_iPad> openPane(const std::shared_ptr<VqFolder>& f) {
        // A container is opened only if the test has none yet. Further panes go onto the same
        // stack, so a search opened earlier stays beneath them.
        if (!pop) openSearch();
        auto pane = std::dynamic_pointer_cast<VQFolderDetails_iPad>(
            VQScreenMakers::make("VQFolderDetails_iPad", {{"vqFolder", Value(f)}}));
        EXPECT_TRUE(pane);
        stack().push(pane, false);
        idle();
        return pane;
    }
    void tapItem(uikit::CollectionView& cv, uikit::IndexPath ip) {
        // Cells exist only after a layout pass, so without it cellForItem could find nothing to
        // tap.
        cv.layoutIfNeeded();
        auto cell = cv.cellForItem(ip);
        ASSERT_TRUE(cell) << ip.section << "," << ip.row;
        // Converting to a null view gives window coordinates, which the window's tap expects. The
        // point lies a third of the way across the cell and halfway down.
        window().tap(cell->convertPoint({cell->bounds().width() / 3, cell->bounds().height() / 2}, nullptr));
        advance(0.5);
        idle();
    }
    std::shared_ptr<VQPopContentVC_iPad> pop;
    std::shared_ptr<VqDoc> openedDoc;
};

TEST_F(SearchPopOverTest, TheSearchFillsThePanelAndOpensTheIPadPanes) {
    auto bills = folder("Tax Bills");
    auto inside = doc("Tax return", bills);
    doc("OLD TAXES");
    doc("Memo");
    launchPad();
    auto search = openSearch();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isPad);
    EXPECT_EQ(registry->popContentVC, pop);
    auto panel = VQPopContentVC_iPad::panelSize(uikit::DeviceProfile::ipad().screenSize);
    EXPECT_NEAR(search->view()->frame().width(), panel.width, 0.01);
    EXPECT_NEAR(search->collectionView()->layout.itemSize.width, panel.width, 0.01);
    EXPECT_EQ(setting("SearchShowType"), Value("SearchShowList"));

    type(*search, "tax");
    // Matching ignores case and reaches into folders: "Tax return" inside Tax Bills, "OLD TAXES"
    // and the folder itself count, "Memo" does not.
    ASSERT_EQ(search->dataArray.size(), 3u);
    EXPECT_EQ(search->countText(), "3 results containing 'tax'");
    // Documents first, then the folder.
    EXPECT_EQ(search->dataArray.back(), bills);

    // The folder opens the iPad folder pane on the pop-over's stack, and a
    // document there the iPad document pane.
    tapItem(*search->collectionView(), {0, 2});
    ASSERT_EQ(top(), "VQFolderDetails_iPad");
    auto pane = std::dynamic_pointer_cast<VQFolderDetails_iPad>(stack().topViewController());
    EXPECT_EQ(pane->vqFolder, bills);
    EXPECT_EQ(pane->titleLbl->text(), "Tax Bills");
    tapItem(*pane->collectionView(), {0, 0});
    EXPECT_EQ(top(), "VQDocDetails_iPad");
    EXPECT_EQ(openedDoc, inside);

    // A document among the results opens the same pane.
    stack().popTo(search.get(), false);
    idle();
    // Cleared so that the check below can't pass on the document recorded by the earlier tap.
    openedDoc.reset();
    tapItem(*search->collectionView(), {0, 0});
    EXPECT_EQ(top(), "VQDocDetails_iPad");
    // Compared with the first result instead of a named document, because the order of the two
    // documents is not fixed by this test.
    EXPECT_EQ(openedDoc, search->dataArray.front());

    // Cancel closes the pop-over.
    stack().popTo(search.get(), false);
    idle();
    tapView(search->cancelBtn);
    advance(1);
    EXPECT_EQ(registry->popContentVC, nullptr);
    EXPECT_EQ(window().rootViewController()->presentedViewController(), nullptr);
}

// A window narrowed on the desktop holds the panel inside it, with the search
// as wide as the panel; a whole screen keeps the panel's own size.
TEST_F(SearchPopOverTest, ThePanelAndItsSearchFitTheWindow) {
    doc("Memo");
    launchPad();
    const auto screen = uikit::DeviceProfile::ipad().screenSize;
    const auto whole = VQPopContentVC_iPad::panelSize(screen);
    // Each side is limited on its own to the window less 40. A window 667 wide gives a panel of
    // 627, one 500 high gives 460 and one 600 high gives 560, while a side with room enough keeps
    // its whole size.
    const struct {
        uikit::Size window, panel;
    } cases[] = {
        {screen, whole},
        {{667, 1366}, {667 - 40, whole.height}},
        {{667, 500}, {667 - 40, 500 - 40}},
        {{1366, 600}, {whole.width, 600 - 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width) + " x " + std::to_string(c.window.height));
        // The window is resized before the search opens, so the panel is laid out for the new size
        // from the start.
        window().setHostSize(c.window);
        idle();
        ASSERT_TRUE(window().bounds().size == c.window);
        auto search = openSearch();
        ASSERT_TRUE(search);
        advance(0.5);
        // The frame is taken in window coordinates, because the bounds check below compares it
        // with the window itself.
        const auto panel = pop->contentView->convertRect(pop->contentView->bounds(), nullptr);
        EXPECT_NEAR(panel.width(), c.panel.width, 0.01);
        EXPECT_NEAR(panel.height(), c.panel.height, 0.01);
        const auto w = window().bounds();
        EXPECT_TRUE(panel.minX() >= 0 && panel.minY() >= 0 && panel.maxX() <= w.maxX() && panel.maxY() <= w.maxY())
            << "the panel at " << panel.x() << "," << panel.y();
        EXPECT_NEAR(search->view()->frame().width(), c.panel.width, 0.01);
        EXPECT_NEAR(search->searchBarBgview->frame().width(), c.panel.width, 0.01);
        tapView(search->cancelBtn);
        advance(1);
        // An ASSERT, since a container left open would still be presented when the next size is
        // tried.
        ASSERT_EQ(window().rootViewController()->presentedViewController(), nullptr);
    }
}

TEST_F(SearchPopOverTest, TheLibraryPaneSearchBarOpensTheSearchForItsFolder) {
    auto bills = folder("Bills");
    launchPad();
    auto pane = std::dynamic_pointer_cast<VQLeftContentVC_iPad>(VQControllerClass::recentController());
    ASSERT_TRUE(pane && pane->searchBar);
    // The bar opens the pop-over as soon as editing begins. The test did not open it through
    // openSearch, so the container is read from the registry and not from pop.
    pane->searchBarTextDidBeginEditing(*pane->searchBar);
    idle();
    auto open = std::dynamic_pointer_cast<VQPopContentVC_iPad>(registry->popContentVC);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->contentType, 1u);
    auto search = std::dynamic_pointer_cast<VQSearchVC>(open->hostedScreen());
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isPad);
    // The pane stands at the library's top level after launch, so the search gets no folder even
    // though one exists.
    EXPECT_EQ(search->vqFolder, nullptr);
    (void)bills;
}

TEST_F(SearchPopOverTest, TheGridSwitchIsSharedBetweenTheFolderPaneAndTheSearch) {
    auto bills = folder("Bills");
    // Four documents are one more than a grid row holds, so the last must wrap onto a second row.
    for (auto n : {"A", "B", "C", "D"}) doc(n, bills);
    launchPad();
    auto search = openSearch();
    ASSERT_TRUE(search);
    auto pane = openPane(bills);
    EXPECT_FALSE(pane->isGrid());
    double W = pane->collectionView()->frame().width();
    EXPECT_EQ(pane->collectionView()->layout.itemSize, (uikit::Size{W, 72}));

    tapView(pane->moreBtn);
    ASSERT_TRUE(pane->popVC && pane->popVC->presentingViewController());
    EXPECT_EQ(pane->popVC->preferredContentSize, (uikit::Size{131, 150}));
    // The button names the layout it will switch to, not the current one, so it offers the grid
    // while the list is showing.
    EXPECT_EQ(pane->layoutBtn->currentTitle(), localizedText("Alert_GridView"));
    tapView(pane->layoutBtn);
    advance(1);
    EXPECT_EQ(setting("SearchShowType"), Value("SearchShowGrids"));
    EXPECT_FALSE(pane->popVC->presentingViewController());
    // Three to a row, the thumbnails at 132:171 above the card's foot.
    auto& cv = *pane->collectionView();
    cv.layoutIfNeeded();
    auto item = cv.layout.itemSize;
    // The gaps take 20 points of the row and three items share the rest; a width of 620 would give
    // items of 200.
    EXPECT_NEAR(item.width, (W - 20) / 3, 1e-9);
    EXPECT_EQ(item, VQDocCollectionCell::gridItemSize(item.width, 132.0 / 171));
    EXPECT_NEAR(cv.frameForItem({0, 2}).y(), cv.frameForItem({0, 0}).y(), 1e-9);
    EXPECT_GT(cv.frameForItem({0, 3}).y(), cv.frameForItem({0, 0}).y());
    // The search behind follows.
    EXPECT_TRUE(search->isGrid());
    const auto searchItem = search->collectionView()->layout.itemSize;
    // The search's own item width goes into the formula, so this checks its proportions without
    // assuming the pane's width. Writing 132.0 avoids integer division, which would make the ratio
    // 0.
    EXPECT_EQ(searchItem, VQDocCollectionCell::gridItemSize(searchItem.width, 132.0 / 171));

    // The search's own switch goes back to the list and is kept for the next opening.
    stack().popTo(search.get(), false);
    idle();
    tapView(search->layoutBtn);
    // The pane stored the grid and the search now stores the list under the same key, so whichever
    // screen switched last decides for both.
    EXPECT_EQ(setting("SearchShowType"), Value("SearchShowList"));
    EXPECT_FALSE(search->isGrid());
}

TEST_F(SearchPopOverTest, TheFolderPaneUsesTheSearchSettingsNotThoseOfAllScans) {
    auto bills = folder("Bills");
    auto empty = folder("Empty", bills);
    doc("Water", bills);
    // The two groups of settings are given opposite values on purpose: name order without
    // subtitles for all scans, kind order with subtitles for the search. A pane reading the wrong
    // keys would fail the section titles below. They are saved before launch, so the screens find
    // them when they load.
    VQUserDefaults::SaveData(Value("AllScannerSortByName"), "AllScannerSortBy");
    VQUserDefaults::SaveData(Value(false), "ShowSubtitle");
    VQUserDefaults::SaveData(Value("SearchSortByKind"), "SearchSortBy");
    VQUserDefaults::SaveData(Value(true), "SearchShowSubtitle");
    launchPad();
    auto pane = openPane(bills);
    // The literal kind keys, folders first.
    EXPECT_EQ(pane->titleArray, (std::vector<VQSectionKey>{Value("Folders"), Value("Docs")}));
    // Section headers have a height because SearchShowSubtitle is on, although ShowSubtitle is
    // off.
    EXPECT_EQ(pane->collectionView()->frameForSupplementary(uikit::CollectionElementKindSectionHeader, 0).height(), 32);
    EXPECT_FALSE(pane->showsIndex());
    EXPECT_EQ(pane->selectBtn->alpha(), 1);

    // An empty folder: one empty section, the select button dimmed and deaf.
    auto none = openPane(empty);
    auto& cv = *none->collectionView();
    // An empty folder still reports one section with no items, so code that asks for section 0
    // stays valid.
    EXPECT_EQ(cv.numberOfSections(), 1);
    EXPECT_EQ(cv.numberOfItems(0), 0);
    EXPECT_EQ(none->selectBtn->alpha(), 0.4);
    EXPECT_FALSE(none->selectBtn->isUserInteractionEnabled());
    EXPECT_TRUE(none->footStr.empty());
}

TEST_F(SearchPopOverTest, TheIndexStripShowsOnlyForNameSectionsAndIsCentred) {
    auto bills = folder("Bills");
    // Four different initials give four sections in name order, and with them four entries in the
    // strip.
    for (auto n : {"Apple", "Berry", "Cherry", "Date"}) doc(n, bills);
    VQUserDefaults::SaveData(Value("SearchSortByName"), "SearchSortBy");
    VQUserDefaults::SaveData(Value(true), "SearchShowSubtitle");
    launchPad();
    auto pane = openPane(bills);
    ASSERT_TRUE(pane->showsIndex());
    auto strip = pane->collectionViewIndex()->frame();
    auto list = pane->collectionView()->frame();
    // Four entries make a strip 64 high, which is 16 for each. It sits flush with the right edge
    // of the list and is centred on the list's height, not on the screen's.
    EXPECT_EQ(strip.height(), 64);
    EXPECT_EQ(strip.width(), 14);
    EXPECT_EQ(strip.x(), list.width() - 14);
    EXPECT_NEAR(strip.center().y, list.center().y, 1e-9);
    // The last row scrolls no further than the end of the content.
    pane->collectionViewIndexDidSelect(*pane->collectionViewIndex(), 3, "D");
    auto& cv = *pane->collectionView();
    // The maximum with 0 covers content shorter than the list, where the difference is negative
    // and the offset must stay at the top.
    EXPECT_LE(cv.contentOffset().y, std::max(0.0, cv.contentSize().height - cv.frame().height()));
    // Index 9 lies beyond the four sections, so the call must return without using it to look one
    // up.
    pane->collectionViewIndexDidSelect(*pane->collectionViewIndex(), 9, "?");  // ignored

    VQUserDefaults::SaveData(Value("SearchSortByCreate"), "SearchSortBy");
    // The new order is saved first because the pane reads the setting when this notification
    // reaches it.
    VQNotification::PostNotificationWithName("SortHadChange");
    idle();
    EXPECT_FALSE(pane->showsIndex());
}

TEST_F(SearchPopOverTest, SavingTheSortSheetClosesItAndTheMoreMenuUnderIt) {
    auto bills = folder("Bills");
    launchPad();
    auto pane = openPane(bills);
    pane->moreBtnAction();
    advance(1);
    ASSERT_TRUE(pane->popVC && pane->popVC->presentingViewController());
    // The sheet is presented while the more menu is still open, so two presentations are stacked
    // and one notification has to take down both.
    pane->moreViewAction(pane->sortBtn);
    advance(1);
    ASSERT_TRUE(pane->layoutVC && pane->layoutVC->presentingViewController());
    VQNotification::PostNotificationWithName("SortHadChange");  // the sheet's Save
    advance(1);
    EXPECT_FALSE(pane->layoutVC->presentingViewController());
    EXPECT_FALSE(pane->popVC->presentingViewController());
}

TEST_F(SearchPopOverTest, TheBarOffersANewFolderOnlyWithinTheDepthLimit) {
    std::shared_ptr<VqFolder> f;
    std::vector<std::shared_ptr<VqFolder>> chain;
    // Each folder takes the previous one as its parent, so L0 is at the top level and L5 at the
    // sixth. The call reads f before the assignment replaces it.
    for (int i = 0; i < 6; ++i) chain.push_back(f = folder("L" + std::to_string(i), f));
    launchPad();
    struct Case {
        std::shared_ptr<VqFolder> folder;
        size_t buttons;
    } cases[] = {{chain[0], 3}, {chain[5], 2}};
    for (auto& c : cases) {
        auto pane = openPane(c.folder);
        auto& items = pane->navigationItem().rightBarButtonItems;
        // The new-folder button is the third item and is left out at the sixth level, giving 2.
        // UIKit places the first item at the right edge, so the more and select buttons keep their
        // places either way.
        ASSERT_EQ(items.size(), c.buttons) << c.folder->name();
        EXPECT_EQ(items[0]->customView, pane->moreBtn);
        EXPECT_EQ(items[1]->customView, pane->selectBtn);
        EXPECT_EQ(items[0]->customView->frame().width(), 30);
    }
}

TEST_F(SearchPopOverTest, RenameStampsTheDateAndANewSubfolderTakesAFreeName) {
    auto parent = folder("Parent");
    folder("Taxes", parent);
    auto mine = folder("Mine", parent);
    auto taken = folder(localizedText("Alert_NewFolder"), mine);
    auto before = mine->modifyDate();
    launchPad();
    auto pane = openPane(mine);
    EventCounter changed("VQNotiDocHadChanged");
    // Confirming the unchanged name has to do nothing: no notification, no new date and no suffix
    // caused by a clash with itself.
    pane->renameConfirmed("Mine");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(mine->modifyDate(), before);
    // Time moves on before the real rename, because the check below needs a date strictly later
    // than the old one.
    foundation::RunLoop::main().advance(5);
    pane->renameConfirmed("Taxes");
    // A sibling is already called "Taxes", so the free name is "Taxes(1)". A folder's directory
    // carries its name, so it has to be renamed along with the record.
    EXPECT_EQ(mine->name(), "Taxes(1)");
    EXPECT_EQ(pane->titleLbl->text(), "Taxes(1)");
    EXPECT_GT(mine->modifyDate(), before);
    EXPECT_TRUE(foundation::files::exists(parent->folderPath() + "/sub_Folder/Taxes(1)"));
    // One notification in total: none from the unchanged name and one from the rename.
    EXPECT_EQ(changed.count(), 1);

    pane->createFolder(localizedText("Alert_NewFolder"));
    auto subs = mine->sub_folder();
    ASSERT_EQ(subs.size(), 2u);
    // The order of the subfolders is not assumed; the new one is whichever is not the folder made
    // before.
    auto made = subs[0] == taken ? subs[1] : subs[0];
    EXPECT_EQ(made->name(), localizedText("Alert_NewFolder") + "(1)");
    EXPECT_TRUE(foundation::files::isDirectory(mine->folderPath() + "/sub_Folder/" + made->name()));
    // The pane rebuilt through the notification.
    EXPECT_EQ(pane->allscansArray.size(), 2u);
}

TEST_F(SearchPopOverTest, DeletingTheFolderPopsThePaneAndTheSearchReloads) {
    auto bills = folder("Bills");
    doc("Water", bills);
    launchPad();
    auto search = openSearch();
    ASSERT_TRUE(search);
    // Only the folder's name contains "bill", so it is the single result and its deletion must
    // empty the list.
    type(*search, "bill");
    ASSERT_EQ(search->dataArray.size(), 1u);
    auto pane = openPane(bills);
    tapView(pane->moreBtn);
    tapView(pane->deleteBtn);
    advance(1);
    auto card = findView<VQFileMoveView>(window());
    ASSERT_TRUE(card);
    card->saveBtnAction();
    advance(1);
    idle();
    // The record stays and is marked with the string "1", while its directory is really removed
    // from disk.
    EXPECT_EQ(bills->isDelete(), "1");
    EXPECT_FALSE(foundation::files::exists(bills->folderPath()));
    // The pane has lost its folder and leaves the stack, but only the pane: the search beneath it
    // comes back with fresh results and the container stays open and registered.
    EXPECT_EQ(stack().topViewController(), search);
    EXPECT_TRUE(search->dataArray.empty());
    EXPECT_EQ(registry->popContentVC, pop);
}

}  // namespace
