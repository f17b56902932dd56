// The camera screen: the document it fills, the session, the controls and
// the hints.
#include "capture/VQCameraVC.h"

#include "capture/VQAccessHelp.h"

#include "Tools/Image/ImageCompression.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQLoadingView.h"
#include "store/UnsavedWork.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQDate.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

using namespace uikit;

namespace {

// Before a window exists the device profile's insets stand in, so the sizes worked out from this
// have a value that early too.
double firstWindowInset(bool top) {
    auto windows = Application::shared().windows();
    auto insets = windows.empty() ? DeviceProfile::current().safeAreaInsets : windows.front()->windowSafeAreaInsets();
    return top ? insets.top : insets.bottom;
}

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

}  // namespace

// ---- Preview ----

AVCamPreviewView::AVCamPreviewView() {
    setBackgroundColor(Color::black());
    setContentMode(ContentMode::ScaleAspectFill);
    // Aspect-fill draws past the bounds on one axis whenever the picture and the view differ in
    // shape, so the overflow has to be cut.
    setClipsToBounds(true);
}

void AVCamPreviewView::registerLayoutClass() {
    Layouts::registerClass("AVCamPreviewView", [](const foundation::Value&) -> ViewPtr {
        return std::make_shared<AVCamPreviewView>();
    });
}

// Each frame from the session is shrunk if it is much larger than needed, turned from BGR into
// RGBA and set as the view's image. The handler holds the view weakly: the view owns the session,
// and a strong reference back would keep both alive for good.
void AVCamPreviewView::setSession(std::shared_ptr<camera::CaptureSession> session) {
    session_ = std::move(session);
    if (!session_) return;
    std::weak_ptr<AVCamPreviewView> weak = std::static_pointer_cast<AVCamPreviewView>(shared_from_this());
    session_->setPreviewHandler([weak](const cv::Mat& upright) {
        auto me = weak.lock();
        if (!me) return;
        // Shown at about twice the view's size: enough for the screen.
        cv::Mat small = upright;
        // The floor of 1 keeps the target positive while the view has no width yet. With a view
        // 400 wide the target is 800: a frame up to 1200 wide is shown as it is, one of 1920 is
        // scaled by 800/1920 down to 800.
        const double target = std::max(1.0, me->bounds().width() * 2);
        if (upright.cols > target * 1.5) {
            double f = target / upright.cols;
            cv::resize(upright, small, cv::Size(), f, f, cv::INTER_AREA);
        }
        cv::Mat rgba;
        cv::cvtColor(small, rgba, cv::COLOR_BGR2RGBA);
        // cvtColor allocates rgba afresh as one continuous block, so total() * 4 bytes from its
        // start are the whole picture with no gaps between rows.
        std::vector<std::uint8_t> bytes(rgba.data, rgba.data + rgba.total() * 4);
        me->setImage(Image::fromRGBA(rgba.cols, rgba.rows, std::move(bytes)));
        ++me->framesShown_;
    });
}

// ---- Construction ----

VQCameraVC::VQCameraVC(std::string nibName)
    : BaseViewController(nibName.empty() ? std::string("VQCameraVC") : nibName), nibName_(std::move(nibName)) {}

VQCameraVC::~VQCameraVC() {
    // Blocks on the session queue hold their own reference to the session, so it can outlive this
    // object; stopping it here does not depend on the last reference going.
    if (session) session->stopRunning();
}

std::shared_ptr<VQCameraVC> VQCameraVC::me() { return std::static_pointer_cast<VQCameraVC>(self()); }

void VQCameraVC::loadView() {
    // The class name has to be known before the base class loads the layout, since viewDidLoad
    // expects the previewView outlet to be of this type.
    AVCamPreviewView::registerLayoutClass();
    BaseViewController::loadView();
}

// The document: found by name in the folder, or made as a new unsaved one.
std::shared_ptr<VqDoc> VQCameraVC::vqDoc() {
    // Only a document that was really obtained is kept. After a failed lookup or save the member
    // stays null and the next call tries again.
    if (!vqDoc_) vqDoc_ = findOrCreateDoc();
    return vqDoc_;
}

// Looks for rows with this name and folder key, where a camera without a folder searches with an
// empty key. The outcome is, in this order, a live document, a deleted one brought back to life,
// or a new row. It returns null when the row cannot be made or the save fails, so callers must
// check.
std::shared_ptr<VqDoc> VQCameraVC::findOrCreateDoc() {
    auto dm = DataManager::shareInstance();
    const std::string folderPk = vqFolder ? vqFolder->folderPk() : "";
    const std::string name = Docname();
    auto rows = dm->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("name = %@ && docFk = %@", {name, folderPk}));
    std::shared_ptr<VqDoc> live, tombstone;
    if (rows) {
        for (auto& row : *rows) {
            auto doc = std::dynamic_pointer_cast<VqDoc>(row);
            if (!doc) continue;
            // The first row of each kind is kept and later ones are ignored. The loop runs to the
            // end, because a live row may come after a deleted one.
            if (doc->isDelete() == "1") {
                if (!tombstone) tombstone = doc;
            } else if (!live) {
                live = doc;
            }
        }
    }
    const auto now = foundation::Clock::now();
    // A live document of that name wins over a tombstone of the same name.
    if (live) return live;
    if (tombstone) {
        tombstone->setIsDelete("0");
        tombstone->setIsSave(false);
        tombstone->setCreateDate(now);
        tombstone->setModifyDate(now);
        tombstone->setIsStar(isStar);
        tombstone->setDoc_folder(vqFolder);
        tombstone->setDocFk(folderPk);
        // The revived row starts over as a new document: new key, new dates and not yet saved.
        // With a new docPk, anything still recorded under the old key no longer matches it.
        tombstone->setDocPk(VQUserClass::getUniqueUUID());
        unsavedwork::claim(*tombstone);
        // A document the store did not take is no document (the failed save was told).
        return dm->save() ? tombstone : nullptr;
    }
    auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
    if (!doc) return nullptr;
    doc->setName(name);
    doc->setDocPk(VQUserClass::getUniqueUUID());
    doc->setCreateDate(now);
    doc->setModifyDate(now);
    doc->setIsSave(false);
    doc->setIsStar(isStar);
    doc->setIsDelete("0");
    // The row is claimed as unsaved work before dm->save() runs, in the same order as for a
    // revived one, so the claim is already made when the store writes it.
    unsavedwork::claim(*doc);
    if (vqFolder) {
        doc->setDocFk(vqFolder->folderPk());
        doc->setDoc_folder(vqFolder);
        // A new document counts as a change to its folder, so both carry the same time.
        vqFolder->setModifyDate(now);
    }
    return dm->save() ? doc : nullptr;
}

