// The iPad library pane: Recents and All Scans in the shell's left column,
// the selection sent to the right pane, folder drill-down, the layout's
// columns by orientation, kept offsets, the index strip and the commands.
#include "library/ipad/VQIPadFolderActions.h"
#include "library/ipad/VQLeftContentVC_iPad.h"
#include "library/lists/VQDocCollectionCell.h"
#include "library/lists/VQNameAlert.h"
#include "library/model/VQFolderRename.h"
#include "platform/foundation/Files.h"
#include "store/Localization.h"
#include "platform/uikit/AlertController.h"
#include "shell/ui/VQFileMoveView.h"
#include "tests/library_ipad/IPadTest.h"

namespace {

using foundation::Value;

// Tests reach a pane either by a tap through the window or by calling its delegate methods
// directly. The helpers below depend on launchPad having filled in the registry.
class LeftPaneTest : public IPadTest {
protected:
    // Looked up afresh at each call, and null when the controller is missing or of another class.
    std::shared_ptr<VQLeftContentVC_iPad> recents() {
        return std::dynamic_pointer_cast<VQLeftContentVC_iPad>(VQControllerClass::recentController());
    }
    std::shared_ptr<VQLeftContentVC_iPad> allScans() {
        return std::dynamic_pointer_cast<VQLeftContentVC_iPad>(VQControllerClass::allScansController());
    }
    void showAllScans() {
        tapView(registry->sliderController->allScansBtn);
        idle();
    }
    // The pane on top of the All Scans stack.
    std::shared_ptr<VQLeftContentVC_iPad> topAllScans() {
        // With no folder open this is allScans() itself; after a folder has been pushed it is that
        // folder's pane.
        auto* nav = allScans()->navigationController();
        return std::dynamic_pointer_cast<VQLeftContentVC_iPad>(nav->topViewController());
    }
    // Selects an item of the pane's list as a tap on its cell would.
    void openItem(VQLeftContentVC_iPad& pane, const VQListItem& item) {
        // Turns a model item into an index path by walking the sections in title order. If an item
        // is listed twice, the last place wins.
        std::optional<uikit::IndexPath> ip;
        for (int s = 0; s < int(pane.titleArray.size()); ++s) {
            const auto& items = pane.dataDic.at(pane.titleArray[size_t(s)]);
            for (int r = 0; r < int(items.size()); ++r)
                if (items[size_t(r)] == item) ip = uikit::IndexPath{s, r};
        }
        ASSERT_TRUE(ip);
        // The delegate is called directly, so the item need not be scrolled into view.
        pane.didSelectItem(*pane.collectionView(), *ip);
        // Opening a folder pushes a pane, and half a second lets that transition end.
        advance(0.5);
    }
    void tapItem(VQLeftContentVC_iPad& pane, uikit::IndexPath ip) {
        auto& cv = *pane.collectionView();
        cv.layoutIfNeeded();
        auto f = cv.frameForItem(ip);
        // Scrolls the item into view, since a cell exists just for what is visible. An item at y
        // 300 gives offset 290; one at y 4 would give -6 and is held at 0.
        cv.setContentOffset({0, std::max(0.0, f.y() - 10)});
        idle();
        auto cell = cv.cellForItem(ip);
        ASSERT_TRUE(cell);
        auto r = cell->convertPoint({cell->bounds().width() / 3, cell->bounds().height() / 2}, nullptr);
        window().tap(r);
        idle();
    }
};

TEST_F(LeftPaneTest, RecentsListsSavedDocumentsNewestFirstAndSelectsForTheRightPane) {
    // The older document is inserted first but expected last, so the order must come from the
    // dates and not from insertion.
    auto older = doc("Older", 3);
    auto newer = doc("Newer", 1);
    launchPad();
    auto pane = recents();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->className(), "VQLeftContentVC_iPad");
    ASSERT_TRUE(pane->DocArray);
    EXPECT_EQ(*pane->DocArray, (std::vector<std::shared_ptr<VqDoc>>{newer, older}));
    EXPECT_EQ(pane->titleLbl->text(), localizedText("Home_Recent"));
    EXPECT_TRUE(pane->addFolderBtn->isHidden());

