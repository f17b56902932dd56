#pragma once
// The app launched on a fresh home with the settings screens installed, and
// a script driver to tap by text and type as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/auth/LocalAuthentication.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/render/ScriptDriver.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/AlertController.h"
#include "settings/InstallSettingsScreens.h"
#include "settings/VQPasscode.h"
#include "shell/iPadShell.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "tests/shell/ShellTest.h"

class SettingsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installSettingsScreens();
        mail::MailAccount::setCanSendMail(true);
        mail::MailComposeViewController::setOutbox(home.path() / "Outbox");
        auth::BiometricDevice::setCurrent({});
    }
    void TearDown() override {
        driver_.reset();
        for (const char* name : {"VQSettingVC", "VQSettingDetailsVC", "VQMainPasscodeVC", "VQPasscodeVC", "VQAppRateVC",
                                 "PrivacyVC"})
            VQScreenMakers::set(name, nullptr);
        mail::MailComposeViewController::setOutbox({});
        mail::MailAccount::setCanSendMail(true);
        auth::BiometricDevice::resetFromEnvironment();
        ShellTest::TearDown();
    }

    render::ScriptDriver& driver() {
        if (!driver_) driver_ = std::make_unique<render::ScriptDriver>(delegate->window, 1);
        return *driver_;
    }
    // One script step; fails the test when the step fails.
    void step(const std::string& line) {
        auto error = driver().step(line);
        EXPECT_FALSE(error) << line << ": " << error.value_or("");
        idle();
    }
    bool shows(const std::string& text) { return driver().findView(text) != nullptr; }

    // The navigation controller the iPhone screens push on (the first tab's).
    uikit::NavigationController* phoneNav() {
        auto tabs = std::dynamic_pointer_cast<uikit::TabBarController>(window().rootViewController());
        if (!tabs || tabs->viewControllers().empty()) return nullptr;
        return dynamic_cast<uikit::NavigationController*>(tabs->viewControllers().front().get());
    }
    uikit::ViewControllerPtr top() {
        auto* nav = phoneNav();
        return nav ? nav->topViewController() : nullptr;
    }
    // iPhone: the settings list pushed as the library screens push it.
    void openSettingsOnPhone() {
        ASSERT_TRUE(launch());
        auto list = VQScreenMakers::make("VQSettingVC");
        ASSERT_TRUE(list);
        list->hidesBottomBarWhenPushed = true;
        phoneNav()->push(list, false);
        advance(1);
    }
    // What the window's root presents now (presentations go to the root).
    uikit::ViewControllerPtr presented() { return window().rootViewController()->presentedViewController(); }
    // The alert shown now, if any.
    std::shared_ptr<uikit::AlertController> alertShown() {
        std::function<std::shared_ptr<uikit::AlertController>(const uikit::ViewControllerPtr&)> find =
            [&](const uikit::ViewControllerPtr& vc) -> std::shared_ptr<uikit::AlertController> {
            if (!vc) return nullptr;
            if (auto a = std::dynamic_pointer_cast<uikit::AlertController>(vc->presentedViewController())) return a;
            if (auto p = find(vc->presentedViewController())) return p;
            for (auto& c : vc->childViewControllers())
                if (auto a = find(c)) return a;
            return nullptr;
        };
        return find(window().rootViewController());
    }
    // The titles of the alerts on screen, the lowest first.
    std::vector<std::string> alertTitlesShown() {
        std::vector<std::string> titles;
        for (auto vc = presented(); vc; vc = vc->presentedViewController())
            if (auto a = std::dynamic_pointer_cast<uikit::AlertController>(vc)) titles.push_back(a->alertTitle);
        return titles;
    }
    std::shared_ptr<Setting> settingRow() { return VQUserClass::Setting(); }
    std::vector<std::filesystem::path> outbox() {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(home.path() / "Outbox", ec)) files.push_back(e.path());
        return files;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::unique_ptr<render::ScriptDriver> driver_;
};
