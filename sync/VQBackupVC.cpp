/*
 * Runs backup and restore against one cloud account, Dropbox or Google Drive, and the iPad screen
 * that first connects an account. A backup reads the store's text on the main thread, builds the
 * archive on a worker and uploads it; a restore downloads to the same zipPath and then applies the
 * archive. The settings row's backupType picks the service, and "PendingDriveAction" in the user
 * defaults carries a Google backup or restore across its sign-in. Worker and network callbacks
 * hold the screen weakly and go back to the main queue before they touch views or settings, so a
 * closed screen ends the chain.
 */
#include "sync/VQBackupVC.h"

#include <cstdio>

#include "platform/cloud/DropboxClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQDate.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "sync/BackupZipping.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"

using foundation::Value;
namespace files = foundation::files;

namespace {

// This scope covers files the app itself created or was given, so the Drive searches below do not
// see the rest of the user's Drive.
constexpr const char* kDriveScope = "https://www.googleapis.com/auth/drive.file";
// Upload and download share this fixed path, so a restore finds what the last backup put there.
constexpr const char* kDropboxPath = "/Lumadoc.zip";
constexpr const char* kFolderMime = "application/vnd.google-apps.folder";
// Part of how a backup is found again: uploadgoogle creates the archive with this type, and both
// archive searches filter on it before the name is compared. A changed value would hide the
// archives already on users' Drives.
constexpr const char* kArchiveMime = "file/Lumadoc";
constexpr const char* kArchiveName = "Lumadoc_backup.zip";
// Drive returns just the fields asked for. hitNamed needs id, name and trashed, so these have to
// stay in the list.
constexpr const char* kSearchFields = "files(id,name,mimeType,modifiedTime,trashed,explicitlyTrashed),nextPageToken";
constexpr const char* kFileFields = "id,name,modifiedTime,mimeType";

uikit::ProgressHUD& hud() { return uikit::ProgressHUD::shared(); }

// Queues f for the main thread and returns at once; code after the call runs without waiting for
// it.
void onMain(std::function<void()> f) { foundation::dispatch_async(foundation::mainQueue(), std::move(f)); }

bool isPad() { return uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad; }

// On the iPad the screens change through this notification instead of the navigation stack:
// backaction and the sign-ins of VQBackupVC_iPad end here.
void showRightContent2() {
    VQNotification::PostNotificationWithName("ChangeRightContentType",
                                             Value(foundation::Dictionary{{"ChangeRightContentType", Value(2)}}));
}

// The setters on the settings row change the object in memory; each group of them is followed by
// this call so that the change reaches the store.
void saveSetting() { DataManager::shareInstance()->save(); }

// The last hit wins among the search results that are not trashed.
std::optional<std::string> hitNamed(const std::vector<cloud::DriveFile>& files, const std::string& name) {
    // The Drive queries filter by MIME type alone, so the name is matched here, exactly. With two
    // live "Lumadoc" folders the later one in the list is taken. No hit gives nullopt, which
    // uploadgoogle answers by creating the item and restoreFromGoogle by failing.
    std::optional<std::string> id;
    for (auto& f : files)
        if (!f.trashed && f.name == name) id = f.id;
    return id;
}

// Whether the service the card names still holds a sign-in: the service may
// have ended it (a refused refresh token) since the card was set.
bool signedIn(const std::string& backupType) {
    if (backupType == "dropbox") return cloud::DropboxClientsManager::shared().authorizedClient() != nullptr;
    // Any type other than "dropbox" is answered for Google. A previous sign-in counts although no
    // user is loaded yet, because startGoogle can bring it back with restorePreviousSignIn.
    auto& google = cloud::GoogleSignIn::shared();
    return google.currentUser() || google.hasPreviousSignIn();
}

// Dresses an existing button for the navigation bar; the image name doubles as its accessibility
// identifier, so renaming an image also changes what UI tests look for.
std::shared_ptr<uikit::Button> barButton(const std::shared_ptr<uikit::Button>& b, const char* image,
                                         std::function<void()> action) {
    b->setImage(uikit::Image::named(image));
    b->accessibilityIdentifier = image;
    // The button keeps a copy of the action for as long as it lives. Callers therefore capture
    // their screen weakly, or the screen and its button would keep each other alive.
    b->addAction(uikit::ControlEventTouchUpInside, [action](uikit::Control&) { action(); });
    return b;
}

}  // namespace

