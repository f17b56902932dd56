#pragma once
// The backup screen: the account card (service logo and name, e-mail, time of
// the last backup) with Back Up Now, Restore and the account sheet; and on
// iPad the page shown instead while no account is chosen (one sign-in button
// per service). The archive is built and unpacked by VQBackupArchive; these
// screens move it between Documents and Dropbox or Google Drive.
//
// A backup or restore that fails says so ("Backup_Failed",
// "Restore_Failed"): a build error uploads nothing, a refused or damaged
// archive is not reported as restored, and a sign-in that ends without a user
// takes the overlay down and gives the button back. The card's e-mail shows
// only while the service holds the sign-in; once the service has ended it
// (a refused refresh token), the card and the failure say to sign in again.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/GoogleDrive.h"
#include "platform/cloud/GoogleSignIn.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

// What the backup screens need of the app shell, which sits above them: set
// by the app at start-up.
struct VQBackupAppLink {
    // Stores the callback the shell calls once a Dropbox sign-in is recorded
    // in the settings row (YES) or failed or was cancelled (NO).
    static inline std::function<void(std::function<void(bool)>)> setDropboxLogin;
    // After a restore: the iPad registry looks its documents up again.
    static inline std::function<void()> afterRestore;
};

class VQBackupVC : public BaseViewController {
public:
    VQBackupVC();
    std::string className() const override { return "VQBackupVC"; }
    void viewDidLoad() override;

    void backupBtnAction();
    void retoreBtnAction();
    void MoreAction();
    void backaction();
    void relod_UI();
    void uploaddropbox();
    void uploadgoogle();
    void restoreData();
    // The Google sign-in callback.
    void signIn(const std::optional<cloud::GoogleUser>& user, const std::string& error);

    std::shared_ptr<uikit::ImageView> logoImage;
    std::shared_ptr<uikit::Label> typeLbl, emailLbl, timeLbl;
    std::shared_ptr<uikit::Button> backupBtn, retoreBtn;
    std::string zipPath;

    // Texts the time label shows for a last backup time ("" hides it).
    static std::string lastTimeText(const std::optional<foundation::Date>& last);

private:
    void startDropboxSignIn(std::function<void()> then);
    void startGoogle(const std::string& action);
    void restoreFromGoogle();
    // A failed backup (`cloudStep`: an upload, not the archive) or restore
    // says so; when the service has ended the sign-in meanwhile it asks the
    // user to sign in again, and the card shows the account signed out.
    void backupFailed(bool cloudStep = true);
    void restoreFailed();
    std::string cloudFailureText(const char* key);
    void showProgress(std::uint64_t sent, std::uint64_t total);
    std::weak_ptr<VQBackupVC> weakSelf() { return std::static_pointer_cast<VQBackupVC>(shared_from_this()); }
};

class VQBackupVC_iPad : public BaseViewController {
public:
    VQBackupVC_iPad();
    std::string className() const override { return "VQBackupVC_iPad"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void dropboxLoginAction();
    void googledriveLoginAction();
    void signIn(const std::optional<cloud::GoogleUser>& user, const std::string& error);

    std::shared_ptr<uikit::Label> titleLbl;
    std::shared_ptr<uikit::Button> dropboxBtn, googledrivebtn;
    std::shared_ptr<uikit::View> bgView;
    std::shared_ptr<uikit::Constraint> centerY;  // the card's vertical centre
};

// Registers both screens with the screen makers.
void installBackupScreens();
