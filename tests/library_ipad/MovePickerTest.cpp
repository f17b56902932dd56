// The iPad move and copy picker inside the pop-over container: the levels it
// lists, refusals, the records and files a move or copy leaves, and the
// outcome it shows.
#include "library/ipad/VQMoveVC_iPad.h"
#include "platform/foundation/Files.h"
#include "shell/ui/VQFileMoveView.h"
#include "store/Localization.h"
#include "store/VqFile.h"
#include "tests/library_ipad/IPadTest.h"

namespace {

using foundation::Value;

// Opens the move and copy picker in a launched pad window and checks what a confirmed or refused
// choice leaves in the store, on disk and in the HUD. A test launches, seeds the library, then
// opens the picker with openFor for a document or openForPages for chosen pages. It picks a
// destination through the picker's own methods and buttons, and confirmCard accepts the card that
// follows. The member pop holds the container opened last, so a second opening in the same test
// replaces it.
class MovePickerTest : public IPadTest {
protected:
    // A container hosting the picker of a document (3 move, 4 copy).
    std::shared_ptr<VQMoveVC_iPad> openFor(const std::shared_ptr<VqDoc>& doc, int contentType) {
        // The container translates contentType into the picker's own type: 4 becomes type 0 and 3
        // becomes type 1, with the document as the only entry of managerArray.
        pop = present({{"contentType", Value(std::int64_t(contentType))}, {"vqDoc", Value(doc)}});
        if (!pop) return nullptr;
        return std::dynamic_pointer_cast<VQMoveVC_iPad>(pop->hostedScreen());
    }
    // A picker of pages pushed onto a container's stack, as the selection does.
    std::shared_ptr<VQMoveVC_iPad> openForPages(const std::vector<std::shared_ptr<VqFile>>& pages, long type) {
        // Type 7 only supplies a container with a navigation stack. The picker is pushed above its
        // hosted screen, so the stack then holds two controllers and cancelling has a screen to go
        // back to.
        pop = present({{"contentType", Value(std::int64_t(7))}});
        auto picker = std::make_shared<VQMoveVC_iPad>();
        // Type 2 copies pages and type 3 moves them. Both values are set before the push, so they
        // are in place when the picker's view loads.
        picker->type = type;
        picker->managerArray.assign(pages.begin(), pages.end());
        pop->navigation()->push(picker, false);
        idle();
        return picker;
    }
    void confirmCard() {
        auto card = findView<VQFileMoveView>(window());
        // A failed ASSERT leaves only this helper, not the test that called it; the caller's later
        // checks still run and fail in their turn.
        ASSERT_TRUE(card);
        card->saveBtnAction();
        advance(1);
    }
    bool containerOpen() { return window().rootViewController()->presentedViewController() != nullptr; }
    std::vector<std::string> rowNames(const VQMoveVC_iPad& picker) {
        std::vector<std::string> out;
        // The rows mix folders and documents. An entry that is neither adds no name, so a position
        // in the result is a row number only while every row is one of the two.
        for (auto& r : picker.dataArray) {
            if (auto f = std::dynamic_pointer_cast<VqFolder>(r)) out.push_back(f->name());
            if (auto d = std::dynamic_pointer_cast<VqDoc>(r)) out.push_back(d->name());
        }
        return out;
    }
    std::shared_ptr<VQPopContentVC_iPad> pop;
};

TEST_F(MovePickerTest, CopyingADocumentToTheTopLevelMakesANamedCopyWithItsPages) {
    launchPad();
    // The older folder is seeded first, so the expected order of rows can't come from insertion
    // order. "Taxes:2" is a document with two pages.
    ASSERT_TRUE(seed({"--days-ago", "2", "--folder", "Older", "--days-ago", "0", "--folder", "Newer", "--doc",
                      "Taxes:2"}));
    auto taxes = named<VqDoc>("Taxes");
    auto picker = openFor(taxes, 4);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->type, 0);
    EXPECT_EQ(picker->title(), localizedText("title_Copyto"));
    // Top-level folders, newest first, never the Starred folder.
    EXPECT_EQ(rowNames(*picker), (std::vector<std::string>{"Newer", "Older"}));
    EXPECT_FALSE(picker->btnNew->isHidden());

    // No row was chosen, so vqFolder is still null and the copy goes to the top level, which a
    // record expresses as an empty docFk.
    tapView(picker->btnSave);
    confirmCard();
    auto copy = named<VqDoc>("Taxes " + localizedText("title_Copy"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isSave());
    EXPECT_EQ(copy->docFk(), "");
    ASSERT_EQ(copy->files().size(), 2u);
    for (auto& f : copy->files()) EXPECT_TRUE(foundation::files::exists(f->fileImagePath())) << f->fileImagePath();
    EXPECT_EQ(taxes->files().size(), 2u);
    EXPECT_EQ(hudText(), localizedText("alert_CopySuccess"));
    EXPECT_FALSE(containerOpen());
    EXPECT_EQ(registry->popContentVC, nullptr);
}

TEST_F(MovePickerTest, MovingADocumentIntoItsOwnFolderIsRefusedAndTheNameClashGetsANumber) {
    launchPad();
    ASSERT_TRUE(seed({"--folder", "Bills", "--doc", "Water@Bills:1", "--doc", "Water:1"}));
    // Both documents are called "Water", so a lookup by name would be ambiguous. One is reached
    // through its folder, the other by its empty docFk.
    auto inBills = named<VqFolder>("Bills")->folder_doc().front();
    auto loose = std::dynamic_pointer_cast<VqDoc>(
        dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("docFk == %@", {""}))->front());
    auto bills = named<VqFolder>("Bills");