    // The counter starts after the launch, so a selection made while launching is not counted.
    EventCounter selected("leftContentSelectDoc_iPad");
    tapItem(*pane, {0, 1});
    // One tap has to show in three places: the registry, the notification's object and the cell's
    // highlight.
    EXPECT_EQ(registry->recentsDoc, older);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.objects[0].objectAs<VqDoc>(), older);
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(pane->collectionView()->cellForItem({0, 1}));
    EXPECT_TRUE(cell->docIsSelected());
    // A reload keeps the highlight on the registry's document only.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    // Cells are fetched again after the reload, because it may have handed the rows to other
    // cells.
    EXPECT_TRUE(std::dynamic_pointer_cast<VQDocCollectionCell>(pane->collectionView()->cellForItem({0, 1}))->docIsSelected());
    EXPECT_FALSE(std::dynamic_pointer_cast<VQDocCollectionCell>(pane->collectionView()->cellForItem({0, 0}))->docIsSelected());
}

// A save elsewhere (the camera's, the filter's) reloads the lists first and
// then names its document in the registry: Recents lights its card at once,
// with no further reload.
TEST_F(LeftPaneTest, ADocumentSavedElsewhereIsLitInRecentsWithoutAReload) {
    auto older = doc("Older", 3);
    launchPad();
    auto pane = recents();
    ASSERT_TRUE(pane);
    tapItem(*pane, {0, 0});
    // Looks the cell up at each use, as a reload can change which cell shows a row.
    auto card = [&](int row) {
        return std::dynamic_pointer_cast<VQDocCollectionCell>(pane->collectionView()->cellForItem({0, row}));
    };
    ASSERT_TRUE(card(0) && card(0)->docIsSelected());

    auto saved = doc("Saved", 1);
    // At this reload the registry still names Older, which moves from row 0 to row 1 as the newer
    // document comes in above it.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", Value(saved));
    idle();
    ASSERT_EQ(*pane->DocArray, (std::vector<std::shared_ptr<VqDoc>>{saved, older}));
    registry->recentsDoc = saved;
    // No idle() follows, so the highlight has to move during the post itself.
    VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", Value(saved));
    ASSERT_TRUE(card(0) && card(1));
    EXPECT_TRUE(card(0)->docIsSelected());
    EXPECT_FALSE(card(1)->docIsSelected());
}

// At the end of a long list the last card, select button and all, scrolls up
// clear of the round add-page button; a button elsewhere asks for no room.
TEST_F(LeftPaneTest, TheLastCardScrollsClearOfTheAddPageButton) {
    // Nine documents fill rows 0 to 8, enough to make the list scroll; the card checked below is
    // the last, row 8.
    for (int i = 1; i <= 9; ++i) doc("Doc " + std::to_string(i), 1);
    launchPad();
    auto pane = recents();
    ASSERT_TRUE(pane && pane->addPageBtn);
    auto& cv = *pane->collectionView();
    cv.setContentOffset(cv.maxContentOffset());
    idle();
    auto last = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem({0, 8}));
    ASSERT_TRUE(last);
    // Both rectangles are converted to window coordinates, as the button and the card sit in
    // different parents.
    const uikit::Rect select = last->SelectBtn->convertRect(last->SelectBtn->bounds(), nullptr);
    const uikit::Rect button = pane->addPageBtn->convertRect(pane->addPageBtn->bounds(), nullptr);
    // The 1e-9 absorbs rounding when the card ends exactly at the gap.
    EXPECT_LE(select.maxY() + VQIPadFolderActions::kAddPageGap, button.minY() + 1e-9);

    uikit::View holder(uikit::Rect{0, 0, 340, 1000});
    auto list = std::make_shared<uikit::View>(uikit::Rect{0, 100, 340, 900});
    auto floating = std::make_shared<uikit::View>();
    holder.addSubview(list);
    holder.addSubview(floating);
    // The list covers x 0 to 340 and y 100 to 1000. A button with its top at 902 covers the last
    // 98, and the gap of 8 makes the inset 106. One starting at x 345 or at y 1000 does not
    // overlap, so it needs none.
    struct Case {
        const char* name;
        uikit::Rect button;
        bool hidden;
        double inset;
    } cases[] = {
        {"over the lower right", {263, 902, 66, 66}, false, 1000 - 902 + 8},
        {"hidden", {263, 902, 66, 66}, true, 0},
        {"beside the list", {345, 902, 66, 66}, false, 0},
        {"below the list", {263, 1000, 66, 66}, false, 0},
    };
    for (const auto& c : cases) {
        floating->setFrame(c.button);
        floating->setHidden(c.hidden);
        EXPECT_DOUBLE_EQ(VQIPadFolderActions::insetClearOf(*list, *floating, 8), c.inset) << c.name;
    }
}

