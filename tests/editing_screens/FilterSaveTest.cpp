// Every way Save ends a page's road: a new document, the pages of a capture
// under review, a page added to or replacing a page of a saved document,
// and the faults around them.
#include <filesystem>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/HUD.h"
#include "shell/ui/BaseNavigationController.h"
#include "tests/editing_screens/EditingTest.h"

namespace {

// Stands for the camera at the root of a presented capture stack.
class CameraStandIn : public BaseViewController {
public:
    std::string className() const override { return "VQCameraVC"; }
};

class FilterSaveTest : public EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        // nav() relies on the shell's tab bar, so the app has to be running before a test body
        // pushes or presents anything.
        launch();
    }
    static coreimage::ImagePtr page(int seed = 0) {
        auto p = synthetic::textPage({340, 440}, 8 + seed).rgb;
        return coreimage::Image::fromMat(p);
    }
    // The image to save is a fresh page() rather than the stored file of p, and both image fields
    // share it, as if nothing had been adjusted. The tests here pass tools type 0 for a new
    // document, 1 to insert under review, 2 to replace under review, 3 to add to a saved document
    // and 4 to retake a saved page.
    std::shared_ptr<VQFilterVC> filterFor(const PagePtr& p, std::vector<PagePtr> pages, std::uint64_t tools) {
        auto f = std::make_shared<VQFilterVC>();
        f->OriginImage = page();
        f->AdjustImage = f->OriginImage;
        f->vqFile = p;
        f->dealFiles = std::move(pages);
        f->toolsType = tools;
        return f;
    }
    // Pushes the screens on the first tab's stack.
    void pushAll(const std::vector<uikit::ViewControllerPtr>& screens) {
        for (auto& s : screens) nav().push(s, false);
        idle();
    }
    // A capture presented with its own stack: camera, then the given screens.
    std::shared_ptr<BaseNavigationController> presentCapture(const std::vector<uikit::ViewControllerPtr>& screens) {
        auto capture = std::make_shared<BaseNavigationController>(std::make_shared<CameraStandIn>());
        nav().present(capture, false);
        // The presentation settles before anything is pushed onto the new stack.
        idle();
        for (auto& s : screens) capture->push(s, false);
        idle();
        return capture;
    }
    static std::vector<PagePtr> pagesOf(const std::shared_ptr<VqDoc>& d) { return d->files(); }
    static size_t photosCount() {
        // Queued work is drained first, so a copy still on its way to the library is counted. With
        // the error code, a library folder that does not exist yet counts as 0 instead of
        // throwing.
        foundation::drainForTests();
        size_t n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(photos::PhotoSaver::libraryPath(), ec)) n += e.is_regular_file();
        return n;
    }
};

}  // namespace

// Goes through the prompt as a user would: pick a mode, save, edit the name, confirm. The saved
// document called Invoice is created first so that the typed name collides and comes out as
// Invoice(1).
TEST_F(FilterSaveTest, ANewDocumentIsNamedSavedAndOpened) {
    auto taken = newDoc("Invoice", true);
    auto doc = newDoc("Doc 20240315", false);
    auto p = addPage(doc, page(), 0, false, true);
    auto f = filterFor(p, {p}, 0);
    f->fromWhere = "VQCropVC";
    pushAll({f});
    // Mode 1 is chosen so that the written file can be held against filterImages()[1] further
    // down.
    f->ModelViewSelectViewIndex(1, *f->modeButton(1));
    idle();
    f->saveAction();
    advance(1);
    auto prompt = f->namePrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->alertTitle, localizedText("Button_NewDoc"));
    auto field = prompt->textFields().front();
    EXPECT_EQ(field->text(), "Doc 20240315");
    EXPECT_TRUE(f->okAction()->enabled);
    // Typing replaces the selected name; a blank name cannot be confirmed.
    uikit::Application::shared().sendText(" ");
    EXPECT_EQ(field->text(), " ");
    EXPECT_FALSE(f->okAction()->enabled);
    field->setText("Invoice");
    // The test reports the edit itself, so that the OK action is judged again for the new text.
    f->textFieldDidChangeSelection(*field);
    EXPECT_TRUE(f->okAction()->enabled);
    prompt->performAction(f->okAction());
    advance(1);
    EXPECT_EQ(setting("NewDocsCount").asInt(), 1);
    EXPECT_EQ(doc->name(), "Invoice(1)");  // taken by another document
    EXPECT_TRUE(doc->isSave());
    EXPECT_EQ(doc->isDelete(), "0");
    EXPECT_TRUE(p->isSave());
    EXPECT_TRUE(p->isCover());
    EXPECT_TRUE(p->fileCropImageName().empty());  // working copies gone
    // The page file is the filtered image as shown.
    auto written = coreimage::Image::fromFile(p->fileImagePath());
    ASSERT_TRUE(written);
    // Only the sizes are compared, not the pixels.
    EXPECT_EQ(written->size(), f->filterImages()[1]->size());
    auto docScreen = std::dynamic_pointer_cast<DocDetailsDouble>(nav().topViewController());
    ASSERT_TRUE(docScreen);
    EXPECT_EQ(docScreen->vqDoc, doc);
    ASSERT_EQ(docScreen->files.size(), 1u);
    (void)taken;
}

