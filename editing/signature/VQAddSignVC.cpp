/*
 * Lets the user draw a signature, keeps it as a drawing and as a picture, and goes on to place it
 * when a file was given. The views are built in code, and viewDidLoad puts a stored drawing back
 * on the canvas and connects the buttons. Save passes the canvas drawing to storeSignature, whose
 * result decides between the placement screen and closing; a drawing too small to count removes
 * the stored signature instead. Except on a pad, the app is turned to landscape while the screen
 * shows, and the dashed border waits for that turn.
 */
#include "editing/signature/VQAddSignVC.h"

#include <algorithm>

#include "editing/signature/VQFileAddSignVC.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/AppDelegate.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQPublic.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"

using namespace uikit;

namespace {

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

std::shared_ptr<Window> appWindow() {
    auto windows = Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace

VQAddSignVC::VQAddSignVC() : BaseViewController("VQAddSignVC") {
    auto s = DeviceProfile::current().screenSize;
    // Sorting the two sides makes the size independent of how the device is held: a screen of 1080
    // by 810 gives 563 by 640 in either position.
    double longer = std::max(s.width, s.height), shorter = std::min(s.width, s.height);
    preferredContentSize = {longer * 563 / 1080, shorter * 640 / 810};
}

// Returns the button without a tap action of its own making; the caller adds one, as viewDidLoad
// does with backaction.
std::shared_ptr<Button> signLeftButton(BaseViewController& screen, bool cancelTitle) {
    if (!cancelTitle) {
        auto back = screen.LeftBackbButton();
        back->accessibilityIdentifier = "icon_back";
        return back;
    }
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 100, 44});
    b->setTitle(localizedText("Button_Cancel"));
    b->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    b->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
    b->setTitleColor(Color::rgb255(69, 69, 69, 0.8));
    return b;
}

void VQAddSignVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    root->setBackgroundColor(Color::white());
    setView(root);
    dashView = std::make_shared<View>();
    signHereImage = std::make_shared<uikit::ImageView>();
    signHereImage->setContentMode(ContentMode::Center);
    signView = std::make_shared<pencil::CanvasView>();
    signView->accessibilityIdentifier = "signView";
    ClearBtn = std::make_shared<Button>(ButtonType::Custom);
    SaveBtn = std::make_shared<Button>(ButtonType::Custom);
    for (auto& b : {ClearBtn, SaveBtn}) {
        b->layer().cornerRadius = 8;
        b->titleLabel()->setFont(Font::named("SFProText-Medium", 16));
    }
    ClearBtn->setBackgroundColor(Color::rgb255(240, 240, 242));
    ClearBtn->setTitleColor(Color::rgb255(51, 51, 51));
    SaveBtn->setTitleColor(Color::white());
    // The order sets the layers: the canvas lies above the border and the hint, so it is the one
    // that receives the strokes.
    for (auto v : std::vector<ViewPtr>{dashView, signHereImage, signView, ClearBtn, SaveBtn}) root->addSubview(v);
}

void VQAddSignVC::layoutPad() {
    const auto b = view()->bounds();
    const double buttonsH = 44, gap = 16;
    // The height leaves room for the buttons and three gaps: above the pad, between pad and
    // buttons, and below them. Bounds of 563 by 640 give a pad 531 wide and 548 high that ends at
    // 564, with the buttons starting at 580. Very low bounds give a height of 0, not a negative
    // one.
    Rect pad{gap, gap, b.width() - 2 * gap, std::max(0.0, b.height() - buttonsH - 3 * gap)};
    dashView->setFrame(pad);
    signView->setFrame(pad);
    signHereImage->setFrame(pad);
    // The buttons stay at 160 unless the view is too narrow for two of them and three gaps. They
    // sit on either side of the centre, half a gap away from it.
    const double bw = std::min(160.0, (b.width() - 3 * gap) / 2);
    ClearBtn->setFrame({b.width() / 2 - gap / 2 - bw, b.height() - gap - buttonsH, bw, buttonsH});
    SaveBtn->setFrame({b.width() / 2 + gap / 2, b.height() - gap - buttonsH, bw, buttonsH});
}

void VQAddSignVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    SaveBtn->setBackgroundColor(VQColor::VQMainColor());
    setTitle(localizedText("Setting_Signature"));
    // The buttons belong to this screen and keep their handlers, so a strong pointer in a handler
    // would keep the screen alive for good.
    std::weak_ptr<VQAddSignVC> weak = std::static_pointer_cast<VQAddSignVC>(self());
    auto back = signLeftButton(*this, isPad());
    back->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->backaction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    ClearBtn->setTitle(localizedText("Button_Clear"));
    SaveBtn->setTitle(localizedText("Button_Save"));
    ClearBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->ClearBtnAction();
    });
    SaveBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->SaveBtnAction();
    });
    // Together with the clear background below, this lets the hint and the dashed border show
    // through the canvas.
    signView->isOpaque = false;
    signView->allowsFingerDrawing = true;
    signView->tool = pencil::InkingTool{pencil::InkType::Pen, Color::black(), 6};
    signView->delegate = std::static_pointer_cast<VQAddSignVC>(self());
    signView->setBackgroundColor(Color::clear());
    signHereImage->setImage(Image::named(VQPublic::appLanguage() == 1 ? "cn_signhere" : "sign_here"));
    auto stored = VQUserDefaults::GetDataforKey("Signature");
    if (const auto* data = stored.data()) {
        // A drawing that cannot be read gives an empty pad, hint hidden.
        if (auto drawing = pencil::Drawing::fromData(*data)) signView->setDrawing(*drawing);
        signHereImage->setHidden(true);
    }
    // The second call puts the border view beneath the hint, so from the bottom up the order is
    // border, hint, canvas.
    view()->sendSubviewToBack(signHereImage);
    view()->sendSubviewToBack(dashView);
    layoutPad();
}