TEST_F(LeftPaneTest, TheReminderCardTakesTheFirstPlaceAndATapOnItDoesNothing) {
    auto a = doc("A", 2);
    auto b = doc("B", 1);
    launchPad();
    set("iCloudMainReminder", Value("1"));
    auto pane = recents();
    ASSERT_TRUE(pane->showsReminder());
    // The setting changed after the launch, so the list has to be asked for its items again.
    pane->collectionView()->reloadData();
    idle();
    // Two documents and the reminder card.
    EXPECT_EQ(pane->collectionView()->numberOfItems(0), 3);
    EventCounter selected("leftContentSelectDoc_iPad");
    pane->didSelectItem(*pane->collectionView(), {0, 0});
    EXPECT_EQ(selected.count(), 0);
    // The card shifts the documents down by one: item 2 is document 1, which is A, as B is newer
    // and comes first.
    pane->didSelectItem(*pane->collectionView(), {0, 2});
    EXPECT_EQ(registry->recentsDoc, a);

    // The select mark of the last document opens the selection with that
    // document chosen at its place in the documents.
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(pane->collectionView()->cellForItem({0, 2}));
    ASSERT_TRUE(cell);
    pane->docCellActionDelegate(0, a, *cell);
    idle();
    auto pop = std::dynamic_pointer_cast<VQPopContentVC_iPad>(registry->popContentVC);
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->contentType, 2u);
    EXPECT_EQ(pop->whereFrom, "recents");
    EXPECT_EQ(pop->selectArray, (VQListItems{a}));
    ASSERT_TRUE(pop->selectIndexPath);
    // The selection screen has no reminder card, so list row 2 arrives there as row 1.
    EXPECT_EQ(pop->selectIndexPath->row, 1);
    EXPECT_EQ(pop->dataArray, (VQListItems{b, a}));
}

TEST_F(LeftPaneTest, AllScansDrillsIntoFoldersAndBack) {
    auto bills = folder("Bills");
    // Water lies inside Bills, so the top level must not list it while the folder's own pane must.
    auto inBills = doc("Water", 1, bills);
    doc("Loose", 1);
    launchPad();
    showAllScans();
    auto top = allScans();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->leftContentType, 1u);
    // Every live pane follows the registry, the hidden Recents one too.
    EXPECT_EQ(recents()->leftContentType, 1u);
    EXPECT_EQ(top->titleLbl->text(), localizedText("Home_All_Scan"));
    EXPECT_FALSE(top->addFolderBtn->isHidden());
    ASSERT_EQ(top->allscansArray.size(), 3u);  // Starred, Bills, Loose

    // Open Bills.
    EventCounter changed("VQNotiDocHadChanged");
    openItem(*top, bills);
    auto pane = topAllScans();
    // The folder opens in a new pane on the same stack, with the top pane kept beneath it.
    ASSERT_NE(pane, top);
    EXPECT_EQ(pane->vqFolder, bills);
    EXPECT_EQ(registry->allScansFolder, bills);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(pane->titleLbl->text(), "Bills");
    EXPECT_EQ(pane->allscansArray, (VQListItems{inBills}));
    EXPECT_FALSE(pane->backBtn->isHidden());

    // Selecting inside a folder sets the All Scans document and announces it just as Recents does.
    EventCounter selected("leftContentSelectDoc_iPad");
    tapItem(*pane, {0, 0});
    EXPECT_EQ(registry->allScansDoc, inBills);
    EXPECT_EQ(selected.count(), 1);

    tapView(pane->backBtn);
    advance(0.5);
    EXPECT_EQ(topAllScans(), top);
    // Going back clears the folder and the document chosen in it, so the right pane is not left
    // with a selection from a closed folder.
    EXPECT_EQ(registry->allScansFolder, nullptr);
    EXPECT_EQ(registry->allScansDoc, nullptr);
}