// ---- VQBackupVC ----

VQBackupVC::VQBackupVC() : BaseViewController("VQBackupVC") {}

// Binds the outlets, then the actions, and fills the card last. Each outlet is tested before use,
// here and in the later methods, so a layout without one of them still works.
void VQBackupVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    logoImage = outletAs<uikit::ImageView>("logoImage");
    typeLbl = outletAs<uikit::Label>("typeLbl");
    emailLbl = outletAs<uikit::Label>("emailLbl");
    timeLbl = outletAs<uikit::Label>("timeLbl");
    backupBtn = outletAs<uikit::Button>("backupBtn");
    retoreBtn = outletAs<uikit::Button>("retoreBtn");
    // Set before any button can be tapped: backup, upload and both downloads use this one path, so
    // what one step leaves there is what the next one reads.
    zipPath = VQUserClass::lumadocZIPPath();
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    navigationItem().title = localizedText("Setting_Backup");
    auto me = weakSelf();
    if (backupBtn) {
        backupBtn->setTitle(localizedText("Backup_Backupnow"));
        backupBtn->addAction(uikit::ControlEventTouchUpInside, [me](uikit::Control&) {
            if (auto s = me.lock()) s->backupBtnAction();
        });
    }
    if (retoreBtn) {
        retoreBtn->setTitle(localizedText("Backup_restore"));
        retoreBtn->addAction(uikit::ControlEventTouchUpInside, [me](uikit::Control&) {
            if (auto s = me.lock()) s->retoreBtnAction();
        });
    }
    // The iPad gets no back button here. backaction still needs its iPad branch, because logging
    // out in MoreAction calls it too.
    if (!isPad())
        navigationItem().setLeftBarButtonItem(uikit::BarButtonItem::withCustomView(barButton(LeftBackbButton(), "icon_back", [me] {
            if (auto s = me.lock()) s->backaction();
        })));
    navigationItem().setRightBarButtonItem(uikit::BarButtonItem::withCustomView(barButton(RightButton(), "navbar_icon_more", [me] {
        if (auto s = me.lock()) s->MoreAction();
    })));
    relod_UI();
}

// Gives "" for a missing date and for one before 2000, and relod_UI hides the label on "". A zero
// timestamp, for example, formats as 1970 (or 1969 west of Greenwich) and so shows no time.
std::string VQBackupVC::lastTimeText(const std::optional<foundation::Date>& last) {
    if (!last) return "";
    auto year = std::atoi(VQDate::format(*last, "yyyy").c_str());
    if (year < 2000) return "";
    return localizedText("Backup_Last") + VQDate::format(*last, "yyyy/MM/dd hh:mm");
}

// Redraws the card from the settings row. It may be called from any thread: off the main thread it
// queues itself there and returns, so such a caller can't count on the labels being up to date
// afterwards.
void VQBackupVC::relod_UI() {
    if (!foundation::RunLoop::main().isMainThread()) {
        auto me = weakSelf();
        onMain([me] {
            if (auto s = me.lock()) s->relod_UI();
        });
        return;
    }
    auto setting = VQUserClass::Setting();
    if (!setting) return;
    std::optional<foundation::Date> last;
    std::string email;
    if (setting->backupType() == "dropbox") {
        if (logoImage) logoImage->setImage(uikit::Image::named("dropbox_bg"));
        if (typeLbl) typeLbl->setText("Dropbox");
        email = setting->dropboxEmail();
        last = setting->dropboxlastTime();
    } else if (setting->backupType() == "google") {
        if (logoImage) logoImage->setImage(uikit::Image::named("drive_bg"));
        if (typeLbl) typeLbl->setText("Google Drive");
        email = setting->googleDriveEmail();
        last = setting->googleDriveLastTime();
    } else {
        // With no service chosen, as after a log-out, the card keeps what it showed.
        return;
    }
    // The stored address outlives the sign-in, so the label asks the service first and says
    // "signed out" instead of naming an account that can no longer be reached.
    if (emailLbl) {
        if (signedIn(setting->backupType())) emailLbl->setUserText(email);
        else emailLbl->setText(localizedText("Backup_SignedOut"));
    }
    if (timeLbl) {
        auto text = lastTimeText(last);
        timeLbl->setText(text);
        timeLbl->setHidden(text.empty());
    }
}

