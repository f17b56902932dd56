// The iPad selection mode in the pop-over container: the tools' state by
// what is chosen, page mode with its page cells, deletion with renumbering
// and what closes afterwards, and the hand-over to the picker.
#include "library/ipad/VQMoveVC_iPad.h"
#include "library/ipad/VQSelectVC_iPad.h"
#include "library/lists/VQDocSelectCell.h"
#include "shell/ui/VQFileMoveView.h"
#include "store/Localization.h"
#include "store/VqFile.h"
#include "tests/library_ipad/IPadTest.h"

namespace {

using foundation::Value;

// Drives the real selection screen through its container: seed documents, present it with an
// argument dictionary, then tap tools or cells and check the screen, the store and the container.
// The arguments choose the mode: whereFrom with dataArray gives a list of folders and documents,
// vqDoc gives the pages of one document. The tools shift between the modes, so the same button
// differs: btnFifth deletes in a list but copies in page mode, where btnSixth deletes. The tests
// launch and seed before they open, because the arguments carry objects fetched from the store.
class SelectTest : public IPadTest {
protected:
    // Works on a copy of the caller's arguments and adds the content type that asks for this
    // screen. The result is null both when nothing was presented and when the container hosts
    // another kind of screen, so callers assert on it before use. The container stays in pop for
    // tests that need its navigation stack.
    std::shared_ptr<VQSelectVC_iPad> open(const VQScreenMakers::Args& extra) {
        auto args = extra;
        args["contentType"] = Value(std::int64_t(2));
        pop = present(args);
        if (!pop) return nullptr;
        return std::dynamic_pointer_cast<VQSelectVC_iPad>(pop->hostedScreen());
    }
    // A tool counts as enabled only if it takes touches and is drawn at full opacity. One that is
    // dimmed but still tappable, or opaque but dead, reads as false and so fails a row that
    // expects true. The order is that of tools().
    static std::vector<bool> enabled(const VQSelectVC_iPad& s) {
        std::vector<bool> out;
        for (auto& b : s.tools()) out.push_back(b->isUserInteractionEnabled() && b->alpha() == 1);
        return out;
    }
    // The titles of the tools drawn without an icon.
    static std::vector<std::string> toolsWithoutIcon(const VQSelectVC_iPad& s) {
        std::vector<std::string> out;
        for (auto& b : s.tools())
            if (!b->currentImage()) out.push_back(b->currentTitle());
        return out;
    }
    // Deletion waits for this card, so nothing is deleted by tapping the tool alone. The clock is
    // moved on afterwards so that what follows the confirmation can finish before the test looks.
    // A failed assertion here leaves only this helper; the calling test goes on.
    void confirmCard() {
        auto card = findView<VQFileMoveView>(window());
        ASSERT_TRUE(card);
        card->saveBtnAction();
        advance(1);
    }
    // Holds the container of the latest open(); a second open() in the same test replaces it.
    std::shared_ptr<VQPopContentVC_iPad> pop;
};

TEST_F(SelectTest, TheToolsFollowWhatIsChosen) {
    launchPad();
    ASSERT_TRUE(seed({"--folder", "Box", "--doc", "Full:2", "--doc", "Empty:0"}));
    auto box = named<VqFolder>("Box");
    auto full = named<VqDoc>("Full");
    auto empty = named<VqDoc>("Empty");
    VQListItems items{box, full, empty};
    auto s = open({{"whereFrom", Value("recents")}, {"dataArray", VQIPadArgs::toArray(items)}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLbl->text(), localizedText("Home_Recent"));
    EXPECT_EQ(toolsWithoutIcon(*s), std::vector<std::string>{});
    // Share, mail, copy, move, delete, save to Photos.
    struct Case {
        VQListItems chosen;
        std::vector<bool> tools;
    };
    // A mixed choice keeps only the tools that each part allows. The folder alone gives share,
    // mail and delete, the empty document gives copy, move and delete, so both together leave just
    // delete. The empty document has no pages, hence nothing to share, mail or save.
    const Case cases[] = {
        {{}, {false, false, false, false, false, false}},
        {{full}, {true, true, true, true, true, true}},
        {{box}, {true, true, false, false, true, false}},
        {{empty}, {false, false, true, true, true, false}},
        {{box, empty}, {false, false, false, false, true, false}},
    };
    for (const auto& c : cases) {
        // Assigning the array directly bypasses toggle(), so the tools must be refreshed by hand
        // before they are read.
        s->selectArray = c.chosen;
        s->changeBtnState();
        EXPECT_EQ(enabled(*s), c.tools) << c.chosen.size();
    }
}

TEST_F(SelectTest, SelectAllSkipsTheStarredFolderAndTheSelectionSurvivesAReload) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "A:1", "--doc", "B:1:star"}));
    VQListItems all;
    std::vector<VQSectionKey> titles;
    VQSectionDic dic;
    // The lists are copied out of the callback because the screen is opened after it returns. Two
    // documents are seeded, yet three entries are expected: the starred folder is listed in front
    // of them.
    VQPublicLists::GetFolderByFolder(nullptr, "", [&](auto& t, auto& d, auto& a, auto&) {
        titles = t, dic = d, all = a;
    });
    ASSERT_EQ(all.size(), 3u);
    auto s = open({{"whereFrom", Value("scans")},
                   {"dataArray", VQIPadArgs::toArray(all)},
                   {"titleArray", VQIPadArgs::toArray(titles)},
                   {"dataDic", VQIPadArgs::toArray(dic)}});
    ASSERT_TRUE(s);
    auto starred = all.front();
    ASSERT_TRUE(VQPublicLists::isStarred(starred));
    s->toggle(starred);
    EXPECT_TRUE(s->selectArray.empty());
    // Two of the three entries end up chosen, and the button still shows as selected: a full
    // selection is counted without the starred folder.
    s->SelectAllAction();
    EXPECT_EQ(s->selectArray.size(), 2u);
    EXPECT_TRUE(s->selectAllBtn->isSelected());
    // The notification stands for a change in the store while the screen is open. idle() lets the
    // reload run, after which both the array and the count label must still say two.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    idle();
    EXPECT_EQ(s->selectArray.size(), 2u);
    EXPECT_EQ(s->selectCountLbl->text(), localizedCountText("Top_Select", "2"));
}