TEST_F(FilterSaveTest, AnUnchangedNameIsKeptAsTyped) {
    newDoc("Receipt", true);
    // The draft shares its name with a saved document on purpose. Confirming that same name must
    // not add a suffix, unlike a newly typed name that is already taken.
    auto doc = newDoc("Receipt", false);
    auto p = addPage(doc, page(), 0, false, true);
    auto f = filterFor(p, {p}, 0);
    f->fromWhere = "VQCropVC";
    pushAll({f});
    set("NewDocsCount", foundation::Value(std::int64_t(4)));
    // Calls the step behind the prompt directly, so no alert has to be opened.
    f->AlertSaveContent("Receipt");
    idle();
    EXPECT_EQ(doc->name(), "Receipt");
    EXPECT_TRUE(doc->isSave());
}

// Six pages hold orders 0 to 5 and two new ones replace the page at 2. The new pages take 2 and 3,
// and each later page moves up by one, the two added less the one removed, so 3, 4, 5 become 4, 5,
// 6.
TEST_F(FilterSaveTest, ReplacingAPageUnderReviewShiftsTheLaterPagesByOrder) {
    auto doc = newDoc("Doc", false);
    std::vector<PagePtr> pages;
    for (int i = 0; i < 6; ++i) pages.push_back(addPage(doc, page(i), i, false, true));
    auto n1 = addPage(doc, page(7), 6, false, true), n2 = addPage(doc, page(8), 7, false, true);
    auto all = pages;
    all.push_back(n1);
    all.push_back(n2);
    auto replaced = pages[2];
    // Read before the save, since the replaced page is deleted by it and its path is needed
    // afterwards.
    const auto replacedPath = replaced->fileImagePath();
    auto f = filterFor(n2, all, 2);
    f->retakeFilePk = replaced->filePk();
    // Both new pages belong to the retake, although only n2 is on screen when Save is tapped.
    f->retakeFileArray = {n1, n2};
    pushAll({f});
    f->saveAction();
    idle();
    EXPECT_EQ(n1->fileOrder(), 2);
    EXPECT_EQ(n2->fileOrder(), 3);
    EXPECT_EQ(orders({pages[0], pages[1], pages[3], pages[4], pages[5]}), (std::vector<std::int64_t>{0, 1, 4, 5, 6}));
    EXPECT_FALSE(std::filesystem::exists(replacedPath));
    auto review = std::dynamic_pointer_cast<ReviewDouble>(nav().topViewController());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->toolsType, 2u);
    // The new pages stood last in the list given to the filter, so this also checks that the
    // review receives the pages sorted by order, without the replaced one.
    EXPECT_EQ(orders(review->imageArray), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(FilterSaveTest, WithNoPageToReplaceNothingShiftsAndNothingIsDeleted) {
    // The review's Adjust opens the crop screen for a page without a retake.
    auto doc = newDoc("Doc", false);
    std::vector<PagePtr> pages;
    for (int i = 0; i < 3; ++i) pages.push_back(addPage(doc, page(i), i, false, true));
    // Tools type 2 normally replaces a page, but here retakeFilePk and retakeFileArray are left
    // unset, so no page may be taken for the one to remove.
    auto f = filterFor(pages[1], pages, 2);
    pushAll({f});
    f->saveAction();
    idle();
    EXPECT_EQ(orders(pages), (std::vector<std::int64_t>{0, 1, 2}));
    for (auto& p : pages) EXPECT_TRUE(std::filesystem::exists(p->fileImagePath()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ReviewDouble>(nav().topViewController()));
}

TEST_F(FilterSaveTest, InsertingUnderReviewPutsThePageAfterTheOthers) {
    auto doc = newDoc("Doc", false);
    auto a = addPage(doc, page(1), 0, false, true), b = addPage(doc, page(2), 1, false, true);
    // The new page starts with order 0, the same as the first page, and is not in the list given
    // to the filter. The save has to number it after 0 and 1, which gives 2.
    auto n = addPage(doc, page(3), 0, false, true);
    auto f = filterFor(n, {a, b}, 1);
    pushAll({f});
    f->saveAction();
    idle();
    EXPECT_EQ(n->fileOrder(), 2);
    auto review = std::dynamic_pointer_cast<ReviewDouble>(nav().topViewController());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->toolsType, 1u);
}

TEST_F(FilterSaveTest, AddingToASavedDocumentLandsLastAndReturnsToTheDocumentScreen) {
    auto doc = newDoc("Saved", true);
    // Orders as the reorder screen leaves them: 1, 2, 3.
    for (int i = 1; i <= 3; ++i) addPage(doc, page(i), i, true);
    auto n = addPage(doc, page(4), 0, false, true);
    auto docScreen = std::make_shared<DocDetailsDouble>();
    auto camera = std::make_shared<CameraStandIn>();
    auto f = filterFor(n, {n}, 3);
    // The counter has to exist before the save, or the notification would be missed.
    EventCounter changed("VQNotiDocHadChanged");
    pushAll({docScreen, camera, f});
    f->saveAction();
    idle();
    advance(1);
    // The next order follows the highest one, 3, and not the number of pages: counting three pages
    // would give 3 again and clash with the last page.
    EXPECT_EQ(n->fileOrder(), 4);
    EXPECT_TRUE(n->isSave());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.objects[0].object(), doc);
    // The same screen instance comes back to the top, so both the filter and the camera above it
    // have been popped.
    EXPECT_EQ(nav().topViewController(), docScreen);
    EXPECT_EQ(orders(pagesOf(doc)), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(FilterSaveTest, ARetakeOfASavedPageFinishesDirectlyAndClosesTheCapture) {
    auto doc = newDoc("Saved", true);
    std::vector<PagePtr> pages;
    for (int i = 0; i < 3; ++i) pages.push_back(addPage(doc, page(i), i, true));
    // The cover flag sits on the page about to be replaced, so the test can see it pass to the new
    // page.
    pages[1]->setIsCover(true);
    // Order 9 is far from the others, so the 1 expected later can only come from the replaced
    // page.
    auto n = addPage(doc, page(5), 9, false, true);
    set("retakeIndex", foundation::Value(std::int64_t(1)));
    set("cameraDetailsFrom", foundation::Value(std::string("PageDetails")));
    auto f = filterFor(n, {n}, 4);
    f->retakeFilePk = pages[1]->filePk();
    f->retakeFileArray = {n};
    // With this setting on, the save also puts a copy into the photo library, which the count at
    // the end relies on.
    VQUserClass::Setting()->setSaveScan(true);
    dm()->save();
    // The stack holds camera, crop and filter, so closing the capture has to dismiss all three
    // together and not just pop one screen.
    auto capture = presentCapture({std::make_shared<VQCropVC>(), f});
    f->saveAction();
    idle();
    advance(1);
    EXPECT_EQ(n->fileOrder(), 1);
    EXPECT_TRUE(n->isSave());
    EXPECT_TRUE(n->isCover());
    EXPECT_EQ(orders(pagesOf(doc)), (std::vector<std::int64_t>{0, 1, 2}));
    // Both settings describe a retake in progress and must be cleared once it ends, or they would
    // still be there for the next capture.
    EXPECT_TRUE(setting("retakeIndex").isNil());
    EXPECT_EQ(setting("cameraDetailsFrom").asString(), "");
    EXPECT_FALSE(presented());
    EXPECT_EQ(photosCount(), 1u);
}

TEST_F(FilterSaveTest, ApplyWritesOnlyTheShownPageAndEveryTapCopiesToPhotos) {
    VQUserClass::Setting()->setSaveScan(true);
    dm()->save();
    auto doc = newDoc("Saved", true);
    auto a = addPage(doc, page(1), 0, true);
    auto n = addPage(doc, page(2), 0, false, true);
    // A second page in the list makes the Apply button meaningful, and its name is kept to tell
    // later whether it was written again.
    auto other = addPage(doc, page(3), 5, false, true);
    const auto otherName = other->name();
    auto f = filterFor(n, {n, other}, 3);
    pushAll({std::make_shared<DocDetailsDouble>(), std::make_shared<CameraStandIn>(), f});
    f->applyBtnAction();
    ASSERT_TRUE(f->button("applyBtn")->isSelected());
    f->saveAction();
    idle();
    EXPECT_EQ(other->name(), otherName);
    // One tap on Save gives one copy, even with two pages in the list and Apply selected.
    EXPECT_EQ(photosCount(), 1u);
    (void)a;
}

TEST_F(FilterSaveTest, AFailedPageWriteKeepsThePageAndShowsAnError) {
    auto doc = newDoc("Doc", false);
    auto p = addPage(doc, page(), 0, false, true);
    const auto name = p->name();
    auto f = filterFor(p, {p}, 0);
    f->fromWhere = "VQCropVC";
    pushAll({f});
    // Removing the document's folder makes the page write fail while the records stay intact.
    std::filesystem::remove_all(doc->docAbsolutePath());
    f->AlertSaveContent("Lost");
    idle();
    ASSERT_TRUE(f->vqFile);
    EXPECT_EQ(f->vqFile, p);
    EXPECT_EQ(p->name(), name);
    EXPECT_FALSE(p->isSave());
    EXPECT_FALSE(doc->isSave());
    // A failed write must leave no half-finished save: the document keeps its name and both
    // records stay unsaved, so the user can try again from the same screen.
    EXPECT_NE(doc->name(), "Lost");
    EXPECT_EQ(nav().topViewController(), f);
    EXPECT_EQ(uikit::ProgressHUD::shared().statusLabel()->text(), localizedText("alert_SaveFailed"));

    // The same for the saves of a capture: nothing moves, nothing is deleted.
    auto g = filterFor(p, {p}, 1);
    pushAll({g});
    g->saveAction();
    idle();
    EXPECT_EQ(p->fileOrder(), 0);
    EXPECT_EQ(nav().topViewController(), g);
}

TEST_F(FilterSaveTest, TheMakerTakesItsArgumentsByPropertyName) {
    auto doc = newDoc("D", false);
    auto p = addPage(doc, page(), 0, false);
    // The maker returns the general screen type, hence the cast. The keys must match the property
    // names exactly, as a value under another key would not reach its field.
    auto vc = std::dynamic_pointer_cast<VQFilterVC>(VQScreenMakers::make(
        "VQFilterVC", {{"vqFile", foundation::Value(p)},
                       {"OriginImage", imageValue(page())},
                       {"AdjustImage", imageValue(page())},
                       {"isAutoPhoto", foundation::Value(true)},
                       {"fromWhere", foundation::Value(std::string("VQCropVC"))}}));
    ASSERT_TRUE(vc);
    EXPECT_TRUE(vc->isAutoPhoto);
    EXPECT_TRUE(vc->OriginImage);
    EXPECT_EQ(vc->fromWhere, "VQCropVC");
}

TEST_F(FilterSaveTest, OnTheIPadANewDocumentIsSelectedBeforeTheCaptureCloses) {
    useDevice(uikit::DeviceProfile::ipad());
    // SetUp has already launched the app on the default device, so it must be started again for
    // the iPad layout to be used.
    ASSERT_TRUE(relaunch());
    auto doc = newDoc("Doc", false);
    auto p = addPage(doc, page(), 0, false, true);
    auto f = filterFor(p, {p}, 0);
    f->fromWhere = "VQCropVC";
    auto capture = std::make_shared<BaseNavigationController>(std::make_shared<CameraStandIn>());
    // Presents from the window's root rather than through nav(), which expects the tab bar of the
    // iPhone shell.
    window().rootViewController()->present(capture, false);
    idle();
    capture->push(f, false);
    idle();
    EXPECT_EQ(f->layoutName(), "VQFilterVC_iPad");
    // The state is sampled inside the observer, at the moment of the notification, because by the
    // end of the test the capture is closed either way. One entry per notification also shows that
    // it was posted exactly once.
    std::vector<bool> stillPresented;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "leftContentSelectDoc_iPad", [&](const foundation::Notification& n) {
            stillPresented.push_back(presented() != nullptr);
            EXPECT_EQ(n.object.object(), doc);
        });
    f->AlertSaveContent("Scan");
    advance(1);
    ASSERT_EQ(stillPresented.size(), 1u);
    EXPECT_TRUE(stillPresented[0]);
    EXPECT_FALSE(presented());
    EXPECT_EQ(VQControllerClass::instance()->recentsDoc, doc);
    EXPECT_TRUE(doc->isSave());
}
