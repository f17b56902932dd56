/*
 * Keeps the app locked until a four-digit passcode or a biometric check succeeds. Typed digits
 * come through the block set in codeview() to CompileWithCode, and biometric replies come to
 * biometricReply on the main queue. Either success ends in unlock(), which replaces the window's
 * root with the main interface and may open the camera. A wrong code goes to reloadCodeView(),
 * which puts in fresh boxes and counts the failures. unlocked_ is checked on both paths so that a
 * late second answer can't unlock again.
 */
#include "settings/VQMainPasscodeVC.h"

#include "platform/auth/LocalAuthentication.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Window.h"
#include "settings/SettingsCommon.h"
#include "settings/VQPasscode.h"
#include "shell/AppDelegate.h"
#include "shell/VQControllerClass.h"
#include "shell/VQTabBarController.h"
#include "shell/iPadShell.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQPublic.h"
#include "store/VQUserClass.h"

void VQMainPasscodeVC::loadView() {
    auto v = std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds());
    v->setBackgroundColor(uikit::Color::white());
    setView(v);
}

// Builds the boxes on first use and again after reloadCodeView() has reset them. The block is held
// by the boxes, which this screen owns, so it captures the screen weakly.
const std::shared_ptr<CodeInputView>& VQMainPasscodeVC::codeview() {
    if (!codeview_) {
        std::weak_ptr<VQMainPasscodeVC> weak = std::static_pointer_cast<VQMainPasscodeVC>(self());
        codeview_ = CodeInputView::make({0, 250, view()->bounds().width(), 80}, 4,
                                        [weak](const std::string& text) {
                                            auto s = weak.lock();
                                            if (!s) return;
                                            s->code = text;
                                            // The block runs on every change, so "1", "12" and
                                            // "123" are only stored, and the fourth digit starts
                                            // the check. Counting bytes works because the boxes
                                            // keep ASCII digits only.
                                            if (text.size() == 4) s->CompileWithCode(text);
                                        });
    }
    return codeview_;
}

void VQMainPasscodeVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double w = view()->bounds().width();
    Titlelabel = std::make_shared<uikit::Label>(uikit::Rect{0, 67, w, 28.5});
    Titlelabel->textAlignment = uikit::TextAlignment::Center;
    Titlelabel->setFont(uikit::Font::system(24));
    Titlelabel->setTextColor(uikit::Color::black());
    Titlelabel->setText(localizedText("Setting_EnterPw"));
    view()->addSubview(Titlelabel);
    view()->addSubview(codeview());
    errorCount = 0;

    auto setting = VQUserClass::Setting();
    // Without settings, or with the biometric lock off, the screen is complete here and waits for
    // the passcode.
    if (!setting || !setting->faceIDLock()) return;
    if (CanevaluateAuthenticate()) {
        codeview()->endEditwithhastouch();
        evaluateAuthenticate();
    } else {
        // Biometrics can't be used on this device now, so the option is switched off and saved,
        // leaving the passcode alone. A later biometric success switches it on again in
        // biometricReply.
        setting->setFaceIDLock(false);
        DataManager::shareInstance()->save();
    }
}

void VQMainPasscodeVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Paired with viewDidDisappear, which turns the avoidance back on for the screens that follow.
    settings::setKeyboardAvoidance(false);
}

// The iPad turns while the lock shows: the prompt, the boxes and the
// biometric button follow the page's width.
void VQMainPasscodeVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Uses the field rather than codeview(), so that a layout pass never creates the boxes. The
    // button is null until the third wrong code, which placeOnPage accepts.
    CodeInputView::placeOnPage(*view(), Titlelabel.get(), codeview_.get(), biometricButton.get());
}

void VQMainPasscodeVC::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    settings::setKeyboardAvoidance(true);
}

bool VQMainPasscodeVC::CanevaluateAuthenticate() {
    auth::Context context;
    context.localizedFallbackTitle = "";
    // Only the yes or no matters here, so no error is asked for; the cast gives the null pointer
    // its type.
    return context.canEvaluateBiometricPolicy(static_cast<int*>(nullptr));
}

void VQMainPasscodeVC::evaluateAuthenticate() {
    auth::Context context;
    context.localizedFallbackTitle = "";
    int error = 0;
    if (context.canEvaluateBiometricPolicy(&error)) {
        std::weak_ptr<VQMainPasscodeVC> weak = std::static_pointer_cast<VQMainPasscodeVC>(self());
        context.evaluatePolicy("Lumadoc needs your Touch ID.", [weak](bool success, int code) {
            // The reply may arrive on another thread, and biometricReply touches views, so it is
            // moved to the main queue. The weak reference is tried only there, as the screen may
            // be gone by then.
            foundation::dispatch_async(foundation::mainQueue(), [weak, success, code] {
                if (auto s = weak.lock()) s->biometricReply(success, code);
            });
        });
        return;
    }
    foundation::Log("不支持指纹识别");
    // When the check can't start, the reason is only logged and the boxes stay as they are.
    if (error == auth::LAErrorPasscodeNotSet) foundation::Log("A passcode has not been sets");
    else if (error == auth::LAErrorBiometryNotEnrolled) foundation::Log("TouchID is not enrolled");
    else foundation::Log("TouchID not available");
}

