/*
 * Runs the iPad's main screen: a narrow side bar, a sliding overlay with the same entries, and a
 * left and a right pane whose content is chosen by number. An entry tapped in either bar ends in
 * mainController_iPad::sliderBarDelete, which updates the shared registry and then has both panes
 * change; each pane maps its number to a screen and VQShowInPane installs it. The right pane also
 * changes on "ChangeRightContentType", and the side bar re-reads the registry on
 * "iPad_SliderBarChange". The registry's three pane controllers must be set before the main view
 * loads, because that is when they are embedded.
 */
#include "shell/iPadShell.h"

#include "platform/uikit/Gesture.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/VQPlaceholderScreens.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"
#include "shell/ui/VQScreenMakers.h"

using uikit::Button;
using uikit::Color;
using uikit::ControlStateNormal;
using uikit::ControlStateSelected;

namespace {

const Color kEntrySelectedBackground = Color::rgb255(0, 196, 180, 0.1);

// A pane's content area: its layout's "mainContentView", else one that fills the pane.
uikit::ViewPtr paneContentView(uikit::ViewController& pane) {
    auto content = pane.outlet("mainContentView");
    if (content) return content;
    // The layout has no such view, so one is added that grows and shrinks with the pane.
    content = std::make_shared<uikit::View>(pane.view()->bounds());
    content->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
    pane.view()->addSubview(content);
    return content;
}

// The callers' actions capture a bare `this`, so `target` must be the weak pointer to that same
// object. A null button is skipped, which lets callers pass outlets that a layout may lack.
void tapAction(const std::shared_ptr<Button>& button, const std::weak_ptr<const void>& target,
               std::function<void(Button&)> action) {
    if (!button) return;
    button->addTarget(target, uikit::ControlEventTouchUpInside,
                      [action = std::move(action)](uikit::Control& c) { action(static_cast<Button&>(c)); });
}

template <class T>
std::weak_ptr<const void> weakSelf(T* self) {
    // shared_from_this needs an object already owned by a shared_ptr, so this must not be called
    // from a constructor.
    return std::weak_ptr<const void>(std::static_pointer_cast<const void>(self->shared_from_this()));
}

}  // namespace

uikit::ViewControllerPtr VQShowInPane(uikit::ViewController& pane, uikit::View& container,
                                      const uikit::ViewControllerPtr& screen, bool navigationAsIs) {
    // Both loops walk copies, since removing a child or a subview changes the list being walked.
    // The old content goes even when `screen` is null, so passing null empties the pane.
    for (auto child : std::vector<uikit::ViewControllerPtr>(pane.childViewControllers())) {
        child->willMoveToParentViewController(nullptr);
        if (child->isViewLoaded()) child->view()->removeFromSuperview();
        child->removeFromParentViewController();
    }
    for (auto sub : std::vector<uikit::ViewPtr>(container.subviews())) sub->removeFromSuperview();
    if (!screen) return nullptr;
    uikit::ViewControllerPtr shown;
    // A navigation controller is shown as it is when the caller asks for that. Otherwise a screen
    // already inside one brings its existing stack along, pushed screens included, and only a
    // screen without one gets a new NavigationController_iPad. Wrapping a cached screen afresh
    // each time would take it out of the stack it already has.
    if (navigationAsIs && std::dynamic_pointer_cast<uikit::NavigationController>(screen)) shown = screen;
    else if (auto* nav = screen->navigationController()) shown = nav->self();
    else shown = std::make_shared<NavigationController_iPad>(screen);
    // The child is added before its view is touched and told of the move only after the view is in
    // the container, the order UIKit containment expects.
    pane.addChildViewController(shown);
    auto v = shown->view();
    v->setFrame(container.bounds());
    v->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
    container.addSubview(v);
    shown->didMoveToParentViewController(&pane);
    return shown;
}

// ---- the narrow side bar ----

void VQSliderVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    sliderBtn = outletAs<Button>("sliderBtn");
    recentsBtn = outletAs<Button>("recentsBtn");
    allScansBtn = outletAs<Button>("allScansBtn");
    settingsBtn = outletAs<Button>("settingsBtn");
    logoImageView = outletAs<uikit::ImageView>("logoImageView");
    view()->setBackgroundColor(Color::rgb255(247, 249, 250));
    auto me = weakSelf(this);
    // The layout may lack some of these buttons, so each is checked before it is styled.
    for (auto& b : {recentsBtn, allScansBtn, settingsBtn}) {
        if (!b) continue;
        b->layer().cornerRadius = 8;
        b->setClipsToBounds(true);
        tapAction(b, me, [this](Button& button) { contentTypeaction(button); });
    }
    tapAction(sliderBtn, me, [this](Button&) { sliderBtnAction(); });
    // With no current button yet, this first call selects Recents. Later calls come from the
    // notification and follow the registry.
    ChangeWidth();
    VQNotification::addObserver(me, [this](const foundation::Notification&) { ChangeWidth(); }, "iPad_SliderBarChange");
}

// Brings the selected button in line with the registry's leftContentType; no width is touched. A
// type other than 0, 1 or 2 leaves the selection as it was but is still recorded in currentType.
void VQSliderVC_iPad::ChangeWidth() {
    std::shared_ptr<Button> selected;
    auto type = VQControllerClass::instance()->leftContentType;
    if (!currentBtn) selected = recentsBtn;
    else if (type == 0) selected = recentsBtn;
    else if (type == 1) selected = allScansBtn;
    else if (type == 2) selected = settingsBtn;
    if (selected) {
        for (auto& b : {recentsBtn, allScansBtn, settingsBtn})
            if (b) b->setSelected(b == selected);
        currentBtn = selected;
    }
    currentType = type;
}

void VQSliderVC_iPad::contentTypeaction(Button& button) {
    // The delegate must run first: it handles the tag at once and updates the registry's
    // leftContentType, which is then compared with the type last seen here. From Recents (0), a
    // button tagged 101 makes the registry say 1, so the selection moves and the notification goes
    // out. Tapping the current entry again still reaches the delegate but stops at the comparison.
    if (auto d = delegate.lock()) d->sliderBarDelete(button.tag);
    auto type = VQControllerClass::instance()->leftContentType;
    if (type == currentType) return;
    std::shared_ptr<Button> tapped;
    for (auto& b : {recentsBtn, allScansBtn, settingsBtn})
        if (b.get() == &button) tapped = b;
    if (!currentBtn) tapped = recentsBtn;
    if (currentBtn && currentBtn != tapped) currentBtn->setSelected(false);
    if (tapped) tapped->setSelected(true);
    currentBtn = tapped;
    currentType = type;
    VQNotification::PostNotificationWithName("iPad_LeftViewChange");
}

void VQSliderVC_iPad::sliderBtnAction() {
    // Tag 0 selects no entry; it makes the main screen open or close the overlay.
    if (auto d = delegate.lock()) d->sliderBarDelete(0);
}

// ---- the left pane ----

void VQLeft_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // ChangeMainController dereferences mainContentView, so the content view has to be found
    // first, and nobody may call that method before the pane's view has loaded.
    mainContentView = paneContentView(*this);
    ChangeMainController(0);
}

void VQLeft_iPad::ChangeMainController(std::uint64_t type) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
    // willShowController picks the screen from this member, so it must be set before the call
    // below.
    leftContentType = type;
    // The shown controller is also kept per type, so its navigation stack outlives its removal
    // from the pane and is there when the user returns to that type.
    if (auto shown = VQShowInPane(*this, *mainContentView, willShowController(), true)) stacks_[type] = shown;
}

uikit::ViewControllerPtr VQLeft_iPad::willShowController() {
    // Picking a left screen has a side effect: the folder selected in All Scans is forgotten,
    // whichever type is about to show.
    VQControllerClass::instance()->allScansFolder.reset();
    switch (leftContentType) {
        case 0: return VQControllerClass::recentController();
        case 1: return VQControllerClass::allScansController();
        case 2: return VQControllerClass::settingController();
        default: return nullptr;
    }
}

// ---- the right pane ----

void VQRight_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    mainContentView = paneContentView(*this);
    // The right pane starts on the document screen, code 1.
    ChangeMainController(1);
    VQNotification::addObserver(weakSelf(this), [this](const foundation::Notification& n) { ChangeRightContent(n); },
                                "ChangeRightContentType");
}

void VQRight_iPad::ChangeRightContent(const foundation::Notification& note) {
    const auto& code = note.object["ChangeRightContentType"];
    // A note without a number, or with one outside 1 to 7, leaves the pane as it is.
    if (!code.isNumber()) return;
    auto value = code.asInt();
    if (value < 1 || value > 7) return;
    rightContentType = std::uint64_t(value);
    ChangeMainController(rightContentType);
}