// Leaves the screen: the iPad swaps its content by notification, the phone pops the navigation
// stack.
void VQBackupVC::backaction() {
    if (isPad()) {
        showRightContent2();
        return;
    }
    if (auto* nav = navigationController()) nav->pop(true);
}

// Picks the message for a failed cloud step. If the sign-in is gone, that is reported in place of
// the text for `key`, and the card is redrawn to match; without a settings row, or while signed
// in, the caller's text is used.
std::string VQBackupVC::cloudFailureText(const char* key) {
    auto setting = VQUserClass::Setting();
    if (!setting || signedIn(setting->backupType())) return localizedText(key);
    relod_UI();
    return localizedText("Backup_SignedOut");
}

// Common end of a failed backup. cloudStep is false when the store could not be read or the
// archive not built, so that a lapsed sign-in isn't blamed for a local failure. The button must be
// enabled again here, since backupBtnAction disabled it.
void VQBackupVC::backupFailed(bool cloudStep) {
    hud().dismiss();
    hud().showError(cloudStep ? cloudFailureText("Backup_Failed") : localizedText("Backup_Failed"));
    if (backupBtn) backupBtn->setEnabled(true);
}

// For failures before the archive is on the device; restoreData reports those of applying it. No
// button is given back because retoreBtnAction disables none.
void VQBackupVC::restoreFailed() {
    hud().dismiss();
    hud().showError(cloudFailureText("Restore_Failed"));
}

void VQBackupVC::showProgress(std::uint64_t sent, std::uint64_t total) {
    // An unknown or empty total would divide by zero, so the overlay stays as it is. Otherwise 512
    // of 2048 bytes gives the fraction 0.25 and the text "25.00%".
    if (total == 0) return;
    double fraction = double(sent) / double(total);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", fraction * 100);
    hud().showProgress(fraction, text);
}

// Starts the Dropbox authorization, whose result comes back through VQBackupAppLink and not from
// this call. `then` runs after a successful sign-in only and may be empty, as when MoreAction
// merely changes the account.
void VQBackupVC::startDropboxSignIn(std::function<void()> then) {
    auto me = weakSelf();
    // The handler is registered before the authorization starts, so that the answer finds it in
    // place.
    if (VQBackupAppLink::setDropboxLogin)
        VQBackupAppLink::setDropboxLogin([me, then](bool ok) {
            auto s = me.lock();
            if (!s) return;
            // Redrawn for either result, before `then` runs, so the card already shows the current
            // sign-in while an upload goes on.
            s->relod_UI();
            if (ok) {
                if (then) then();
                return;
            }
            // A cancelled or failed sign-in gives the screen back.
            hud().dismiss();
            if (s->backupBtn) s->backupBtn->setEnabled(true);
        });
    bool started = cloud::DropboxClientsManager::shared().startAuthorization([](const std::string& url) {
        foundation::Log("url == " + url);
    });
    // If the authorization did not start, the overlay and the button are given back right here.
    if (!started) {
        hud().dismiss();
        if (backupBtn) backupBtn->setEnabled(true);
    }
}

