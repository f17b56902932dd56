#pragma once
// A screen asked for by class name that no library registered in this build:
// it shows the name and keeps the arguments it was given, so the caller's
// side can still be tried and tested. VQScreenMakers::makeOrPlaceholder
// makes it.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/VQScreenMakers.h"

class VQNamedPlaceholderVC : public BaseViewController {
public:
    VQNamedPlaceholderVC(std::string name, VQScreenMakers::Args given) : args(std::move(given)), name_(std::move(name)) {}
    std::string className() const override { return name_; }
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // What the caller handed over.
    VQScreenMakers::Args args;
    // Set by a host that shows the screen where nothing else leads back (a
    // pop-over panel): the screen then carries a Cancel button calling it.
    std::function<void(VQNamedPlaceholderVC&)> onCancel;
    void cancelAction();

    const std::shared_ptr<uikit::Label>& nameLabel() const { return nameLabel_; }

private:
    std::string name_;
    std::shared_ptr<uikit::Label> nameLabel_;
};
