// The folder screen, the selection screen and the folder picker in the
// iPhone shell: what they offer, what they hand over, and what a confirmed
// delete, move or refused move leaves in the store and on disk.
#include "library/InstallLibraryScreens.h"
#include "library/model/VQPublicLists.h"
#include "library/pickers/VQFileMoveVC.h"
#include "library/pickers/VQMoveVC.h"
#include "library/screens/AllScanVC.h"
#include "library/screens/VQFolderDetailsVC.h"
#include "library/screens/VQSearchVC.h"
#include "library/screens/VQSelectVC.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"
#include "platform/render/ScriptDriver.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "scripts/tools/SeedLibrary.h"
#include "shell/VQTabBarController.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

namespace {

namespace files = foundation::files;

class FoldersSelectionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installLibraryScreens();
        ASSERT_TRUE(launch());
        driver = std::make_unique<render::ScriptDriver>(delegate->window, 1);
    }
    void TearDown() override {
        for (auto name : {"RecentVC", "AllScanVC", "VQFolderDetailsVC", "VQMoveVC", "VQFileMoveVC"})
            VQScreenMakers::set(name, nullptr);
        driver.reset();
        ShellTest::TearDown();
    }
    void run(const std::string& steps) {
        auto r = driver->runText(steps);
        ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
        idle();
    }
    std::shared_ptr<uikit::NavigationController> nav() {
        auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
        return std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().at(1));
    }
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav()->topViewController());
    }
    std::shared_ptr<VqFolder> folder(const std::string& name, const std::shared_ptr<VqFolder>& parent = nullptr) {
        auto f = savedFolder(VQUserClass::getUniqueUUID(), name);
        if (parent) {
            f->setFolderFk(parent->folderPk());
            f->setFather_folder(parent);
        }
        dm()->save();
        files::createDirectories(f->folderPath());
        return f;
    }
    std::shared_ptr<VqDoc> doc(const std::string& name, int pages, const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name, in);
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
    // Opens the folder screen for the folder on the All Scans stack.
    std::shared_ptr<VQFolderDetailsVC> openFolder(const std::shared_ptr<VqFolder>& f, bool star = false) {
        if (nav()->viewControllers().size() == 1) run("tap \"All Scans\"\n");
        auto vc = std::make_shared<VQFolderDetailsVC>();
        vc->vqFolder = f;
        vc->isStar = star;
        vc->hidesBottomBarWhenPushed = true;
        nav()->push(vc, false);
        idle();
        return vc;
    }
    // Answers the confirmation card the presenter shows.
    static void answer(const std::shared_ptr<uikit::PopupPresenter>& popup, bool yes) {
        ASSERT_TRUE(popup);
        auto card = std::dynamic_pointer_cast<VQFileMoveView>(popup->contentView());
        ASSERT_TRUE(card);
        yes ? card->saveBtnAction() : card->cancelBtnAction();
        advance(2);  // the card's exit animation ends
    }
    std::string hudText() { return uikit::ProgressHUD::shared().statusLabel()->text(); }
    std::unique_ptr<render::ScriptDriver> driver;
};

TEST_F(FoldersSelectionTest, FolderScreenOffersWhatTheFolderAllows) {
    auto work = folder("Work");
    doc("Plan", 1, work);
    auto vc = openFolder(work);
    EXPECT_EQ(vc->navigationItem().rightBarButtonItems.size(), 2u);  // More and new folder
    ASSERT_EQ(vc->dataArray.size(), 1u);
    auto header = vc->collectionView()->supplementaryView(uikit::CollectionElementKindSectionHeader, 0);
    ASSERT_TRUE(std::dynamic_pointer_cast<VQFolderHeaderView>(header));
    EXPECT_EQ(std::dynamic_pointer_cast<VQFolderHeaderView>(header)->titleLbl->text(), "Work");

    // A subfolder made here lands under sub_Folder and shows at once.
    run("tap \"allscans_navbar_addfolder\"\nwait 1\ntype Sub\ntap \"OK\"\nwait 1\n");
    EXPECT_TRUE(files::isDirectory(work->folderPath() + "/sub_Folder/Sub"));
    EXPECT_EQ(vc->dataArray.size(), 2u);

    // A folder at the depth limit has no new-folder button; Starred neither,
    // and its More menu has no rename or delete.
    auto deep = work;
    while (VQPublicLists::CanCreateFolder(deep)) deep = folder("Level", deep);
    auto deepVC = openFolder(deep);
    EXPECT_EQ(deepVC->navigationItem().rightBarButtonItems.size(), 1u);
    auto star = dm()->objectFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk == %@", {VQPublicLists::kStarredFolderKey}));
    auto starred = openFolder(std::dynamic_pointer_cast<VqFolder>(star), true);
    EXPECT_EQ(starred->navigationItem().rightBarButtonItems.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<VQFolderHeaderView>(
                  starred->collectionView()->supplementaryView(uikit::CollectionElementKindSectionHeader, 0))
                  ->titleLbl->text(),
              localizedText("Button_Starred"));
}