// Chain of a backup: store text, archive, sign-in if needed, upload. The archive is finished
// before any service is contacted, so a failed build costs no sign-in.
void VQBackupVC::backupBtnAction() {
    hud().show();
    // Stays disabled through the whole chain, which keeps a second backup from writing the same
    // zipPath. Each way out has to enable it again: backupFailed, a failed sign-in and the two
    // upload successes do.
    if (backupBtn) backupBtn->setEnabled(false);
    // The store is read here, on the main thread; the archive is written on
    // the backup's worker, which the close stops.
    auto text = VQBackupText::dataText();
    if (!text) {
        backupFailed(false);
        return;
    }
    auto me = weakSelf();
    // The worker gets its own copy of the text and so has no need of the store. `stopped` is
    // handed on so that the archive writer can end early.
    backupzipping::start(zipPath, [me, text = *text](const backupzipping::Stopped& stopped) {
        std::string error;
        bool ok = VQBackupArchive::backupData(text, &error, stopped);
        onMain([me, ok, error] {
            auto s = me.lock();
            // The screen was closed while the archive was being built: nothing is uploaded.
            if (!s) return;
            if (!ok) {
                foundation::Log("The backup archive could not be built: " + error);
                s->backupFailed(false);
                return;
            }
            auto setting = VQUserClass::Setting();
            if (setting && setting->backupType() == "dropbox") {
                auto client = cloud::DropboxClientsManager::shared().authorizedClient();
                std::weak_ptr<VQBackupVC> weak = me;
                // Used both when there is no client and when the client turns out to be refused;
                // the upload then starts from the sign-in's success.
                auto signInThenUpload = [weak] {
                    if (auto s2 = weak.lock())
                        s2->startDropboxSignIn([weak] {
                            if (auto s3 = weak.lock()) s3->uploaddropbox();
                        });
                };
                if (!client) {
                    signInThenUpload();
                    return;
                }
                // Asks for the account as a test of the sign-in before sending a large file: a
                // client object alone does not prove that the service still accepts it. Without an
                // account the user is sent to sign in again.
                client->getCurrentAccount([weak, signInThenUpload](std::optional<cloud::DropboxAccount> account,
                                                                   const std::string&) {
                    onMain([weak, account, signInThenUpload] {
                        auto s2 = weak.lock();
                        if (!s2) return;
                        if (account) {
                            s2->uploaddropbox();
                            return;
                        }
                        s2->relod_UI();  // the service may have ended the sign-in
                        signInThenUpload();
                    });
                });
            } else {
                s->startGoogle("backup");
            }
        });
    });
}

// Signs in as quietly as possible, then runs `action`: a loaded user goes straight on, a previous
// sign-in is restored, and only then is the user asked. "backup" and "restore" name the follow-up;
// "" means sign in and do nothing more.
void VQBackupVC::startGoogle(const std::string& action) {
    // Stored before the sign-in starts, because signIn learns from it what to continue with.
    VQUserDefaults::SaveData(Value(action), "PendingDriveAction");
    auto& google = cloud::GoogleSignIn::shared();
    auto me = weakSelf();
    auto callback = [me](std::optional<cloud::GoogleUser> user, const std::string& error) {
        onMain([me, user, error] {
            if (auto s = me.lock()) s->signIn(user, error);
        });
    };
    // This shortcut takes anything but "backup" as a restore, so a caller passing "" has to sign
    // out first, as MoreAction does.
    if (google.currentUser()) {
        if (action == "backup") uploadgoogle();
        else restoreFromGoogle();
    } else if (google.hasPreviousSignIn()) {
        google.restorePreviousSignIn(callback);
    } else if (!google.signIn(kDriveScope, callback)) {
        // Goes through signIn without a user, so that a sign-in that never started cleans up like
        // a cancelled one.
        signIn(std::nullopt, "the sign-in could not start");
    }
}

// Receives the end of each Google sign-in of this screen: records the account, redraws the card
// and takes up the pending action.
void VQBackupVC::signIn(const std::optional<cloud::GoogleUser>& user, const std::string& error) {
    if (!user) {
        foundation::Log("Google sign-in ended without a user: " + error);
        // The overlay and the button are given back.
        hud().dismiss();
        if (backupBtn) backupBtn->setEnabled(true);
        return;
    }
    auto setting = VQUserClass::Setting();
    // Saved before relod_UI, which reads the service and the address back from the settings row.
    if (setting) {
        setting->setBackupType("google");
        setting->setGoogleDriveEmail(user->email);
        saveSetting();
    }
    relod_UI();
    auto pending = VQUserDefaults::GetDataforKey("PendingDriveAction").asString();
    if (pending == "backup") {
        // Cleared before the upload starts, so a later sign-in, say for a change of account, does
        // not run the same backup again.
        VQUserDefaults::SetNilForKey("PendingDriveAction");
        uploadgoogle();
    } else if (pending == "restore") {
        VQUserDefaults::SetNilForKey("PendingDriveAction");
        restoreFromGoogle();
    }
}

