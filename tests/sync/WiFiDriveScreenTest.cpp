// The Wi-Fi transfer screen: the switch runs the server and the address line
// shows where it listens; the copy button puts that text on the pasteboard.
#include <httplib.h>

#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Pasteboard.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "sync/VQWebTransferServer.h"
#include "sync/VQWiFiDriveVC.h"
#include "tests/sync/SyncFixture.h"

class WiFiDriveScreenTest : public SyncFixture {
protected:
    WiFiDriveScreenTest() {
        foundation::Bundle::setMainPath(LUMADOC_TEST_RESOURCES);
        uikit::DeviceProfile::setCurrent(*uikit::DeviceProfile::named("iphone"));
        ::setenv("LUMADOC_WIFI_INTERFACE", "lo", 1);
        server = std::make_shared<VQWebTransferServer>(VQUserClass::DocumentPath());
        server->setPorts({0});
        VQWebTransferServer::install(server);
        installSyncScreens();
    }
    ~WiFiDriveScreenTest() override {
        server->stop();
        VQWebTransferServer::install(nullptr);
        VQScreenMakers::set("VQWiFiDriveVC", nullptr);
        ::unsetenv("LUMADOC_WIFI_INTERFACE");
    }
    std::shared_ptr<VQWiFiDriveVC> open() {
        auto screen = std::dynamic_pointer_cast<VQWiFiDriveVC>(VQScreenMakers::make("VQWiFiDriveVC"));
        screen->view()->setFrame({0, 0, 390, 700});
        screen->viewWillAppear(false);
        screen->view()->layoutIfNeeded();
        screen->viewDidLayoutSubviews();
        return screen;
    }
    std::shared_ptr<VQWebTransferServer> server;
};

TEST_F(WiFiDriveScreenTest, TheSwitchRunsTheServerAndShowsItsAddress) {
    auto screen = open();
    ASSERT_TRUE(screen->switchBtn && screen->addressLbl && screen->addressCopyBtn);
    EXPECT_FALSE(screen->switchBtn->isOn());
    EXPECT_TRUE(screen->addressLbl->isHidden());
    EXPECT_TRUE(screen->stepContentLbl->isHidden());
    EXPECT_FALSE(server->isRunning());

    screen->switchBtn->setOn(true);
    screen->switchBtnAction();
    EXPECT_EQ(VQUserDefaults::GetDataforKey("WiFiDrive").asString(), "1");
    ASSERT_TRUE(server->isRunning());
    EXPECT_EQ(screen->addressLbl->text(), "http://127.0.0.1:" + std::to_string(server->port()));
    EXPECT_FALSE(screen->addressLbl->isHidden());
    EXPECT_FALSE(screen->stepContentLbl->isHidden());

    screen->addressCopyBtnAction();
    EXPECT_EQ(uikit::Pasteboard::general().string(), screen->addressLbl->text());

    screen->switchBtn->setOn(false);
    screen->switchBtnAction();
    EXPECT_EQ(VQUserDefaults::GetDataforKey("WiFiDrive").asString(), "0");
    EXPECT_FALSE(server->isRunning());
    EXPECT_TRUE(screen->addressLbl->isHidden());

    // Opened again with the key on: switch on, address shown.
    screen->switchBtn->setOn(true);
    screen->switchBtnAction();
    auto again = open();
    EXPECT_TRUE(again->switchBtn->isOn());
    EXPECT_EQ(again->addressLbl->text(), "http://127.0.0.1:" + std::to_string(server->port()));
}

TEST_F(WiFiDriveScreenTest, AFailedStartShowsNoAddress) {
    // The only port allowed is taken: the line says the server is not
    // running, never a stale address or port 0.
    httplib::Server holder;
    int taken = holder.bind_to_any_port("0.0.0.0");
    ASSERT_GT(taken, 0);
    server->setPorts({taken});
    auto screen = open();
    screen->switchBtn->setOn(true);
    screen->switchBtnAction();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(screen->addressLbl->text(), localizedText("Setting_wifiNotRunning"));
    EXPECT_EQ(VQUserDefaults::GetDataforKey("WiFiDrive").asString(), "1");
    // The failed start leaves nothing behind for the queues to wait on.
    EXPECT_EQ(server->port(), 0);
    EXPECT_FALSE(server->lastStartError().empty());
    EXPECT_EQ(foundation::backgroundTasksInFlight(), 0);
    EXPECT_TRUE(foundation::drainForTests(5));
    // Switched off and on again with a free port, it runs.
    server->setPorts({0});
    screen->switchBtn->setOn(false);
    screen->switchBtnAction();
    screen->switchBtn->setOn(true);
    screen->switchBtnAction();
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(screen->addressLbl->text(), "http://127.0.0.1:" + std::to_string(server->port()));
}

// The steps text is one label: the heading part (as long as the heading's own
// text) in the medium font, the steps in the regular one, lines 7 apart, and
// the label as high as its text.
TEST_F(WiFiDriveScreenTest, TheStepsHeadingIsMediumOverExactlyItsCharacters) {
    for (const char* lang : {"en", "zh-Hans"}) {
        foundation::Environment::setPreferredLanguages({lang});
        auto screen = open();
        screen->switchBtn->setOn(true);
        screen->switchBtnAction();
        const auto& label = *screen->stepContentLbl;
        const std::string heading = localizedText("Setting_WifiStepS");
        ASSERT_EQ(label.text().rfind(heading, 0), 0u) << lang;
        ASSERT_GT(label.text().size(), heading.size()) << lang;
        const uikit::Color grey{0.4, 0.4, 0.4, 1};
        EXPECT_EQ(label.textRuns(), (std::vector<uikit::TextRun>{
                                        {0, heading.size(), uikit::Font::named("SFProText-Medium", 14), grey}}))
            << lang;
        EXPECT_EQ(label.font(), uikit::Font::named("SFProText-Regular", 15));
        EXPECT_EQ(label.textColor(), grey);
        EXPECT_EQ(label.lineSpacing(), 7);
        // Every step shows: the label grows to its text.
        screen->view()->layoutIfNeeded();
        screen->viewDidLayoutSubviews();
        screen->view()->layoutIfNeeded();
        EXPECT_GE(label.frame().height() + 0.5, label.sizeThatFits({label.frame().width(), 10000}).height) << lang;
        screen->switchBtn->setOn(false);
        screen->switchBtnAction();
    }
    foundation::Environment::reset();
}