void VQMainPasscodeVC::biometricReply(bool success, int errorCode) {
    // The passcode may have been accepted while the biometric prompt was still open; its answer is
    // then dropped.
    if (unlocked_) return;
    if (success) {
        auto setting = VQUserClass::Setting();
        // The button shown after three wrong codes works even with the biometric lock off, so a
        // success there switches the option on and saves it.
        if (setting && !setting->faceIDLock()) {
            setting->setFaceIDLock(true);
            DataManager::shareInstance()->save();
        }
        unlock();
        return;
    }
    switch (errorCode) {
        case auth::LAErrorAuthenticationFailed:
        case auth::LAErrorPasscodeNotSet:
        case auth::LAErrorBiometryNotAvailable:
        case auth::LAErrorBiometryNotEnrolled:
            return;  // the boxes wait for a tap
        default:
            // Any other failure, such as the user cancelling the prompt, goes straight back to
            // typing the passcode.
            codeview()->beginEdit();
    }
}

void VQMainPasscodeVC::CompileWithCode(const std::string& text) {
    code = text;
    if (unlocked_) return;
    if (VQPasscode::check(text)) {
        unlock();
        return;
    }
    auto& hud = uikit::ProgressHUD::shared();
    hud.showError(localizedText("Alert_PwdNotMatch"));
    reloadCodeView();
}

// Swaps the boxes for empty ones after a wrong code. The old text view gives up the keyboard
// before it leaves the screen, and the field must be reset before codeview() is called, or the old
// boxes would be added again.
void VQMainPasscodeVC::reloadCodeView() {
    code.clear();
    if (codeview_) {
        codeview_->textView()->resignFirstResponder();
        codeview_->removeFromSuperview();
    }
    codeview_.reset();
    view()->addSubview(codeview());
    ++errorCount;
    // The biometric button appears with the third wrong code and stays; later failures find it
    // already made.
    if (errorCount == 3 && !biometricButton) {
        biometricButton = std::make_shared<uikit::Button>();
        auto type = VQPublic::getBiometryType();
        if (type == 1) biometricButton->setTitle(localizedText("Button_Touch"));
        else if (type == 2) biometricButton->setTitle(localizedText("Button_Face"));
        biometricButton->accessibilityIdentifier = "biometricButton";
        biometricButton->setTitleColor(VQColor::VQMainColor());
        std::weak_ptr<VQMainPasscodeVC> weak = std::static_pointer_cast<VQMainPasscodeVC>(self());
        biometricButton->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control&) {
            if (auto s = weak.lock()) s->evaluateAuthenticate();
        });
        view()->addSubview(biometricButton);
        // Gives the new boxes and the button their places at once. The prompt is passed as null
        // because it already has its place.
        CodeInputView::placeOnPage(*view(), nullptr, codeview_.get(), biometricButton.get());
    }
}

void VQMainPasscodeVC::unlock() {
    // Set before anything else, so that an answer arriving during the swap is ignored.
    unlocked_ = true;
    if (codeview_) codeview_->endEditwithhastouch();
    auto root = installMainInterface();
    if (auto app = AppDelegate::shared()) app->didUnlock();
    auto setting = VQUserClass::Setting();
    // The camera is opened only if the setting asks for it; otherwise the main interface stays as
    // it was installed.
    if (!root || !setting || !setting->startWithCarema()) return;
    std::shared_ptr<uikit::NavigationController> nav;
    // The camera needs a navigation controller to be pushed on: the first tab's on a phone, the
    // root itself on a pad.
    if (auto tabs = std::dynamic_pointer_cast<uikit::TabBarController>(root)) {
        if (!tabs->viewControllers().empty())
            nav = std::dynamic_pointer_cast<uikit::NavigationController>(tabs->viewControllers().front());
    } else {
        nav = std::dynamic_pointer_cast<uikit::NavigationController>(root);
    }
    if (!nav) return;
    auto camera = BaseViewController::makeCamera();
    // Must be set before the push, which is when the tab bar's visibility is decided.
    camera->hidesBottomBarWhenPushed = true;
    nav->push(camera, false);
}

uikit::ViewControllerPtr VQMainPasscodeVC::installMainInterface() {
    uikit::Window* window = view()->window();
    // The view may not be in a window, in which case the key window is used. With neither, the
    // root is still built and returned, but not shown.
    if (!window) window = uikit::Application::shared().keyWindow();
    uikit::ViewControllerPtr root;
    if (settings::isPad()) {
        auto main = std::make_shared<mainController_iPad>();
        main->view()->setFrame(uikit::DeviceProfile::current().screenBounds());
        auto nav = std::make_shared<NavigationController_iPad>(main);
        nav->setNavigationBarHidden(true, false);
        VQControllerClass::instance()->MainVC = main;
        root = nav;
    } else {
        root = std::make_shared<VQTabBarController>();
    }
    // Replacing the root drops the window's reference to this screen; the local one keeps it alive
    // until the method returns.
    auto keep = self();
    if (window) window->setRootViewController(root);
    return root;
}