// The name is worked out on first use from the localized title and the current date, then kept.
// Later calls therefore give the same name even if the day changes while the camera is open, and
// the document stays findable by it.
const std::string& VQCameraVC::Docname() {
    if (Docname_.empty()) {
        std::string date = VQDate::format(foundation::Clock::now(), "MMM dd, yyyy");
        std::string proposed = localizedText("title_Doc") + " " + date;
        // The folder's key goes along only when both a folder name and a folder are set; otherwise
        // the name is checked against an empty key.
        Docname_ = VQUserClass::returnNameWithFk(!Foldername.empty() && vqFolder ? vqFolder->folderPk() : "", proposed);
    }
    return Docname_;
}

void VQCameraVC::clearRetakeKeys() {
    VQUserDefaults::SetNilForKey("cameraDetailsFrom");
    VQUserDefaults::SetNilForKey("retakeIndex");
}

// ---- Loading and appearing ----

void VQCameraVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // An outlet may be null, since the iPad and phone layouts need not have the same controls.
    // That is why the code below and the later methods test each one before use.
    previewView = outletAs<AVCamPreviewView>("previewView");
    BottomView = outlet("BottomView");
    PhotoBtn = outletAs<Button>("PhotoBtn");
    CancelBtn = outletAs<Button>("CancelBtn");
    FlashBtn = outletAs<Button>("FlashBtn");
    singleBtn = outletAs<Button>("singleBtn");
    batchBtn = outletAs<Button>("batchBtn");
    autoDetectionBtn = outletAs<Button>("autoDetectionBtn");
    CountLbl = outletAs<Label>("CountLbl");
    holdLbl = outletAs<Label>("holdLbl");
    imageView = outletAs<ImageView>("imageView");
    modeScrollView = outletAs<ScrollView>("modeScrollView");
    CountLblWidth = constraintOutlet("CountLblWidth");
    bottomViewHeight = constraintOutlet("bottomViewHeight");
    mode_FlashSpace = constraintOutlet("mode_FlashSpace");
    flash_ShotSpace = constraintOutlet("flash_ShotSpace");
    shot_ImageSpace = constraintOutlet("shot_ImageSpace");
    auto_FlashSpace = constraintOutlet("auto_FlashSpace");
    previewLeft = constraintOutlet("previewLeft");
    previewRight = constraintOutlet("previewRight");
    view()->setBackgroundColor(Color::black());

    std::weak_ptr<VQCameraVC> weak = me();
    // Ties a button's tap to a member function. The action holds the controller weakly, because
    // the controller owns the button and a strong reference would close a cycle that is never
    // released.
    auto wire = [&](const std::shared_ptr<Button>& b, void (VQCameraVC::*action)()) {
        if (!b) return;
        b->addAction(ControlEventTouchUpInside, [weak, action](Control&) {
            if (auto m = weak.lock()) ((*m).*action)();
        });
    };
    wire(PhotoBtn, &VQCameraVC::PhotoBtnAction);
    wire(CancelBtn, &VQCameraVC::CancelBtnAction);
    wire(FlashBtn, &VQCameraVC::FlashBtnAction);
    wire(singleBtn, &VQCameraVC::singleBtnAction);
    wire(batchBtn, &VQCameraVC::batchBtnAction);
    wire(autoDetectionBtn, &VQCameraVC::autoDetectionAction);
    if (imageView) {
        imageGes = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
            if (auto m = weak.lock()) m->imageAction();
        });
        imageView->addGestureRecognizer(imageGes);
    }
    if (previewView) {
        auto focus = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
            auto m = weak.lock();
            // The tap is measured in the preview's own coordinates, which is what
            // focusAndExposeTap divides by the preview's size.
            if (m && m->previewView) m->focusAndExposeTap(g.locationInView(m->previewView.get()));
        });
        previewView->setUserInteractionEnabled(true);
        previewView->addGestureRecognizer(focus);
    }
    if (FlashBtn) FlashBtn->setSelected(true);  // flash off until asked for

    // A camera that is not a retake of a saved page leaves no retake behind.
    if (toolsType != 4) clearRetakeKeys();

    // 1. The automatic-detection switch.
    auto setting = VQUserClass::Setting();
    // "1" means off, and so does having no setting at all. "2" means as last left, where a stored
    // "0" stands for on. Any other value means on. For example, other1 "2" with a stored "1" gives
    // off.
    const std::string other1 = setting ? setting->other1() : "1";
    bool on = other1 == "2" ? VQUserDefaults::GetDataforKey("AutoDetectionLast").asString() == "0" : other1 != "1";
    if (autoDetectionBtn) autoDetectionBtn->setSelected(on);
    autoDetectionOn_ = on;
    // 2. The next page's order.
    auto doc = vqDoc();
    // A document with 3 pages continues at 4; a new one, or none at all, starts at 1. Asking for
    // the document here also creates it if it does not exist yet.
    fileOrder = doc ? std::int64_t(doc->files().size()) + 1 : 1;
    // 3. The mode, on the main loop.
    foundation::RunLoop::main().post([weak] {
        auto m = weak.lock();
        if (!m) return;
        if (m->singleBtn) m->singleBtn->setHidden(false);
        // A non-zero openCameraWith selects single mode; zero, or no setting, selects batch.
        // viewWillAppear makes the same choice.
        auto s = VQUserClass::Setting();
        if (s && s->openCameraWith() != 0) m->singleBtnAction();
        else m->batchBtnAction();
    });
    // 4.
    reloadAppear();
}

