/*
 * Drives eight settings pages with one table controller, the page being chosen by type_: 1
 * scanning, 2 files, 3 security, 4 about, and 5 to 8 lists of choices filled from titleArray. Rows
 * are built from the current Setting at each reload, so a change is written to Setting, saved, and
 * then shown by reloading. Taps go through didSelectRow, switches through SwitchValueHasChanged.
 * Pages 5 and 6 store their choice when SaveAction runs, pages 7 and 8 at the tap. preCell links
 * these steps: it is the cell last marked as chosen.
 */
#include "settings/VQSettingDetailsVC.h"

#include "platform/auth/LocalAuthentication.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/KeyControls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Window.h"
#include "platform/web/URLOpener.h"
#include "settings/PrivacyVC.h"
#include "settings/SettingsCommon.h"
#include "settings/VQPasscode.h"
#include "settings/VQPasscodeVC.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQPageSize.h"
#include "store/VQPublic.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"

using uikit::Color;
using uikit::IndexPath;

namespace {

void save() { DataManager::shareInstance()->save(); }

}  // namespace

// The position in this list is what Setting stores as the default filter, and also the row on page
// 5. Moving an entry would change the meaning of saved values: 5 stands for "Setting_Gray" here.
std::vector<std::string> VQSettingDetailsVC::filterKeys() {
    return {"Setting_Original", "Setting_B&W1", "Setting_B&W2", "Setting_Color1",
            "Setting_Color2",   "Setting_Gray", "Setting_LastFilter"};
}

// Same order as VQPageSizeTable, whose index is the stored default size and the row on page 6.
std::vector<std::string> VQSettingDetailsVC::pdfSizeLabels() {
    std::vector<std::string> out;
    for (const auto& size : VQPageSizeTable()) out.push_back(VQPageSizeTitle(size));
    return out;
}

// Any value other than "2" and "1", a blank one included, reads as on. The numbers are the row
// numbers of page 8: 0 on, 1 off, 2 last selection.
std::string VQSettingDetailsVC::detectionTitleKey(const std::string& other1) {
    if (other1 == "2") return "title_LastSel";
    if (other1 == "1") return "title_Off";
    return "title_On";
}

void VQSettingDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Outlets may be missing. The table is then made in code below, and viewForHeader makes the
    // about header with its logo and labels.
    tableView = outletAs<uikit::TableView>("tableView");
    aboutHeaderView = outlet("aboutHeaderView");
    appLogo = outletAs<uikit::ImageView>("appLogo");
    appName = outletAs<uikit::Label>("appName");
    appVersion = outletAs<uikit::Label>("appVersion");
    if (!tableView) {
        tableView = std::make_shared<uikit::TableView>(view()->bounds(), uikit::TableView::Style::Grouped);
        tableView->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
        view()->addSubview(tableView);
    }
    // Has to come before the first reload, because cellForRow counts on getting a cell of the
    // expected class for each identifier.
    registerSettingsCells(*tableView);
    tableView->separatorStyle = uikit::TableView::SeparatorStyle::None;
    auto me = std::static_pointer_cast<VQSettingDetailsVC>(self());
    // The handlers below can outlive this call and the page, so they hold the page weakly and do
    // nothing once it is gone.
    std::weak_ptr<VQSettingDetailsVC> weak = me;
    if (!settings::isPad())
        settings::installBackButton(*this, [weak] {
            if (auto s = weak.lock()) s->backaction();
        });
    tableView->setBackgroundColor(VQColor::VQTableBgColor());
    view()->setBackgroundColor(VQColor::VQTableBgColor());

    // Used by pages 5 and 6 alone, where a tap only marks a row. The lambda borrows locals by
    // reference and is called within viewDidLoad, while the button's handler keeps its own copy of
    // weak.
    auto saveButton = [&](const Color& color) {
        auto item = uikit::BarButtonItem::withTitle(localizedText("Button_Save"), [weak] {
            if (auto s = weak.lock()) s->SaveAction();
        });
        item->tintColor = color;
        navigationItem().setRightBarButtonItem(item);
    };
    std::string titleKey;
    switch (type_) {
        case 1: titleKey = "Setting_Scan"; break;
        case 2: titleKey = "Search_Files"; break;
        case 3: titleKey = "Setting_Security"; break;
        case 4: {
            titleKey = "Setting_About";
            // These labels exist here only when they came as outlets; otherwise viewForHeader
            // fills them as it makes them.
            if (appName) appName->setText(localizedText("app_Name"));
            if (appVersion)
                appVersion->setText(localizedText("title_Version") + " " +
                                    foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString").asString());
            break;
        }
        case 5:
            titleKey = "Setting_Filter";
            saveButton(VQColor::NavTitleColor());
            for (const auto& k : filterKeys()) titleArray.push_back(localizedText(k));
            break;
        case 6:
            titleKey = "Setting_Defaultpdfsize";
            saveButton(VQColor::VQMainColor());
            titleArray = pdfSizeLabels();
            break;
        case 7:
            titleKey = "Setting_Opencaremawith";
            titleArray = {localizedText("Setting_Batchmode"), localizedText("Setting_Singlemode")};
            break;
        case 8:
            titleKey = "title_AutoDec";
            titleArray = {localizedText("title_On"), localizedText("title_Off"), localizedText("title_LastSel")};
            break;
        default: break;
    }
    setTitle(localizedText(titleKey));
    navigationItem().title = title();
    if (aboutHeaderView) aboutHeaderView->setHidden(type_ != 4);
    // This class posts the same notification after its own changes, so a page lower in the stack,
    // such as the scan page under page 5, picks up the new value too.
    VQNotification::addObserver(me, [weak](const foundation::Notification&) {
        if (auto s = weak.lock()) s->reload();
    }, "VQNotiSettingHasChanged");
    tableView->dataSource = std::static_pointer_cast<uikit::TableViewDataSource>(me);
    tableView->setDelegate(std::static_pointer_cast<uikit::TableViewDelegate>(me));
    tableView->reloadData();
}

