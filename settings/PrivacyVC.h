#pragma once
// The privacy page: the privacy policy (the build setting "PrivacyPolicyURL";
// a bare name is a file of the bundle) in a web view, with a thin progress
// bar while it loads. The edge swipe is off while it shows.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/ViewController.h"
#include "platform/web/WebView.h"

class PrivacyVC : public uikit::ViewController {
public:
    std::string className() const override { return "PrivacyVC"; }
    std::shared_ptr<web::WebView> webView;
    std::shared_ptr<uikit::Button> LeftBackbButton;
    std::shared_ptr<uikit::Layer> progresslayer;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void observeEstimatedProgress(double progress);
    void backAction();
    // The address the page loads.
    static std::string privacyURL();
};