    auto picker = openFor(inBills, 3);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->title(), localizedText("title_MoveTo"));
    // Choosing a folder only opens that level; nothing moves until btnSave is tapped.
    picker->didSelectRow(*picker->tableView, {0, 0});  // into Bills
    EXPECT_EQ(picker->vqFolder, bills);
    EXPECT_EQ(picker->btnPath->currentTitle(), localizedText("Home_All_Scan") + "/Bills");
    // The refusal comes before the confirmation card and keeps the container open, so the test has
    // to dismiss it before opening the next picker.
    tapView(picker->btnSave);
    EXPECT_EQ(hudText(), localizedText("Alert_CantMove"));
    EXPECT_FALSE(findView<VQFileMoveView>(window()));
    EXPECT_TRUE(containerOpen());
    dismissPop();

    // The loose "Water" into Bills: renamed free there, its directory keeps its key.
    picker = openFor(loose, 3);
    picker->didSelectRow(*picker->tableView, {0, 0});
    tapView(picker->btnSave);
    confirmCard();
    EXPECT_EQ(loose->docFk(), bills->folderPk());
    // Bills already holds a "Water", so the incoming document takes the suffix (1). The directory
    // is named by docPk, so only its parent part changes.
    EXPECT_EQ(loose->name(), "Water(1)");
    EXPECT_EQ(loose->docAbsolutePath(), bills->folderPath() + "/" + loose->docPk());
    EXPECT_TRUE(foundation::files::exists(loose->docAbsolutePath()));
    EXPECT_EQ(hudText(), localizedText("alert_MoveSuccess"));
    // The path button goes one level up.
    picker = openFor(loose, 4);
    picker->didSelectRow(*picker->tableView, {0, 0});
    tapView(picker->btnPath);
    EXPECT_EQ(picker->vqFolder, nullptr);
}

TEST_F(MovePickerTest, AFailedCopyIsReportedAsAFailureAndLeavesNoRow) {
    launchPad();
    ASSERT_TRUE(seed({"--folder", "Target", "--doc", "Deed:1"}));
    auto deed = named<VqDoc>("Deed");
    auto target = named<VqFolder>("Target");
    // Something that is not a directory where the copy has to go.
    std::filesystem::remove_all(target->folderPath());
    { std::ofstream(target->folderPath()) << "x"; }
    auto picker = openFor(deed, 4);
    picker->didSelectRow(*picker->tableView, {0, 0});
    tapView(picker->btnSave);
    confirmCard();
    EXPECT_EQ(hudText(), localizedText("alert_CopyFailed"));
    auto copies = dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("docFk == %@", {target->folderPk()}));
    EXPECT_TRUE(!copies || copies->empty());
    // A null predicate fetches all documents. This also catches a leftover row whose docFk is not
    // the target's, which the query above would miss.
    auto all = dm()->dataArrayFromTableName("VqDoc", nullptr);
    EXPECT_EQ(all->size(), 1u);
}

TEST_F(MovePickerTest, CopiedPagesAreAppendedInPageOrderWithTheirText) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "Source:7", "--doc", "Target:4"}));
    auto source = named<VqDoc>("Source");
    auto target = named<VqDoc>("Target");
    auto pages = source->files();
    // A marker on page 5 alone, to show later that the text travels with its own page.
    pages[4]->setFileOther1("five");
    dm()->save();
    // Chosen out of order: 7, 2, 5.
    // A document still being captured (unsaved) is never offered: it is
    // swept at the next launch with whatever was put into it.
    auto unsaved = insert<VqDoc>();
    unsaved->setDocPk(VQUserClass::getUniqueUUID());
    unsaved->setName("Unsaved");
    unsaved->setIsSave(false);
    dm()->save();
    auto picker = openForPages({pages[6], pages[1], pages[4]}, 2);
    auto names = rowNames(*picker);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Unsaved"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Target"), 1);
    EXPECT_FALSE(picker->btnNew->isHidden());
    EXPECT_EQ(picker->btnNew->currentTitle(), localizedText("Button_NewDoc"));
    // The row is looked up by its document, so the test does not depend on the order in which the
    // picker lists documents.
    auto row = std::find(picker->dataArray.begin(), picker->dataArray.end(), VQListItem(target));
    ASSERT_NE(row, picker->dataArray.end());
    // With pages, choosing a document brings up the card directly, without btnSave.
    picker->didSelectRow(*picker->tableView, {0, int(row - picker->dataArray.begin())});
    confirmCard();
    auto after = target->files();
    ASSERT_EQ(after.size(), 7u);
    // Target had 4 pages, so the copies take orders 5 to 7 at indexes 4 to 6. Sorted by source
    // order they are pages 2, 5 and 7, which puts the "five" text at index 5.
    EXPECT_EQ(after[4]->fileOrder(), 5);
    EXPECT_EQ(after[5]->fileOther1(), "five");
    EXPECT_EQ(after[6]->fileOrder(), 7);
    for (int i = 4; i < 7; ++i) {
        EXPECT_NE(after[size_t(i)]->filePk(), pages[1]->filePk());
        EXPECT_TRUE(foundation::files::exists(after[size_t(i)]->fileImagePath()));
    }
    EXPECT_EQ(source->files().size(), 7u);
    EXPECT_FALSE(containerOpen());
}