void VQSettingDetailsVC::reload() {
    if (tableView) tableView->reloadData();
}

void VQSettingDetailsVC::backaction() {
    auto* nav = navigationController();
    if (!nav) return;
    // The security page can sit on top of a passcode screen, as VQPasscodeVC pushes it on the
    // phone. A single pop would land on that screen, so the way back goes straight to VQSettingVC
    // if it is in the stack.
    if (type_ == 3) {
        for (const auto& vc : nav->viewControllers())
            if (vc->className() == "VQSettingVC") {
                nav->popTo(vc.get(), true);
                return;
            }
    }
    nav->pop(true);
}

int VQSettingDetailsVC::numberOfSections(uikit::TableView&) {
    switch (type_) {
        case 1:
        case 2: return 3;
        // The second section is the biometric switch. It appears only with a passcode set, in step
        // with turnOff, which clears the biometric lock too.
        case 3: return VQPasscode::isSet() && CanevaluateAuthenticate() ? 2 : 1;
        default: return 1;
    }
}

int VQSettingDetailsVC::numberOfRows(uikit::TableView&, int section) {
    // These counts, cellForRow, didSelectRow and SwitchValueHasChanged address the rows by the
    // same fixed section and row numbers. Adding or moving a row means going through all four.
    switch (type_) {
        case 1: return section == 0 ? 3 : section == 1 ? 2 : 1;
        case 2: return section == 1 ? 2 : 1;
        case 3: return section == 0 ? (VQPasscode::isSet() ? 2 : 1) : 1;
        case 4: return 1;
        default: return int(titleArray.size());
    }
}

double VQSettingDetailsVC::heightForHeader(uikit::TableView&, int section) {
    if (type_ == 5) return 48;
    if (type_ == 4) return 201;
    return 16;
}

