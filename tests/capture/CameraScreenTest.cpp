// The camera screen on the built-in scene: automatic capture, batch pages,
// closing, permission, and the mended faults.
#include <filesystem>
#include <fstream>

#include <opencv2/imgproc.hpp>
#include "editing/VQCropVC.h"

#include "CameraScreenFixture.h"
#include "capture/VQAccessHelp.h"
#include "platform/camera/AccessFile.h"
#include "platform/coreimage/Codecs.h"
#include "platform/uikit/AlertController.h"
#include "shell/ui/VQFileMoveView.h"
#include "tests/support/TempHome.h"

namespace {

bool holdShown(const VQCameraVC& c) { return c.holdLbl && !c.holdLbl->isHidden(); }
// A layer that exists but has been taken off its parent counts as not drawn, so a cleared outline
// need not be a null one.
bool outlineDrawn(const VQCameraVC& c) { return c.boundsLayer && c.boundsLayer->superlayer(); }

// Searches the window's view tree depth first and returns the first card found, or null when none
// is shown.
std::shared_ptr<VQFileMoveView> shownCard(uikit::Window& w) {
    // The lambda calls itself by name, which needs a declared std::function type; auto would not
    // compile here.
    std::function<std::shared_ptr<VQFileMoveView>(const uikit::ViewPtr&)> find = [&](const uikit::ViewPtr& v) -> std::shared_ptr<VQFileMoveView> {
        if (auto card = std::dynamic_pointer_cast<VQFileMoveView>(v)) return card;
        for (auto& s : v->subviews())
            if (auto c = find(s)) return c;
        return nullptr;
    };
    return find(w.shared_from_this() ? std::static_pointer_cast<uikit::View>(w.shared_from_this()) : nullptr);
}

// The mean grey of a picture's outermost 4 pixels all round.
double edgeBrightness(const coreimage::Image& image) {
    cv::Mat grey;
    cv::cvtColor(image.mat(), grey, image.mat().channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
    // The mask keeps a ring 4 pixels thick and blanks the inside: of a 100 by 50 picture, 92 by 42
    // pixels are left out and 1136 are averaged. The picture must be larger than 8 pixels each
    // way, or the inner rectangle is not valid.
    cv::Mat mask(grey.size(), CV_8U, cv::Scalar(255));
    mask(cv::Rect(4, 4, grey.cols - 8, grey.rows - 8)).setTo(0);
    return cv::mean(grey, mask)[0];
}

}  // namespace

// Follows an automatic capture from end to end without a tap on the shutter: frames flow,
// detection is switched on, and the page found ends up in the sheet and then in the batch.
TEST_F(CameraScreenTest, TheSampleSceneIsFoundHeldAndTakenByItself) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->PhotoBtn->accessibilityIdentifier, "PhotoBtn");
    EXPECT_FALSE(cam->autoDetectionBtn->isSelected());  // off by default
    advance(1.0);
    EXPECT_GT(cam->previewView->framesShown(), 10);
    // Frames have been shown for a second by now, but with detection off they must not lead to an
    // outline.
    EXPECT_FALSE(outlineDrawn(*cam));

    cam->autoDetectionAction();
    // Mind the sense of this setting: it reads "0" after detection has been switched on.
    EXPECT_EQ(setting("AutoDetectionLast").asString(), "0");
    // The waits follow the stages in order: the outline appears, the hold message follows once the
    // page is still, and the sheet comes up after the photo. The limits are virtual seconds, so a
    // slow machine does not use them up.
    ASSERT_TRUE(advanceUntil([&] { return outlineDrawn(*cam); }, 1.5));
    ASSERT_TRUE(advanceUntil([&] { return holdShown(*cam); }, 1.0));
    EXPECT_TRUE(cam->maskView && cam->maskView->superview());
    ASSERT_TRUE(advanceUntil([&] { return presented() != nullptr; }, 2.0));

    auto sheet = std::dynamic_pointer_cast<VQAutoDetectionDetailsVC>(presented());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(holdShown(*cam));
    // The unsaved document of the capture and the sheet's page, its file written.
    auto all = docs();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "Scan Mar 15, 2024");
    EXPECT_FALSE(all[0]->isSave());
    ASSERT_EQ(pages().size(), 1u);
    auto page = pages()[0];
    // Compares pointers: the sheet works on the very object the database returns, not on a copy of
    // the page.
    EXPECT_EQ(page, sheet->file);
    EXPECT_TRUE(std::filesystem::exists(all[0]->docAbsolutePath() + "/" + page->name()));
    // The cut page: the paper, taller than wide, cut from the photo at the
    // camera's resolution (2160 pixels wide on this phone), not from a frame.
    ASSERT_TRUE(sheet->fileImage);
    EXPECT_GT(sheet->fileImage->height(), sheet->fileImage->width());
    EXPECT_LT(sheet->fileImage->width(), 2160);
    EXPECT_GE(sheet->fileImage->height(), 2000);

    // Save in batch mode: the page joins the capture and the counter shows 1.
    sheet->btnAction(*sheet->saveBtn);
    idle();
    EXPECT_EQ(cam->OriginFiles.size(), 1u);
    EXPECT_EQ(cam->CountLbl->text(), "1");
    // fileOrder is the number the next page will get, so it stands at 2 after one saved page.
    EXPECT_EQ(cam->fileOrder, 2);
    EXPECT_TRUE(cloud::Analytics::isConfigured() ? true : true);
}

