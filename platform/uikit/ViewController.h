#pragma once
// View controllers: lazy view loading (code or a named layout), the whole
// appearance lifecycle, child containment and modal presentation.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/KeyControls.h"
#include "platform/uikit/View.h"

namespace uikit {

class NavigationController;
class TabBarController;
class Button;
class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

enum class ModalPresentationStyle {
    FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, Custom = 4, OverFullScreen = 5,
    OverCurrentContext = 6, Popover = 7, None = -1, Automatic = -2
};

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1, PopoverArrowDirectionDown = 2, PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8, PopoverArrowDirectionAny = 15
};
enum ControlState : unsigned {
    ControlStateNormal = 0, ControlStateHighlighted = 1, ControlStateDisabled = 2, ControlStateSelected = 4
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
};

class BarButtonItem {
public:
    BarButtonItem() = default;
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, std::function<void()> action = nullptr);
    static std::shared_ptr<BarButtonItem> withImage(ImagePtr image, std::function<void()> action = nullptr);
    static std::shared_ptr<BarButtonItem> withCustomView(ViewPtr view);
    std::string title;
    ImagePtr image;
    ViewPtr customView;
    std::function<void()> action;
    std::optional<Color> tintColor;
    bool enabled = true;
    int tag = 0;
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

struct NavigationItem {
    std::string title;
    std::vector<std::string> titleUserParts;  // the user's data in the title (a name)
    ViewPtr titleView;
    std::vector<BarButtonItemPtr> leftBarButtonItems, rightBarButtonItems;
    BarButtonItemPtr backBarButtonItem;
    bool hidesBackButton = false;
    void setLeftBarButtonItem(BarButtonItemPtr item) { leftBarButtonItems = item ? std::vector{item} : std::vector<BarButtonItemPtr>{}; }
    void setRightBarButtonItem(BarButtonItemPtr item) { rightBarButtonItems = item ? std::vector{item} : std::vector<BarButtonItemPtr>{}; }
};

struct TabBarItem {
    std::string title;
    ImagePtr image, selectedImage;
    EdgeInsets imageInsets;
    Offset titlePositionAdjustment;
    std::map<unsigned, TextAttributes> titleTextAttributes;  // by ControlState
    std::string badgeValue;
    int tag = 0;
};

class ViewController : public Responder {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    explicit ViewController(std::string layoutName);
    ~ViewController() override;
    std::string className() const override { return "UIViewController"; }
    ViewControllerPtr self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

    // The view, loaded on first use: loadView() then viewDidLoad().
    ViewPtr view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(ViewPtr view);
    const std::string& layoutName() const { return layoutName_; }
    // Outlets bound by name when the view came from a layout.
    ViewPtr outlet(const std::string& name) const;
    template <class T>
    std::shared_ptr<T> outletAs(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(outlet(name));
    }
    void bindOutlet(const std::string& name, ViewPtr view) { outlets_[name] = std::move(view); }
    std::shared_ptr<class Constraint> constraintOutlet(const std::string& name) const;
    void bindConstraintOutlet(const std::string& name, std::shared_ptr<class Constraint> c) {
        constraintOutlets_[name] = std::move(c);
    }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    // A title that is, or holds, the user's data (a folder's or a
    // document's name): `userParts` are those parts of it.
    void setUserTitle(const std::string& t, std::vector<std::string> userParts);
    void setUserTitle(const std::string& t) { setUserTitle(t, {t}); }
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
    void addChildViewController(const ViewControllerPtr& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Presentation.
    ViewController* presentingViewController() const;
    ViewControllerPtr presentedViewController() const { return presented_; }
    void present(const ViewControllerPtr& vc, bool animated, std::function<void()> completion = nullptr);
    void dismiss(bool animated, std::function<void()> completion = nullptr);
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    bool modalInPresentation = false;
    Size preferredContentSize;
    std::weak_ptr<View> popoverSourceView;
    Rect popoverSourceRect;
    // Where the pop-over's arrow may point (PopoverArrowDirection bits); with
    // only left and right the pop-over sits beside its source.
    unsigned permittedArrowDirections = 15;
    std::optional<Color> popoverBackgroundColor;
    // Views that keep taking touches while the pop-over shows (a tap on them
    // neither reaches the pop-over's outside tap nor closes it).
    std::vector<std::weak_ptr<View>> passthroughViews;
    // Asked when a pop-over is presented on a phone: None keeps it a pop-over,
    // anything else (or no answer) shows it full screen.
    std::function<ModalPresentationStyle()> adaptivePresentationStyle;
    // The controls Escape and Return tap while this screen is the pop-up on
    // top; without one, the screen shown inside it (a navigation stack's top,
    // a container's child) answers. Escape on a pop-over that a tap outside
    // closes closes it, as that tap does; a view shown in the screen that a
    // tap around closes (closedByTapAround: a menu over it) takes Escape
    // before all of them.
    KeyControls keyControls;
    bool cancelKey() override;
    bool confirmKey() override;
    // Whether the presentation shows as a pop-over; the arrow direction it got (0: none).
    bool presentsAsPopover() const;
    unsigned popoverArrowDirection() const { return arrowDirection_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    size_t pendingPresentationCount() const { return pending_.size(); }
    static constexpr double kTransitionDuration = 0.35;

    bool hidesBottomBarWhenPushed = false;
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    void setNeedsStatusBarAppearanceUpdate();
    virtual bool disablesAutomaticKeyboardDismissal() const { return false; }

    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    Responder* nextResponder() const override;

    // Appearance transitions, driven by containers and presentation.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The children that follow this controller's appearance.
    virtual std::vector<ViewController*> childrenForAppearance() const;
    // The view moved in or out of a window outside any container transition.
    void viewDidMoveToWindow(bool inWindow);

    // Container transitions set this so that views moving in and out of the
    // window do not raise appearance callbacks of their own.
    struct ManualAppearanceScope {
        ManualAppearanceScope();
        ~ManualAppearanceScope();
    };

protected:
    friend class NavigationController;
    friend class TabBarController;
    void setParent(ViewController* p) { parent_ = p; }
    ViewControllerPtr presented_;
    ViewController* presenting_ = nullptr;  // back link kept by the presenting controller

private:
    struct PendingPresentation {
        ViewControllerPtr vc;
        bool animated;
        std::function<void()> completion;
    };
    void runPendingPresentations();
    void runPendingInTree();
    void finishPresentation(ViewControllerPtr vc, ViewPtr container, bool animated, std::function<void()> completion);

    std::string layoutName_;
    unsigned arrowDirection_ = 0;
    ViewPtr view_;
    std::map<std::string, ViewPtr> outlets_;
    std::map<std::string, std::shared_ptr<class Constraint>> constraintOutlets_;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    ViewController* parent_ = nullptr;  // back link kept by the parent
    std::vector<ViewControllerPtr> children_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false, beingDismissed_ = false;
    bool dismissing_ = false;
    std::vector<PendingPresentation> pending_;
    ViewPtr presentationContainer_;  // the container of this controller's view while presented
    std::weak_ptr<View> hiddenPresenterView_;
    // What was being edited under this controller when it was presented: it
    // takes editing back when this goes, if this controller's own text (an
    // alert's field) took it meanwhile.
    std::weak_ptr<Responder> editingBeneath_;  // where a full-screen presentation took the presenter's view from
    size_t hiddenPresenterIndex_ = 0;
    Size hiddenPresenterSuperSize_;  // the size of that place when the view left it
};

}  // namespace uikit
