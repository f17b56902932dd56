#pragma once
// PLACEHOLDERS of the screens the shells show that later work builds: the
// Recent and All Scans lists, the iPad list and document panes, the settings
// list and pages, backup, Wi-Fi transfer and the lock screen. Each is a base
// screen that shows its own name, with the properties the shells set on it,
// until its own screen replaces it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"

class VQPlaceholderVC : public BaseViewController {
public:
    using BaseViewController::BaseViewController;
    // A plain view: placeholders have no layouts of their own.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // The text it shows (its class name).
    std::string placeholderText() const { return className(); }
    const std::shared_ptr<uikit::Label>& nameLabel() const { return nameLabel_; }

    // Tests: told of every placeholder whose view loads.
    static std::function<void(const std::string& className)>& loadObserver();

private:
    std::shared_ptr<uikit::Label> nameLabel_;
};

// The Recents list (iPhone tab 0), while the library's screen is not installed.
class RecentPlaceholderVC : public VQPlaceholderVC {
public:
    std::string className() const override { return "RecentVC"; }
};

// The All Scans list (iPhone tab 1), while the library's screen is not installed.
class AllScanPlaceholderVC : public VQPlaceholderVC {
public:
    std::string className() const override { return "AllScanVC"; }
};

// The iPad left list: Recents (0) or All Scans (1).
class VQLeftContentVC_iPad : public VQPlaceholderVC {
public:
    using VQPlaceholderVC::VQPlaceholderVC;
    std::string className() const override { return "VQLeftContentVC_iPad"; }
    std::uint64_t leftContentType = 0;
    // The pane's add-page button: the iPad's way to the camera.
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<uikit::Button> addPageBtn;
};

// The iPad document pane.
class VQRightContentVC_iPad : public VQPlaceholderVC {
public:
    using VQPlaceholderVC::VQPlaceholderVC;
    std::string className() const override { return "VQRightContentVC_iPad"; }
};

// The settings list (until the settings screens are installed).
class VQSettingVC_Placeholder : public VQPlaceholderVC {
public:
    using VQPlaceholderVC::VQPlaceholderVC;
    std::string className() const override { return "VQSettingVC"; }
};

// A settings page: 1 scan, 2 file, 3 security, 4 about (until the settings
// screens are installed).
class VQSettingDetailsVC_Placeholder : public VQPlaceholderVC, public VQSettingDetailsTyped {
public:
    std::string className() const override { return "VQSettingDetailsVC"; }
    int settingDetailType() const override { return detailType; }
    int detailType = 0;
};

// The backup screen of a chosen account, and the choice of backup service
// (iPad), while the sync library has not registered the real screens
// (VQScreenMakers "VQBackupVC", "VQBackupVC_iPad").
class VQBackupPlaceholderVC : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQBackupVC"; }
};

class VQBackupPlaceholderVC_iPad : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQBackupVC_iPad"; }
};

// Stands for the Wi-Fi transfer screen while its maker is not installed.
class VQWiFiDrivePlaceholderVC : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQWiFiDriveVC"; }
};

// The lock screen shown at launch while a passcode is set (until the
// settings screens are installed).
class VQMainPasscodeVC_Placeholder : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQMainPasscodeVC"; }
};
