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

// The delete question as the card shows it, in the real fonts of either
// language: its title starts as far below the card's top as an alert's
// does, the picture comes under the title and the count under the picture,
// and the card grows to hold them over its buttons.
TEST_F(CameraScreenTest, TheDeleteQuestionSitsBelowTheCardsTopAndAboveThePicture) {
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    for (const char* language : {"en-US", "zh-Hans"}) {
        SCOPED_TRACE(language);
        foundation::Environment::setPreferredLanguages({language});
        ASSERT_TRUE(relaunch());
        auto folder = savedFolder(std::string("F") + language, "F");
        auto doc = savedDoc(std::string("D") + language, "D");
        auto page = insert<VqFile>();
        page->setName("p.jpg");
        page->setIsSave(true);
        page->setFile_doc(doc);
        dm()->save();
        for (const auto& items : std::vector<Items>{{folder}, {doc}, {folder, doc}}) {
            auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
            card->setIsDelete(true);
            card->setDataArray(items);
            card->titleLbl->setText(localizedText("alert_DeleteFolder"));
            auto presenter = VQFileMoveView::show(card, false);
            advance(1);
            const auto& title = *card->titleLbl;
            const double text = uikit::boundingRect(title.text(), title.font(), {title.bounds().width(), 0},
                                                    title.numberOfLines).height;
            const double textTop = title.frame().minY() + std::max(0.0, (title.frame().height() - text) / 2);
            EXPECT_GE(textTop, 14);
            EXPECT_LE(text, title.frame().height() + 0.5);
            auto picture = items.size() == 1 ? card->singleImage.lock() : card->batchImage1.lock();
            const auto shown = picture->convertRect(picture->bounds(), card.get());
            EXPECT_GE(shown.minY(), textTop + text + 8);
            EXPECT_LE(shown.maxY(), card->countLbl->frame().minY());
            EXPECT_LE(card->countLbl->frame().maxY(), card->cancelBtn->frame().minY());
            EXPECT_DOUBLE_EQ(card->cancelBtn->frame().maxY(), card->bounds().height());
            presenter->dismiss();
            advance(1);
        }
    }
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makeFixed());
}