uikit::ViewPtr VQSettingDetailsVC::viewForHeader(uikit::TableView&, int section) {
    const double W = uikit::DeviceProfile::current().screenSize.width;
    if (type_ == 4) {
        if (!aboutHeaderView) {
            aboutHeaderView = std::make_shared<uikit::View>(uikit::Rect{0, 0, W, 201});
            appLogo = std::make_shared<uikit::ImageView>(uikit::Image::named("setting_app_logo"));
            appLogo->setFrame({(W - 80) / 2, 32, 80, 80});
            appName = std::make_shared<uikit::Label>(uikit::Rect{0, 122, W, 26});
            appName->setFont(uikit::Font::boldSystem(20));
            appVersion = std::make_shared<uikit::Label>(uikit::Rect{0, 152, W, 20});
            appVersion->setFont(uikit::Font::system(14));
            appVersion->setTextColor(Color::rgb255(153, 153, 153));
            for (auto& l : {appName, appVersion}) l->textAlignment = uikit::TextAlignment::Center;
            appName->setText(localizedText("app_Name"));
            appVersion->setText(localizedText("title_Version") + " " +
                                foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString").asString());
            aboutHeaderView->addSubview(appLogo);
            aboutHeaderView->addSubview(appName);
            aboutHeaderView->addSubview(appVersion);
        }
        aboutHeaderView->setHidden(false);
        return aboutHeaderView;
    }
    // The heights repeat those of heightForHeader, 48 for page 5 and 16 for the others that get
    // here; the two places must agree.
    auto v = std::make_shared<uikit::View>(uikit::Rect{0, 0, W, type_ == 5 ? 48.0 : 16.0});
    if (type_ == 5) {
        auto label = std::make_shared<uikit::Label>(uikit::Rect{12, 0, W - 24, 48});
        label->numberOfLines = 0;
        label->setFont(uikit::Font::named("SFProText-Regular", 14));
        label->setTextColor(Color::rgb255(69, 69, 69, 0.4));
        label->setText(localizedText("Setting_FilterDes"));
        v->addSubview(label);
    }
    return v;
}

double VQSettingDetailsVC::heightForRow(uikit::TableView& table, const IndexPath& ip) {
    // The scan and security pages hold the switch rows with subtitles; the
    // lists of choices mark the chosen row as they are made.
    if (type_ != 1 && type_ != 3) return 52;
    // The row is measured on a cell made for the purpose, so on pages 1 and 3 cellForRow runs for
    // measuring as well as for display and must stay free of side effects there.
    return settingsRowHeight(cellForRow(table, ip), table.bounds().width());
}

uikit::TableViewCellPtr VQSettingDetailsVC::cellForRow(uikit::TableView& table, const IndexPath& ip) {
    auto setting = VQUserClass::Setting();
    auto me = std::static_pointer_cast<VQSettingDetailsVC>(self());
    // Serves both switch layouts. A subtitle is set only if a key is given, which is done for
    // VQSwitchCell_Style1 alone. The cell reports to this page, and SwitchValueHasChanged works
    // out from its index path which setting it stands for.
    auto switchCell = [&](const std::string& layout, const std::string& titleKey, bool on,
                          const std::string& subtitleKey = "") {
        auto cell = std::dynamic_pointer_cast<VQSwitchCell_Style>(table.dequeueReusableCell(layout));
        cell->MainTitle->setText(localizedText(titleKey));
        if (!subtitleKey.empty()) cell->SubTitle->setText(localizedText(subtitleKey));
        cell->SwitchBtn->setOn(on);
        cell->selectionStyle = uikit::TableViewCell::SelectionStyle::None;
        cell->delegte = me;
        return cell;
    };
    auto valueCell = [&](const std::string& titleKey, const std::string& value) {
        auto cell = std::dynamic_pointer_cast<VQDefaultCell_Style>(table.dequeueReusableCell("VQDefaultCell_Style2"));
        cell->MainTitle->setText(localizedText(titleKey));
        cell->SubTitle->setText(value);
        return cell;
    };
    auto plainCell = [&](const std::string& title) {
        auto cell = std::dynamic_pointer_cast<VQDefaultCell_Style>(table.dequeueReusableCell("VQDefaultCell_Style3"));
        cell->MainTitle->setText(title);
        // A reused cell may still carry the mark of another row, so the mark is taken off here and
        // put back only for the chosen one.
        cell->setIsSelect(false);
        return cell;
    };
    // Without a setting the table still needs a cell for the row, so a blank one is returned.
    if (!setting) return plainCell("");
    switch (type_) {
        case 1:
            if (ip.section == 0 && ip.row == 0)
                return switchCell("VQSwitchCell_Style", "Setting_StartWithcarema", setting->startWithCarema());
            if (ip.section == 0 && ip.row == 1)
                return valueCell("Setting_Opencaremawith", localizedText(setting->openCameraWith() ? "Setting_Singlemode"
                                                                                                     : "Setting_Batchmode"));
            if (ip.section == 0) return valueCell("title_DefaultAutoDes", localizedText(detectionTitleKey(setting->other1())));
            if (ip.section == 1 && ip.row == 0) return switchCell("VQSwitchCell_Style", "Setting_SaveOri", setting->saveOrigin());
            if (ip.section == 1)
                return switchCell("VQSwitchCell_Style1", "Setting_SaveScans", setting->saveScan(),
                                  "Setting_Autosavetophotos_Details");
            {
                auto keys = filterKeys();
                auto f = setting->defaultFilter();
                // A stored index outside the list shows no value instead of reading past its end;
                // with seven keys, 0 to 6 are accepted.
                return valueCell("Setting_Filter", f >= 0 && f < std::int64_t(keys.size()) ? localizedText(keys[f]) : "");
            }
        case 2:
            if (ip.section == 0)
                return valueCell("Setting_Emailtome", setting->userEmail().empty() ? localizedText("Setting_EmailAddress")
                                                                                     : setting->userEmail());
            if (ip.section == 1 && ip.row == 0) {
                auto labels = pdfSizeLabels();
                auto p = setting->defaultPdfSize();
                return valueCell("Setting_Defaultpdfsize", p >= 0 && p < std::int64_t(labels.size()) ? labels[p] : "");
            }
            if (ip.section == 1) return switchCell("VQSwitchCell_Style", "Setting_ShowPagedetails", setting->showPageDetails());
            {
                auto cell = std::dynamic_pointer_cast<VQDefaultCell_Style>(table.dequeueReusableCell("VQDefaultCell_Style4"));
                cell->MainTitle->setText(localizedText("Setting_Signature"));
                cell->SubTitle->setHidden(true);
                // Stays null when there is no stored signature. It is set on the cell either way,
                // so that a reused cell does not keep an older picture.
                uikit::ImagePtr image;
                if (VQUserDefaults::HasDataforkey("Signature"))
                    if (auto sig = setting->signature()) image = uikit::Image::fromCoreImage(sig);
                cell->signImage->setImage(image);
                return cell;
            }
        case 3:
            if (ip.section == 0 && ip.row == 0)
                return plainCell(localizedText(VQPasscode::isSet() ? "Setting_TurnOffPwd" : "Setting_TurnOnPwd"));
            if (ip.section == 0) return plainCell(localizedText("Setting_ChangePw"));
            {
                const auto texts = biometryTexts(VQPublic::getBiometryType());
                return switchCell("VQSwitchCell_Style1", texts.title, setting->faceIDLock(), texts.subtitle);
            }
        case 4: return plainCell(localizedText("Setting_privacy_policy"));
        default: {
            auto cell = plainCell(ip.row < int(titleArray.size()) ? titleArray[ip.row] : "");
            // -1 matches no row, so nothing is marked unless the stored value equals a row number.
            std::int64_t value = -1;
            if (type_ == 5) value = setting->defaultFilter();
            else if (type_ == 6) value = setting->defaultPdfSize();
            else if (type_ == 7) value = setting->openCameraWith();
            else if (type_ == 8) value = VQString::isBlank(setting->other1()) ? 0 : std::atoll(setting->other1().c_str());
            // On page 8 a blank value counts as 0, the row for on, in line with detectionTitleKey.
            // preCell must follow the mark, as didSelectRow unmarks that cell and SaveAction
            // stores its row.
            if (value == ip.row) {
                cell->setIsSelect(true);
                preCell = cell;
            }
            return cell;
        }
    }
}

void VQSettingDetailsVC::willDisplayCell(uikit::TableView& table, uikit::TableViewCell& cell, const IndexPath& ip) {
    if (type_ == 6) return;
    // Cells are reused, so an old line goes before a new one may be added; without this they would
    // pile up. With three rows, rows 0 and 1 get a line and row 2, the last, gets none.
    removeRowSeparators(cell);
    const int rows = numberOfRows(table, ip.section);
    if (rows > 1 && ip.row < rows - 1) {
        addRowSeparator(cell, table.bounds().width(), heightForRow(table, ip));
    }
}

void VQSettingDetailsVC::didSelectRow(uikit::TableView& table, const IndexPath& ip) {
    table.deselectRow(ip, true);
    auto setting = VQUserClass::Setting();
    if (!setting) return;
    auto pushPage = [&](int type) {
        auto page = std::make_shared<VQSettingDetailsVC>();
        page->setSettingDetailType(type);
        if (auto* nav = navigationController()) nav->push(page, true);
    };
    if (type_ >= 5) {
        // Asks the table for the cell it already has; this class's own cellForRow would prepare
        // another one and could move preCell.
        auto cell = std::dynamic_pointer_cast<VQDefaultCell_Style>(table.cellForRow(ip));
        if (!cell) return;
        // Two toggles: the tapped cell goes on and the previous one off. Tapping the row that is
        // already chosen toggles the same cell twice, on to off to on, so it stays chosen.
        cell->setIsSelect(!cell->isSelect());
        if (preCell) preCell->setIsSelect(!preCell->isSelect());
        preCell = cell;
        if (type_ == 7) {
            setting->setOpenCameraWith(ip.row);
            save();
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        } else if (type_ == 8) {
            setting->setOther1(std::to_string(ip.row));
            save();
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        }
        return;
    }
    switch (type_) {
        case 1:
            if (ip.section == 0 && ip.row == 1) {
                if (settings::isPad()) pushPage(7);
                else showCameraModeSheet();
            } else if (ip.section == 0 && ip.row == 2) {
                pushPage(8);
            } else if (ip.section == 2) {
                pushPage(5);
            }
            break;
        case 2:
            if (ip.section == 0) showEmailAlert();
            else if (ip.section == 1 && ip.row == 0) pushPage(6);
            else if (ip.section == 2) openSignaturePad();
            break;
        case 3: {
            // fromWhere is set before each push, since the page reads it when its view loads. The
            // iPad pushes on the root navigation controller, the phone on this page's own.
            auto code = std::make_shared<VQPasscodeVC>();
            auto* rootNav = settings::rootNavigationController();
            if (ip.section == 0 && ip.row == 0 && VQPasscode::isSet()) {
                if (settings::isPad()) {
                    code->fromWhere = "confirm";
                    if (rootNav) rootNav->push(code, true);
                } else {
                    settings::showSuccess(localizedText("Alert_PwdOffSuccess"));
                    VQPasscode::turnOff();
                    backaction();
                }
            } else if (ip.section == 0 && ip.row == 0) {
                code->fromWhere = "new";
                if (settings::isPad()) {
                    if (rootNav) rootNav->push(code, true);
                } else if (auto* nav = navigationController()) {
                    nav->push(code, true);
                }
            } else if (ip.section == 0 && ip.row == 1) {
                if (settings::isPad()) {
                    code->fromWhere = "change_iPad";
                    if (rootNav) rootNav->push(code, true);
                } else if (auto* nav = navigationController()) {
                    code->fromWhere = "change";
                    nav->push(code, true);
                }
            }
            break;
        }
        case 4:
            if (auto* nav = navigationController()) nav->push(std::make_shared<PrivacyVC>(), true);
            break;
        default: break;
    }
}

void VQSettingDetailsVC::SaveAction() {
    // Nothing chosen (no row selected): nothing is stored.
    std::optional<IndexPath> ip;
    // The mark in the table is the only record of the choice on these pages, so the row is found
    // back from preCell.
    if (preCell && preCell->isSelect() && tableView) ip = tableView->indexPathForCell(preCell.get());
    if (ip) {
        auto setting = VQUserClass::Setting();
        if (setting) {
            if (type_ == 5) setting->setDefaultFilter(ip->row);
            else if (type_ == 6) setting->setDefaultPdfSize(ip->row);
            save();
            VQNotification::PostNotificationWithName("VQNotiSettingHasChanged");
        }
    }
    if (auto* nav = navigationController()) nav->pop(true);
}

void VQSettingDetailsVC::SwitchValueHasChanged(uikit::Switch& sender, VQSwitchCell_Style& cell) {
    // The row is looked up through the cell that holds the switch; if the table gives no index
    // path for it, nothing is changed.
    auto ip = tableView->indexPathForCell(&cell);
    auto setting = VQUserClass::Setting();
    if (!ip || !setting) return;
    const bool on = sender.isOn();
    if (type_ == 1 && ip->section == 0 && ip->row == 0) setting->setStartWithCarema(on);
    else if (type_ == 1 && ip->section == 1 && ip->row == 0) setting->setSaveOrigin(on);
    else if (type_ == 1 && ip->section == 1 && ip->row == 1) setting->setSaveScan(on);
    else if (type_ == 2 && ip->section == 1 && ip->row == 1) {
        setting->setShowPageDetails(on);
        if (settings::isPad()) VQNotification::PostNotificationWithName("VQNotiShowPageDetails");
    } else if (type_ == 3 && ip->section == 1) {
        // Turning the lock off is stored at once. Turning it on needs a biometric answer first, so
        // evaluateAuthenticate stores the result later and saves it itself; the save below does
        // not cover that answer.
        if (setting->faceIDLock()) setting->setFaceIDLock(on);
        else evaluateAuthenticate(std::static_pointer_cast<uikit::Switch>(sender.self()));
    }
    save();
}

// The row is also offered when the device reports no biometry kind (a
// refusal with "not available"); it then names neither Touch ID nor Face ID.
VQSettingDetailsVC::BiometryTexts VQSettingDetailsVC::biometryTexts(std::int64_t kind) {
    // The texts are localization keys, not finished words; switchCell and the alert in
    // evaluateAuthenticate pass them through localizedText.
    switch (kind) {
        case 1: return {"Setting_Touch", "Setting_TouchDes", "alert_TouchNA", "alert_TouchNADes"};
        case 2: return {"Setting_Face", "Setting_FaceDes", "alert_Face", "alert_FaceDes"};
        default: return {"Setting_Biometry", "Setting_BiometryDes", "alert_Biometry", "alert_BiometryDes"};
    }
}

bool VQSettingDetailsVC::CanevaluateAuthenticate() {
    auth::Context context;
    context.localizedFallbackTitle = "";
    int error = 0;
    if (context.canEvaluateBiometricPolicy(&error)) return true;
    // These errors still count as yes. With the first one, flipping the switch leads to the alert
    // in evaluateAuthenticate, which offers the way to the system settings. Any other error is
    // logged and hides the row.
    if (error == auth::LAErrorBiometryNotAvailable || error == auth::LAErrorSystemCancel ||
        error == auth::LAErrorUserCancel)
        return true;
    foundation::Log("Biometric unlock cannot be offered: " + std::to_string(error));
    return false;
}

void VQSettingDetailsVC::evaluateAuthenticate(const std::shared_ptr<uikit::Switch>& sender) {
    auth::Context context;
    context.localizedFallbackTitle = "";
    int error = 0;
    // The answer can come after the switch or the page is gone, so both are held weakly.
    std::weak_ptr<uikit::Switch> sw = sender;
    std::weak_ptr<VQSettingDetailsVC> weak = std::static_pointer_cast<VQSettingDetailsVC>(self());
    if (context.canEvaluateBiometricPolicy(&error)) {
        context.evaluatePolicy(localizedText("alert_Touch"), [sw](bool success, int) {
            // The answer may arrive on another thread, so the work on the setting and the switch
            // is moved to the main queue.
            foundation::dispatch_async(foundation::mainQueue(), [sw, success] {
                auto setting = VQUserClass::Setting();
                if (!setting) return;
                // The result itself is the new value: a failed or cancelled attempt stores false,
                // and the switch is put back to match.
                setting->setFaceIDLock(success);
                save();
                if (!success)
                    if (auto s = sw.lock()) s->setOn(false);
            });
        });
        return;
    }
    foundation::dispatch_async(foundation::mainQueue(), [sw, weak, error] {
        // Setting and switch are reset together for every error, so that they agree. The alert
        // follows only for "not available", and only if the page is still there.
        if (auto setting = VQUserClass::Setting()) {
            setting->setFaceIDLock(false);
            save();
        }
        if (auto s = sw.lock()) s->setOn(false);
        auto page = weak.lock();
        if (!page || error != auth::LAErrorBiometryNotAvailable) return;
        const auto texts = biometryTexts(VQPublic::getBiometryType());
        auto alert = std::make_shared<uikit::AlertController>(localizedText(texts.unavailable),
                                                              localizedText(texts.unavailableDes),
                                                              uikit::AlertController::Style::Alert);
        alert->addAction(localizedText("Button_DONE"), uikit::AlertAction::Style::Default);
        alert->addAction(localizedText("Button_GoToSetting"), uikit::AlertAction::Style::Default,
                         [](uikit::AlertAction&) { web::URLOpener::open(web::URLOpener::settingsURL()); });
        if (auto* nav = page->navigationController()) nav->present(alert, true);
        else page->present(alert, true);
    });
}

// ---- e-mail to oneself ----

void VQSettingDetailsVC::showEmailAlert() {
    auto setting = VQUserClass::Setting();
    auto alert = std::make_shared<uikit::AlertController>(localizedText("Setting_Emailtome"), "",
                                                          uikit::AlertController::Style::Alert);
    std::weak_ptr<VQSettingDetailsVC> weak = std::static_pointer_cast<VQSettingDetailsVC>(self());
    const std::string stored = setting ? setting->userEmail() : "";
    alert->addTextField([weak, stored](uikit::TextField& field) {
        if (!stored.empty()) field.setText(stored);
        else field.placeholder = localizedText("Setting_EnterEmail");
        field.font = uikit::Font::named("SFProText-Regular", 14);
        field.accessibilityIdentifier = "emailField";
        field.selectsAllOnBeginEditing = true;  // typing replaces the stored address
        field.textDidChange = [weak](uikit::TextField& f) {
            if (auto s = weak.lock()) s->textFieldDidChangeSelection(f);
        };
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Default);
    cancel->titleColor = Color{0.2, 0.2, 0.2, 1};
    alert->cancelAction = cancel;  // Escape
    // The alert keeps the action and the action keeps its handler, so a strong pointer to the
    // alert in there would form a cycle.
    std::weak_ptr<uikit::AlertController> weakAlert = alert;
    EmailAction = alert->addAction(localizedText("Button_Save"), uikit::AlertAction::Style::Destructive,
                                   [weak, weakAlert](uikit::AlertAction&) {
                                       auto a = weakAlert.lock();
                                       auto s = weak.lock();
                                       if (!a || !s || a->textFields().empty()) return;
                                       auto text = a->textFields().front()->text();
                                       // Blanks around an address are never part of it.
                                       auto b = text.find_first_not_of(" \t");
                                       auto e = text.find_last_not_of(" \t");
                                       // For " ab " b is 1 and e is 2, so substr(1, 2) gives "ab".
                                       // Text made of blanks alone has no first position and
                                       // becomes empty.
                                       text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
                                       // Empty text is let through and clears the stored address.
                                       // Anything else is tested once more, because trimming may
                                       // have changed the text since textFieldDidChangeSelection
                                       // looked at it.
                                       if (!text.empty() && !VQString::isValidateEmail(text)) return;
                                       if (auto setting = VQUserClass::Setting()) {
                                           setting->setUserEmail(text);
                                           save();
                                       }
                                       s->reload();
                                   });
    EmailAction->titleColor = VQColor::VQMainColor();
    // Kept before the alert is presented, because textFieldDidChangeSelection needs both
    // EmailAction and emailAlert to update the button while the user types.
    emailAlert = alert;
    if (auto* nav = navigationController()) nav->present(alert, true);
    else present(alert, true);
    if (!alert->textFields().empty()) alert->textFields().front()->becomeFirstResponder();
}

void VQSettingDetailsVC::textFieldDidChangeSelection(uikit::TextField& field) {
    auto text = field.text();
    // A trailing space triggers the removal of every space in the field, so "a b " becomes "ab".
    // The cleaned text no longer ends in a space, so a further call caused by setText would skip
    // this step.
    if (!text.empty() && text.back() == ' ') {
        std::string stripped;
        for (char c : text)
            if (c != ' ') stripped += c;
        field.setText(stripped);
        text = stripped;
    }
    if (!EmailAction) return;
    // An empty field counts as valid, since saving it is how the address is removed.
    const bool ok = text.empty() || VQString::isValidateEmail(text);
    EmailAction->enabled = ok;
    EmailAction->titleColor = ok ? VQColor::VQMainColor() : Color::gray();
    if (emailAlert) emailAlert->actionDidChange(*EmailAction);
}

// ---- camera-mode sheet ----

void VQSettingDetailsVC::showCameraModeSheet() {
    // Builds the sheet on a see-through holder presented without animation, so this page stays
    // visible behind it, then slides the panel up from y = H. It comes to rest at H - kHeight -
    // inset: a screen of 800, a panel of 200 and an inset of 34 would give 566.
    const auto& d = uikit::DeviceProfile::current();
    const double W = d.screenSize.width, H = d.screenSize.height, inset = d.safeAreaInsets.bottom;
    auto holder = std::make_shared<BaseViewController>();
    holder->modalPresentationStyle = uikit::ModalPresentationStyle::OverFullScreen;
    holder->view()->setBackgroundColor(Color::clear());
    sheetHolder_ = holder;
    std::weak_ptr<VQSettingDetailsVC> weak = std::static_pointer_cast<VQSettingDetailsVC>(self());
    // Shared by the backdrop and the panel. It captures only the weak page and H, so storing it in
    // views that the page itself keeps makes no cycle.
    auto close = [weak, H] {
        auto s = weak.lock();
        if (!s) return;
        // Fades and slides first. The holder is dismissed, without animation, only in the
        // completion, since an earlier dismissal would cut the movement short. The reload then
        // shows the mode now stored.
        uikit::View::animate(0.3, [&] {
            if (s->sheetDim_) s->sheetDim_->setBackgroundColor(Color::clear());
            if (s->AlertViewcontentview) VQView::setY(*s->AlertViewcontentview, H);
        }, [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            if (auto h = s->sheetHolder_.lock()) h->dismiss(false);
            s->reload();
        });
    };
    sheetDim_ = std::make_shared<uikit::Backdrop>(uikit::Rect{0, 0, W, H}, close);
    holder->view()->addSubview(sheetDim_);
    AlertViewcontentview = VQSettingAlertView::make({0, H, W, VQSettingAlertView::kHeight + inset}, "VQCameraModeView");
    VQView::cornerRadius(*AlertViewcontentview, 10, uikit::RectCornerTopLeft | uikit::RectCornerTopRight);
    // The number passed in is not used here; a click just closes the sheet.
    AlertViewcontentview->clickBlock = [close](int) { close(); };
    holder->view()->addSubview(AlertViewcontentview);
    present(holder, false, [weak, H, inset] {
        auto s = weak.lock();
        if (!s) return;
        uikit::View::animate(0.3, [&] {
            s->sheetDim_->setBackgroundColor(Color{0.2, 0.2, 0.2, 0.3});
            VQView::setY(*s->AlertViewcontentview, H - VQSettingAlertView::kHeight - inset);
        });
    });
}

// ---- signature ----

void VQSettingDetailsVC::openSignaturePad() {
    const auto frame = view()->frame();
    foundation::Dictionary args{{"viewFrame", foundation::Value(foundation::Array{
                                                  foundation::Value(frame.x()), foundation::Value(frame.y()),
                                                  foundation::Value(frame.width()), foundation::Value(frame.height())})}};
    auto pad = VQScreenMakers::makeOrPlaceholder("VQAddSignVC", args);
    if (settings::isPad()) {
        // On the iPad the pad gets a navigation controller of its own and comes up as a form
        // sheet; the phone pushes it on the current stack.
        auto nav = std::make_shared<NavigationController_iPad>(pad);
        nav->modalPresentationStyle = uikit::ModalPresentationStyle::FormSheet;
        present(nav, true, [pad] { pad->view()->setUserInteractionEnabled(true); });
    } else if (auto* nav = navigationController()) {
        nav->push(pad, true);
    }
}
