/*
 * Fills the main settings table and routes its rows: on a phone a tap pushes a page, on a pad it
 * records a page code and posts it for the right pane. Row keys, icons and titles sit in parallel
 * nested lists that are rebuilt together whenever a settings change is announced, and every row
 * decision is made on the key at an index path. The iCloud row acts through its switch, which asks
 * for confirmation while the backup row is on show and then moves the library. Choosing a backup
 * service goes from a bottom sheet through sign-in to the backup screen. Asynchronous callbacks
 * hold the controller weakly, so a late answer after it has gone does nothing.
 */
#include "settings/VQSettingVC.h"

#include "platform/cloud/DropboxClient.h"
#include "platform/cloud/GoogleSignIn.h"
#include "platform/foundation/Dispatch.h"
#include "shell/AppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Window.h"
#include "settings/SettingsCommon.h"
#include "settings/VQFeedbackMail.h"
#include "settings/VQPasscodeVC.h"
#include "settings/VQSettingDetailsVC.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/WriteFailure.h"
#include "store/VQiCloudDrive.h"
#include "sync/VQiCloudSync.h"

using foundation::Value;

namespace {

// Screens are looked up by class name, so the backup and Wi-Fi screens can be pushed without
// including their headers.
uikit::ViewControllerPtr screenNamed(const std::string& name) {
    return VQScreenMakers::makeOrPlaceholder(name);
}

// Only the exact text "1" counts as on; a missing key or any other text reads as off.
bool isOne(const char* key) { return VQUserDefaults::GetDataforKey(key).asString() == "1"; }

}  // namespace

// Dropbox sign-in through the client: the authorisation page goes to the
// browser with a one-shot listener on 127.0.0.1 for its answer; the shell
// calls the stored callback once the return link has signed the user in.
void VQSettingsStartDropboxSignIn(uikit::ViewController&, std::function<void()> signedIn) {
    // The callback is stored before authorisation starts, so an answer cannot come before there is
    // something to receive it. A later call overwrites the stored callback, so only the latest
    // requester is told.
    if (auto app = AppDelegate::shared())
        app->dropboxLogin = [signedIn = std::move(signedIn)](bool ok) {
            // A refused or failed sign-in is dropped here: signedIn runs on success alone, so
            // callers must not wait for it to clean up.
            if (ok && signedIn) signedIn();
        };
    if (!cloud::DropboxClientsManager::shared().startAuthorization(
            [](const std::string& url) { foundation::Log("url == " + url); }))
        foundation::Log("The Dropbox sign-in could not start");
}

// Google sign-in with the Drive file scope: the answer carries the user's
// e-mail, empty without a user; it comes back on the main thread.
void VQSettingsStartGoogleSignIn(uikit::ViewController&, std::function<void(const std::string& email)> answered) {
    auto& google = cloud::GoogleSignIn::shared();
    // The single exit for all the sign-in paths below. It posts to the main queue even when the
    // user is already known, so the caller's callback never runs inside the call that started it.
    auto deliver = [answered](std::optional<cloud::GoogleUser> user, const std::string& error) {
        foundation::dispatch_async(foundation::mainQueue(), [answered, user, error] {
            if (!user && !error.empty()) foundation::Log("Google sign-in: " + error);
            if (answered) answered(user ? user->email : std::string());
        });
    };
    // Cheapest path first: a user already in memory answers at once, an earlier sign-in is
    // restored, and only otherwise is the user asked to sign in.
    if (google.currentUser()) return deliver(google.currentUser(), "");
    if (google.hasPreviousSignIn()) return google.restorePreviousSignIn(deliver);
    // A false return means the flow did not begin, so the failure is delivered by hand; the caller
    // then gets an empty e-mail like any other sign-in without a user.
    if (!google.signIn("https://www.googleapis.com/auth/drive.file", deliver)) deliver(std::nullopt, "the sign-in could not start");
}

bool VQSettingsMoveLibraryForiCloud(bool iCloudOn) { return VQiCloudSync::switchiCloud(iCloudOn); }

void VQSettingVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The table comes from the layout when that has one; otherwise a grouped table filling the
    // view is made here, so the code below can rely on it being set.
    tableView = outletAs<uikit::TableView>("tableView");
    if (!tableView) {
        tableView = std::make_shared<uikit::TableView>(view()->bounds(), uikit::TableView::Style::Grouped);
        tableView->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
        view()->addSubview(tableView);
    }
    // Must run before the data source is attached and the table reloaded, since row counts and
    // cells are read straight from these lists.
    buildLists();
    registerSettingsCells(*tableView);
    tableView->separatorStyle = uikit::TableView::SeparatorStyle::None;
    tableView->setBackgroundColor(VQColor::VQTableBgColor());
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    setTitle(localizedText("title_Settings"));
    navigationItem().title = title();
    auto me = std::static_pointer_cast<VQSettingVC>(self());
    // The observer holds the controller weakly, so the registration does not keep it alive after
    // it is popped.
    VQNotification::addObserver(me, [w = std::weak_ptr<VQSettingVC>(me)](const foundation::Notification&) {
        if (auto s = w.lock()) s->SettingHasChanged();
    }, "VQNotiSettingHasChanged");
    if (!settings::isPad()) {
        std::weak_ptr<VQSettingVC> weak = me;
        settings::installBackButton(*this, [weak] {
            if (auto s = weak.lock()) s->backaction();
        });
    }
    tableView->dataSource = std::static_pointer_cast<uikit::TableViewDataSource>(me);
    tableView->setDelegate(std::static_pointer_cast<uikit::TableViewDelegate>(me));
    tableView->reloadData();
}

void VQSettingVC::backaction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

// Builds keys, imageArray and titleAttay with the same shape, because one section and row pair
// indexes all three; a row added to one must be added to the others at the same place. With the
// backup row the sections hold 3, 2, 1 and 2 rows, without it 2, 2, 1 and 2.
void VQSettingVC::buildLists() {
    const bool backup = VQUserDefaults::GetDataforKey("backupIsShow").asBool();
    keys.clear();
    imageArray.clear();
    if (backup) {
        keys.push_back({"Setting_Backup", "Setting_SynciCloud", "Setting_WifiDrive"});
        imageArray.push_back({"setting_icon__backup", "setting_icon_icloud", "setting_icon_wifi"});
    } else {
        keys.push_back({"Setting_SynciCloud", "Setting_WifiDrive"});
        imageArray.push_back({"setting_icon_icloud", "setting_icon_wifi"});
    }
    keys.push_back({"Setting_Scan", "Search_Files"});
    imageArray.push_back({"setting_icon__Scan", "setting_icon__Files"});
    keys.push_back({"Setting_Security"});
    imageArray.push_back({"setting_icon__Security"});
    keys.push_back({"Setting_Sendfeedback", "Setting_About"});
    imageArray.push_back({"setting_icon__send_feedback", "setting_icon__about"});
    // Titles are derived from the finished keys, not written out again, so they cannot drift out
    // of step with them.
    titleAttay.clear();
    for (const auto& section : keys) {
        std::vector<std::string> titles;
        for (const auto& k : section) titles.push_back(localizedText(k));
        titleAttay.push_back(titles);
    }
}

// The lists are rebuilt before the reload because the backup row may have appeared or gone, which
// shifts the indexes of the rows after it.
void VQSettingVC::SettingHasChanged() {
    buildLists();
    if (tableView) tableView->reloadData();
}

int VQSettingVC::numberOfRows(uikit::TableView&, int section) {
    return section < int(titleAttay.size()) ? int(titleAttay[section].size()) : 0;
}

// Gives the page code the right pane is switched by. 0 means the row has no page of its own there,
// as with the iCloud and feedback rows. These codes are not the page types of VQSettingDetailsVC:
// the scan row is 4 here but type 1 there.
int VQSettingVC::codeForKey(const std::string& key) {
    if (key == "Setting_Backup") return 2;
    if (key == "Setting_WifiDrive") return 3;
    if (key == "Setting_Scan") return 4;
    if (key == "Search_Files") return 5;
    if (key == "Setting_Security") return 6;
    if (key == "Setting_About") return 7;
    return 0;
}

uikit::ViewPtr VQSettingVC::viewForHeader(uikit::TableView&, int) {
    auto v = std::make_shared<uikit::View>();
    v->setBackgroundColor(uikit::Color::clear());
    return v;
}