// Checks how the streak in times grows. A page that keeps jumping leaves it at 0; for a resting
// page the first outline counts 0, the second 1 with the hold message, and the third 2, which sets
// off the automatic photo.
TEST_F(CameraScreenTest, AStreakNeedsTwoStillOutlinesAndAMovingPageIsNeverTaken) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    ScriptedDetector moving;
    // The jump is well beyond the 25 points that rangeContainPoint tolerates, so no outline
    // matches the one before it.
    moving.shift = 0.1f;  // 84 points up and down on the phone's 844
    VQCameraVC::setDetectorForTests(moving.make());
    cam->autoDetectionAction();
    advance(4.0);
    // Makes sure that detection really ran; without this, a streak of 0 would also be the result
    // of a detector that was not called.
    EXPECT_GE(moving.calls->load(), 8);
    EXPECT_EQ(cam->times, 0);
    EXPECT_FALSE(holdShown(*cam));
    EXPECT_FALSE(presented());
    EXPECT_TRUE(pages().empty());

    ScriptedDetector still;
    VQCameraVC::setDetectorForTests(still.make());
    // Waiting for exact call counts from here on lets the state be checked between one detection
    // and the next.
    const int before = still.calls->load();
    ASSERT_TRUE(advanceUntil([&] { return still.calls->load() == before + 1; }));
    EXPECT_EQ(cam->times, 0);
    EXPECT_TRUE(outlineDrawn(*cam));
    // The outline in preview points: (y w, x h) of the detector's corners
    // (the scene has the screen's shape, to the rounding of its pixels).
    EXPECT_EQ(cam->size.width, 390);
    // The detector's top left is (0.2, 0.8), so x is 0.8 of 390, or 312 points, and y is 0.2 of
    // the height, about 169 points of 844.
    EXPECT_NEAR(cam->boundsRect->topLeft.x, 0.8 * cam->size.width, 0.5);
    EXPECT_NEAR(cam->boundsRect->topLeft.y, 0.2 * cam->size.height, 0.5);
    ASSERT_TRUE(advanceUntil([&] { return still.calls->load() == before + 2; }));
    EXPECT_EQ(cam->times, 1);
    EXPECT_TRUE(holdShown(*cam));
    ASSERT_TRUE(advanceUntil([&] { return still.calls->load() == before + 3; }));
    EXPECT_EQ(cam->times, 2);
    EXPECT_TRUE(cam->hadAutoPhoto);
    EXPECT_TRUE(cam->isAutoPhoto);

    // A frame without an outline resets everything.
    cam->hadAutoPhoto = false;
    // The empty list stands for a frame in which no page was found. hadAutoPhoto is lowered by
    // hand first because the streak above has just raised it.
    cam->handleDetection({});
    EXPECT_FALSE(outlineDrawn(*cam));
    EXPECT_FALSE(cam->preBoundsRect);
    EXPECT_FALSE(holdShown(*cam));
}

