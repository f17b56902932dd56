#pragma once
// The iPad shell: the main screen with its narrow side bar, left pane and
// right pane side by side, and the wide overlay side bar that slides in from
// the left over a dimming mask. Every pane lives in the registry
// (VQControllerClass) and they talk through it and through named events.
//
// Side bar and overlay button tags: 0 opens or closes the overlay, 100
// Recents, 101 All Scans, 102 Settings.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "shell/ui/BaseViewController.h"

class VQSliderBarDelegate {
public:
    virtual ~VQSliderBarDelegate() = default;
    virtual void sliderBarDelete(int tag) = 0;
};

// The narrow side bar.
class VQSliderVC_iPad : public BaseViewController {
public:
    VQSliderVC_iPad() : BaseViewController("VQSliderVC_iPad") {}
    std::string className() const override { return "VQSliderVC_iPad"; }

    void viewDidLoad() override;
    // Selects the button of the registry's left content type.
    void ChangeWidth();
    void contentTypeaction(uikit::Button& button);
    void sliderBtnAction();

    std::shared_ptr<uikit::Button> sliderBtn, recentsBtn, allScansBtn, settingsBtn;
    std::shared_ptr<uikit::ImageView> logoImageView;
    std::shared_ptr<uikit::Button> currentBtn;
    std::uint64_t currentType = 0;
    std::weak_ptr<VQSliderBarDelegate> delegate;
};

// The left pane: the Recents list, the All Scans list or the settings list.
class VQLeft_iPad : public BaseViewController {
public:
    VQLeft_iPad() : BaseViewController("VQLeft_iPad") {}
    std::string className() const override { return "VQLeft_iPad"; }

    void viewDidLoad() override;
    void ChangeMainController(std::uint64_t type);
    uikit::ViewControllerPtr willShowController();

    std::shared_ptr<uikit::View> mainContentView;
    std::uint64_t leftContentType = 0;

private:
    // The navigation stack each list was last shown in, by type: kept while
    // another list is shown, so folders pushed on it are still there on return.
    std::map<std::uint64_t, uikit::ViewControllerPtr> stacks_;
};

// The right pane: the selected document's pages or a settings page.
class VQRight_iPad : public BaseViewController {
public:
    VQRight_iPad() : BaseViewController("VQRight_iPad") {}
    std::string className() const override { return "VQRight_iPad"; }

    void viewDidLoad() override;
    // "ChangeRightContentType": shows the page of the code in the event's
    // object; an event without a code from 1 to 7 changes nothing.
    void ChangeRightContent(const foundation::Notification& note);
    void ChangeMainController(std::uint64_t code);
    uikit::ViewControllerPtr willShowController();

    std::shared_ptr<uikit::View> mainContentView;
    std::uint64_t rightContentType = 0;
};

// The root screen of the iPad.
class mainController_iPad : public BaseViewController, public VQSliderBarDelegate {
public:
    mainController_iPad() : BaseViewController("mainController_iPad") {}
    std::string className() const override { return "mainController_iPad"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return uikit::OrientationMaskAll; }

    // Switches the shell to the entry of the tag.
    void sliderBarDelete(int tag) override;
    // Opens the overlay when closed, closes it when open.
    void closeSlider();
    // An overlay entry.
    void contentTypeaction(uikit::Button& button);

    // The dimming view behind the overlay, made on first read.
    const std::shared_ptr<uikit::View>& maskView();

    std::shared_ptr<uikit::View> sliderView, leftView, rightView, bigSliderView;
    uikit::ConstraintPtr bigSliderViewLeft, sliderViewWidth, widthRatio;
    std::shared_ptr<uikit::Label> sliderTitleLbl;
    std::shared_ptr<uikit::Button> recentsBtn, allScansbtn, settingsBtn;

    static constexpr double kOverlayClosedLeft = -253;

private:
    void selectEntry(uikit::Button* selected);
    std::shared_ptr<uikit::View> mask_;
};

// Shows a screen in a pane container: the children and subviews of the
// container go, the screen (in its navigation controller) fills it. Returns
// what was put in the container: the navigation controller, or nothing.
uikit::ViewControllerPtr VQShowInPane(uikit::ViewController& pane, uikit::View& container, const uikit::ViewControllerPtr& screen,
                  bool navigationAsIs);

// The add-page button of the iPad list panes: a round 66-point button with
// the camera image, identified as "addPageBtn", calling `action` on a tap.
std::shared_ptr<uikit::Button> VQMakeAddPageButton(std::function<void()> action);
// Places it 11 points from the right and 32 above the bottom of `bounds`.
void VQPlaceAddPageButton(uikit::Button& button, const uikit::Rect& bounds);
// Opens the camera from an iPad pane: the layout "VQCameraVC_iPad", the new
// document starred or in `folder` (its name as Foldername), inside a new
// NavigationController_iPad presented full screen without animation.
void VQOpenCameraFromPane(uikit::ViewController& pane, bool isStar, const std::shared_ptr<VqFolder>& folder);
