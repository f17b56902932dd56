#pragma once
// The one-time rating prompt: rate the app on its store page, or write a
// feedback mail instead. The document screens show it once, on the first
// document screen laid out while "NewDocsCount" reads 2 and "rateisEnd" is absent.
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VQAppRateVC : public BaseViewController {
public:
    std::string className() const override { return "VQAppRateVC"; }
    std::shared_ptr<uikit::View> contentView;
    std::shared_ptr<uikit::Button> cancelBtn, feedbackBtn, rateBtn;
    std::shared_ptr<uikit::Label> titleLbl, subtitleLbl;
    double contentWidth = 311;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void cancelAction();
    void feedbackAction();
    void rateAction();

    // The document screens' rule: when due, stores "rateisEnd" and presents a
    // new prompt from the window's root screen. Whether it was shown.
    static bool presentIfDue();

private:
    bool laidOut_ = false;
};