TEST_F(SelectTest, PageCellsShowTheChoiceAndTheRecognitionMark) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "Pages:5"}));
    auto doc = named<VqDoc>("Pages");
    auto pages = doc->files();
    // Only the second page gets recognised text, and it is also the one chosen on opening. The
    // cell at item 1 must therefore show the corner mark, and its label reads 2 because items
    // count from 0 and pages from 1.
    pages[1]->setFileOther1("text");
    dm()->save();
    auto s = open({{"vqDoc", Value(doc)}, {"selectArray", foundation::Array{Value(pages[1])}}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->titleLbl->text(), "Pages");
    EXPECT_EQ(s->btnSecond->currentTitle(), localizedText("Button_OCR"));
    EXPECT_EQ(toolsWithoutIcon(*s), std::vector<std::string>{});
    // Four columns.
    double w = s->collectionView->frame().width();
    // Ten points go to the gaps before the width is split: a view 410 wide would give cells of
    // 100.
    EXPECT_DOUBLE_EQ(s->collectionView->layout.itemSize.width, (w - 10) * 0.25);
    auto cell = std::dynamic_pointer_cast<VQDocSelectCell>(s->collectionView->cellForItem({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelect());
    EXPECT_FALSE(cell->OCRCornerImage->isHidden());
    EXPECT_EQ(cell->countLbl->text(), "2");
    EXPECT_EQ(s->btnSecond->currentImage(), uikit::Image::named("icon_t"));
    // Tapping toggles the page and the mark's look.
    s->didSelectItem(*s->collectionView, {0, 1});
    EXPECT_FALSE(cell->isSelect());
    EXPECT_EQ(s->btnSecond->currentImage(), uikit::Image::named("icon_ocr"));
    // The tap above left nothing chosen, so one tap per page chooses all five. Had page 2 still
    // been chosen, its tap here would have dropped it and the select-all button would stay off.
    for (int i = 0; i < 5; ++i) s->didSelectItem(*s->collectionView, {0, i});
    EXPECT_TRUE(s->selectAllBtn->isSelected());
}

TEST_F(SelectTest, DeletingPagesRenumbersTheRestAndDeletingAllClosesTheContainer) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "Pages:5"}));
    auto doc = named<VqDoc>("Pages");
    auto pages = doc->files();
    auto s = open({{"vqDoc", Value(doc)}});
    // Pages 1, 3 and 5 go, so the survivors lie between gaps. Old pages 2 and 4 must close up to
    // orders 1 and 2 without changing places.
    for (int i : {0, 2, 4}) s->didSelectItem(*s->collectionView, {0, i});
    tapView(s->btnSixth);  // Delete
    confirmCard();
    auto rest = doc->files();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], pages[1]);
    EXPECT_EQ(rest[0]->fileOrder(), 1);
    EXPECT_EQ(rest[1], pages[3]);
    EXPECT_EQ(rest[1]->fileOrder(), 2);
    // The earlier array still holds the deleted page, so its image path can be asked for after the
    // document has let go of it.
    EXPECT_FALSE(foundation::files::exists(pages[0]->fileImagePath()));
    EXPECT_TRUE(window().rootViewController()->presentedViewController());
    // The container stayed open because two pages were left; choosing and deleting those empties
    // the document, and only then does it close.
    s->SelectAllAction();
    tapView(s->btnSixth);
    confirmCard();
    EXPECT_TRUE(doc->files().empty());
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
}

