#pragma once
// The iPad shell's registry: its panes and main screen, what the left and
// right panes show, the documents and folder selected in the lists, the
// pop-over content screen, and the long-lived list, document and settings
// screens, each made once on first request. Screens coordinate the panes
// through it instead of holding each other. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/ViewController.h"

class VqDoc;
class VqFolder;
class VQSliderVC_iPad;
class VQLeft_iPad;
class VQRight_iPad;
class mainController_iPad;

// What a left list pane tells the registry: Recents (0) or All Scans (1).
class VQLeftContentPane {
public:
    virtual ~VQLeftContentPane() = default;
    virtual std::uint64_t paneLeftContentType() const = 0;
};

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
    // The pop-over content container shown now (the last one registered
    // that is still open), or null.
    uikit::ViewControllerPtr popContentVC;
    // A container registers once its hosted screen is in place and
    // unregisters when it closes; closing gives popContentVC back to the
    // container registered before it that is still open (null when none).
    void registerPopContent(const uikit::ViewControllerPtr& container);
    void unregisterPopContent(const uikit::ViewController* container);

    // The cached screens. The list panes and the document pane are the
    // installed screens ("VQLeftContentVC_iPad" with leftContentType,
    // "VQRightContentVC_iPad"), else their placeholders.
    static uikit::ViewControllerPtr recentController();
    static uikit::ViewControllerPtr allScansController();
    static uikit::ViewControllerPtr docRightController();
    // The left content type of a list pane (0 for anything else).
    static std::uint64_t leftContentTypeOf(const uikit::ViewControllerPtr& pane);
    // The settings list: the installed screen, else its placeholder.
    static uikit::ViewControllerPtr settingController();

    // Pushes animated: on iPad on the window's root navigation controller,
    // elsewhere on the from-screen's navigation controller.
    static void PushControllerFrom(uikit::ViewController& from, const uikit::ViewControllerPtr& screen);

private:
    uikit::ViewControllerPtr recent_, allScans_, docRight_;
    std::vector<std::weak_ptr<uikit::ViewController>> openPopContents_;
    uikit::ViewControllerPtr setting_;
};
