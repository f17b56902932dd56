#pragma once
// The lock screen at launch while a passcode is set: four digit boxes, and
// Touch ID or Face ID when the biometric lock is on. Unlocking puts the main
// interface in the window (and the camera on top when the app starts with it).
#include <memory>
#include <string>

#include "settings/CodeInputView.h"
#include "shell/ui/BaseViewController.h"

class VQMainPasscodeVC : public BaseViewController {
public:
    VQMainPasscodeVC() = default;
    std::string className() const override { return "VQMainPasscodeVC"; }

    std::string code;
    std::shared_ptr<uikit::Label> Titlelabel;
    int errorCount = 0;
    std::shared_ptr<uikit::Button> biometricButton;  // after the third failure
    const std::shared_ptr<CodeInputView>& codeview();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;
    void CompileWithCode(const std::string& text);
    void reloadCodeView();
    bool CanevaluateAuthenticate();
    void evaluateAuthenticate();
    // Handles a biometric answer (on the main queue).
    void biometricReply(bool success, int errorCode);

    // Replaces the lock screen by the main interface; the root it installed.
    uikit::ViewControllerPtr installMainInterface();
    bool unlocked() const { return unlocked_; }

private:
    void unlock();
    std::shared_ptr<CodeInputView> codeview_;
    bool unlocked_ = false;
};
