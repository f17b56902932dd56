/*
 * Drives the screen that turns the Wi-Fi transfer server on and off and shows its address and
 * instructions. The setting stored under "WiFiDrive" decides what is visible, while the shared
 * server is asked only whether it runs and on which port. Loading binds the outlets and actions,
 * the first layout pass applies the stored setting, and from then on the switch action changes
 * setting, views and server together. Opening the screen does not start the server; only the
 * switch does.
 */
#include "sync/VQWiFiDriveVC.h"

#include <cmath>

#include "platform/net/NetworkInterfaces.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Pasteboard.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQUserDefaults.h"
#include "sync/VQWebTransferServer.h"

using namespace uikit;

namespace {
// Only the exact string "1" counts as on; any other stored value reads as off.
bool wifiOn() { return VQUserDefaults::GetDataforKey("WiFiDrive").asString() == "1"; }
}  // namespace

VQWiFiDriveVC::VQWiFiDriveVC() : BaseViewController("VQWiFiDriveVC") {}

std::string VQWiFiDriveVC::deviceIPAdress() {
    auto address = net::wifiAddress();
    return address ? address->ipv4 : "an error occurred when obtaining ip address";
}

// The port is 0 while the server is stopped, and start() may settle on another port than the
// configured one, so call this only once the server runs.
std::string VQWiFiDriveVC::addressText() {
    auto server = VQWebTransferServer::webServer();
    return "http://" + deviceIPAdress() + ":" + std::to_string(server->port());
}

void VQWiFiDriveVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    driveLbl = outletAs<Label>("driveLbl");
    switchBtn = outletAs<Switch>("switchBtn");
    addressTitleLbl = outletAs<Label>("addressTitleLbl");
    addressLbl = outletAs<Label>("addressLbl");
    addressCopyBtn = outletAs<Button>("addressCopyBtn");
    stepLbl = outletAs<Label>("stepLbl");
    stepContentLbl = outletAs<Label>("stepContentLbl");
    discribeLbl = outletAs<Label>("discribeLbl");
    line = outlet("line");
    line1 = outlet("line1");
    line2 = outlet("line2");

    auto heading = localizedText("Setting_WifiDrive");
    setTitle(heading);
    navigationItem().title = heading;
    if (driveLbl) driveLbl->setText(heading);
    if (addressTitleLbl) addressTitleLbl->setText(localizedText("Setting_wifiAddress"));
    if (discribeLbl) discribeLbl->setText(localizedText("Setting_wifidescribe"));
    // The steps text begins with its own heading (below); the heading label keeps its layout text.
    if (addressCopyBtn) {
        addressCopyBtn->setTitle(localizedText("Button_Copy"));
        addressCopyBtn->accessibilityIdentifier = "addressCopyBtn";
        // The button keeps this action for as long as it lives, so it holds the controller weakly;
        // a strong pointer would form a cycle through the view and the controller would not be
        // freed.
        std::weak_ptr<VQWiFiDriveVC> me = std::static_pointer_cast<VQWiFiDriveVC>(self());
        addressCopyBtn->addAction(ControlEventTouchUpInside, [me](Control&) {
            if (auto s = me.lock()) s->addressCopyBtnAction();
        });
    }
    if (switchBtn) {
        switchBtn->accessibilityIdentifier = "switchBtn";
        std::weak_ptr<VQWiFiDriveVC> me = std::static_pointer_cast<VQWiFiDriveVC>(self());
        switchBtn->addAction(ControlEventValueChanged, [me](Control&) {
            if (auto s = me.lock()) s->switchBtnAction();
        });
    }
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    // The switch, the address and its copy button in the app's theme colour,
    // as the settings' own switches and links are.
    if (switchBtn) switchBtn->onTintColor = VQColor::VQMainColor();
    if (addressLbl) addressLbl->setTextColor(VQColor::VQMainColor());
    if (addressCopyBtn) {
        addressCopyBtn->setTitleColor(VQColor::VQMainColor());
        addressCopyBtn->layer().borderColor = VQColor::VQMainColor();
    }
    if (DeviceProfile::current().idiom != Idiom::Pad) {
        auto back = std::make_shared<Button>();
        const auto& profile = DeviceProfile::current();
        // As tall as the bar and the top inset together: a 44-point bar under a 20-point inset
        // gives 64.
        back->setFrame({0, 0, 30, profile.navigationBarHeight + profile.safeAreaInsets.top});
        back->setImage(Image::named("icon_back"));
        back->accessibilityIdentifier = "icon_back";
        std::weak_ptr<VQWiFiDriveVC> me = std::static_pointer_cast<VQWiFiDriveVC>(self());
        back->addAction(ControlEventTouchUpInside, [me](Control&) {
            if (auto s = me.lock()) s->backaction();
        });
        navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    }
}