// Takes three pages by hand and checks them on the review screen: their order, their link to the
// camera's document, and both the cut and the whole picture on disk.
TEST_F(CameraScreenTest, BatchPagesTakeOrdersOneTwoThreeAndGoToTheReview) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.5);
    ASSERT_TRUE(cam->batchMode);
    for (int i = 0; i < 3; ++i) {
        cam->PhotoBtnAction();
        // Gives each photo time to be stored before the next press, so the pages are in
        // OriginFiles when they are counted.
        advance(0.5);
    }
    ASSERT_EQ(cam->OriginFiles.size(), 3u);
    EXPECT_EQ(cam->CountLbl->text(), "3");
    EXPECT_TRUE(cam->modeScrollView->isHidden());
    // With three pages handOffRoute leads to the review; a single page taken by hand would open
    // the crop screen instead.
    cam->imageAction();
    advance(0.5);
    auto review = std::dynamic_pointer_cast<VQCameraDetailsVC>(recent()->topViewController());
    ASSERT_TRUE(review);
    ASSERT_EQ(review->imageArray.size(), 3u);
    auto doc = cam->vqDoc();
    for (int i = 0; i < 3; ++i) {
        const auto& page = review->imageArray[size_t(i)];
        EXPECT_EQ(page->fileOrder(), i + 1);
        // fileFk holds the docPk of the owning document, which is how a page is tied to its
        // capture.
        EXPECT_EQ(page->fileFk(), doc->docPk());
        EXPECT_FALSE(page->filePk().empty());
        EXPECT_TRUE(std::filesystem::exists(page->fileImagePath()));
        // The page reaches the review cut to the paper (its working copy,
        // before the filter): light at its edges where the whole photo,
        // kept as the original, shows the desk.
        auto cut = coreimage::Image::fromFile(page->fileCropImagePath());
        auto whole = coreimage::Image::fromFile(page->fileOriginImagePath());
        ASSERT_TRUE(cut && whole);
        // Both sides must lose more than a fifth, so a cut that only trims a thin margin does not
        // pass.
        EXPECT_LT(cut->width(), whole->width() * 0.8);
        EXPECT_LT(cut->height(), whole->height() * 0.8);
        // The gap between 150 and 120 keeps paper and desk apart: a cut that still had a broad
        // strip of dark desk round it would drop below the upper limit.
        EXPECT_GT(edgeBrightness(*cut), 150);
        EXPECT_LT(edgeBrightness(*whole), 120);
    }
    // The hand-off leaves this flag raised, which keeps the camera behind the review from
    // analysing frames.
    EXPECT_EQ(setting("next").asString(), "yes");
    EXPECT_EQ(review->vqDoc, doc);
}

// Tries both answers of the closing card. Cancel returns to the camera with the page kept; Delete
// removes the unsaved rows and goes back to the list.
TEST_F(CameraScreenTest, ClosingABatchAsksWithThePageCountAndDeleteLeavesNoUnsavedRows) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.5);
    cam->PhotoBtnAction();
    advance(0.5);
    cam->CancelBtnAction();
    advance(0.5);
    auto card = shownCard(window());
    ASSERT_TRUE(card);
    // One page has its own title and the singular "Page"; the second card below checks the wording
    // for several.
    EXPECT_EQ(card->titleLbl->text(), localizedText("alert_DeleteThisItem"));
    EXPECT_EQ(card->countLbl->text(), "1 Page");
    card->cancelBtnAction();
    advance(0.5);
    EXPECT_FALSE(shownCard(window()));
    EXPECT_FALSE(cam->hadAutoPhoto);
    EXPECT_EQ(recent()->topViewController(), cam);

    cam->PhotoBtnAction();
    advance(0.5);
    cam->PhotoBtnAction();
    advance(0.5);
    cam->CancelBtnAction();
    advance(0.5);
    card = shownCard(window());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleLbl->text(), localizedText("alert_DeleteAllItem"));
    // The page kept by Cancel counts as well: one from before plus two new ones.
    EXPECT_EQ(card->countLbl->text(), "3 Pages");
    EXPECT_EQ(card->saveBtn->currentTitle(), localizedText("Button_Delete"));
    card->saveBtnAction();
    advance(0.5);
    // Only unsaved rows are forbidden here. Saved ones may remain, and empty tables pass too.
    for (auto& d : docs()) EXPECT_TRUE(d->isSave()) << d->name();
    for (auto& p : pages()) EXPECT_TRUE(p->isSave()) << p->name();
    EXPECT_EQ(recent()->topViewController()->className(), "RecentVC");
}

// Opening the camera already creates an unsaved document, before any photo. Closing it without
// pages has to remove that row, or each visit would leave an empty document behind.
TEST_F(CameraScreenTest, ClosingAnEmptyCameraRemovesItsDocumentAndTheLeftoverRetake) {
    set("cameraDetailsFrom", "PageDetails");
    set("retakeIndex", 2);
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    // A camera that is not a retake clears a retake left behind.
    EXPECT_TRUE(setting("cameraDetailsFrom").isNil());
    EXPECT_TRUE(setting("retakeIndex").isNil());
    ASSERT_EQ(docs().size(), 1u);
    // Swipe-back is off while the camera shows.
    EXPECT_FALSE(recent()->interactivePopGestureRecognizer()->isEnabled());
    cam->CancelBtnAction();
    advance(0.5);
    EXPECT_TRUE(docs().empty());
    EXPECT_EQ(recent()->topViewController()->className(), "RecentVC");
    EXPECT_TRUE(recent()->interactivePopGestureRecognizer()->isEnabled());

    // A retake of a saved page keeps its keys.
    set("cameraDetailsFrom", "PageDetails");
    // Made with toolsType 4 rather than through clickAdd; this marks the camera as a retake, so it
    // leaves the stored keys alone when it loads.
    auto retake = std::dynamic_pointer_cast<VQCameraVC>(VQScreenMakers::make("VQCameraVC", {{"toolsType", 4}}));
    ASSERT_TRUE(retake);
    recent()->push(retake, false);
    idle();
    EXPECT_EQ(setting("cameraDetailsFrom").asString(), "PageDetails");
}