void VQCameraVC::reloadAppear() {
    // The bar is 138 points high plus the bottom inset, so an inset of 34 gives 172. The hints and
    // the resize code use the same 138 and must change along with it.
    if (bottomViewHeight) bottomViewHeight->setConstant(firstWindowInset(false) + 138);
    // A new session replaces the old one, so blocks and event handlers that captured the old one
    // compare it with this member and give up when they differ.
    session = std::make_shared<camera::CaptureSession>();
    if (previewView) previewView->setSession(session);
    sessionQueue = foundation::makeSerialQueue("session queue");
    // The state of the setup: 0 is usable, 1 is access refused, 2 is a failure while configuring.
    // Anything but 0 makes configureSession return at once and keeps photos from being taken.
    setupResult = 0;
    if (OriginFiles.empty() && imageView) imageView->setImage(Image::named("camera_photo"));

    switch (camera::Authorization::status()) {
        case camera::AuthorizationStatus::Authorized:
            break;
        case camera::AuthorizationStatus::NotDetermined: {
            // The session waits for the answer: its configuration is only
            // queued once the prompt has answered.
            std::weak_ptr<VQCameraVC> weak = me();
            // Set before asking, in case the answer comes straight away. If viewWillAppear runs
            // while this is set, it only leaves a note in configureWhenAllowed_ and the answer
            // starts the session. If the answer comes first, viewWillAppear finds the flag cleared
            // and starts the session itself.
            waitingForAccess_ = true;
            camera::Authorization::requestAccess([weak](bool granted) {
                auto m = weak.lock();
                if (!m) return;
                // A refusal still goes on to startSession below, but the 1 set here makes
                // configureSession return without touching the camera.
                if (!granted) m->setupResult = 1;
                m->waitingForAccess_ = false;
                if (m->configureWhenAllowed_) {
                    m->configureWhenAllowed_ = false;
                    m->startSession();
                }
            });
            break;
        }
        default:
            setupResult = 1;
            break;
    }
    GetPolicy();

    if (CountLbl) {
        // The page count is shown only outside batch mode, with pages already taken and takeIndex
        // not above 0. In the other cases it is hidden and its text goes back to "0", the value
        // imageAction later reads from it.
        if (OriginFiles.empty() || batchMode) {
            CountLbl->setHidden(true);
            CountLbl->setText("0");
        } else {
            CountLbl->setHidden(false);
            if (takeIndex > 0) {
                CountLbl->setText("0");
                CountLbl->setHidden(true);
            }
        }
    }
    if (imageView) imageView->setUserInteractionEnabled(true);
    if (modeScrollView) modeScrollView->setHidden(false);
    // A selected flash button means flash off, so isflashon is the opposite of it. With a
    // takeIndex other than 0 the value is left as it was.
    if (takeIndex == 0 && FlashBtn) isflashon = !FlashBtn->isSelected();
    if (CancelBtn) {
        if (auto close = Image::named("toolbar_icon_colse")) CancelBtn->setImage(close->tinted(Color::white()));
    }
    hadTake = false;
    imgIsTake = false;
}

// Counts how often the camera was opened and, from the second time on, points a user who refused
// access to the settings. The first opening finds no stored count, so n is 1 and no alert comes;
// the next gives 2.
void VQCameraVC::GetPolicy() {
    auto count = VQUserDefaults::GetDataforKey("UserHadEnterCamera");
    long n = count.isNil() ? 1 : long(count.asInt()) + 1;
    VQUserDefaults::SaveData(foundation::Value(n), "UserHadEnterCamera");
    std::weak_ptr<VQCameraVC> weak = me();
    foundation::RunLoop::main().post([weak, n] {
        auto m = weak.lock();
        // setupResult is read when the posted block runs, not when it is queued, so a refusal that
        // has arrived by then counts.
        if (!m || n < 2 || m->setupResult != 1) return;
        auto alert = std::make_shared<AlertController>(localizedText("alert_Camera"), localizedText("alert_CameraDes"),
                                                       AlertController::Style::Alert);
        alert->addAction(localizedText("alert_DontAllow"), AlertAction::Style::Cancel, nullptr);
        alert->addAction(localizedText("Button_GoToSetting"), AlertAction::Style::Default, [weak](AlertAction&) {
            if (auto me = weak.lock()) VQAccessHelp::show(*me, VQAccessHelp::Kind::Camera);
        });
        // With a navigation controller the alert is presented from there, otherwise from this
        // screen.
        if (auto* nav = m->navigationController()) nav->present(alert, true);
        else m->present(alert, true);
    });
}

void VQCameraVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    auto* nav = navigationController();
    if (nav) nav->setNavigationBarHidden(true, animated);
    if (holdLbl) {
        holdLbl->layer().cornerRadius = 8;
        holdLbl->setClipsToBounds(true);
        holdLbl->setText(localizedText("title_Hold"));
    }
    if (singleBtn) {
        singleBtn->setTitle(localizedText("Button_Single"));
        if (isPad()) singleBtn->setTitle(localizedText("Button_Single"), ControlStateSelected);
    }
    if (batchBtn) {
        batchBtn->setTitle(localizedText("Button_Batch"));
        if (isPad()) batchBtn->setTitle(localizedText("Button_Batch"), ControlStateSelected);
    }
    if (imageView) imageView->setContentMode(ContentMode::Center);
    hadAddObserver = false;
    // Lets the thumbnail be tapped again. imageAction sets this on its first tap and ignores
    // further ones until the screen comes back.
    hadclickImage = false;
    if (autoDetectionBtn && autoDetectionBtn->isSelected()) hadAutoPhoto = false;
    if (li) {
        li = false;
    } else {
        auto s = VQUserClass::Setting();
        if (s && s->openCameraWith() != 0) singleBtnAction();
        else batchBtnAction();
    }
    // Swipe-back is off while the camera is on top, and back on when it goes.
    if (nav && nav->interactivePopGestureRecognizer()) nav->interactivePopGestureRecognizer()->setEnabled(false);
    // While the access prompt is open the start is only noted, and the answer carries it out.
    // Otherwise the session starts here each time the screen appears, since viewWillDisappear
    // stopped it.
    if (waitingForAccess_) configureWhenAllowed_ = true;
    else startSession();
    setNextFlag(false);
}

// Runs in two parts. The orientation, the shape and the camera options are settled here first,
// because they come from the views; configuring and starting then go to the session queue, so that
// a slow camera does not hold up the screen.
void VQCameraVC::startSession() {
    std::weak_ptr<VQCameraVC> weak = me();
    auto s = session;
    // The preview's gravity is aspect-fill (set by the view itself); the
    // sample scene is made at the screen's shape.
    auto options = camera::options();
    auto shape = previewShape();
    // On iPad the preview takes the window's interface orientation as the
    // camera is set up, as it does when the window turns: a screen opened in
    // landscape is not laid out for it yet.
    if (isPad()) {
        const int orientation = windowOrientation();
        const bool landscape = orientation == int(InterfaceOrientation::LandscapeLeft) ||
                               orientation == int(InterfaceOrientation::LandscapeRight);
        // If the preview is still laid out for the other orientation, its sides are swapped. A
        // preview of 1024 by 1366 in a landscape window becomes 1366 by 1024, an aspect of about
        // 1.33 instead of 0.75.
        if ((shape.width > shape.height) != landscape) std::swap(shape.width, shape.height);
        deviceOrientation = landscape ? 3 : 1;
        // An orientation of 0 or less is passed on as 1, portrait.
        if (s) s->setVideoOrientation(orientation > 0 ? orientation : 1, shape.width / shape.height);
    }
    options.sceneAspect = shape.width / shape.height;
    // The options must be in place before the block below is queued, as configuring the session
    // opens the device.
    camera::setOptions(options);
    auto configured = std::make_shared<std::atomic<bool>>(false);
    sessionQueue->async([weak, s, configured] {
        auto m = weak.lock();
        // The destructor raises the flag on each way out of the block, the early return included.
        // Without that, a headless run waiting at the end of this function would never go on.
        struct Done {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Done() { *flag = true; }
        } done{configured};
        // Skips a session that reloadAppear has replaced since this was queued, or whose screen is
        // gone.
        if (!m || m->session != s) return;
        m->configureSession();
        if (m->setupResult == 0) {
            foundation::RunLoop::main().post([weak] {
                if (auto mm = weak.lock()) mm->addObservers();
            });
            s->startRunning();
            // Remembered for sessionRuntimeError, which restarts only a session that was running
            // before the error.
            m->sessionRunningAtomic_ = s->isRunning();
            // Back on screen with pictures again (a camera that went away
            // while the screen was covered is opened afresh).
            if (s->isRunning()) hideCameraUnavailableWhileRunning(weak, s);
        }
    });
    // Headless runs wait for the session here, so scripted time starts with it.
    camera::waitWhileVirtualClock([configured] { return configured->load(); });
}

// Runs on the session queue. Each failure after beginConfiguration sets setupResult to 2 and still
// commits, because a begun configuration has to be closed on all paths. startSession reads
// setupResult afterwards to decide whether to run the session.
void VQCameraVC::configureSession() {
    if (setupResult != 0 || !session) return;
    session->beginConfiguration();
    // The preset depends on the device. An iPad takes Photo; a phone with a top inset of 44 or
    // more takes 4K if the session supports it, and other phones take Photo on the same condition.
    // So an inset of 47 leads to 4K and one of 20 to Photo. An unsupported preset leaves the
    // session's current one in place.
    if (isPad()) session->setSessionPreset(camera::CaptureSession::Preset::Photo);
    else if (firstWindowInset(true) >= 44) {
        if (session->canSetSessionPreset(camera::CaptureSession::Preset::Hd4K))
            session->setSessionPreset(camera::CaptureSession::Preset::Hd4K);
    } else if (session->canSetSessionPreset(camera::CaptureSession::Preset::Photo)) {
        session->setSessionPreset(camera::CaptureSession::Preset::Photo);
    }
    auto device = camera::CaptureDevice::defaultDevice();
    std::string error;
    if (!device) {
        foundation::Log("Could not create video device input: (null)");
        setupResult = 2;
        session->commitConfiguration();
        return;
    }
    if (!session->addInput(device, &error)) {
        foundation::Log("Could not create video device input: " + error);
        setupResult = 2;
        session->commitConfiguration();
        return;
    }
    // Set only once the session has accepted the device. Flash, focus and shutter take a null here
    // to mean that there is no camera to work with.
    videoDeviceInput = device;
    session->addVideoOutput();
    std::weak_ptr<VQCameraVC> weak = me();
    // Frames arrive on a queue of their own, so work on them does not delay starts, stops and
    // photos on the session queue. The queue is made once and used again when the session is
    // configured anew.
    session->setSampleBufferDelegate(
        [weak](const camera::SampleBuffer& buffer) {
            if (auto m = weak.lock()) m->captureOutput(buffer);
        },
        frameQueue_ ? frameQueue_ : (frameQueue_ = foundation::makeSerialQueue("frame queue")));
    // Without a photo output the configuration is still committed below, but the 2 keeps
    // startSession from running the session.
    if (!session->addPhotoOutput()) {
        foundation::Log("Could not add photo output to the session");
        setupResult = 2;
    }
    session->commitConfiguration();
}