void VQAddSignVC::setLandscape(bool on) {
    auto w = appWindow();
    // A repeated call for the same state does nothing. Without a window the state is not noted
    // either, so a later call can still turn the screen.
    if (!w || on == landscape_) return;
    landscape_ = on;
    auto delegate = AppDelegate::shared();
    // The permission has to change before the window is asked to turn, because the turn follows
    // what is allowed at that moment.
    if (delegate) delegate->allowRotate = on ? 1 : 0;
    // The mask now allows landscape left only (or portrait only again): the
    // window turns, letterboxed in a host of the other shape.
    w->attemptRotationToDeviceOrientation();
}

void VQAddSignVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (isPad()) {
        // A stroke that starts at the left edge could otherwise be taken as the swipe that goes
        // back.
        if (auto* nav = navigationController()) nav->interactivePopGestureRecognizer()->setEnabled(false);
        return;
    }
    setLandscape(true);
}

void VQAddSignVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // This also runs when the placement screen is pushed on top; coming back turns the screen
    // again through viewWillAppear.
    if (!isPad()) setLandscape(false);
}

void VQAddSignVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    layoutPad();
    if (viewDidLayout) return;
    std::weak_ptr<VQAddSignVC> weak = std::static_pointer_cast<VQAddSignVC>(self());
    // Several layout passes may each post this task before the first one runs. The first to draw
    // the border sets viewDidLayout, and the others then return early.
    foundation::RunLoop::main().postDelayed(0.1, [weak] {
        auto me = weak.lock();
        if (!me || me->viewDidLayout) return;
        // On a phone a pad that is not wider than high means the turn to landscape is not
        // finished. The flag stays false, so the next layout pass tries again and the border is
        // drawn for the final size.
        if (me->dashView->bounds().width() <= me->dashView->bounds().height() && !isPad()) return;
        VQView::dashBorderWithCorner(*me->dashView, 8, Color::rgb255(60, 60, 67, 0.29), Color::clear(), 1, 8, 8);
        me->viewDidLayout = true;
    });
}

void VQAddSignVC::canvasViewDidBeginUsingTool(pencil::CanvasView&) {
    if (!signHereImage->isHidden()) signHereImage->setHidden(true);
}

// Only the canvas is emptied. The stored signature stays until Save hands the drawing to
// storeSignature.
void VQAddSignVC::ClearBtnAction() {
    signView->setDrawing(pencil::Drawing());
    signHereImage->setHidden(false);
}

// Returns true when the drawing was kept and false when the stored signature was removed. Both
// ways update the setting and post the same notification, after the data has changed.
bool VQAddSignVC::storeSignature(const pencil::Drawing& drawing) {
    auto data = drawing.dataRepresentation();
    auto setting = VQUserClass::Setting();
    const auto dir = VQUserClass::SignaturePath();
    // Even a drawing without strokes can have some bytes in its data form, so the size is held
    // against a limit rather than against zero.
    if (data.size() > kEmptyDrawingMaxBytes) {
        VQUserDefaults::SaveData(foundation::Value(foundation::Data(data)), "Signature");
        foundation::files::atomicWrite(dir + "/SignatureData", std::span<const std::uint8_t>(data));
        if (setting) {
            setting->setOther3("1");
            setting->setModifyDate(foundation::Clock::now());
            DataManager::shareInstance()->save();
        }
        auto b = drawing.bounds();
        // The picture is cut five points outside the strokes on every side: bounds at 20, 30 of
        // 100 by 40 become 15, 25 and 110 by 50.
        auto image = drawing.imageFromRect({b.x() - 5, b.y() - 5, b.width() + 10, b.height() + 10}, 1.0);
        if (image) VQUserClass::SaveSignature(image->coreImage());
        VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        return true;
    }
    VQUserDefaults::SetNilForKey("Signature");
    if (setting) {
        setting->setOther3("0");
        setting->setModifyDate(foundation::Clock::now());
        DataManager::shareInstance()->save();
    }
    std::error_code ec;
    // With the error code passed in, a folder that is missing or cannot be removed does not throw.
    std::filesystem::remove_all(dir, ec);
    VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
    return false;
}

void VQAddSignVC::SaveBtnAction() {
    // storeSignature stands first so that the drawing is stored, or removed, even when there is no
    // file to place it on.
    if (storeSignature(signView->drawing()) && vqfile) {
        auto placement = VQFileAddSignVC::make();
        placement->vqFile = vqfile;
        placement->currentIndex = currentIndex;
        if (auto* nav = navigationController()) nav->push(placement, true);
        return;
    }
    close(true);
}

void VQAddSignVC::close(bool animated) {
    auto* nav = navigationController();
    // As the only screen in its stack there is nothing to pop back to, so the whole navigation
    // controller is dismissed.
    if (nav && nav->viewControllers().size() == 1) {
        nav->dismiss(animated);
        return;
    }
    if (nav) nav->pop(true);
}

void VQAddSignVC::backaction() { close(false); }
