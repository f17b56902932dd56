/*
 * Runs the passcode page as a small state machine over fromWhere and passcode. The boxes report
 * their text to the callback made in codeview(), which keeps it in code and hands it to
 * CompileWithCode; nothing happens there until four characters have come in. An empty passcode
 * means that the next entry is a first one, to be remembered or checked according to the mode;
 * otherwise the entry must repeat it. fromWhere has to be set before the view loads, because title
 * and prompt are chosen from it then.
 */
#include "settings/VQPasscodeVC.h"

#include "platform/foundation/Dispatch.h"
#include "settings/SettingsCommon.h"
#include "settings/VQPasscode.h"
#include "settings/VQSettingDetailsVC.h"
#include "store/Localization.h"
#include "store/VQNotification.h"

std::string VQPasscodeVC::titleKey(const std::string& mode) {
    if (mode == "new") return "title_SetPw";
    if (mode == "confirm") return "Setting_ConfirmPw";
    return "Setting_ChangePw";
}

// "change_iPad" gets the plain prompt because that mode asks for the current passcode first;
// CompileWithCode puts up the new-passcode prompt once it has been proved.
std::string VQPasscodeVC::promptKey(const std::string& mode) {
    return mode == "change" ? "Setting_EnterNewPwd" : "Setting_EnterPw";
}

void VQPasscodeVC::loadView() {
    auto v = std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds());
    v->setBackgroundColor(uikit::Color::white());
    setView(v);
}

const std::shared_ptr<CodeInputView>& VQPasscodeVC::codeview() {
    if (!codeview_) {
        // The page owns the boxes and the boxes keep this callback, so a strong pointer here would
        // keep both alive for good.
        std::weak_ptr<VQPasscodeVC> weak = std::static_pointer_cast<VQPasscodeVC>(self());
        codeview_ = CodeInputView::make({0, 250, view()->bounds().width(), 80}, 4, [weak](const std::string& text) {
            auto s = weak.lock();
            if (!s) return;
            s->code = text;
            s->CompileWithCode(text);
        });
    }
    return codeview_;
}

void VQPasscodeVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    navigationItem().title = localizedText(titleKey(fromWhere));
    setTitle(navigationItem().title);
    std::weak_ptr<VQPasscodeVC> weak = std::static_pointer_cast<VQPasscodeVC>(self());
    settings::installBackButton(*this, [weak] {
        if (auto s = weak.lock()) s->backaction();
    });
    SetPasscodeUI();
}

void VQPasscodeVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (settings::isPad())
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
    settings::setKeyboardAvoidance(false);
}

// The iPad turns while the page is open: the prompt and the boxes follow the
// page's width.
void VQPasscodeVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // codeview_ is passed directly, since codeview() would create the boxes during a layout pass
    // that comes before SetPasscodeUI.
    CodeInputView::placeOnPage(*view(), Titlelabel.get(), codeview_.get(), nullptr);
}

void VQPasscodeVC::viewDidDisappear(bool animated) {
    BaseViewController::viewDidDisappear(animated);
    settings::setKeyboardAvoidance(true);
}

void VQPasscodeVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // The keyboard leaves with the screen and does not come back by itself.
    if (codeview_) codeview_->endEditwithhastouch();
}

void VQPasscodeVC::SetPasscodeUI() {
    const double w = view()->bounds().width();
    Titlelabel = std::make_shared<uikit::Label>(uikit::Rect{0, 67, w, 28.5});
    Titlelabel->textAlignment = uikit::TextAlignment::Center;
    Titlelabel->setFont(uikit::Font::system(24));
    Titlelabel->setTextColor(uikit::Color::black());
    Titlelabel->setText(localizedText(promptKey(fromWhere)));
    view()->addSubview(Titlelabel);
    view()->addSubview(codeview());
}

void VQPasscodeVC::backaction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

void VQPasscodeVC::clearBoxes() {
    code.clear();
    codeview()->ReloadAppearce();
}

// Resetting codeview_ makes codeview() build a fresh set. passcode stays as it was, so after a
// wrong repeat the user tries again against the same first entry.
void VQPasscodeVC::replaceBoxes() {
    code.clear();
    if (codeview_) codeview_->removeFromSuperview();
    codeview_.reset();
    view()->addSubview(codeview());
}

void VQPasscodeVC::rotate() {
    codeview()->ReloadAppearce1();
    std::weak_ptr<VQPasscodeVC> weak = std::static_pointer_cast<VQPasscodeVC>(self());
    foundation::dispatch_after(0.02, foundation::mainQueue(), [weak] {
        auto s = weak.lock();
        // The replay goes through textViewDidChange, as typed text would. code is read when the
        // block runs, not when it is queued.
        if (!s) return;
        // Only the digits of the current boxes are replayed; a cleared entry submits nothing.
        s->codeview()->textView()->setText(s->code);
        s->codeview()->textViewDidChange(*s->codeview()->textView());
        s->codeview()->beginEdit();
    });
}

void VQPasscodeVC::CompileWithCode(const std::string& text) {
    if (text.size() != 4) return;
    if (!passcode.empty()) {
        if (text == passcode) {
            settings::showSuccess(localizedText("Alert_PwdOnSuccess"));
            VQPasscode::store(passcode);
            passcode.clear();
            if (settings::isPad()) {
                if (auto* nav = navigationController()) nav->pop(true);
            } else if (auto* nav = navigationController()) {
                auto page = std::make_shared<VQSettingDetailsVC>();
                page->setSettingDetailType(3);
                nav->push(page, true);
            }
            // The settings pages reload on this, which is how their rows switch between turning
            // the passcode on and off.
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        } else {
            settings::showError(localizedText("Alert_PwdNotMatch"));
            replaceBoxes();
        }
        return;
    }
    // "new" and "change" keep this entry for the comparison above. "change_iPad" and "confirm"
    // clear it again, otherwise the next four digits would be taken for a confirmation.
    passcode = text;
    if (fromWhere == "new" || fromWhere == "change") {
        clearBoxes();
        Titlelabel->setText(localizedText("Setting_ConfirmPwd"));
    } else if (fromWhere == "change_iPad") {
        if (VQPasscode::check(text)) {
            Titlelabel->setText(localizedText("Setting_EnterNewPwd"));
            // From here the page works as in "change" mode: the next entry is the new passcode and
            // the one after it the confirmation. After a wrong entry the mode stays, so the
            // current passcode is asked for again.
            fromWhere = "change";
        } else {
            settings::showError(localizedText("Alert_PwdNotMatch"));
        }
        passcode.clear();
        clearBoxes();
    } else if (fromWhere == "confirm") {
        if (!VQPasscode::check(text)) {
            passcode.clear();
            settings::showError(localizedText("Alert_PwdNotMatch"));
            clearBoxes();
            return;
        }
        passcode.clear();
        if (settings::isPad()) {
            settings::showSuccess(localizedText("Alert_PwdOffSuccess"));
            VQPasscode::turnOff();
            if (auto* nav = navigationController()) nav->pop(true);
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        } else if (auto* nav = navigationController()) {
            // On the phone a proved passcode opens the security page and leaves the lock on.
            auto page = std::make_shared<VQSettingDetailsVC>();
            page->setSettingDetailType(3);
            nav->push(page, true);
        }
    }
}