void VQCameraVC::addObservers() {
    hadAddObserver = true;
    if (!session) return;
    std::weak_ptr<VQCameraVC> weak = me();
    std::weak_ptr<camera::CaptureSession> weakSession = session;
    session->setEventHandler([weak, weakSession](camera::CaptureSession::Event event, int code, const std::string& message) {
        auto m = weak.lock();
        // An event can still arrive after the observers were removed or the session was replaced.
        // Both are checked here, so that an old session cannot change what the screen shows for
        // the new one.
        if (!m || !m->hadAddObserver || m->session != weakSession.lock()) return;
        switch (event) {
            case camera::CaptureSession::Event::RuntimeError: m->sessionRuntimeError(code, message); break;
            case camera::CaptureSession::Event::WasInterrupted: m->sessionWasInterrupted(); break;
            case camera::CaptureSession::Event::InterruptionEnded: m->sessionInterruptionEnded(); break;
        }
    });
}

void VQCameraVC::removeObservers() {
    if (session) session->setEventHandler(nullptr);
    hadAddObserver = false;
}

// The session has stopped. Only a reset of the media services restarts a
// session that was running; until it runs again the camera shows that it
// has no picture.
void VQCameraVC::sessionRuntimeError(int code, const std::string& message) {
    foundation::Log("Capture session runtime error: " + message);
    showCameraUnavailable(true);
    if (code != camera::CaptureSession::kErrorMediaServicesWereReset || !sessionQueue) return;
    std::weak_ptr<VQCameraVC> weak = me();
    auto s = session;
    sessionQueue->async([weak, s] {
        auto m = weak.lock();
        // A session that was not running is left stopped. The flag is updated after the attempt,
        // so once a restart has failed, a later reset does not try again.
        if (!m || !s || !m->sessionRunningAtomic_) return;
        s->startRunning();
        const bool running = s->isRunning();
        m->sessionRunningAtomic_ = running;
        if (running) hideCameraUnavailableWhileRunning(weak, s);
    });
}

// Any thread, once the session has pictures again: on the main loop the
// label goes, if the screen still shows that session and it still runs.
void VQCameraVC::hideCameraUnavailableWhileRunning(const std::weak_ptr<VQCameraVC>& weak,
                                                   const std::shared_ptr<camera::CaptureSession>& s) {
    foundation::RunLoop::main().post([weak, s] {
        auto m = weak.lock();
        if (m && m->session == s && s->isRunning()) m->showCameraUnavailable(false);
    });
}

// The camera went away (unplugged, taken by another program): the session
// resumes by itself when it is back.
void VQCameraVC::sessionWasInterrupted() {
    foundation::Log("Capture session was interrupted");
    showCameraUnavailable(true);
}

void VQCameraVC::sessionInterruptionEnded() {
    foundation::Log("Capture session interruption ended");
    showCameraUnavailable(false);
}

void VQCameraVC::showCameraUnavailable(bool unavailable) {
    if (unavailable) {
        // The outline belongs to a picture that is no longer coming, so detection starts afresh.
        resetDetection();
        // The label is made on first need and then kept; later calls only hide, show and centre
        // it.
        if (!unavailableLbl) {
            unavailableLbl = std::make_shared<Label>(Rect{0, 0, 220, 40});
            unavailableLbl->setText(localizedText("title_CameraUnavailable"));
            unavailableLbl->setTextColor(Color::white());
            unavailableLbl->setBackgroundColor(Color::black().withAlpha(0.63));
            unavailableLbl->textAlignment = TextAlignment::Center;
            unavailableLbl->setFont(Font::systemWeight(16, 600));
            unavailableLbl->layer().cornerRadius = 8;
            unavailableLbl->setClipsToBounds(true);
            unavailableLbl->accessibilityIdentifier = "cameraUnavailableLbl";
        }
        // Added to the view tree once. Going in right above the preview keeps it below the
        // controls, which stay reachable.
        if (!unavailableLbl->superview()) {
            // Above the preview, under the bars.
            if (previewView && previewView->superview()) previewView->superview()->insertSubviewAbove(unavailableLbl, previewView.get());
            else view()->addSubview(unavailableLbl);
        }
        unavailableLbl->setCenter(previewView ? previewView->center() : view()->bounds().center());
        unavailableLbl->setHidden(false);
    } else if (unavailableLbl) {
        unavailableLbl->setHidden(true);
    }
    // Disabling the button stops taps. takePhotoAction asks cameraUnavailableShown() as well, for
    // photos that do not start from the button.
    if (PhotoBtn) PhotoBtn->setEnabled(!unavailable);
}

bool VQCameraVC::cameraUnavailableShown() const { return unavailableLbl && !unavailableLbl->isHidden() && unavailableLbl->superview(); }

void VQCameraVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, animated);
        if (nav->interactivePopGestureRecognizer()) nav->interactivePopGestureRecognizer()->setEnabled(true);
    }
    // Stops the pictures at once, as the screen begins to leave. viewDidDisappear stops the
    // session again through the queue.
    if (session) session->stopRunning();
}