TEST_F(MovePickerTest, MovingPagesRefusesTheirOwnDocumentAndRenumbersTheSource) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "Source:5", "--doc", "Target:1"}));
    auto source = named<VqDoc>("Source");
    auto target = named<VqDoc>("Target");
    auto pages = source->files();
    auto picker = openForPages({pages[1], pages[3]}, 3);
    // AlertCheck is called directly with the destination, in place of a row tap. The pages' own
    // document is refused without a card, and the same picker can then be given another one.
    picker->AlertCheck(source);
    idle();
    EXPECT_EQ(hudText(), localizedText("Alert_CantMove"));
    EXPECT_FALSE(findView<VQFileMoveView>(window()));
    picker->AlertCheck(target);
    confirmCard();
    auto left = source->files();
    ASSERT_EQ(left.size(), 3u);
    // Pages 2 and 4 have gone, so the former pages 1, 3 and 5 must close the gaps and become 1, 2
    // and 3.
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i]->fileOrder(), std::int64_t(i + 1));
    EXPECT_EQ(left[0], pages[0]);
    EXPECT_EQ(left[1], pages[2]);
    ASSERT_EQ(target->files().size(), 3u);
    // A move keeps the same record, appended after the target's single page, whereas a copy makes
    // a new one.
    EXPECT_EQ(target->files()[1], pages[1]);
    EXPECT_TRUE(foundation::files::exists(pages[1]->fileImagePath()));
}

TEST_F(MovePickerTest, PagesMovedIntoANewDocumentMakeItsCover) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "Source:3"}));
    auto source = named<VqDoc>("Source");
    auto pages = source->files();
    auto picker = openForPages({pages[0], pages[2]}, 3);
    // createDoc sets newDoc and brings up the card; the checks on the saved document wait until
    // that card is confirmed.
    picker->createDoc("Fresh");
    ASSERT_TRUE(picker->newDoc);
    confirmCard();
    auto fresh = named<VqDoc>("Fresh");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isSave());
    ASSERT_EQ(fresh->files().size(), 2u);
    EXPECT_EQ(fresh->coverFile(), fresh->files()[0]);
    EXPECT_EQ(source->files().size(), 1u);
}

TEST_F(MovePickerTest, TheNewFolderButtonFollowsTheDepthRule) {
    launchPad();
    ASSERT_TRUE(seed({"--folder", "A", "--folder", "B@A", "--folder", "C@B", "--folder", "D@C", "--folder", "E@D",
                      "--folder", "F@E", "--doc", "X:1"}));
    auto picker = openFor(named<VqDoc>("X"), 3);
    // Each folder names the previous one as its parent, so F lies at the sixth level. Setting
    // vqFolder and reloading goes there without opening the five levels above it.
    picker->vqFolder = named<VqFolder>("F");
    picker->reloadFolder();
    EXPECT_TRUE(picker->btnNew->isHidden());
    picker->vqFolder = nullptr;
    picker->reloadFolder();
    EXPECT_FALSE(picker->btnNew->isHidden());
    EXPECT_EQ(picker->btnNewWidth->constant(), 92);
    // A new folder at the top level opens it at once.
    picker->createFolder("A");
    ASSERT_TRUE(picker->vqFolder);
    EXPECT_EQ(picker->vqFolder->name(), "A(1)");
    EXPECT_TRUE(picker->dataArray.empty());
}

TEST_F(MovePickerTest, CancelClosesTheContainerOrGoesBackOneScreen) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "X:1"}));
    auto x = named<VqDoc>("X");
    auto pages = openForPages(x->files(), 2);
    // The picker is the second screen of the stack here, so cancelling pops it and leaves the
    // container open with one controller.
    pages->cancelAction();
    advance(1);
    EXPECT_TRUE(containerOpen());
    EXPECT_EQ(pop->navigation()->viewControllers().size(), 1u);
    dismissPop();
    auto picker = openFor(x, 3);
    // Here the picker is the container's hosted root with nothing beneath it, so cancelling closes
    // the whole container.
    picker->cancelAction();
    advance(1);
    EXPECT_FALSE(containerOpen());
}

}  // namespace