void VQRight_iPad::ChangeMainController(std::uint64_t code) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
    rightContentType = code;
    // Unlike the left pane, this one asks for no navigation controller to be taken as is and keeps
    // no stacks of its own.
    VQShowInPane(*this, *mainContentView, willShowController(), false);
}

uikit::ViewControllerPtr VQRight_iPad::willShowController() {
    switch (rightContentType) {
        case 1: return VQControllerClass::docRightController();
        case 2: {
            // The backup page depends on the stored settings: a non-empty backup type gives
            // "VQBackupVC", while an empty one, or no settings object, gives "VQBackupVC_iPad".
            auto setting = VQUserClass::Setting();
            if (setting && !setting->backupType().empty()) return VQScreenMakers::make("VQBackupVC");
            return VQScreenMakers::make("VQBackupVC_iPad");
        }
        case 3: return VQScreenMakers::make("VQWiFiDriveVC");
        case 4:
        case 5:
        case 6:
        case 7: {
            // Codes 4 to 7 become detail types 1 to 4, so code 5 opens settingDetailType 2. The
            // screen is made anew on each call, while the document pane of code 1 is cached in the
            // registry.
            const int type = int(rightContentType) - 3;
            return VQScreenMakers::make("VQSettingDetailsVC", {{"settingDetailType", foundation::Value(type)}});
        }
        default: return nullptr;
    }
}

// ---- the main screen ----