namespace {

// The iCloud row's subtitle: when it last synced, or what it does.
std::string iCloudSubtitle() {
    auto last = VQUserDefaults::GetDataforKey("iCloudLastTime");
    if (auto date = last.date()) {
        auto text = localizedText("Setting_SynciCloudLast");
        auto stamp = VQString::APMstringFromDate(*date, "yyyy.MM.dd HH:mm");
        std::string out;
        // Each '?' in the localised text is a slot for the time stamp. Going byte by byte is fine
        // for UTF-8, where an ASCII '?' never occurs inside a longer character.
        for (char c : text) out += c == '?' ? stamp : std::string(1, c);
        return out;
    }
    return localizedText("Setting_SynciCloudDes");
}

}  // namespace

double VQSettingVC::heightForRow(uikit::TableView& table, const uikit::IndexPath& ip) {
    // Only the iCloud row is a switch with a subtitle (the others mark the chosen row as they are made).
    if (keyAt(ip) != "Setting_SynciCloud") return 52;
    // The subtitle's length varies with language and sync time, so a filled cell is built just to
    // be measured against the table's width.
    return settingsRowHeight(cellForRow(table, ip), table.bounds().width());
}

uikit::TableViewCellPtr VQSettingVC::cellForRow(uikit::TableView& table, const uikit::IndexPath& ip) {
    const auto& key = keyAt(ip);
    const auto& title = titleAttay[ip.section][ip.row];
    auto icon = uikit::Image::named(imageArray[ip.section][ip.row]);
    if (key == "Setting_SynciCloud") {
        auto cell = std::dynamic_pointer_cast<VQSwitchCell_Style>(table.dequeueReusableCell("VQSwitchCell_Style2"));
        if (!cell) cell = std::make_shared<VQSwitchCell_Style>("VQSwitchCell_Style2");
        cell->selectionStyle = uikit::TableViewCell::SelectionStyle::None;
        cell->MainTitle->setText(title);
        cell->SubTitle->setText(iCloudSubtitle());
        cell->SwitchBtn->setOn(isOne("iCloudIsOn"));
        cell->logo->setImage(icon);
        // Routes the switch back to this controller, where SwitchValueHasChanged picks up the
        // toggle.
        cell->delegte = std::static_pointer_cast<VQSettingVC>(self());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<VQDefaultCell_Style>(table.dequeueReusableCell("VQDefaultCell_StyleID"));
    cell->MainTitle->setText(title);
    cell->MainTitle->setTextColor(uikit::Color{0.2, 0.2, 0.2, 1});
    cell->MainTitle->setFont(uikit::Font::named("SFProText-Regular", 17));
    cell->logo->setImage(icon);
    cell->intoImage->setHidden(false);
    // Cells are reused, so the mark is cleared first; otherwise a cell last used for the chosen
    // row would show it on another row.
    cell->setIsChoose(false);
    // A code of 0 is ruled out first, so a row without a page is not marked when rightContentType
    // is also 0. Remembering the cell in preCell lets the next tap take the mark off it.
    if (int code = codeForKey(key); code && settings::isPad() &&
                                    VQControllerClass::instance()->rightContentType == std::uint64_t(code)) {
        preCell = cell;
        cell->setIsChoose(true);
    }
    return cell;
}

void VQSettingVC::willDisplayCell(uikit::TableView& table, uikit::TableViewCell& cell, const uikit::IndexPath& ip) {
    // A reused cell may still carry a line from its last position, so old lines go before a new
    // one is added.
    removeRowSeparators(cell);
    const int rows = numberOfRows(*tableView, ip.section);
    // Lines go between rows only: a section of 3 gets them under rows 0 and 1, and a section of 1
    // gets none.
    if (rows > 1 && ip.row < rows - 1) {
        addRowSeparator(cell, table.bounds().width(), heightForRow(table, ip));
    }
}

void VQSettingVC::push(const uikit::ViewControllerPtr& vc) {
    if (auto* nav = navigationController(); nav && vc) nav->push(vc, true);
}

void VQSettingVC::didSelectRow(uikit::TableView& table, const uikit::IndexPath& ip) {
    table.deselectRow(ip, true);
    // The key is copied, so it stays valid even if something started below rebuilds the lists.
    const auto key = keyAt(ip);
    // A tap on the row itself does nothing; iCloud is turned on or off only by the switch.
    if (key == "Setting_SynciCloud") return;
    if (settings::isPad()) {
        // Handled before the marking below, because mail opens over the current page and the
        // chosen row must stay marked.
        if (key == "Setting_Sendfeedback") {
            SendMail();
            return;
        }
        auto cell = std::dynamic_pointer_cast<VQDefaultCell_Style>(table.cellForRow(ip));
        // Compares titles, since the table may hand out a different cell object for the same row;
        // tapping the row already open changes nothing.
        if (preCell && preCell->MainTitle->text() == titleAttay[ip.section][ip.row]) return;
        if (cell) cell->setIsChoose(true);
        if (preCell && preCell != cell) preCell->setIsChoose(false);
        preCell = cell;
        const int code = codeForKey(key);
        // Stored before the post, so a table reload set off by the notification marks the new row.
        // Tapping the security row, for example, stores and posts 6.
        VQControllerClass::instance()->rightContentType = std::uint64_t(code);
        VQNotification::PostNotificationWithName("ChangeRightContentType",
                                                 Value(foundation::Dictionary{{"ChangeRightContentType", Value(code)}}));
        return;
    }
    if (key == "Setting_Backup") {
        auto setting = VQUserClass::Setting();
        // A stored backup type means a service was already chosen, so the sheet is skipped;
        // without a setting row or a type the user has to pick one first.
        if (setting && !setting->backupType().empty()) push(screenNamed("VQBackupVC"));
        else showBackupSheet();
    } else if (key == "Setting_WifiDrive") {
        push(screenNamed("VQWiFiDriveVC"));
    } else if (key == "Setting_Scan" || key == "Search_Files" || key == "Setting_About") {
        auto page = std::make_shared<VQSettingDetailsVC>();
        // Maps the key to the page type of VQSettingDetailsVC, which must be set before the push
        // because the page reads it on loading.
        page->setSettingDetailType(key == "Setting_Scan" ? 1 : key == "Search_Files" ? 2 : 4);
        push(page);
    } else if (key == "Setting_Security") {
        auto setting = VQUserClass::Setting();
        // With a passcode set, the passcode screen in its "confirm" role comes first and the
        // security page is not pushed from here; without one, page 3 opens directly.
        if (setting && !setting->passcode().empty()) {
            auto code = std::make_shared<VQPasscodeVC>();
            code->fromWhere = "confirm";
            push(code);
        } else {
            auto page = std::make_shared<VQSettingDetailsVC>();
            page->setSettingDetailType(3);
            push(page);
        }
    } else if (key == "Setting_Sendfeedback") {
        SendMail();
    }
}

// ---- backup-service sheet ----

void VQSettingVC::showBackupSheet() {
    const auto& d = uikit::DeviceProfile::current();
    const double W = d.screenSize.width, H = d.screenSize.height, inset = d.safeAreaInsets.bottom;
    auto holder = std::make_shared<BaseViewController>();
    // Over full screen with a clear background keeps the settings list visible behind the dimming
    // view.
    holder->modalPresentationStyle = uikit::ModalPresentationStyle::OverFullScreen;
    holder->view()->setBackgroundColor(uikit::Color::clear());
    sheetDim_ = std::make_shared<uikit::View>(uikit::Rect{0, 0, W, H});
    std::weak_ptr<VQSettingVC> weak = std::static_pointer_cast<VQSettingVC>(self());
    std::weak_ptr<uikit::ViewController> weakHolder = holder;
    // Both controllers are held weakly: the holder's view owns this recogniser, so a strong holder
    // here would form a cycle and never be freed.
    sheetDim_->addGestureRecognizer(std::make_shared<uikit::TapGestureRecognizer>([weak, weakHolder](uikit::GestureRecognizer&) {
        auto s = weak.lock();
        auto h = weakHolder.lock();
        if (s && h) s->tapges(*h);
    }));
    holder->view()->addSubview(sheetDim_);
    // The sheet starts at y = H, just below the screen, and is taller by the bottom inset so its
    // background reaches the edge under the safe area.
    AlertViewcontentview = VQSettingAlertView::make({0, H, W, VQSettingAlertView::kHeight + inset}, "VQCameraModeView");
    AlertViewcontentview->setName("backup");
    VQView::cornerRadius(*AlertViewcontentview, 10, uikit::RectCornerTopLeft | uikit::RectCornerTopRight);
    holder->view()->addSubview(AlertViewcontentview);
    auto sheet = AlertViewcontentview;
    auto dim = sheetDim_;
    // The sheet owns this block, so it captures the sheet weakly to avoid keeping itself alive.
    // The order is slide out, dismiss the holder, wait 0.1 s, then act on the choice, so that a
    // push or sign-in does not start while the sheet is still presented.
    AlertViewcontentview->clickBlock = [weak, weakHolder, sheet = std::weak_ptr<VQSettingAlertView>(sheet),
                                        dim = std::weak_ptr<uikit::View>(dim), H](int value) {
        uikit::View::animate(0.3, [&] {
            if (auto d = dim.lock()) d->setBackgroundColor(uikit::Color::clear());
            if (auto s = sheet.lock()) VQView::setY(*s, H);
        }, [weak, weakHolder, value](bool) {
            auto h = weakHolder.lock();
            auto finish = [weak, value] {
                foundation::dispatch_after(0.1, foundation::mainQueue(), [weak, value] {
                    if (auto s = weak.lock()) s->backupServiceChosen(value);
                });
            };
            if (h) h->dismiss(false, finish);
            else finish();
        });
    };
    // Presented without animation, because the movement is done by hand: the dim fades in while
    // the sheet rises. With H = 800 and an inset of 34 its top ends at 766 minus kHeight.
    present(holder, false, [dim = std::weak_ptr<uikit::View>(dim), sheet = std::weak_ptr<VQSettingAlertView>(sheet), H, inset] {
        uikit::View::animate(0.3, [&] {
            if (auto d = dim.lock()) d->setBackgroundColor(uikit::Color{0.2, 0.2, 0.2, 0.3});
            if (auto s = sheet.lock()) VQView::setY(*s, H - VQSettingAlertView::kHeight - inset);
        });
    });
}

// Closes the sheet without a choice, so backupServiceChosen is not called. The holder is captured
// strongly so that it lasts until the slide-out ends and it can be dismissed.
void VQSettingVC::tapges(uikit::ViewController& sheet) {
    const double H = uikit::DeviceProfile::current().screenSize.height;
    auto holder = sheet.self();
    std::weak_ptr<VQSettingVC> weak = std::static_pointer_cast<VQSettingVC>(self());
    uikit::View::animate(0.3, [&] {
        if (sheetDim_) sheetDim_->setBackgroundColor(uikit::Color::clear());
        if (AlertViewcontentview) VQView::setY(*AlertViewcontentview, H);
    }, [holder, weak](bool) {
        holder->dismiss(false);
        if (auto s = weak.lock())
            if (s->tableView) s->tableView->reloadData();
    });
}

// 0 is Dropbox and 1 is Google Drive; any other value is ignored. Both ways end at the backup
// screen, but only once a user is signed in.
void VQSettingVC::backupServiceChosen(int value) {
    std::weak_ptr<VQSettingVC> weak = std::static_pointer_cast<VQSettingVC>(self());
    if (value == 0) {
        // An authorised client is reused, so the browser step is skipped.
        if (cloud::DropboxClientsManager::shared().authorizedClient()) {
            push(screenNamed("VQBackupVC"));
            return;
        }
        VQSettingsStartDropboxSignIn(*this, [weak] {
            if (auto s = weak.lock()) s->push(screenNamed("VQBackupVC"));
        });
    } else if (value == 1) {
        VQSettingsStartGoogleSignIn(*this, [weak](const std::string& email) {
            auto s = weak.lock();
            // An empty e-mail means no user came back, so nothing is stored and the list stays as
            // it was.
            if (!s || email.empty()) return;
            if (auto setting = VQUserClass::Setting()) {
                // Type and address are saved before the push, so the backup screen finds them and
                // the next tap on the backup row goes straight there.
                setting->setBackupType("google");
                setting->setGoogleDriveEmail(email);
                DataManager::shareInstance()->save();
            }
            s->push(screenNamed("VQBackupVC"));
        });
    }
}

// ---- iCloud ----

void VQSettingVC::SwitchValueHasChanged(uikit::Switch& sender, VQSwitchCell_Style& cell) {
    // The delegate call does not say which row it came from, so the row is told by its title,
    // compared with the same localised text that filled it.
    if (cell.MainTitle->text() != localizedText("Setting_SynciCloud")) return;
    std::weak_ptr<uikit::Switch> sw = std::static_pointer_cast<uikit::Switch>(sender.self());
    std::weak_ptr<VQSettingVC> weak = std::static_pointer_cast<VQSettingVC>(self());
    // While the backup row is on show the user must agree first, because going ahead hides that
    // row. Without it the change is made at once.
    if (VQUserDefaults::GetDataforKey("backupIsShow").asBool()) {
        auto alert = std::make_shared<uikit::AlertController>(localizedText("Setting_Warning"),
                                                              localizedText("Alert_Warning"),
                                                              uikit::AlertController::Style::Alert);
        auto on = alert->addAction(localizedText("Button_OniCloud"), uikit::AlertAction::Style::Default,
                                   [weak, sw](uikit::AlertAction&) {
                                       auto s = weak.lock();
                                       auto w = sw.lock();
                                       if (s && w) s->SwitchValueHasChanged(*w);
                                   });
        auto cancel = alert->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Default,
                                       [sw](uikit::AlertAction&) {
                                           // The control has already moved by the time the alert
                                           // shows, so cancelling flips it back to match the
                                           // stored state.
                                           if (auto w = sw.lock()) w->setOn(!w->isOn());
                                       });
        on->titleColor = cancel->titleColor = uikit::Color::rgb255(10, 122, 255);
        alert->cancelAction = cancel;  // Escape
        // The navigation controller presents when there is one; otherwise this controller does it
        // itself.
        if (auto* nav = navigationController()) nav->present(alert, true);
        else present(alert, true);
        return;
    }
    SwitchValueHasChanged(sender);
}