// Sends the archive at zipPath. backupBtnAction reaches it directly or after a sign-in, so client
// and archive are both checked again here.
void VQBackupVC::uploaddropbox() {
    hud().show();
    auto client = cloud::DropboxClientsManager::shared().authorizedClient();
    if (!client || !files::exists(zipPath)) {
        backupFailed();
        return;
    }
    auto me = weakSelf();
    client->uploadFile(
        zipPath, kDropboxPath,
        [me](std::uint64_t sent, std::uint64_t total) {
            onMain([me, sent, total] {
                if (auto s = me.lock()) s->showProgress(sent, total);
            });
        },
        [me](bool ok, const std::string& error) {
            onMain([me, ok, error] {
                auto s = me.lock();
                if (!s) return;
                if (!ok) {
                    foundation::Log("Dropbox upload failed: " + error);
                    s->backupFailed();  // the archive stays for the next try
                    return;
                }
                if (s->backupBtn) s->backupBtn->setEnabled(true);
                // The archive is deleted after a successful upload only.
                files::removeAll(s->zipPath);
                if (auto setting = VQUserClass::Setting()) {
                    // The time is set once the upload is done. The copy inside the archive was
                    // stamped when the store was read, so it is slightly earlier.
                    setting->setDropboxlastTime(foundation::Clock::now());
                    saveSetting();
                }
                s->relod_UI();
                // The overlay is shared: the progress has to be dismissed before the success
                // message is shown, or the dismissal would take the message away.
                hud().dismiss();
                hud().showSuccess(localizedText("Back_Success"));
            });
        });
}

// Finds or creates the folder and the archive's entry on Drive, then fills that entry with the
// zip. The Drive calls run one after another on a background queue, which keeps the main thread
// free; the path is copied so that the worker need not reach into the screen.
void VQBackupVC::uploadgoogle() {
    hud().show();
    auto me = weakSelf();
    auto zip = zipPath;
    foundation::dispatch_async(foundation::globalQueue(), [me, zip] {
        cloud::GoogleDriveService drive;
        std::string error;
        bool ok = false;
        auto folders = drive.listFiles(std::string("mimeType = '") + kFolderMime + "'", 1000, kSearchFields, &error);
        if (folders) {
            auto folder = hitNamed(*folders, "Lumadoc");
            std::optional<std::string> fileId;
            // A folder just created can't hold an archive yet, so the search is made only when the
            // folder was already there. The search itself goes by type and name, not by folder, so
            // an archive moved elsewhere is still found and updated.
            if (!folder) {
                folder = drive.createFile("Lumadoc", kFolderMime, {}, kFileFields, &error);
            } else {
                // A failed search counts as no hit.
                auto zips = drive.listFiles(std::string("mimeType = '") + kArchiveMime + "'", 100, kSearchFields, nullptr);
                if (zips) fileId = hitNamed(*zips, kArchiveName);
            }
            // Creates just the entry, with no content. A first backup and a repeated one thus meet
            // in the same updateContent call. If the folder could not be created, no id is set and
            // the upload counts as failed.
            if (folder && !fileId) fileId = drive.createFile(kArchiveName, kArchiveMime, {*folder}, kFileFields, &error);
            if (fileId)
                ok = drive.updateContent(*fileId, zip, kArchiveMime, kFileFields,
                                         [me](std::uint64_t sent, std::uint64_t total) {
                                             foundation::Log(std::to_string(sent) + " " + std::to_string(total));
                                             onMain([me, sent, total] {
                                                 if (auto s = me.lock()) s->showProgress(sent, total);
                                             });
                                         },
                                         &error);
        }
        onMain([me, ok, error] {
            auto s = me.lock();
            if (!s) return;
            if (!ok) {
                foundation::Log("Google Drive upload failed: " + error);
                s->backupFailed();
                return;
            }
            hud().dismiss();
            // As with Dropbox, the local archive goes and the time is set only after success.
            files::removeAll(s->zipPath);
            if (auto setting = VQUserClass::Setting()) {
                setting->setGoogleDriveLastTime(foundation::Clock::now());
                saveSetting();
            }
            s->relod_UI();
            hud().showSuccess(localizedText("Back_Success"));
            if (s->backupBtn) s->backupBtn->setEnabled(true);
        });
    });
}

