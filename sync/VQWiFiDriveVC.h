#pragma once
// The Wi-Fi transfer screen: the switch that runs the transfer server, the
// address to type into a browser (with a copy button) and the steps.
// "WiFiDrive" holds "1" while the server is meant to run.
#include <memory>
#include <string>

#include "shell/ui/BaseViewController.h"

namespace uikit {
class Label;
class Button;
class Switch;
}  // namespace uikit

class VQWiFiDriveVC : public BaseViewController {
public:
    VQWiFiDriveVC();
    std::string className() const override { return "VQWiFiDriveVC"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void switchBtnAction();
    void addressCopyBtnAction();
    void backaction();

    // "http://<address>:<port>" while the server runs; the error text when
    // the device has no usable address.
    static std::string addressText();
    // The device's IPv4 address, or "an error occurred when obtaining ip address".
    static std::string deviceIPAdress();

    std::shared_ptr<uikit::Label> driveLbl, addressTitleLbl, addressLbl, stepLbl, stepContentLbl, discribeLbl;
    std::shared_ptr<uikit::Switch> switchBtn;
    std::shared_ptr<uikit::Button> addressCopyBtn;
    std::shared_ptr<uikit::View> line, line1, line2;

private:
    void setOnViews(bool on);
    void buildSteps();
    void fitSteps();
    // The address line: the address while the server runs, else why it does not.
    void showAddress();
    bool laidOut_ = false;
};

// Registers the sync screens with the screen makers.
void installSyncScreens();
