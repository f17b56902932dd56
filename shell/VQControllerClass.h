#pragma once
// The iPad shell's registry: its panes and main screen, what the left and
// right panes show, the documents and folder selected in the lists, the
// pop-over content screen, and the long-lived list, document and settings
// screens, each made once on first request. Screens coordinate the panes
// through it instead of holding each other. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/uikit/ViewController.h"

class VqDoc;
class VqFolder;
class VQSliderVC_iPad;
class VQLeft_iPad;
class VQRight_iPad;
class mainController_iPad;
class VQLeftContentVC_iPad;
class VQRightContentVC_iPad;

class VQControllerClass : public foundation::Object {
public:
    std::string className() const override { return "VQControllerClass"; }

    // The registry, made on first call and kept for the life of the process.
    static std::shared_ptr<VQControllerClass> instance();
    // Tests: forgets the registry and everything it holds.
    static void resetForTests();

    std::shared_ptr<VQSliderVC_iPad> sliderController;
    std::shared_ptr<VQLeft_iPad> leftController;
    std::shared_ptr<VQRight_iPad> rightController;
    std::shared_ptr<mainController_iPad> MainVC;
    // 0 Recents, 1 All Scans, 2 Settings.
    std::uint64_t leftContentType = 0;
    // The settings page of the right pane while the left shows Settings (2 to 7).
    std::uint64_t rightContentType = 0;
    std::shared_ptr<VqDoc> recentsDoc;
    std::shared_ptr<VqDoc> allScansDoc;
    std::shared_ptr<VqFolder> allScansFolder;
    // The pop-over content container shown now.
    uikit::ViewControllerPtr popContentVC;

    // The cached screens.
    static std::shared_ptr<VQLeftContentVC_iPad> recentController();
    static std::shared_ptr<VQLeftContentVC_iPad> allScansController();
    static std::shared_ptr<VQRightContentVC_iPad> docRightController();
    // The settings list: the installed screen, else its placeholder.
    static uikit::ViewControllerPtr settingController();

    // Pushes animated: on iPad on the window's root navigation controller,
    // elsewhere on the from-screen's navigation controller.
    static void PushControllerFrom(uikit::ViewController& from, const uikit::ViewControllerPtr& screen);

private:
    std::shared_ptr<VQLeftContentVC_iPad> recent_, allScans_;
    std::shared_ptr<VQRightContentVC_iPad> docRight_;
    uikit::ViewControllerPtr setting_;
};