void VQCameraVC::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    // With a failed setup no observers were added and the session was never started, so there is
    // nothing to undo.
    if (setupResult != 0 || !sessionQueue) return;
    std::weak_ptr<VQCameraVC> weak = me();
    auto s = session;
    // Going through the queue puts this stop behind a start that may still be waiting there, which
    // the direct stop in viewWillDisappear would have come too early for. The observers go after
    // it, on the main loop where they were added.
    sessionQueue->async([weak, s] {
        if (s) s->stopRunning();
        foundation::RunLoop::main().post([weak] {
            if (auto m = weak.lock()) m->removeObservers();
        });
    });
}

void VQCameraVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const Size shown = view()->bounds().size;
    // After the first layout, a new size that is not empty is treated as a turn or a resize. The
    // size is stored before the call because viewWillTransitionToSize asks for another layout
    // pass; that pass then finds the size unchanged and ends here instead of looping.
    if (viewDidLayout && shown != laidOutSize_ && shown.width > 0 && shown.height > 0) {
        laidOutSize_ = shown;
        viewWillTransitionToSize(shown);
        return;
    }
    // What follows is done once, on the first layout pass only.
    if (viewDidLayout) return;
    viewDidLayout = true;
    laidOutSize_ = shown;
    if (isPad()) {
        setPadSpacing(shown.height);  // the window as it stands, turned or not
    } else if (firstWindowInset(true) < 44) {
        if (previewLeft) previewLeft->setConstant(-20);
        if (previewRight) previewRight->setConstant(20);
    }
    std::weak_ptr<VQCameraVC> weak = me();
    // The hint waits until after the first layout, as showHint places its bubble by the frames of
    // the bar and the thumbnail.
    foundation::RunLoop::main().postDelayed(0.1, [weak] {
        if (auto m = weak.lock()) m->showScanFromHint();
    });
}

void VQCameraVC::setPadSpacing(double screenHeight) {
    // The gap grows with the height: 40 points on a window 1366 high, about 30 on one 1024 high.
    const double space = screenHeight * 40 / 1366;
    for (auto& c : {shot_ImageSpace, flash_ShotSpace, auto_FlashSpace, mode_FlashSpace})
        if (c) c->setConstant(space);
}

// The window changed size (turned, or resized on the desktop): the camera
// turns with it, the preview fills its new bounds, and what was placed for
// the old size goes: an open hint, the live outline (with its streak, so no
// photo is taken on an outline measured in the old frame) and the masks.
void VQCameraVC::viewWillTransitionToSize(Size size) {
    deviceOrientation = size.width > size.height ? 3 : 1;  // landscape right, portrait
    foundation::Log("deviceOrientation  " + std::to_string(deviceOrientation));
    if (previewView) {
        previewView->setContentMode(ContentMode::ScaleAspectFill);
        previewView->setNeedsLayout();
    }
    if (session) {
        const Size shape = previewShape();
        // The shape is read from the preview as it is laid out now, so the session turns and crops
        // for the size on screen.
        session->setVideoOrientation(int(deviceOrientation), shape.width / shape.height);
    }
    if (isPad()) setPadSpacing(size.height);
    // A phone turned to landscape keeps nothing free at the bottom.
    if (bottomViewHeight) bottomViewHeight->setConstant(firstWindowInset(false) + 138);
    if (arrowView) arrowView->DismissArrow();
    resetDetection();
    maskView.reset();
    maskView1.reset();
    if (unavailableLbl) unavailableLbl->setCenter(previewView ? previewView->center() : view()->bounds().center());
    view()->setNeedsLayout();
}

// The preview's shape as laid out (before the first layout: the screen's).
Size VQCameraVC::previewShape() {
    // Each fallback is used only when the one before it has no area. Callers divide by the height,
    // so a size of zero must not get through. The view is asked only once it is loaded, so that
    // asking for a shape does not load it.
    Size shape = previewView ? previewView->bounds().size : Size{};
    if (!(shape.width > 0 && shape.height > 0) && isViewLoaded()) shape = view()->bounds().size;
    if (!(shape.width > 0 && shape.height > 0)) shape = DeviceProfile::current().screenSize;
    return shape;
}

unsigned VQCameraVC::supportedInterfaceOrientations() const { return OrientationMaskAll; }

int VQCameraVC::windowOrientation() const { return int(DeviceProfile::current().orientation); }

// ---- Hints ----