TEST_F(LeftPaneTest, AnOpenFolderStaysOnTheAllScansStackWhileAnotherEntryIsShown) {
    auto bills = folder("Bills");
    doc("Water", 1, bills);
    launchPad();
    showAllScans();
    openItem(*allScans(), bills);
    auto pane = topAllScans();
    ASSERT_NE(pane, allScans());

    // Leaves by Recents and then by Settings, coming back to All Scans after each.
    for (auto& away : {registry->sliderController->recentsBtn, registry->sliderController->settingsBtn}) {
        tapView(away);
        idle();
        // The pane's view is out of the window, but the navigation stack still holds the pane.
        EXPECT_NE(pane->view()->window(), &window());
        showAllScans();
        // The very same pane must return; a rebuilt one would have lost its state.
        EXPECT_EQ(topAllScans().get(), pane.get());
        EXPECT_EQ(pane->view()->window(), &window()) << "the folder pane is shown again";
        EXPECT_EQ(pane->titleLbl->text(), "Bills");
    }
}

TEST_F(LeftPaneTest, TheStarredFolderPaneHasItsTitleNoNewFolderAndMarksTheSetting) {
    auto d = doc("Starry", 1);
    d->setIsStar(true);
    dm()->save();
    launchPad();
    showAllScans();
    auto top = allScans();
    ASSERT_FALSE(top->titleArray.empty());
    // Chosen by position, because the Starred entry is not a folder this test made and could pass
    // to openItem.
    top->didSelectItem(*top->collectionView(), {0, 0});  // the Starred folder comes first
    advance(0.5);
    auto pane = topAllScans();
    ASSERT_TRUE(pane->vqFolder);
    EXPECT_TRUE(pane->isStar);
    EXPECT_EQ(pane->titleLbl->text(), localizedText("Button_Starred"));
    EXPECT_TRUE(pane->addFolderBtn->isHidden());
    // The setting is on while the Starred pane is open and is cleared on the way back, as the last
    // line checks.
    EXPECT_TRUE(setting("iPad_SelectFolderIsStarred").asBool());
    // Starry lies in no folder; its star alone brings it here.
    EXPECT_EQ(pane->allscansArray, (VQListItems{d}));
    pane->backBtnAction();
    advance(0.5);
    EXPECT_FALSE(setting("iPad_SelectFolderIsStarred").asBool());
}

TEST_F(LeftPaneTest, AFolderAtTheDepthLimitOffersNoNewFolder) {
    std::shared_ptr<VqFolder> f;
    // Each folder becomes the parent of the next, so `f` ends as L5, the sixth level.
    for (int i = 0; i < 6; ++i) f = folder("L" + std::to_string(i), f);
    launchPad();
    showAllScans();
    auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftFolderVC_iPad");
    pane->leftContentType = 1;
    // Type and folder are set before the push, so that they are in place when the pane's view
    // loads.
    pane->vqFolder = f;
    allScans()->navigationController()->push(pane, false);
    idle();
    EXPECT_TRUE(pane->addFolderBtn->isHidden());
    // A layout change sets the pane's buttons up again and must not bring the hidden one back.
    VQNotification::PostNotificationWithName("iPad_LeftViewChange");
    idle();
    EXPECT_TRUE(pane->addFolderBtn->isHidden());
}