void VQSettingVC::SwitchValueHasChanged(uikit::Switch& sender) {
    auto container = VQiCloudDrive::shared().GetiCloudFileByName("");
    // Without a reachable iCloud container the switch is put back and the method leaves before
    // anything is saved, so the backup row and the library stay untouched.
    if (!container || container->empty()) {
        auto alert = std::make_shared<uikit::AlertController>(localizedText("Alert_FaildOniCloud"),
                                                              localizedText("Alert_OpeniCloud"),
                                                              uikit::AlertController::Style::Alert);
        alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default);
        if (auto* nav = navigationController()) nav->present(alert, true);
        else present(alert, true);
        sender.setOn(!sender.isOn());
        return;
    }
    // A write that fails on the way is told by the switch's own alert when the switch stays as it was.
    WriteFailuresHeld writes;
    // Saved before the settings notification below, since buildLists reads this value to decide
    // whether the backup row exists.
    VQUserDefaults::SaveData(Value(false), "backupIsShow");
    auto registry = VQControllerClass::instance();
    // On a pad the pane may be showing the backup page (2), whose row is about to vanish, so it
    // moves to Wi-Fi drive (3). This comes before the list reload, so the new row is marked as its
    // cell is made.
    if (settings::isPad() && registry->rightContentType == 2) {
        registry->rightContentType = 3;
        VQNotification::PostNotificationWithName("ChangeRightContentType",
                                                 Value(foundation::Dictionary{{"ChangeRightContentType", Value(3)}}));
    }
    VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
    // Moves the library and flips "iCloudIsOn" once it is whole in the other store.
    const bool on = !isOne("iCloudIsOn");
    if (!VQSettingsMoveLibraryForiCloud(on)) {
        writes.toldByOwnAlert();
        // The move failed, so the switch returns to the state it had before the tap: on for a
        // failed turn-off, off for a failed turn-on.
        sender.setOn(!on);
        auto alert = VQiCloudSync::switchFailureAlert(on);
        if (auto* nav = navigationController()) nav->present(alert, true);
        else present(alert, true);
    }
    // Posted after success and failure alike, once the move attempt is over, so listeners read the
    // documents from the store then in use.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQSettingVC::SendMail() { feedback::present(*this); }
