#pragma once
// Test doubles of the screens the shells make by name from the libraries
// above them (the lists, settings, backup, Wi-Fi transfer, the lock): each
// carries the class name it stands for and the arguments it was made with,
// and reports when its view loads.
#include <functional>
#include <memory>
#include <string>

#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"

class ScreenDouble : public BaseViewController {
public:
    ScreenDouble(std::string name, VQScreenMakers::Args made) : args(std::move(made)), name_(std::move(name)) {}
    std::string className() const override { return name_; }
    void loadView() override { setView(std::make_shared<uikit::View>(uikit::DeviceProfile::current().screenBounds())); }
    void viewDidLoad() override {
        BaseViewController::viewDidLoad();
        if (auto& observer = loadObserver()) observer(name_);
    }
    VQScreenMakers::Args args;

    static std::function<void(const std::string& className)>& loadObserver() {
        static std::function<void(const std::string&)> observer;
        return observer;
    }

    static constexpr const char* kNames[] = {"RecentVC",      "AllScanVC",       "VQSettingVC",   "VQSettingDetailsVC",
                                             "VQBackupVC",    "VQBackupVC_iPad", "VQWiFiDriveVC", "VQMainPasscodeVC"};
    static void install() {
        for (const char* name : kNames)
            VQScreenMakers::set(name, [n = std::string(name)](const VQScreenMakers::Args& a) {
                return std::make_shared<ScreenDouble>(n, a);
            });
    }
    static void uninstall() {
        for (const char* name : kNames) VQScreenMakers::set(name, nullptr);
        loadObserver() = nullptr;
    }

private:
    std::string name_;
};