TEST_F(LeftPaneTest, GridColumnsFollowTheOrientation) {
    // Portrait: one column; landscape: two.
    auto portrait = VQLeftContentVC_iPad::gridItemSize(350, false);
    // Of the 350, 17 go to spacing: 350 - 17 = 333 for one column, and half of that, 166.5, for
    // each of two.
    EXPECT_DOUBLE_EQ(portrait.width, 333);
    EXPECT_DOUBLE_EQ(portrait.height, 333.0 * 126 / 163 + VQDocCollectionCell::kGridFootExtra);
    auto wide = VQLeftContentVC_iPad::gridItemSize(350, true);
    EXPECT_DOUBLE_EQ(wide.width, 166.5);

    for (auto orientation : {uikit::InterfaceOrientation::Portrait, uikit::InterfaceOrientation::LandscapeLeft}) {
        auto profile = uikit::DeviceProfile::ipad();
        profile.orientation = orientation;
        // The profile's size is for the upright device, so the sides are swapped to match
        // landscape.
        if (orientation != uikit::InterfaceOrientation::Portrait)
            std::swap(profile.screenSize.width, profile.screenSize.height);
        // Chosen before the launch, so the first layout already has the right orientation.
        useDevice(profile);
        doc("A", 1);
        launchPad();
        auto pane = recents();
        double w = pane->collectionView()->frame().width();
        ASSERT_GT(w, 0);
        auto item = pane->collectionView()->layout.itemSize;
        bool land = orientation != uikit::InterfaceOrientation::Portrait;
        // The same 17 come off the real width, which is taken from the laid-out list because it
        // differs between orientations.
        EXPECT_DOUBLE_EQ(item.width, land ? (w - 17) / 2 : w - 17) << w;
        EXPECT_DOUBLE_EQ(item.height, item.width * 126 / 163 + VQDocCollectionCell::kGridFootExtra);
        // The list form is one row per document whatever the orientation.
        set("RecentShowType", Value("RecentShowList"));
        // Changing the setting does not lay the list out by itself; this call applies it.
        pane->LayoutHadChanged(false);
        EXPECT_EQ(pane->collectionView()->layout.itemSize, (uikit::Size{w, 72}));
        set("RecentShowType", Value("RecentShowGrids"));
        // Restarts the fixture by hand so the next orientation gets a fresh launch. The calls stay
        // paired, as the framework's own TearDown follows the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(LeftPaneTest, KeptOffsetsAreRestoredWithinTheContent) {
    // Thirty rows of 72 make about 2160 of content, so an offset of 120 is within reach.
    for (int i = 0; i < 30; ++i) doc("D" + std::to_string(i), i);
    set("RecentShowType", Value("RecentShowList"));
    launchPad();
    auto pane = recents();
    auto& cv = *pane->collectionView();
    struct Case {
        double kept;
        std::function<double()> expected;
    };
    // An offset inside the content comes back as it was, while 1,000,000 is cut to the content
    // height less the visible height. The expected value is a function because the content size is
    // known just after the layout has been applied.
    const Case cases[] = {
        {120, [] { return 120.0; }},
        {1e6, [&] { return std::max(0.0, cv.contentSize().height - cv.frame().height()); }},
    };
    for (const auto& c : cases) {
        // The cast to int gives "{0, 120}"; a double would be written with six decimals.
        foundation::Dictionary d{{"isLandscape", Value(false)}, {"contentOffset", Value("{0, " + std::to_string(int(c.kept)) + "}")}};
        set("iPad_RecentsContentOffset", Value(d));
        pane->LayoutHadChanged(false);
        EXPECT_DOUBLE_EQ(cv.contentOffset().y, c.expected());
    }
    // A scroll that ends with momentum keeps the offset; a folder pane never does.
    cv.setContentOffset({0, 300});
    // Called directly in place of a real fling, with the offset already set, to check the text
    // that is stored.
    pane->scrollViewDidEndDecelerating(cv);
    EXPECT_EQ(setting("iPad_RecentsContentOffset")["contentOffset"].asString(), "{0, 300}");
}

TEST_F(LeftPaneTest, TheIndexStripNeverScrollsAboveTheTop) {
    // Three different first letters give the name sort separate sections for the strip to index.
    for (auto name : {"Apple", "Banana", "Cherry"}) doc(name, 1);
    set("AllScannerSortBy", Value("AllScannerSortByName"));
    set("ShowSubtitle", Value(true));
    launchPad();
    showAllScans();
    auto pane = allScans();
    ASSERT_TRUE(pane->collectionViewIndex()->superviewRaw());
    // Strip and sections must match one to one, because an index on the strip is used as a section
    // number.
    EXPECT_EQ(pane->collectionViewIndex()->titleIndexes().size(), pane->titleArray.size());
    auto& cv = *pane->collectionView();
    // Starts away from the top, so that arriving at 0 shows the jump took place.
    cv.setContentOffset({0, 50});
    // The first section's header lies above its first item at the top: the
    // target would be negative.
    pane->collectionViewIndexDidSelect(*pane->collectionViewIndex(), 0, "");
    EXPECT_EQ(cv.contentOffset().y, 0);
    // There is no section 99, and such an index must leave the list where it is.
    pane->collectionViewIndexDidSelect(*pane->collectionViewIndex(), 99, "");
    EXPECT_EQ(cv.contentOffset().y, 0);
    // Sorting by date removes the strip.
    set("AllScannerSortBy", Value("AllScannerSortByCreate"));
    VQNotification::PostNotificationWithName("SortHadChange");
    idle();
    // Whether the strip is shown is read from its superview, since the pane keeps the view itself.
    EXPECT_FALSE(pane->collectionViewIndex()->superviewRaw());
}

TEST_F(LeftPaneTest, SavingTheSortSheetClosesItAndTheMoreMenuUnderIt) {
    launchPad();
    showAllScans();
    auto pane = allScans();
    pane->moreAction();
    advance(1);
    ASSERT_TRUE(pane->popVC && pane->popVC->presentingViewController());
    // The sheet is opened from the menu's own button, which leaves two presentations stacked for
    // the one notification to close.
    pane->moreViewBtnAction(pane->allScanSortBtn);
    advance(1);
    ASSERT_TRUE(pane->layoutVC && pane->layoutVC->presentingViewController());
    VQNotification::PostNotificationWithName("SortHadChange");  // the sheet's Save
    advance(1);
    // The pane still holds both controllers after they close, so being presented is the test and
    // not being null.
    EXPECT_FALSE(pane->layoutVC->presentingViewController());
    EXPECT_FALSE(pane->popVC->presentingViewController());
}

TEST_F(LeftPaneTest, TheMorePopOverHasItsSizeForEachKindOfPane) {
    auto bills = folder("Bills");
    launchPad();
    // A row shown in the pop-over: inside its view, with nothing on the way hidden.
    auto shownIn = [](uikit::View& row, uikit::View& menu) {
        // Climbs from the row to the menu. A hidden view on the way, the row included, gives
        // false, and so does reaching the top without meeting the menu.
        for (uikit::View* v = &row; v; v = v->superviewRaw()) {
            if (v->isHidden()) return false;
            if (v == &menu) return true;
        }
        return false;
    };
    auto check = [&](VQLeftContentVC_iPad& pane, uikit::Size size) {
        pane.moreAction();
        idle();
        ASSERT_TRUE(pane.popVC);
        // At least the menu's own width, wider where a row's icon and title
        // need it (every row's title ends 16 inside the edge).
        const auto got = pane.popVC->preferredContentSize;
        // The height must match exactly, while the width is a minimum that long titles may exceed.
        EXPECT_EQ(got.height, size.height);
        EXPECT_GE(got.width, size.width);
        int rows = 0;
        // Buttons of all three menus are listed; those that are null or not in this pop-over are
        // skipped.
        for (auto* row : {pane.recentGridBtn.get(), pane.recentSelectBtn.get(), pane.allScanGridBtn.get(),
                          pane.allScanSortBtn.get(), pane.allScanSelectBtn.get(), pane.detailsRenameBtn.get(),
                          pane.detailsLayoutBtn.get(), pane.detailsSortBtn.get(), pane.detailsSelectBtn.get(),
                          pane.detailsDeleteBtn.get()})
            if (row && shownIn(*row, *pane.popVC->view())) {
                ++rows;
                EXPECT_LE(row->intrinsicContentSize().width + 16, got.width) << row->currentTitle();
            }
        // Guards the loop above, which would pass without checking anything if no row were found.
        EXPECT_GT(rows, 1) << "the menu's rows are not in the pop-over";
        EXPECT_TRUE(pane.popVC->presentingViewController());
        EXPECT_TRUE(pane.popVC->presentsAsPopover());
        // Closed without animation so the next pane can present its own menu.
        pane.popVC->dismiss(false);
        advance(0.5);
    };
    // The heights 100, 150 and 250 go with the two Recents, three All Scans and five folder
    // buttons listed above, 50 for each.
    check(*recents(), {131, 100});
    showAllScans();
    check(*allScans(), {131, 150});
    for (auto [f, size] : {std::pair{bills, uikit::Size{131, 250}}}) {
        auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftFolderVC_iPad");
        pane->leftContentType = 1;
        pane->vqFolder = f;
        allScans()->navigationController()->push(pane, false);
        idle();
        check(*pane, size);
        EXPECT_EQ(pane->detailsRenameBtn->isHidden(), false);
    }
    // The layout button offers the other form.
    set("AllScannerShowType", Value("AllScannerShowList"));
    allScans()->moreAction();
    idle();
    EXPECT_EQ(allScans()->allScanGridBtn->currentTitle(), localizedText("Alert_GridView"));
}

TEST_F(LeftPaneTest, RenamingAFolderTakesAFreeNameAndStampsItsDate) {
    auto taxes = folder("Taxes");
    auto mine = folder("Mine");
    auto before = mine->modifyDate();
    launchPad();
    showAllScans();
    auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftFolderVC_iPad");
    pane->leftContentType = 1;
    pane->vqFolder = mine;
    allScans()->navigationController()->push(pane, false);
    idle();
    EventCounter changed("VQNotiDocHadChanged");
    // The folder's present name is no change: nothing is announced and the date stays.
    pane->renameFolder("Mine");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(mine->modifyDate(), before);
    // Moves time on, so that the new date is strictly later than the old one.
    foundation::RunLoop::main().advance(5);
    pane->renameFolder("Taxes");
    // Taxes is already used by its sibling, so the rename settles on the first free number. Row,
    // title and directory must all carry that name.
    EXPECT_EQ(mine->name(), "Taxes(1)");
    EXPECT_EQ(pane->titleLbl->text(), "Taxes(1)");
    EXPECT_GT(mine->modifyDate(), before);
    EXPECT_TRUE(foundation::files::exists(VQUserClass::FolderPath() + "/Taxes(1)"));
    EXPECT_EQ(changed.count(), 1);
    (void)taxes;
}

TEST_F(LeftPaneTest, ANewFolderInsideAFolderTakesTheNextFreeName) {
    auto parent = folder("Parent");
    // Takes the default name inside the parent beforehand, which forces the new folder to be
    // numbered.
    auto taken = folder(localizedText("Alert_NewFolder"), parent);
    launchPad();
    showAllScans();
    auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftFolderVC_iPad");
    pane->leftContentType = 1;
    pane->vqFolder = parent;
    allScans()->navigationController()->push(pane, false);
    idle();
    pane->createFolder(localizedText("Alert_NewFolder"));
    auto subs = parent->sub_folder();
    ASSERT_EQ(subs.size(), 2u);
    // The order of the subfolders is not relied on: the new one is whichever is not `taken`.
    auto made = subs[0] == taken ? subs[1] : subs[0];
    EXPECT_EQ(made->name(), localizedText("Alert_NewFolder") + "(1)");
    EXPECT_EQ(made->folderFk(), parent->folderPk());
    EXPECT_TRUE(made->isSave());
    EXPECT_TRUE(foundation::files::exists(parent->folderPath() + "/sub_Folder/" + made->name()));
    // The pane lists the new folder without a notification being posted by the test.
    EXPECT_EQ(pane->allscansArray.size(), 2u);
}

TEST_F(LeftPaneTest, DeletingTheOpenFolderReturnsToItsParent) {
    auto parent = folder("Parent");
    auto child = folder("Child", parent);
    launchPad();
    showAllScans();
    auto nav = allScans()->navigationController();
    // Pushes the parent and then the child, so the stack has the parent's pane to return to.
    for (auto f : {parent, child}) {
        auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftFolderVC_iPad");
        pane->leftContentType = 1;
        pane->vqFolder = f;
        nav->push(pane, false);
        idle();
    }
    auto pane = topAllScans();
    EventCounter folders("VQFolderHasChange");
    // This brings up a confirmation card; the delete goes through when the card's save button is
    // used.
    pane->deleteFolder();
    idle();
    auto card = findView<VQFileMoveView>(window());
    ASSERT_TRUE(card);
    card->saveBtnAction();
    advance(1);
    // The row remains and is marked deleted, while its directory is really removed.
    EXPECT_EQ(child->isDelete(), "1");
    EXPECT_FALSE(foundation::files::exists(parent->folderPath() + "/sub_Folder/Child"));
    // The registry moves up to the parent and does not go empty, in step with the pane now on top.
    EXPECT_EQ(registry->allScansFolder, parent);
    EXPECT_EQ(folders.count(), 1);
    EXPECT_EQ(topAllScans()->vqFolder, parent);
    // Child was all that Parent held, so an empty list shows that the pane has dropped it.
    EXPECT_TRUE(topAllScans()->allscansArray.empty());
}


// The pane's name alert greys OK with the system grey and leaves a long name
// whole while it is typed; the library's own alert greys OK lighter and cuts
// the name to what one directory name holds as it is typed.
TEST_F(LeftPaneTest, EachNameAlertKeepsItsGreyAndItsNameCap) {
    launchPad();
    showAllScans();
    auto pane = allScans();
    // Twenty characters over the limit, so a cut name and a whole one differ in length.
    const std::string longName(VQFolderRename::kNameLimit + 20, 'a');
    struct Case {
        const char* what;
        std::function<uikit::AlertActionPtr()> open;
        uikit::Color grey;
        size_t keptLength;
    };
    // Each case opens its alert in its own way and hands back the OK action, letting one loop make
    // the same checks on both.
    const Case cases[] = {
        {"iPad pane",
         [&] {
             tapView(pane->addFolderBtn);
             return pane->newfolderAction;
         },
         uikit::Color::rgb255(142, 142, 147), longName.size()},
        {"library", [&] { return VQNameAlert::present(*pane, "New", "x", "OK", nullptr); },
         uikit::Color::rgb255(153, 153, 153), VQFolderRename::kNameLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ok = c.open();
        advance(0.5);
        ASSERT_TRUE(ok);
        // Both alerts are found through the window's root controller, so just one may be up at a
        // time.
        auto alert = std::dynamic_pointer_cast<uikit::AlertController>(window().rootViewController()->presentedViewController());
        ASSERT_TRUE(alert);
        auto field = alert->textFields().front();
        field->selectAll();
        // Two spaces count as no name: OK is disabled, and its grey can be read in that state.
        field->insertText("  ");
        EXPECT_FALSE(ok->enabled);
        ASSERT_TRUE(ok->titleColor);
        EXPECT_EQ(*ok->titleColor, c.grey);
        field->selectAll();
        field->insertText(longName);
        EXPECT_TRUE(ok->enabled);
        // The pane's field still holds the limit plus 20 characters, while the library's has been
        // cut to the limit.
        EXPECT_EQ(field->text().size(), c.keptLength);
        alert->performAction(alert->actions().front());  // Cancel
        advance(0.5);
        idle();
        // The alert has to be gone before the next case, or the lookup above would find this one
        // again.
        ASSERT_FALSE(window().rootViewController()->presentedViewController());
    }
}

}  // namespace
