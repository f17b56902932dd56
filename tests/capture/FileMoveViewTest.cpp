// The confirmation card: what it shows for pages, documents and folders, its
// delete form, and its buttons with and without a callback.
#include "CameraScreenFixture.h"
#include "shell/ui/VQFileMoveView.h"

using Items = std::vector<std::shared_ptr<foundation::Object>>;

TEST_F(CameraScreenTest, TheCardCountsAndPicturesWhatItConcerns) {
    ASSERT_TRUE(launch());
    auto folderA = savedFolder("FA", "A"), folderB = savedFolder("FB", "B");
    auto empty = savedDoc("D1", "Empty");
    auto full = savedDoc("D2", "Full");
    auto page = insert<VqFile>();
    page->setName("p.jpg");
    page->setIsSave(true);
    page->setFile_doc(full);
    full->setIsStar(true);
    dm()->save();
    struct Case {
        Items items;
        std::string count;
    } cases[] = {
        {{page}, "1 Page"},
        {{folderA}, "1 Folder"},
        {{folderA, folderB, empty}, "2 Folders & 1 Doc"},
        {{empty, full}, "2 Docs"},
    };
    for (auto& c : cases) EXPECT_EQ(VQFileMoveView::countText(c.items), c.count);

    // An empty document and a folder: the folder comes first.
    auto card = VQFileMoveView::initWithFrame({0, 0, 311, 293});
    card->setDataArray({empty, folderA});
    ASSERT_TRUE(card->batchView.lock());
    EXPECT_EQ(card->batchView.lock()->superview().get(), card.get());
    EXPECT_EQ(card->batchView.lock()->frame().minY(), 74);
    EXPECT_EQ(card->batchImage1.lock()->image(), uikit::Image::named("choose_delete_folder"));
    EXPECT_EQ(card->batchImage2.lock()->image(), uikit::Image::named("choose_delete_doc"));
    EXPECT_TRUE(card->batchBgImage2.lock()->isHidden());
    EXPECT_FALSE(card->pathLbl->isHidden());

    // One starred document with pages: its star shows.
    card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
    card->setIsDelete(true);
    card->setDataArray({full});
    EXPECT_FALSE(card->singleStarIcon.lock()->isHidden());
    EXPECT_EQ(card->singleView.lock()->frame().minY(), 45);
    EXPECT_TRUE(card->pathLbl->isHidden());
    EXPECT_EQ(card->saveBtn->currentTitle(), localizedText("Button_Delete"));
    EXPECT_EQ(card->titleLbl->textAlignment, uikit::TextAlignment::Center);
}

TEST_F(CameraScreenTest, TheCardAnswersOrWithoutACallbackOnlyGoesAway) {
    ASSERT_TRUE(launch());
    auto folder = savedFolder("F", "F");
    auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
    card->setDataArray({folder});
    auto presenter = VQFileMoveView::show(card, true);
    advance(0.5);
    ASSERT_TRUE(presenter->isPresenting());
    card->saveBtnAction();  // no callback: no crash, the card goes
    advance(0.5);
    EXPECT_FALSE(presenter->isPresenting());

    std::vector<bool> answers;
    card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
    card->setDataArray({folder});
    card->fileMoveResult = [&](bool yes) { answers.push_back(yes); };
    presenter = VQFileMoveView::show(card, false);
    advance(0.5);
    card->cancelBtnAction();
    card->saveBtnAction();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_TRUE(presenter->isPresenting());  // the caller dismisses it
    EXPECT_TRUE(presenter->dismissOnMaskTouched);
    presenter->dismiss();
    advance(1.5);
}