// Nothing is downloaded or changed until the user confirms the warning.
void VQBackupVC::retoreBtnAction() {
    // With iCloud on the restore is every device's change and keeps what the
    // backup lacks (VQBackupText::applyRestore): the warning says so.
    const char* warning = DataManager::shareInstance()->iCloudIsOn() ? "Restore_WarniCloud" : "Restore_Warn";
    auto alert = std::make_shared<uikit::AlertController>(localizedText("Setting_Warning"), localizedText(warning),
                                                          uikit::AlertController::Style::Alert);
    auto grey = uikit::Color{0.2, 0.2, 0.2, 1};
    alert->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Cancel)->titleColor = grey;
    auto me = weakSelf();
    alert->addAction(localizedText("Backup_restore"), uikit::AlertAction::Style::Default, [me](uikit::AlertAction&) {
        auto s = me.lock();
        if (!s) return;
        hud().show();
        auto setting = VQUserClass::Setting();
        if (setting && setting->backupType() == "dropbox") {
            auto client = cloud::DropboxClientsManager::shared().authorizedClient();
            // Unlike a backup, a Dropbox restore opens no sign-in: without a client it fails, and
            // the message tells the user that the account is signed out.
            if (!client) {
                s->restoreFailed();
                return;
            }
            // Downloads to the path backups are built at; restoreData must wait for success, since
            // it works on the downloaded archive.
            client->downloadFile(kDropboxPath, s->zipPath, [me](bool ok, const std::string& error) {
                onMain([me, ok, error] {
                    auto s2 = me.lock();
                    if (!s2) return;
                    if (!ok) {
                        foundation::Log("Dropbox download failed: " + error);
                        s2->restoreFailed();
                        return;
                    }
                    s2->restoreData();
                });
            });
        } else {
            s->startGoogle("restore");
        }
    })->titleColor = grey;
    present(alert, true);
}

// Fetches the archive to zipPath on a background queue and applies it on the main thread. It looks
// for the same type and name that uploadgoogle writes, so the two must change together.
void VQBackupVC::restoreFromGoogle() {
    auto me = weakSelf();
    auto zip = zipPath;
    foundation::dispatch_async(foundation::globalQueue(), [me, zip] {
        cloud::GoogleDriveService drive;
        std::string error;
        // `found` affects the log line only; the user gets the same message for a missing backup
        // as for a failed download.
        bool found = false, ok = false;
        auto zips = drive.listFiles(std::string("mimeType = '") + kArchiveMime + "'", 100, kSearchFields, &error);
        if (zips) {
            if (auto id = hitNamed(*zips, kArchiveName)) {
                found = true;
                ok = drive.download(*id, zip, &error);
            }
        }
        onMain([me, ok, found, error] {
            auto s = me.lock();
            if (!s) return;
            if (!ok) {
                foundation::Log(found ? "Google Drive download failed: " + error : "No backup on Google Drive");
                s->restoreFailed();
                return;
            }
            s->restoreData();
        });
    });
}

// Applies the archive that a download has just put in place, on the main thread. Both services end
// here.
void VQBackupVC::restoreData() {
    std::string error;
    bool ok = VQBackupArchive::restoreData(&error);
    hud().dismiss();
    if (ok) {
        hud().showSuccess(localizedText("Restore_Success"));
    } else {
        foundation::Log("Restore failed: " + error);
        // rfind from position 0 is a prefix test: the error may carry details after the fixed
        // text, so comparing for equality would miss it.
        if (error.rfind(VQBackupArchive::kMissingPagesError, 0) == 0) {
            // Not a passing fault: trying again gives the same archive.
            auto alert = std::make_shared<uikit::AlertController>(localizedText("Restore_MissingPages_Title"),
                                                                  localizedText("Restore_MissingPages"),
                                                                  uikit::AlertController::Style::Alert);
            alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default);
            present(alert, true);
        } else {
            hud().showError(localizedText("Restore_Failed"));
        }
    }
    // Redrawn after failure as well as success; a restore can change the account fields that the
    // card shows.
    relod_UI();
    // Runs last and after success only, when the store is restored and the card redrawn.
    if (ok && VQBackupAppLink::afterRestore) VQBackupAppLink::afterRestore();
}