// The address is rebuilt on each appearance, since the network or the server may have changed
// while the screen was away.
void VQWiFiDriveVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (wifiOn()) showAddress();
}

// The steps are refitted on every pass because the label's width can change, but the stored
// setting is applied only once. The flag is set before that work, so a layout pass caused by it
// returns early.
void VQWiFiDriveVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    fitSteps();
    if (laidOut_) return;
    laidOut_ = true;
    bool on = wifiOn();
    if (on) buildSteps();
    if (switchBtn) switchBtn->setOn(on);
    setOnViews(on);
}

void VQWiFiDriveVC::setOnViews(bool on) {
    for (auto* v : std::initializer_list<View*>{line1.get(), line2.get(), discribeLbl.get(), stepContentLbl.get(),
                                                 stepLbl.get(), addressCopyBtn.get(), addressLbl.get(),
                                                 addressTitleLbl.get()})
        if (v) v->setHidden(!on);
    // Unlike the views above, this one is only ever shown here; turning the switch off leaves it
    // as it is.
    if (on && line) line->setHidden(false);
}

void VQWiFiDriveVC::buildSteps() {
    // Heading and steps in one text: the steps in the regular font, the heading
    // (as long as the "Setting_WifiStepS" text) in the medium one, with 7 points
    // between lines.
    if (!stepContentLbl) return;
    const Color grey{0.4, 0.4, 0.4, 1};
    const std::string text = localizedText("Setting_WifiStep");
    // The heading is measured in characters, then turned into a byte offset because the text is
    // UTF-8: four characters of three bytes each end at byte 12. In every language the steps text
    // must begin with a heading of exactly this length, or the medium font stops early or runs
    // into the steps.
    const size_t headingChars = decodeUtf8(localizedText("Setting_WifiStepS")).size();
    stepContentLbl->setFont(Font::named("SFProText-Regular", 15));
    stepContentLbl->setTextColor(grey);
    stepContentLbl->setAttributedText(
        text, {TextRun{0, utf8Offset(text, headingChars), Font::named("SFProText-Medium", 14), grey}}, 7);
    fitSteps();
}

// The steps label is as high as its text at the width it was given, so every
// step shows whatever the language and the screen.
void VQWiFiDriveVC::fitSteps() {
    if (!stepContentLbl || stepContentLbl->text().empty()) return;
    const double width = stepContentLbl->bounds().width();
    // Before layout the label has no width to wrap at; the next layout pass measures it.
    if (width <= 0) return;
    // Rounded up so the last line is not cut: 152.3 becomes 153. The 10000 only leaves the height
    // practically unbounded.
    const double height = std::ceil(stepContentLbl->sizeThatFits({width, 10000}).height);
    // Only a fixed height, one not tied to another view, is adjusted. The half-point tolerance
    // leaves a height that already fits alone, so that layout and refitting do not keep triggering
    // each other.
    for (auto& c : stepContentLbl->constraints())
        if (c->attribute == LayoutAttribute::Height && !c->hasTarget && std::fabs(c->constant() - height) > 0.5)
            c->setConstant(height);
}

void VQWiFiDriveVC::showAddress() {
    if (!addressLbl) return;
    auto server = VQWebTransferServer::webServer();
    // Only a running server has an address; a failed start says so.
    if (server->isRunning()) addressLbl->setText(addressText());
    else addressLbl->setText(localizedText("Setting_wifiNotRunning"));
}

// The setting is saved first because the branch below reads it back. A missing switch counts as
// off.
void VQWiFiDriveVC::switchBtnAction() {
    bool on = switchBtn && switchBtn->isOn();
    VQUserDefaults::SaveData(foundation::Value(on ? "1" : "0"), "WiFiDrive");
    auto server = VQWebTransferServer::webServer();
    if (wifiOn()) {
        buildSteps();
        setOnViews(true);
        // Must come before showAddress, which needs the bound port. The result is not used here,
        // as showAddress asks the server itself whether it runs.
        server->start();
        showAddress();
    } else {
        setOnViews(false);
        server->stop();
    }
}

void VQWiFiDriveVC::addressCopyBtnAction() {
    // Copies the label's text instead of building the address again, so the pasteboard matches
    // what the screen shows.
    Pasteboard::general().setString(addressLbl ? addressLbl->text() : std::string());
    ProgressHUD::shared().showSuccess(localizedText("alert_AddressCopy"));
}

void VQWiFiDriveVC::backaction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

// Has to run before the screen is requested by name. Each request makes a new controller, which
// reads the stored setting afresh; the arguments are ignored.
void installSyncScreens() {
    VQScreenMakers::set("VQWiFiDriveVC", [](const VQScreenMakers::Args&) -> ViewControllerPtr {
        return std::make_shared<VQWiFiDriveVC>();
    });
}