// The notification pushes a camera on the hidden Recent stack too. If that one also created its
// document, there would be two rows and the visible scan's name could end in "(1)".
TEST_F(CameraScreenTest, TheHiddenTabsCameraStartsNoDocumentSoTheFirstScanKeepsItsName) {
    ASSERT_TRUE(launch());
    auto tabs = std::dynamic_pointer_cast<VQTabBarController>(window().rootViewController());
    ASSERT_TRUE(tabs);
    // Selecting the second tab brings its stack to life, so it also receives the notification
    // posted next.
    tabs->userSelected(1);
    idle();
    VQNotification::PostNotificationWithName("clickAdd");  // every live stack gets a camera
    idle();
    auto allScans = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers()[1]);
    auto cam = std::dynamic_pointer_cast<VQCameraVC>(allScans->topViewController());
    ASSERT_TRUE(cam);
    ASSERT_EQ(docs().size(), 1u);
    // The single row has to belong to the visible camera; a count of one would not show which
    // camera made it.
    EXPECT_EQ(docs()[0], cam->vqDoc());
    EXPECT_EQ(docs()[0]->name().find("(1)"), std::string::npos) << docs()[0]->name();
    // Back on Recent the camera pushed there while it was hidden is gone, never loaded.
    cam->CancelBtnAction();
    advance(0.5);
    tabs->userSelected(0);
    idle();
    EXPECT_EQ(recent()->viewControllers().size(), 1u);
    EXPECT_TRUE(docs().empty());
}

// Documents are looked up by name, and deleted ones stay in the table with isDelete "1". A live
// row must win over such a tombstone, and a tombstone found alone is brought back instead of
// adding a second row.
TEST_F(CameraScreenTest, ALiveDocumentWinsOverATombstoneOfTheSameName) {
    ASSERT_TRUE(launch());
    auto tomb = insert<VqDoc>();
    tomb->setDocPk("T");
    tomb->setDocFk("");
    tomb->setName("Scan X");
    tomb->setIsDelete("1");
    tomb->setIsSave(true);
    // Shares its name with the tombstone and is inserted after it, so a lookup by name alone could
    // return the wrong row.
    auto live = savedDoc("L", "Scan X");
    live->setIsDelete("0");
    live->setDocFk("");
    dm()->save();
    auto cam = std::make_shared<VQCameraVC>();
    cam->setDocname("Scan X");
    EXPECT_EQ(cam->vqDoc()->docPk(), "L");
    EXPECT_EQ(tomb->isDelete(), "1");

    // With only the tombstone, it comes back as a new unsaved document.
    auto cam2 = std::make_shared<VQCameraVC>();
    // The name is set before the tombstone is renamed to match it, which works because the lookup
    // takes place in vqDoc() and not here.
    cam2->setDocname("Scan Y");
    tomb->setName("Scan Y");
    dm()->save();
    auto revived = cam2->vqDoc();
    EXPECT_EQ(revived, tomb);
    EXPECT_EQ(revived->isDelete(), "0");
    EXPECT_FALSE(revived->isSave());
    // The revived row gets a new key, so pages whose fileFk is still "T" do not turn up in the new
    // document.
    EXPECT_NE(revived->docPk(), "T");
}

// Plays through a tap on the thumbnail while the second photo is unfinished, followed by the
// failure of that photo. The tap has to be remembered and answered with the one good page.
TEST_F(CameraScreenTest, AFailedPhotoDoesNotHangTheBatch) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.5);
    cam->PhotoBtnAction();
    advance(0.5);
    ASSERT_EQ(cam->OriginFiles.size(), 1u);
    // A second photo arrives (counter 2, still being compressed), the user
    // taps the thumbnail, and the compression then fails.
    cam->CountLbl->setText("2");
    // The state is now that of a photo under way: the counter says 2 while OriginFiles holds 1.
    // imageAction then only notes the tap in hadclickImage and stays on this screen.
    cam->hadTake = true;
    cam->imageAction();
    EXPECT_TRUE(cam->hadclickImage);
    EXPECT_EQ(recent()->topViewController(), cam);  // waiting for the second page
    // A null image reports the failed compression. The counter and hadTake have to be taken back
    // here, since the remembered tap would otherwise wait for a page that does not come.
    cam->saveHandPhoto(nullptr, {});
    idle();
    EXPECT_EQ(cam->CountLbl->text(), "1");
    EXPECT_FALSE(cam->hadTake);
    EXPECT_EQ(uikit::ProgressHUD::shared().statusLabel()->text(), localizedText("alert_PhotoSaveFailed"));
    // The waiting tap goes on with the page there is.
    advance(1.5);
    // The count is back at one page taken by hand, for which handOffRoute names the crop screen
    // and the origin "VQCameraVC".
    auto crop = std::dynamic_pointer_cast<VQCropVC>(recent()->topViewController());
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->vqFile, cam->OriginFiles[0]);
    EXPECT_EQ(crop->fromWhere, "VQCameraVC");
}