// Account menu: log out, change the account, or switch to the other service. Each choice is bound
// to the service in use when the menu was opened.
void VQBackupVC::MoreAction() {
    // Drops an action left from an earlier sign-in, so that signing in from this menu doesn't set
    // off a backup or a restore.
    VQUserDefaults::SetNilForKey("PendingDriveAction");
    auto setting = VQUserClass::Setting();
    if (!setting) return;
    bool google = setting->backupType() == "google";
    auto alert = std::make_shared<uikit::AlertController>(
        google ? setting->googleDriveEmail() : setting->dropboxEmail(), "",
        isPad() ? uikit::AlertController::Style::Alert : uikit::AlertController::Style::ActionSheet);
    auto grey = uikit::Color{0.2, 0.2, 0.2, 1};
    auto me = weakSelf();
    alert->addAction(localizedText("Button_Cancel"), uikit::AlertAction::Style::Cancel)->titleColor = grey;
    alert->addAction(localizedText("Button_LogOut"), uikit::AlertAction::Style::Default, [me](uikit::AlertAction&) {
        // Logging out ends both sign-ins, whichever service is in use, and clears the addresses
        // and times of both.
        cloud::DropboxClientsManager::shared().unlinkAndResetClients();
        cloud::GoogleSignIn::shared().signOut();
        if (auto s = VQUserClass::Setting()) {
            s->setBackupType("");
            s->setDropboxEmail("");
            s->setGoogleDriveEmail("");
            s->setDropboxlastTime(std::nullopt);
            s->setGoogleDriveLastTime(std::nullopt);
            saveSetting();
        }
        // With backupType empty there is no account left to show, so the screen is left.
        if (auto s = me.lock()) s->backaction();
    })->titleColor = grey;
    alert->addAction(localizedText("Button_ChangeAccount"), uikit::AlertAction::Style::Default, [me, google](uikit::AlertAction&) {
        auto s = me.lock();
        if (!s) return;
        auto setting = VQUserClass::Setting();
        // Only the address and time of the service in use are cleared. backupType stays, so if the
        // new sign-in is cancelled the card still names this service, as signed out.
        if (google) {
            if (setting) {
                setting->setGoogleDriveEmail("");
                setting->setGoogleDriveLastTime(std::nullopt);
                saveSetting();
            }
            cloud::GoogleSignIn::shared().signOut();
            // The empty action makes signIn record the new account and stop there.
            s->startGoogle("");
        } else {
            if (setting) {
                setting->setDropboxEmail("");
                setting->setDropboxlastTime(std::nullopt);
                saveSetting();
            }
            cloud::DropboxClientsManager::shared().unlinkAndResetClients();
            s->startDropboxSignIn(nullptr);
        }
    })->titleColor = grey;
    alert->addAction(localizedText("title_Use") + (google ? " Dropbox" : " Google Drive"), uikit::AlertAction::Style::Default,
                     [me, google](uikit::AlertAction&) {
                         auto s = me.lock();
                         if (!s) return;
                         if (google) s->startDropboxSignIn(nullptr);
                         else {
                             VQUserDefaults::SetNilForKey("PendingDriveAction");
                             // Asks for a sign-in directly, without reusing a loaded or previous
                             // user as startGoogle does. backupType turns to "google" in signIn,
                             // so cancelling leaves the present service in use.
                             auto& g = cloud::GoogleSignIn::shared();
                             auto cb = [me](std::optional<cloud::GoogleUser> user, const std::string& error) {
                                 onMain([me, user, error] {
                                     if (auto s2 = me.lock()) s2->signIn(user, error);
                                 });
                             };
                             if (!g.signIn(kDriveScope, cb)) s->signIn(std::nullopt, "the sign-in could not start");
                         }
                     })
        ->titleColor = grey;
    present(alert, true);
}

// ---- VQBackupVC_iPad ----

VQBackupVC_iPad::VQBackupVC_iPad() : BaseViewController("VQBackupVC_iPad") {}

