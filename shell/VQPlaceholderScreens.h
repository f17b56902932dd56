#pragma once
// PLACEHOLDERS of the iPad list and document panes, which later work builds.
// Each is a base screen that shows its own name, with the properties the
// shells set on it, until its own screen replaces it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"
#include "shell/VQControllerClass.h"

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

// The iPad left list: Recents (0) or All Scans (1), while the library's
// pane is not installed.
class VQLeftContentPlaceholderVC_iPad : public VQPlaceholderVC, public VQLeftContentPane {
public:
    using VQPlaceholderVC::VQPlaceholderVC;
    std::string className() const override { return "VQLeftContentVC_iPad"; }
    std::uint64_t paneLeftContentType() const override { return leftContentType; }
    std::uint64_t leftContentType = 0;
    // The pane's add-page button: the iPad's way to the camera.
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<uikit::Button> addPageBtn;
};

// The iPad document pane, while the document screens' pane is not installed.
class VQRightContentPlaceholderVC_iPad : public VQPlaceholderVC {
public:
    using VQPlaceholderVC::VQPlaceholderVC;
    std::string className() const override { return "VQRightContentVC_iPad"; }
};