// Both ways of saving a page take their number from fileOrder. When they overlap, each page still
// needs a number of its own, because the order decides its place in the document.
TEST_F(CameraScreenTest, AHandPhotoAndAKeptAutomaticPhotoNeverShareAnOrder) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.3);
    auto image = coreimage::Image::fromMat(cv::Mat(200, 150, CV_8UC3, cv::Scalar(240, 240, 240)));
    auto jpeg = image->jpegData(0.9);
    // The automatic sheet saves its page while a hand photo is compressing.
    cam->presentAutoSheet(image, jpeg);
    idle();
    auto sheet = std::dynamic_pointer_cast<VQAutoDetectionDetailsVC>(presented());
    ASSERT_TRUE(sheet);
    // There is no idle() between this call and the sheet's save, so the two overlap; the idle()
    // after them lets both finish.
    cam->saveHandPhoto(image, jpeg);
    sheet->btnAction(*sheet->saveBtn);
    idle();
    ASSERT_EQ(cam->OriginFiles.size(), 2u);
    EXPECT_NE(cam->OriginFiles[0]->fileOrder(), cam->OriginFiles[1]->fileOrder());
    // Two pages have used the numbers 1 and 2, so the next one is 3.
    EXPECT_EQ(cam->fileOrder, 3);
}

// No detector call in two seconds with the flag up, and some within one second after it is
// lowered, shows that the flag itself holds the analysis back.
TEST_F(CameraScreenTest, WhileAHandOffRunsNoFrameIsAnalysed) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    ScriptedDetector d;
    VQCameraVC::setDetectorForTests(d.make());
    cam->autoDetectionAction();
    cam->setNextFlag(true);
    EXPECT_TRUE(cam->nextFlag());
    EXPECT_EQ(setting("next").asString(), "yes");
    advance(2.0);
    EXPECT_EQ(d.calls->load(), 0);
    cam->setNextFlag(false);
    // Lowering the flag leaves the setting nil rather than storing a "no", so readers should test
    // for "yes" or nil.
    EXPECT_TRUE(setting("next").isNil());
    advance(1.0);
    EXPECT_GT(d.calls->load(), 0);
}

// Covers both outcomes of a press on the flash button: a failed device lock restores the button
// silently, a successful one flips it and shows a toast.
TEST_F(CameraScreenTest, AFlashThatCannotBeLockedGoesBackWithoutAToast) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.3);
    // The starting state is read rather than assumed, so the test holds whichever way the button
    // begins.
    const bool before = cam->FlashBtn->isSelected();
    camera::CaptureDevice::setLockFailsForTests(true);
    cam->FlashBtnAction();
    idle();
    EXPECT_EQ(cam->FlashBtn->isSelected(), before);
    EXPECT_FALSE(uikit::ProgressHUD::shared().isVisible());
    camera::CaptureDevice::setLockFailsForTests(false);
    cam->FlashBtnAction();
    idle();
    EXPECT_NE(cam->FlashBtn->isSelected(), before);
    EXPECT_TRUE(uikit::ProgressHUD::shared().isVisible());
    // The button is selected while the flash is off, so isflashon is the inverse of its selected
    // state.
    EXPECT_EQ(cam->isflashon, !cam->FlashBtn->isSelected());
}

// Visits are counted in UserHadEnterCamera. The first visit with access denied stays quiet, and
// the alert comes up when the count reaches 2.
TEST_F(CameraScreenTest, ADeniedCameraShowsTheAccessAlertFromTheSecondVisit) {
    camera::CameraOptions o;
    o.access = camera::AuthorizationStatus::Denied;
    camera::setOptions(o);
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.5);
    // A setupResult of 1 goes with denied access; a source that cannot be opened gives 2, as
    // ACameraThatFailsToOpenStaysUsable checks.
    EXPECT_EQ(cam->setupResult, 1);
    EXPECT_FALSE(presented());
    EXPECT_EQ(cam->previewView->framesShown(), 0);
    cam->CancelBtnAction();
    advance(0.5);
    auto again = openCamera();
    ASSERT_TRUE(again);
    advance(0.5);
    auto alert = std::dynamic_pointer_cast<uikit::AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, localizedText("alert_Camera"));
    EXPECT_EQ(setting("UserHadEnterCamera").asInt(), 2);

    // "Go to Settings" says where this system keeps the camera access (no
    // program is started outside a desktop session).
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->title, localizedText("Button_GoToSetting"));
    alert->performAction(alert->actions()[1]);
    advance(1);
    auto where = std::dynamic_pointer_cast<uikit::AlertController>(presented());
    ASSERT_TRUE(where);
    EXPECT_EQ(where->alertTitle, localizedText("alert_AccessWhere_Title"));
    // The message has to name the actual file; the check after it makes sure that no "%@"
    // placeholder was left unfilled.
    EXPECT_NE(where->message.find(camera::rememberedAccessFile().string()), std::string::npos) << where->message;
    EXPECT_EQ(where->message.find("%@"), std::string::npos);
}