void VQCameraVC::showHint(const std::string& key, Size buttonSize, double seconds) {
    const auto screen = DeviceProfile::current().screenSize;
    const double radius = 10;
    const std::string text = localizedText(key);
    const Font font = Font::named("SFProText-Regular", 14);
    // The bubble is as wide as its text needs on one line (a margin each
    // side), never narrower than asked nor wider than the room beside the
    // bar: a longer text wraps onto its second line.
    {
        constexpr double kMargin = 12;
        TextMeasureOptions one;
        one.maxLines = 1;
        // A text measuring 150 needs 174 with its margins. On a phone 390 wide the room is 374, so
        // a bubble asked for at 130 becomes 174 wide. A text of 400 would need 424, is held to 374
        // and wraps.
        const double needed = std::ceil(TextMeasurer::current().measure(text, font, one).width) + 2 * kMargin;
        const double room = isPad() ? (BottomView ? BottomView->frame().minX() : screen.width - 138) - 4 - radius - 16
                                    : screen.width - 16;
        buttonSize.width = std::max(buttonSize.width, std::min(needed, room));
    }
    // `tip`: where the arrow's tip ends. The bubble is drawn from the point
    // given to the arrow view, its arrow standing out by the radius: the point
    // is placed so that the tip lands there and the bubble stays on screen.
    Point at;
    unsigned direction;
    if (isPad()) {
        // The arrow points at the middle of the thumbnail, converted into the screen's coordinates
        // because the thumbnail lies inside another view.
        double y = imageView ? imageView->convertRect(imageView->bounds(), view().get()).midY() : screen.height / 2;
        const double tipX = (BottomView ? BottomView->frame().minX() : screen.width - 138) - 4;
        // With the bar at x 886 the tip is at 882. A bubble 174 wide gets its centre at 882 - 10 -
        // 87 = 785, so it ends at 872 and the arrow fills the last 10 points.
        at = {tipX - radius - buttonSize.width / 2, y - buttonSize.height / 2};
        direction = VQArrowView::Right;
    } else {
        // Above the bottom bar, pointing down at the pages' thumbnail corner.
        const double tipY = screen.height - 138 - firstWindowInset(false);
        // The bubble is centred over the thumbnail unless that would bring it closer than 8 points
        // to the right edge. On a screen 390 wide, a width of 174 gives min(318, 295) = 295, so
        // the bubble spans 208 to 382.
        const double x = std::min(screen.width - 51 - 21, screen.width - 8 - buttonSize.width / 2);
        at = {x, tipY - radius - buttonSize.height};
        direction = VQArrowView::Bottom;
    }
    // One hint at a time: the bubble still open goes before the member is given the new one.
    if (arrowView) arrowView->DismissArrow();
    arrowView = VQArrowView::initWithFrame({at.x - buttonSize.width / 2, at.y, buttonSize.width, buttonSize.height}, at,
                                           {}, {text}, view());
    arrowView->BtnSize = buttonSize;
    arrowView->BtnType = 0;
    arrowView->arrowdirection = direction;
    arrowView->radius = radius;
    // Size, direction and radius are set before this call since the drawing uses them, and the
    // buttons are styled after it, once they are among the subviews.
    arrowView->DrawPoint();
    for (auto& sub : arrowView->subviews()) {
        if (auto b = std::dynamic_pointer_cast<Button>(sub)) {
            b->setTitleColor(Color::white());
            b->titleLabel()->setFont(font);
            // A hint longer than the bubble's line wraps onto a second line.
            b->titleLabel()->numberOfLines = 2;
            b->titleLabel()->textAlignment = TextAlignment::Center;
            b->setNeedsLayout();
        }
    }
    view()->addSubview(arrowView);
    // The timer holds this very bubble, weakly. If another hint has replaced it by then, the newer
    // one is not closed early.
    std::weak_ptr<VQArrowView> bubble = arrowView;
    foundation::RunLoop::main().postDelayed(seconds, [bubble] {
        if (auto b = bubble.lock()) b->DismissArrow();
    });
}

void VQCameraVC::showScanFromHint() {
    // Shown once only: the mark is stored before the hint appears, so later openings return here.
    // showCheckPhotoHint works the same way with a key of its own.
    if (VQUserDefaults::GetDataforKey("showScanFrom").asBool()) return;
    VQUserDefaults::SaveData(foundation::Value(true), "showScanFrom");
    showHint("title_scanfromphoto", {130, 50}, 3);
}

void VQCameraVC::showCheckPhotoHint() {
    if (VQUserDefaults::GetDataforKey("showCheckthephoto").asBool()) return;
    VQUserDefaults::SaveData(foundation::Value(true), "showCheckthephoto");
    showHint("title_Checkthephoto", {150, 50}, 5);
}

// ---- Controls ----

void VQCameraVC::setMode(bool batch, bool scroll) {
    times = 0;
    if (isPad()) {
        if (batchBtn) batchBtn->setSelected(batch);
        if (singleBtn) singleBtn->setSelected(!batch);
    } else {
        // The mode strip rests at 0 for single and at the batch button's width for batch. scroll
        // is false when the strip itself was dragged, as it is already in place then.
        if (scroll && modeScrollView) modeScrollView->setContentOffset({batch && batchBtn ? batchBtn->frame().width() : 0, 0}, true);
        if (batchBtn) batchBtn->setTitleColor(batch ? Color::white() : Color::white().withAlpha(0.5));
        if (singleBtn) singleBtn->setTitleColor(batch ? Color::white().withAlpha(0.5) : Color::white());
    }
    batchMode = batch;
}

void VQCameraVC::batchBtnAction() { setMode(true, true); }
void VQCameraVC::singleBtnAction() { setMode(false, true); }

void VQCameraVC::scrollViewDidEndDecelerating() {
    // Compares with the same width that setMode scrolls to. Resting anywhere else counts as
    // single.
    bool batch = modeScrollView && batchBtn && modeScrollView->contentOffset().x == batchBtn->frame().width();
    setMode(batch, false);
}

void VQCameraVC::FlashBtnAction() {
    if (!FlashBtn) return;
    // Selected means flash off. The button flips first and the new state is read from it below, so
    // a failed lock has to flip it back.
    FlashBtn->setSelected(!FlashBtn->isSelected());
    std::string error;
    if (!videoDeviceInput || !videoDeviceInput->lockForConfiguration(&error)) {
        // The flash could not be set: the button goes back and no toast
        // claims a change that did not happen.
        FlashBtn->setSelected(!FlashBtn->isSelected());
        foundation::Log("Could not lock device for configuration: " + (error.empty() ? std::string("(null)") : error));
        return;
    }
    // The flash state follows the button only on a device that has both a torch and a flash.
    // takePhotoAction reads it for the next photo.
    if (videoDeviceInput->hasTorch() && videoDeviceInput->hasFlash()) isflashon = !FlashBtn->isSelected();
    else foundation::Log("camera: " + videoDeviceInput->source() + " has no flash; photos are taken without it");
    videoDeviceInput->unlockForConfiguration();
    if (FlashBtn->isSelected())
        VQHUD::horizontalShowImage(Image::named("icon_toast_flash_open 3"), localizedText("title_FlashOff"), 1.0);
    else
        VQHUD::horizontalShowImage(Image::named("icon_camera_flash_open"), localizedText("title_FlashOn"), 1.0);
}