TEST_F(FoldersSelectionTest, DeletingTheFolderRemovesEverythingAndGoesBack) {
    auto work = folder("Work");
    auto sub = folder("Sub", work);
    auto inside = doc("Deep", 2, sub);
    std::string dir = work->folderPath();
    auto vc = openFolder(work);
    vc->deleteFolder();
    idle();
    answer(vc->deletePopup, true);
    EXPECT_FALSE(files::exists(dir));
    EXPECT_EQ(work->isDelete(), "1");
    EXPECT_EQ(sub->isDelete(), "1");
    EXPECT_EQ(inside->isDelete(), "1");
    EXPECT_NE(nav()->topViewController(), vc);
    EXPECT_EQ(hudText(), localizedText("alert_DeleteSuccess"));
}

// The desktop keys on the confirmation cards: Escape cancels, Return
// confirms, on the folder's delete question and on the Move To card over
// the picker.
TEST_F(FoldersSelectionTest, EscapeCancelsAndReturnConfirmsTheDeleteAndMoveCards) {
    auto work = folder("Work"), other = folder("Other");
    auto plan = doc("Plan", 1, work);
    auto vc = openFolder(work);
    vc->deleteFolder();
    idle();
    ASSERT_TRUE(vc->deletePopup);
    run("key escape\nwait 2\n");
    EXPECT_FALSE(vc->deletePopup);
    EXPECT_EQ(work->isDelete(), "0");

    auto picker = std::make_shared<VQMoveVC>();
    picker->managerArray = {plan};
    picker->type = 1;
    nav()->push(picker, false);
    idle();
    // The card names the destination: the user's folder as the user's
    // (never "untranslated" to the audit), the top of the library in the
    // app's words.
    for (const auto& to : {std::shared_ptr<VqFolder>{}, other}) {
        picker->vqFolder = to;
        picker->saveAction();
        idle();
        ASSERT_TRUE(picker->confirmPopup);
        auto card = std::dynamic_pointer_cast<VQFileMoveView>(picker->confirmPopup->contentView());
        ASSERT_TRUE(card && card->pathLbl);
        EXPECT_EQ(card->pathLbl->text(), to ? "Other" : localizedText("Home_All_Scan"));
        EXPECT_EQ(card->pathLbl->userParts(), to ? std::vector<std::string>{"Other"} : std::vector<std::string>{});
        run("key escape\nwait 2\n");
        EXPECT_FALSE(picker->confirmPopup);
    }
    EXPECT_EQ(plan->docFk(), work->folderPk());
    picker->saveAction();
    idle();
    ASSERT_TRUE(picker->confirmPopup);
    run("key return\nwait 2\n");
    EXPECT_EQ(plan->docFk(), other->folderPk());

    vc = openFolder(work);
    vc->deleteFolder();
    idle();
    run("key return\nwait 2\n");
    EXPECT_EQ(work->isDelete(), "1");
}

// The Move To screen itself, pushed without a card over it: Return is its
// Save (which asks with the card), Escape its Cancel.
TEST_F(FoldersSelectionTest, TheMoveToScreenTakesEscapeAndReturn) {
    auto work = folder("Work"), other = folder("Other");
    auto plan = doc("Plan", 1, work);
    openFolder(work);
    auto picker = std::make_shared<VQMoveVC>();
    picker->managerArray = {plan};
    picker->type = 1;
    nav()->push(picker, false);
    idle();
    picker->vqFolder = other;
    run("key return\nwait 2\n");
    ASSERT_TRUE(picker->confirmPopup);
    run("key escape\nwait 2\n");
    EXPECT_FALSE(picker->confirmPopup);
    EXPECT_EQ(nav()->topViewController(), picker);
    run("key escape\nwait 2\n");
    EXPECT_NE(nav()->topViewController(), picker);
    EXPECT_EQ(plan->docFk(), work->folderPk());
}

TEST_F(FoldersSelectionTest, SelectionDeletesTwoDocumentsAndDimsTools) {
    auto work = folder("Work");
    auto a = doc("Alpha", 1, work), b = doc("Beta", 2, work), keep = doc("Gamma", 1, work);
    auto empty = doc("Empty", 0, work);
    auto vc = openFolder(work);
    vc->selectAction(nullptr);
    idle();
    auto sel = top<VQSelectVC>();
    ASSERT_TRUE(sel);
    EXPECT_FALSE(sel->deleteBtn->isUserInteractionEnabled());  // nothing selected
    EXPECT_DOUBLE_EQ(sel->deleteBtn->alpha(), 0.4);
    sel->toggle(empty);
    EXPECT_TRUE(sel->hasEmptyDoc);
    EXPECT_FALSE(sel->shareBtn->isUserInteractionEnabled());
    EXPECT_TRUE(sel->moreBtn->isUserInteractionEnabled());
    sel->toggle(empty);

    std::string dirA = a->docAbsolutePath(), dirB = b->docAbsolutePath();
    sel->toggle(a);
    sel->toggle(b);
    EXPECT_EQ(sel->countTitle(), localizedCountText("Top_Select", "2"));
    sel->toolBtnAction(12);
    idle();
    answer(sel->deletePopup, true);
    for (auto& d : {a, b}) EXPECT_EQ(d->isDelete(), "1");
    EXPECT_FALSE(files::exists(dirA));
    EXPECT_FALSE(files::exists(dirB));
    EXPECT_NE(keep->isDelete(), "1");
    EXPECT_TRUE(sel->selectArray.empty());
    // Both lists were rebuilt without them.
    for (auto* list : {&sel->dataArray, &vc->dataArray}) {
        EXPECT_EQ(std::count(list->begin(), list->end(), a), 0);
        EXPECT_EQ(list->size(), 2u);
    }
}