void mainController_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    sliderView = outlet("sliderView");
    leftView = outlet("leftView");
    rightView = outlet("rightView");
    bigSliderView = outlet("bigSliderView");
    sliderTitleLbl = outletAs<uikit::Label>("sliderTitleLbl");
    recentsBtn = outletAs<Button>("recentsBtn");
    allScansbtn = outletAs<Button>("allScansbtn");
    settingsBtn = outletAs<Button>("settingsBtn");
    bigSliderViewLeft = constraintOutlet("bigSliderViewLeft");
    sliderViewWidth = constraintOutlet("sliderViewWidth");
    widthRatio = constraintOutlet("widthRatio");

    // 1. The overlay's title and entries.
    if (sliderTitleLbl) sliderTitleLbl->setText(localizedText("app_Name"));
    const std::pair<std::shared_ptr<Button>, const char*> entries[] = {
        {recentsBtn, "Home_Recent"}, {allScansbtn, "Home_All_Scan"}, {settingsBtn, "title_Settings"}};
    // One weak pointer to this screen serves as the target of all three entries.
    auto me = weakSelf(this);
    for (const auto& [button, key] : entries) {
        if (!button) continue;
        button->setTitle(localizedText(key), ControlStateNormal);
        // The title is set for both states so that selecting an entry does not change its text.
        button->setTitle(localizedText(key), ControlStateSelected);
        tapAction(button, me, [this](Button& b) { contentTypeaction(b); });
    }

    // 2. The registry's panes fill their containers.
    auto registry = VQControllerClass::instance();
    const std::pair<uikit::ViewControllerPtr, std::shared_ptr<uikit::View>> panes[] = {
        {registry->sliderController, sliderView}, {registry->leftController, leftView},
        {registry->rightController, rightView}};
    for (const auto& [pane, container] : panes) {
        // A pane or container that is missing is left out and the others still go in.
        if (!pane || !container) continue;
        addChildViewController(pane);
        // Reading the view loads the pane, which runs its viewDidLoad and shows its first content.
        // The constraints below refer to the superview, so the view must already be in the
        // container when they are made.
        auto v = pane->view();
        container->addSubview(v);
        v->makeConstraints([](uikit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
        pane->didMoveToParentViewController(this);
    }

    // 3. The side bar reports here.
    if (registry->sliderController)
        registry->sliderController->delegate =
            std::shared_ptr<VQSliderBarDelegate>(std::static_pointer_cast<mainController_iPad>(self()), this);

    // 4. The mask, behind everything until the overlay opens.
    auto mask = maskView();
    // maskView() takes its top edge from sliderView, so that outlet has to be read before this
    // step.
    view()->addSubview(mask);
    view()->sendSubviewToBack(mask);

    // 5. Recents starts selected.
    selectEntry(recentsBtn.get());
}

const std::shared_ptr<uikit::View>& mainController_iPad::maskView() {
    // Made once and then reused. The frame is worked out only here, from the top of the side bar
    // down to the bottom of the view: a bar starting at 20 in a view 1024 high gives a mask 1004
    // high. Later size changes are left to the autoresizing mask.
    if (!mask_) {
        auto b = view()->bounds();
        double top = sliderView ? sliderView->frame().minY() : 0;
        mask_ = std::make_shared<uikit::View>(uikit::Rect{0, top, b.width(), b.height() - top});
        mask_->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
        mask_->setBackgroundColor(Color::clear());
        std::weak_ptr<const void> me = weakSelf(this);
        // The mask belongs to this screen's view, so the tap holds the screen weakly and checks
        // that it is still there before using `this`.
        auto tap = std::make_shared<uikit::TapGestureRecognizer>([this, me](uikit::GestureRecognizer&) {
            if (me.lock()) closeSlider();
        });
        mask_->addGestureRecognizer(tap);
    }
    return mask_;
}

void mainController_iPad::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void mainController_iPad::viewDidLayoutSubviews() {
    if (!viewDidLayout) viewDidLayout = true;
}

// Exactly the entry that matches is highlighted. A null argument matches none and clears them all.
void mainController_iPad::selectEntry(Button* selected) {
    for (auto& b : {recentsBtn, allScansbtn, settingsBtn}) {
        if (!b) continue;
        bool on = b.get() == selected;
        b->setSelected(on);
        b->setBackgroundColor(on ? kEntrySelectedBackground : Color::clear());
    }
}

// Handles a tag from either bar, despite its name: 0 toggles the overlay, 100, 101 and 102 switch
// to Recents, All Scans and Settings, and other tags change no pane. The steps ahead of the switch
// run for every tag, including 0.
void mainController_iPad::sliderBarDelete(int tag) {
    auto registry = VQControllerClass::instance();
    // This has to come before the panes change: VQLeft_iPad::willShowController clears
    // allScansFolder itself, and after that it could no longer be seen that a folder was open and
    // that its document should go too.
    if (registry->allScansFolder) {
        registry->allScansDoc.reset();
        registry->allScansFolder.reset();
    }
    VQUserDefaults::SaveData(foundation::Value(false), "iPad_SelectFolderIsStarred");
    switch (tag) {
        case 0:
            closeSlider();
            break;
        case 100:
            selectEntry(recentsBtn.get());
            // The registry is written before the panes change and before contentTypeaction of
            // either bar goes on, because the side bar reads the new type from it.
            registry->leftContentType = 0;
            if (registry->leftController) registry->leftController->ChangeMainController(0);
            if (registry->rightController) registry->rightController->ChangeMainController(1);
            // Posted after both panes have switched, with the document remembered for this list,
            // or null when there is none.
            VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(registry->recentsDoc));
            break;
        case 101:
            // With no folder open any more, a remembered document that has a folder object or a
            // non-empty docFk() is dropped, so the note below does not select it.
            if (registry->allScansDoc && (registry->allScansDoc->doc_folder() || !registry->allScansDoc->docFk().empty()))
                registry->allScansDoc.reset();
            selectEntry(allScansbtn.get());
            registry->leftContentType = 1;
            if (registry->leftController) registry->leftController->ChangeMainController(1);
            if (registry->rightController) registry->rightController->ChangeMainController(1);
            VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", foundation::Value(registry->allScansDoc));
            break;
        case 102:
            registry->leftContentType = 2;
            if (registry->leftController) registry->leftController->ChangeMainController(2);
            if (registry->rightController) {
                registry->rightController->rightContentType = registry->rightContentType;
                // The right pane returns to the settings page the registry remembers. A value of 0
                // maps to no screen and leaves the pane empty.
                registry->rightController->ChangeMainController(registry->rightContentType);
            }
            selectEntry(settingsBtn.get());
            break;
        default:
            break;
    }
}