void VQCameraVC::focusAndExposeTap(Point p) {
    if (!previewView || !videoDeviceInput || !sessionQueue) return;
    const auto b = previewView->bounds().size;
    // Both sides are divided by below, so a preview that has not been laid out is left alone.
    if (b.width <= 0 || b.height <= 0) return;
    // The device's point of interest: the sensor's axes (turned a quarter turn).
    const double x = p.y / b.height, y = 1.0 - p.x / b.width;
    // The block keeps its own reference to the device, so the device stays alive until the queue
    // gets to it, whatever happens to the screen.
    auto device = videoDeviceInput;
    sessionQueue->async([device, x, y] {
        std::string error;
        if (!device->lockForConfiguration(&error)) {
            foundation::Log("Could not lock device for configuration: " + error);
            return;
        }
        device->setFocus(1, x, y);
        device->exposureMode = 1;
        device->subjectAreaChangeMonitoring = true;
        device->unlockForConfiguration();
    });
}

void VQCameraVC::PhotoBtnAction() {
    // Marks the photo as taken by hand. takePhotoAction copies this into the request, and it
    // travels with the picture to didFinishProcessingPhoto.
    isAutoPhoto = false;
    takePhotoAction();
}

void VQCameraVC::takePhotoAction() {
    // No picture, no photo: the last one shown is frozen, and the mode
    // switch stays for the first real photo.
    if (cameraUnavailableShown()) {
        foundation::Log("Capture session is not running: no photo taken");
        return;
    }
    imgIsTake = true;
    std::weak_ptr<VQCameraVC> weak = me();
    foundation::RunLoop::main().post([weak] {
        auto m = weak.lock();
        if (!m || !m->previewView) return;
        // The white flash of the shutter uses one view again and again. It stays for 0.05 seconds,
        // fades over 0.1 and then leaves the view tree, so it does not go on covering the preview.
        if (!m->shotView) m->shotView = std::make_shared<View>();
        m->shotView->setFrame({0, 0, m->previewView->frame().width(), m->previewView->frame().height()});
        m->shotView->setBackgroundColor(Color::white().withAlpha(0.6));
        m->view()->addSubview(m->shotView);
        std::weak_ptr<View> flash = m->shotView;
        foundation::RunLoop::main().postDelayed(0.05, [flash] {
            auto v = flash.lock();
            if (!v) return;
            View::animate(0.1, [v] { v->setBackgroundColor(Color::clear()); }, [flash](bool) {
                if (auto vv = flash.lock()) vv->removeFromSuperview();
            });
        });
    });
    std::string error;
    if (!videoDeviceInput || !session || setupResult != 0 || !videoDeviceInput->lockForConfiguration(&error)) {
        if (!error.empty()) foundation::Log("Could not lock device for configuration: " + error);
        return;
    }
    // Once a batch photo is on its way the mode switch is hidden, so the run cannot change to
    // single halfway. reloadAppear shows the strip again.
    if (batchMode) {
        if (modeScrollView) modeScrollView->setHidden(true);
        if (singleBtn) singleBtn->setHidden(true);
    }
    camera::PhotoSettings settings;
    if (videoDeviceInput->hasFlash()) settings.flashMode = isflashon ? 1 : 0;
    // Mode, outline and preview size are copied now, because they may change before the JPEG
    // arrives. The picture is then processed with the values that held when the shutter was
    // pressed.
    const bool automatic = isAutoPhoto;
    const bool batch = batchMode;
    const auto outline = boundsRect;
    const auto previewSize = size;
    auto s = session;
    // The session is held strongly so that it lasts until the capture has been asked for; the
    // screen is held weakly, and a photo that arrives after it has gone is dropped.
    sessionQueue->async([weak, s, settings, automatic, batch, outline, previewSize] {
        s->capturePhoto(settings, [weak, automatic, batch, outline, previewSize](std::vector<std::uint8_t> jpeg,
                                                                                 std::string error) {
            if (auto m = weak.lock())
                m->didFinishProcessingPhoto(std::move(jpeg), error, automatic, outline, previewSize, batch);
        });
    });
    videoDeviceInput->unlockForConfiguration();
}

// Opens what the thumbnail stands for: the pages taken so far if there are any, a waiting
// indicator if a batch photo has been taken but has no page yet, and otherwise the photo album.
void VQCameraVC::imageAction() {
    if (hadclickImage) return;
    if (boundsLayer) boundsLayer->removeFromSuperlayer();
    if (!OriginFiles.empty()) {
        hadclickImage = true;
        // The count comes from the label's text, where anything that is not a number reads as 0.
        // In batch mode, 3 files beside a label of "2" do not agree, and the pages are not opened.
        const long shown = CountLbl ? std::atol(CountLbl->text().c_str()) : 0;
        if (batchMode && long(OriginFiles.size()) != shown) return;  // a page is still on its way
        ProgressHUD::shared().show();
        std::weak_ptr<VQCameraVC> weak = me();
        // The short delay gives the main loop time to draw the progress indicator before
        // DealImages starts work on it.
        foundation::RunLoop::main().postDelayed(0.1, [weak] {
            if (auto m = weak.lock()) m->DealImages(m->OriginFiles);
        });
        return;
    }
    if (batchMode && hadTake) {
        ProgressHUD::shared().show();
        hadclickImage = true;
        return;
    }
    hadclickImage = true;
    openAlbum();
}

void VQCameraVC::setNextFlag(bool on) {
    // The flag is kept twice, in the user defaults as "yes" or nothing and in next_, so both must
    // change together. viewWillAppear clears it each time the screen appears.
    if (on) VQUserDefaults::SaveData(foundation::Value("yes"), "next");
    else VQUserDefaults::SetNilForKey("next");
    next_ = on;
}