TEST_F(FoldersSelectionTest, DeletingTheLastDocumentBesideTheStarredFolderClosesTheSelection) {
    auto only = doc("Only", 1);
    run("tap \"All Scans\"\n");
    auto all = std::dynamic_pointer_cast<AllScanVC>(nav()->topViewController());
    ASSERT_TRUE(all);
    all->selectAction(nullptr);
    idle();
    auto sel = top<VQSelectVC>();
    ASSERT_TRUE(sel);
    ASSERT_EQ(std::count_if(sel->dataArray.begin(), sel->dataArray.end(), VQPublicLists::isStarred), 1);
    sel->toggle(only);
    sel->toolBtnAction(12);
    idle();
    answer(sel->deletePopup, true);
    EXPECT_EQ(only->isDelete(), "1");
    advance(1);
    EXPECT_EQ(nav()->topViewController(), all);  // nothing selectable is left
}

TEST_F(FoldersSelectionTest, PickerAndShareSheetKeepTheirOwnCopyOfTheSelection) {
    auto a = doc("Alpha", 1), b = doc("Beta", 1);
    run("tap \"All Scans\"\n");
    auto all = std::dynamic_pointer_cast<AllScanVC>(nav()->viewControllers().front());
    all->selectAction(nullptr);
    idle();
    auto sel = top<VQSelectVC>();
    ASSERT_TRUE(sel);
    // The Starred folder is never selected, not even by select all.
    sel->selectAllAction();
    EXPECT_EQ(sel->selectArray.size(), 2u);
    sel->moreChosen(localizedText("Button_Move"));
    idle();
    auto picker = top<VQMoveVC>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->type, 1);
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_TRUE(sel->selectArray.empty());  // the selection screen starts over
    EXPECT_EQ(picker->managerArray.size(), 2u);  // the picker still has both
}

TEST_F(FoldersSelectionTest, PickerMovesRefusesAndReportsFailure) {
    auto work = folder("Work"), other = folder("Other");
    auto d = doc("Plan", 2, work);
    auto picker = std::make_shared<VQMoveVC>();
    picker->managerArray = {d};
    picker->type = 1;
    openFolder(work);
    nav()->push(picker, false);
    idle();
    EXPECT_EQ(picker->dataArray.size(), 2u);  // the two folders; never Starred

    // Into the folder it is in: refused before any confirmation.
    picker->vqFolder = work;
    picker->ReloadFolder();
    picker->saveAction();
    idle();
    EXPECT_FALSE(picker->confirmPopup);
    EXPECT_EQ(hudText(), localizedText("Alert_CantMove"));

    // A destination that cannot take the directory: the document stays, an error shows.
    files::removeAll(other->folderPath());
    files::createExclusive(other->folderPath(), std::string_view("x"));
    std::string before = d->docAbsolutePath();
    picker->vqFolder = other;
    picker->saveAction();
    idle();
    answer(picker->confirmPopup, true);
    EXPECT_EQ(d->docFk(), work->folderPk());
    EXPECT_EQ(d->docAbsolutePath(), before);
    EXPECT_TRUE(files::isDirectory(before));
    EXPECT_EQ(hudText(), localizedText("alert_MoveFailed"));
    // Back on the folder screen below.
    EXPECT_TRUE(top<VQFolderDetailsVC>());
}

TEST_F(FoldersSelectionTest, SearchFromAFolderCoversItsTree) {
    auto work = folder("Work");
    auto sub = folder("Taxes 2024", work);
    doc("Tax return", 1, sub);
    doc("OLD TAXES", 1, work);
    doc("Tax elsewhere", 1);
    auto vc = openFolder(work);
    run("tap \"Search\"\nwait 1\ntype tax\nkey return\nwait 1\n");
    auto search = top<VQSearchVC>();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->vqFolder, work);
    ASSERT_EQ(search->dataArray.size(), 3u);  // the sub-folder's document, the folder's own, then its folder
    EXPECT_EQ(search->countText(), "3 results containing 'tax'");
    run("tap \"Folders\"\nwait 1\n");
    EXPECT_EQ(search->dataArray.size(), 1u);
    // A folder result opens with the short header of search.
    search->didSelectItem(*search->collectionView(), {0, 0});
    idle();
    auto opened = top<VQFolderDetailsVC>();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->fromWhere, "searchVC");
    EXPECT_EQ(opened->collectionView()->frameForSupplementary(uikit::CollectionElementKindSectionHeader, 0).height(), 48);
}

}  // namespace
