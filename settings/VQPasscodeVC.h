#pragma once
// The passcode screen: set ("new"), check ("confirm"), change ("change") or,
// on iPad, prove and change ("change_iPad") the app's four-digit passcode.
#include <memory>
#include <string>

#include "settings/CodeInputView.h"
#include "shell/ui/BaseViewController.h"

class VQPasscodeVC : public BaseViewController {
public:
    VQPasscodeVC() = default;
    std::string className() const override { return "VQPasscodeVC"; }

    std::string fromWhere;  // set before the view loads
    std::string passcode;   // a first entry waiting for its confirmation
    std::string code;       // what the boxes last reported
    std::shared_ptr<uikit::Label> Titlelabel;
    const std::shared_ptr<CodeInputView>& codeview();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void CompileWithCode(const std::string& text);
    void backaction();
    void SetPasscodeUI();
    // A rotation: rebuild keeping the digits, then replay them.
    void rotate();

    // The prompt and title keys of a mode.
    static std::string titleKey(const std::string& mode);
    static std::string promptKey(const std::string& mode);

private:
    void clearBoxes();
    void replaceBoxes();
    std::shared_ptr<CodeInputView> codeview_;
};