// Toggles the overlay, so it opens as well as closes. The state is the stored flag
// "iPad_SliderBar_Def", true while open, and each call flips it; a caller that wants the overlay
// closed must know that it is open.
void mainController_iPad::closeSlider() {
    auto mask = maskView();
    auto v = view();
    std::weak_ptr<uikit::View> weakMask = mask;
    std::weak_ptr<uikit::View> weakView = v;
    if (VQUserDefaults::GetDataforKey("iPad_SliderBar_Def").asBool()) {
        VQUserDefaults::SaveData(foundation::Value(false), "iPad_SliderBar_Def");
        // The constraint changes before the animation starts; layoutIfNeeded inside the block then
        // makes the move to the new position animate.
        if (bigSliderViewLeft) bigSliderViewLeft->setConstant(kOverlayClosedLeft);
        uikit::View::animate(
            0.3,
            [v, mask] {
                v->layoutIfNeeded();
                mask->setBackgroundColor(Color::clear());
            },
            [weakMask, weakView](bool) {
                // The mask goes to the back only when the fade has ended; sent there earlier, it
                // would disappear at once. Both views are held weakly because the screen may be
                // gone by then.
                auto m = weakMask.lock();
                auto w = weakView.lock();
                if (m && w) w->sendSubviewToBack(m);
            });
    } else {
        VQUserDefaults::SaveData(foundation::Value(true), "iPad_SliderBar_Def");
        if (bigSliderViewLeft) bigSliderViewLeft->setConstant(0);
        // The order matters: first the mask above the panes, then the overlay above the mask. Taps
        // on the entries reach the overlay, and taps beside it reach the mask, which closes it.
        v->bringSubviewToFront(mask);
        if (bigSliderView) v->bringSubviewToFront(bigSliderView);
        uikit::View::animate(0.3, [v, mask] {
            v->layoutIfNeeded();
            mask->setBackgroundColor(Color::black().withAlpha(0.2));
        });
    }
}

void mainController_iPad::contentTypeaction(Button& button) {
    // The entries sit on the open overlay, so the toggle closes it. Tag 0 is excluded because
    // sliderBarDelete toggles for that tag itself, and two toggles would cancel out.
    if (button.tag >= 100) closeSlider();
    sliderBarDelete(button.tag);
    VQNotification::PostNotificationWithName("iPad_LeftViewChange");
    // Must follow sliderBarDelete: on this note the side bar copies its selection from the
    // registry. Tag 101 first sets the type to 1, and ChangeWidth then selects All Scans there.
    VQNotification::PostNotificationWithName("iPad_SliderBarChange");
}


// ---- the panes' add-page button ----

std::shared_ptr<Button> VQMakeAddPageButton(std::function<void()> action) {
    auto button = std::make_shared<Button>(uikit::ButtonType::Custom, uikit::Rect{0, 0, 66, 66});
    // The name is a lookup key, so its space and spelling have to match the image resource.
    button->setImage(uikit::Image::named("icon_ add carema"));
    button->accessibilityIdentifier = "addPageBtn";
    button->layer().cornerRadius = 28;
    button->setClipsToBounds(true);
    button->addAction(uikit::ControlEventTouchUpInside, [action = std::move(action)](uikit::Control&) {
        // An empty function is allowed and makes the tap do nothing.
        if (action) action();
    });
    return button;
}

void VQPlaceAddPageButton(Button& button, const uikit::Rect& bounds) {
    // The button keeps 11 from the right edge and 32 from the bottom. In bounds of 320 by 700 its
    // origin is 243, 602. The size matches the one given when the button is made.
    button.setFrame({bounds.width() - 11 - 66, bounds.height() - 32 - 66, 66, 66});
}

void VQOpenCameraFromPane(uikit::ViewController& pane, bool isStar, const std::shared_ptr<VqFolder>& folder) {
    foundation::Dictionary args;
    args["nibName"] = foundation::Value("VQCameraVC_iPad");
    args["isStar"] = foundation::Value(isStar);
    // A starred scan takes no folder: with isStar true, a folder passed along is ignored.
    if (folder && !isStar) {
        args["vqFolder"] = foundation::Value(folder);
        args["Foldername"] = foundation::Value(folder->name());
    }
    auto camera = VQScreenMakers::make("VQCameraVC", args);
    // When no camera screen is installed the base class supplies one, and the arguments above do
    // not reach it.
    if (!camera) camera = BaseViewController::makeCamera();
    // The camera gets a navigation controller of its own and covers the whole screen, so what it
    // pushes stays out of the pane's stack.
    auto nav = std::make_shared<NavigationController_iPad>(camera);
    nav->modalPresentationStyle = uikit::ModalPresentationStyle::FullScreen;
    pane.present(nav, false);
}