// Sets up the two sign-in buttons. Their actions hold the screen weakly, as the screen owns the
// buttons.
void VQBackupVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    titleLbl = outletAs<uikit::Label>("titleLbl");
    dropboxBtn = outletAs<uikit::Button>("dropboxBtn");
    googledrivebtn = outletAs<uikit::Button>("googledrivebtn");
    bgView = outlet("bgView");
    centerY = constraintOutlet("centerY");
    if (titleLbl) titleLbl->setText(localizedText("Alert_Cloud"));
    std::weak_ptr<VQBackupVC_iPad> me = std::static_pointer_cast<VQBackupVC_iPad>(shared_from_this());
    if (googledrivebtn) {
        googledrivebtn->layer().cornerRadius = 25;
        googledrivebtn->layer().borderWidth = 2;
        // The border takes the Dropbox button's fill colour so that the two match; without that
        // button the default colour stays.
        if (dropboxBtn) googledrivebtn->layer().borderColor = dropboxBtn->backgroundColor();
        googledrivebtn->setClipsToBounds(true);
        googledrivebtn->addAction(uikit::ControlEventTouchUpInside, [me](uikit::Control&) {
            if (auto s = me.lock()) s->googledriveLoginAction();
        });
    }
    if (dropboxBtn)
        dropboxBtn->addAction(uikit::ControlEventTouchUpInside, [me](uikit::Control&) {
            if (auto s = me.lock()) s->dropboxLoginAction();
        });
}

void VQBackupVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Layout runs many times, and setNeedsLayout below asks for another pass; the flag lets the
    // offset be worked out once.
    if (viewDidLayout) return;
    viewDidLayout = true;
    // The card sits in the middle of what the bar above leaves free.
    if (!centerY) return;
    double barHeight = navigationController() ? navigationController()->navigationBar().frame().height() : 0;
    // Without a bar, or before it has a height, the device profile's figure stands in. The same
    // goes for the top inset when the view has no window.
    if (barHeight <= 0) barHeight = uikit::DeviceProfile::current().navigationBarHeight;
    auto* window = view()->window();
    double top = window ? window->windowSafeAreaInsets().top : uikit::DeviceProfile::current().safeAreaInsets.top;
    // A bar of 50 and a top inset of 24, for example, give a constant of -37.
    centerY->setConstant(-(barHeight + top) / 2);
    view()->setNeedsLayout();
}

// The handler is registered before the authorization starts and captures nothing, so it works even
// if this screen has gone by then. No overlay was shown, so a failed sign-in leaves nothing to
// undo.
void VQBackupVC_iPad::dropboxLoginAction() {
    if (VQBackupAppLink::setDropboxLogin)
        VQBackupAppLink::setDropboxLogin([](bool ok) {
            if (ok) showRightContent2();
        });
    cloud::DropboxClientsManager::shared().startAuthorization(
        [](const std::string& url) { foundation::Log("url == " + url); });
}

// Same order as startGoogle (loaded user, previous sign-in, then asking), but no pending action is
// stored: success leads to the backup screen, where the user chooses.
void VQBackupVC_iPad::googledriveLoginAction() {
    auto& google = cloud::GoogleSignIn::shared();
    if (google.currentUser()) {
        showRightContent2();
        return;
    }
    std::weak_ptr<VQBackupVC_iPad> me = std::static_pointer_cast<VQBackupVC_iPad>(shared_from_this());
    auto cb = [me](std::optional<cloud::GoogleUser> user, const std::string& error) {
        onMain([me, user, error] {
            if (auto s = me.lock()) s->signIn(user, error);
        });
    };
    if (google.hasPreviousSignIn()) google.restorePreviousSignIn(cb);
    else if (!google.signIn(kDriveScope, cb)) signIn(std::nullopt, "the sign-in could not start");
}

void VQBackupVC_iPad::signIn(const std::optional<cloud::GoogleUser>& user, const std::string& error) {
    foundation::Log((user ? "<GIDGoogleUser " + user->email + ">" : std::string("(null)")) + " " +
                    (error.empty() ? "(null)" : error));
    // A cancelled or failed sign-in changes nothing and leaves the user on this screen.
    if (!user) return;
    // Saved before the content switches, because the backup screen reads the service from the
    // settings row when it loads.
    if (auto setting = VQUserClass::Setting()) {
        setting->setBackupType("google");
        setting->setGoogleDriveEmail(user->email);
        saveSetting();
    }
    showRightContent2();
}

// Registers both screens by name; this must run before either is asked for. The makers return a
// new screen per request, held by shared_ptr, which the screens' weak self references depend on.
void installBackupScreens() {
    VQScreenMakers::set("VQBackupVC", [](const VQScreenMakers::Args&) { return std::make_shared<VQBackupVC>(); });
    VQScreenMakers::set("VQBackupVC_iPad",
                        [](const VQScreenMakers::Args&) { return std::make_shared<VQBackupVC_iPad>(); });
}