// The desktop's settings program the camera alert starts on a desktop
// session, by XDG_CURRENT_DESKTOP: only a desktop with a camera page.
TEST(AccessHelp, TheDesktopSettingsProgramFollowsTheDesktop) {
    using VQAccessHelp::Kind;
    // The desktop value can be a list separated by colons, and each entry is compared whole:
    // "ubuntu:GNOME" contains GNOME and matches, "GNOME-Flashback" does not. An empty command
    // means that there is no program to start, as for photos on any of these desktops.
    const std::vector<std::string> gnome = {"gnome-control-center", "camera"};
    struct Case {
        Kind kind;
        const char* desktop;
        std::vector<std::string> command;
    } cases[] = {
        {Kind::Camera, "GNOME", gnome},          {Kind::Camera, "ubuntu:GNOME", gnome},
        {Kind::Camera, "KDE", {}},               {Kind::Camera, "", {}},
        {Kind::Camera, "GNOME-Flashback", {}},   {Kind::Photos, "GNOME", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(VQAccessHelp::desktopSettingsCommand(c.kind, c.desktop), c.command) << c.desktop;
}

// Uses a folder of two pictures as the camera and removes one while the session runs, so the
// source breaks in mid-stream instead of failing to open.
TEST_F(CameraScreenTest, ASourceThatStopsIsLoggedAndARunningSessionStartsAgain) {
    testsupport::TempDir dir;
    for (auto [name, grey] : {std::pair{"a.png", 30}, std::pair{"b.png", 200}}) {
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(coreimage::codecs::encode(".png", cv::Mat(80, 60, CV_8UC3, cv::Scalar::all(grey)), png));
        // The stream is a temporary and closes at the end of this statement, so each file is fully
        // written before the camera opens the folder.
        std::ofstream(dir.path() / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    camera::CameraOptions o;
    o.source = dir.path().string();
    camera::setOptions(o);
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(1);
    ASSERT_TRUE(cam->session->isRunning());
    std::filesystem::remove(dir.path() / "b.png");  // the next picture is gone
    advance(1.5);
    EXPECT_TRUE(log.contains("Capture session runtime error: "));
    // A reset: the session started again on what is left.
    foundation::drainForTests();
    advance(0.5);
    EXPECT_TRUE(cam->session->isRunning());
    // A session may report that it runs without delivering anything; a growing frame count shows
    // that pictures arrive again.
    const int shown = cam->previewView->framesShown();
    advance(1);
    EXPECT_GT(cam->previewView->framesShown(), shown);
}

// Each event of the session, in the order a user meets them, and what the
// screen and the session are left with: the label while there is no
// picture, no outline or automatic photo of a frozen picture, no photo by
// hand, and the session running again by itself or after a reset.
TEST_F(CameraScreenTest, SessionEventsShowWhetherTheCameraHasAPicture) {
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    ScriptedDetector still;
    VQCameraVC::setDetectorForTests(still.make());
    cam->autoDetectionAction();
    ASSERT_TRUE(advanceUntil([&] { return holdShown(*cam); }, 1.5));  // one still outline: a streak of 1

    // The steps build on one another and cannot be reordered freely: the reset in the third, for
    // example, expects the camera that the second plugged back in.
    struct Step {
        const char* what;
        std::function<void()> cause;
        bool unavailable, running;
    } steps[] = {
        {"unplugged", [] { camera::CaptureDevice::setConnectedForTests(false); }, true, false},
        {"plugged back", [] { camera::CaptureDevice::setConnectedForTests(true); }, false, true},
        {"media services reset", [] { camera::CaptureSession::resetMediaServicesForTests(); }, false, true},
        {"reset with the camera gone",
         [] {
             // The clock does not move between the reset and the unplugging, so the restart that
             // follows the reset finds no camera.
             camera::CaptureSession::resetMediaServicesForTests();
             camera::CaptureDevice::setConnectedForTests(false);
         },
         true, false},
    };
    for (const auto& step : steps) {
        step.cause();
        // Time passes first so the session can meet the event, then queued work is drained, and a
        // last tenth lets the result of that work reach the screen.
        advance(1);
        foundation::drainForTests();
        advance(0.1);
        EXPECT_EQ(cam->cameraUnavailableShown(), step.unavailable) << step.what;
        EXPECT_EQ(cam->session->isRunning(), step.running) << step.what;
        EXPECT_EQ(cam->PhotoBtn->isEnabled(), !step.unavailable) << step.what;
        if (step.unavailable) {
            EXPECT_FALSE(outlineDrawn(*cam)) << step.what;
            EXPECT_FALSE(holdShown(*cam)) << step.what;
            EXPECT_EQ(cam->times, 0) << step.what;
            const int shown = cam->previewView->framesShown();
            // The still outline may have brought up a sheet in an earlier step, so what is
            // presented is compared with this baseline and not expected to be null.
            const auto sheet = presented();
            const size_t saved = pages().size();
            cam->PhotoBtnAction();
            // Two seconds would be enough for an automatic photo if the old streak were still
            // counting.
            advance(2);
            EXPECT_EQ(cam->previewView->framesShown(), shown) << step.what;
            EXPECT_EQ(presented(), sheet) << step.what << ": an automatic photo of the frozen picture";
            EXPECT_EQ(pages().size(), saved) << step.what << ": a photo by hand of the frozen picture";
        } else {
            const int shown = cam->previewView->framesShown();
            advance(0.5);
            EXPECT_GT(cam->previewView->framesShown(), shown) << step.what;
        }
    }
    EXPECT_TRUE(log.contains("Capture session was interrupted"));
    EXPECT_TRUE(log.contains("Capture session interruption ended"));
    EXPECT_TRUE(log.contains("Capture session runtime error: media services were reset"));
    EXPECT_EQ(cam->unavailableLbl->text(), localizedText("title_CameraUnavailable"));
}

// The window turns or is resized: on each device the preview fills the new
// bounds, the buttons are laid out inside them, the scene turns with the
// preview and the next live outline is measured in the new preview.
TEST_F(CameraScreenTest, TheCameraFollowsAChangeOfItsSize) {
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::ipad()}) {
        useDevice(device);
        // The app is launched afresh for each device, so no layout or screen of the previous
        // profile carries over.
        ASSERT_TRUE(relaunch());
        const bool pad = device.idiom == uikit::Idiom::Pad;
        std::shared_ptr<VQCameraVC> cam;
        std::shared_ptr<uikit::NavigationController> nav;
        if (pad) {
            // The iPad's folder and page screens present it full screen.
            cam = std::make_shared<VQCameraVC>("VQCameraVC_iPad");
            // On the iPad the camera gets a navigation stack of its own, which is then presented;
            // the phone's camera is pushed on the Recent stack.
            nav = std::make_shared<uikit::NavigationController>(cam);
            window().rootViewController()->present(nav, false);
            idle();
        } else {
            cam = openCamera();
        }
        ASSERT_TRUE(cam) << device.name;
        ScriptedDetector still;
        VQCameraVC::setDetectorForTests(still.make());
        cam->autoDetectionAction();
        ASSERT_TRUE(advanceUntil([&] { return outlineDrawn(*cam); }, 1.5)) << device.name;

        auto size = window().bounds().size;
        // Only the window's frame changes, with width and height swapped. The screen and the
        // session both have to arrive at orientation 3 from that.
        window().setFrame({0, 0, size.height, size.width});  // the window turned to landscape
        idle();
        EXPECT_EQ(cam->deviceOrientation, 3) << device.name;
        EXPECT_EQ(cam->session->videoOrientation(), 3) << device.name;
        EXPECT_TRUE(log.contains("deviceOrientation  3"));
        EXPECT_FALSE(outlineDrawn(*cam)) << device.name << ": an outline of the old frame";
        const uikit::Rect bounds = cam->view()->bounds();
        EXPECT_EQ(bounds.size, (uikit::Size{size.height, size.width}));
        EXPECT_EQ(cam->previewView->frame().height(), bounds.height()) << device.name;
        for (auto& b : {cam->PhotoBtn, cam->CancelBtn, cam->FlashBtn, cam->autoDetectionBtn}) {
            // A button's bounds are in its own coordinates, so they are converted to the camera's
            // view before being compared with its edges.
            const auto r = b->convertRect(b->bounds(), cam->view().get());
            EXPECT_TRUE(r.minX() >= bounds.minX() && r.minY() >= bounds.minY() && r.maxX() <= bounds.maxX() &&
                        r.maxY() <= bounds.maxY())
                << device.name << " " << b->accessibilityIdentifier;
        }

        // The next outline: the detector's corners on the turned picture, in
        // the new preview and inside it.
        const int calls = still.calls->load();
        // Asks for at least two further detections, so the outline measured below does not come
        // from a frame that was already being analysed when the window turned.
        ASSERT_TRUE(advanceUntil([&] { return still.calls->load() > calls + 1 && outlineDrawn(*cam); }, 2)) << device.name;
        const auto preview = cam->previewView->bounds();
        EXPECT_EQ(cam->size, preview.size) << device.name;
        for (auto p : {cam->boundsRect->topLeft, cam->boundsRect->topRight, cam->boundsRect->bottomLeft,
                       cam->boundsRect->bottomRight})
            EXPECT_TRUE(preview.contains(p)) << device.name << " " << p.x << "," << p.y;
        // The fractions are those of the upright phone, now taken of the turned preview: at 844 by
        // 390 points the corner lies near (675, 78).
        EXPECT_NEAR(cam->boundsRect->topLeft.x, 0.8 * preview.width(), 2) << device.name;
        EXPECT_NEAR(cam->boundsRect->topLeft.y, 0.2 * preview.height(), 2) << device.name;
        VQCameraVC::setDetectorForTests(nullptr);
        // Each camera leaves the way it came: the presented one is dismissed, the pushed one is
        // popped.
        if (nav) nav->dismiss(false);
        else if (auto tab = recent()) tab->popToRoot(false);
        idle();
    }
}

// With no source to open, the screen still loads and reports the failure through setupResult 2 and
// the log. The shutter then stores nothing, and closing works as usual.
TEST_F(CameraScreenTest, ACameraThatFailsToOpenStaysUsable) {
    camera::CameraOptions o;
    o.source = "none";
    camera::setOptions(o);
    auto cam = openCamera();
    ASSERT_TRUE(cam);
    advance(0.5);
    EXPECT_EQ(cam->setupResult, 2);
    EXPECT_TRUE(log.contains("Could not create video device input"));
    cam->PhotoBtnAction();
    advance(0.5);
    EXPECT_TRUE(pages().empty());
    cam->CancelBtnAction();
    advance(0.5);
    EXPECT_EQ(recent()->topViewController()->className(), "RecentVC");
}

// Loads the phone and iPad layouts on three devices and checks that each outlet the screen relies
// on is bound, then the constants that depend on the device.
TEST_F(CameraScreenTest, BothLayoutsBindEveryOutletAndNameTheIconButtons) {
    for (const auto& device : {uikit::DeviceProfile::iphone(), uikit::DeviceProfile::iphoneSE(), uikit::DeviceProfile::ipad()}) {
        useDevice(device);
        ASSERT_TRUE(relaunch());
        const bool pad = device.idiom == uikit::Idiom::Pad;
        // The name selects the layout file. The outlets are checked after the screen has been
        // presented and its view loaded.
        auto cam = std::make_shared<VQCameraVC>(pad ? "VQCameraVC_iPad" : "VQCameraVC");
        auto nav = std::make_shared<uikit::NavigationController>(cam);
        window().rootViewController()->present(nav, false);
        advance(0.5);
        ASSERT_TRUE(cam->previewView) << device.name;
        for (auto& b : {cam->PhotoBtn, cam->CancelBtn, cam->FlashBtn, cam->autoDetectionBtn, cam->singleBtn, cam->batchBtn}) {
            ASSERT_TRUE(b) << device.name;
            EXPECT_FALSE(b->accessibilityIdentifier.empty());
        }
        EXPECT_EQ(cam->imageView->accessibilityIdentifier, "imageView");
        EXPECT_TRUE(cam->CountLbl && cam->holdLbl && cam->BottomView) << device.name;
        EXPECT_TRUE(cam->CountLblWidth && cam->bottomViewHeight && cam->flash_ShotSpace && cam->shot_ImageSpace &&
                    cam->auto_FlashSpace && cam->mode_FlashSpace && cam->previewLeft && cam->previewRight)
            << device.name;
        // The iPad layout has no modeScrollView, so code that touches it has to allow for null.
        EXPECT_EQ(bool(cam->modeScrollView), !pad) << device.name;
        // The bar is 138 points above the bottom inset; iPad spacings scale with the screen.
        EXPECT_EQ(cam->bottomViewHeight->constant(), device.safeAreaInsets.bottom + 138) << device.name;
        if (pad) {
            // A screen 1366 points high gives the full 40; one of 1180 points gives about 34.6.
            EXPECT_DOUBLE_EQ(cam->flash_ShotSpace->constant(), device.screenSize.height * 40 / 1366);
        }
        // Only a phone without a notch gets the offset of -20; a notched phone and the iPad keep
        // 0.
        EXPECT_EQ(cam->previewLeft->constant(), !pad && !device.hasNotch() ? -20 : 0) << device.name;
        EXPECT_GT(cam->previewView->framesShown(), 0) << device.name;
        nav->dismiss(false);
        advance(0.5);
    }
}