TEST_F(SelectTest, CopyAndMoveHandTheSelectionToThePicker) {
    launchPad();
    ASSERT_TRUE(seed({"--doc", "A:1", "--doc", "Pages:3"}));
    auto a = named<VqDoc>("A");
    auto s = open({{"whereFrom", Value("recents")}, {"dataArray", foundation::Array{Value(a)}},
                   {"selectArray", foundation::Array{Value(a)}}});
    tapView(s->btnFourth);  // Move
    advance(0.5);
    auto picker = std::dynamic_pointer_cast<VQMoveVC_iPad>(pop->navigation()->topViewController());
    ASSERT_TRUE(picker);
    // Moving documents opens the picker as type 1, copying pages further down as type 2.
    EXPECT_EQ(picker->type, 1);
    EXPECT_EQ(picker->managerArray, (std::vector<std::shared_ptr<coredata::ManagedObject>>{a}));
    // The picker has its own copy: the selection may change behind it.
    s->selectArray.clear();
    EXPECT_EQ(picker->managerArray.size(), 1u);
    picker->cancelAction();
    advance(0.5);
    // Cancelling must return to the same screen object, not to a new one. The container is then
    // dismissed so that the page-mode one can be presented.
    EXPECT_EQ(pop->navigation()->topViewController(), s);
    dismissPop();

    auto doc = named<VqDoc>("Pages");
    auto pagesSel = open({{"vqDoc", Value(doc)}, {"selectArray", foundation::Array{Value(doc->files()[0])}}});
    tapView(pagesSel->btnFifth);  // Copy (pages)
    advance(0.5);
    picker = std::dynamic_pointer_cast<VQMoveVC_iPad>(pop->navigation()->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->type, 2);
}

TEST_F(SelectTest, DeletingTheLastDocumentsClosesTheContainer) {
    launchPad();
    ASSERT_TRUE(seed({"--folder", "Box", "--doc", "A:1"}));
    auto box = named<VqFolder>("Box");
    auto a = named<VqDoc>("A");
    auto s = open({{"whereFrom", Value("recents")}, {"dataArray", VQIPadArgs::toArray(VQListItems{box, a})},
                   {"selectArray", VQIPadArgs::toArray(VQListItems{a})}});
    tapView(s->btnFifth);  // Delete
    confirmCard();
    // The document is marked as deleted, and its object can still be read. The list drops it but
    // keeps the folder, so the container stays until the folder goes too.
    EXPECT_EQ(a->isDelete(), "1");
    EXPECT_EQ(s->dataArray, (VQListItems{box}));
    EXPECT_TRUE(window().rootViewController()->presentedViewController());
    s->toggle(box);
    tapView(s->btnFifth);
    confirmCard();
    EXPECT_EQ(box->isDelete(), "1");
    EXPECT_FALSE(window().rootViewController()->presentedViewController());
}

}  // namespace
