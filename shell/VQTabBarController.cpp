/*
 * Assembles the iPhone's two-tab root. Loading the view makes the two navigation stacks, registers
 * them as tabs and then swaps the standard bar for a VQTabBar that takes over its colours. As its
 * own tab delegate, the controller clears camera screens from a stack both before and after that
 * stack is selected. The item look is shared state in TabBarItemAppearance, written once for the
 * class and again when the tabs are built, so the later values win.
 */
#include "shell/VQTabBarController.h"

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQTabBar.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQRequiredScreen.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"

using uikit::Color;

bool VQIsCameraScreen(const uikit::ViewController& vc) {
    auto name = vc.className();
    return name == "VQCameraVC";
}

void VQTabBarController::applyClassAppearance() {
    auto& a = uikit::TabBarItemAppearance::shared();
    a.normal.color = Color::red();
    a.selected.color = Color::blue();
}

VQTabBarController::VQTabBarController() {
    // The static initialiser runs for the first controller only; a later one does not put the red
    // and blue back over the colours set by setChildVCs.
    static const bool once = (applyClassAppearance(), true);
    (void)once;
    // The bar of this controller: white, opaque.
    tabBar().barTintColor = Color::white();
    tabBar().translucent = false;
}

void VQTabBarController::viewDidLoad() {
    uikit::TabBarController::viewDidLoad();
    // This pointer shares ownership with the controller itself but points at its delegate base.
    delegate = std::shared_ptr<uikit::TabBarControllerDelegate>(std::static_pointer_cast<VQTabBarController>(self()), this);
    setChildVCs();
    // The border comes after setChildVCs because that call replaces the bar; set earlier, it would
    // land on the bar being thrown away.
    tabBar().layer().borderWidth = 0.1;
    tabBar().layer().borderColor = Color::rgb255(255, 132, 222);
}

void VQTabBarController::setChildVCs() {
    // The library's lists.
    auto recentRoot = VQMakeRequiredScreen("RecentVC");
    auto allScansRoot = VQMakeRequiredScreen("AllScanVC");
    auto recents = std::make_shared<BaseNavigationController>(recentRoot);
    addChildViewController(recents, localizedText("Home_Recent"), "icon_tabbar_recents", "icon_tabbar_recents_Selected");
    auto allScans = std::make_shared<BaseNavigationController>(allScansRoot);
    addChildViewController(allScans, localizedText("Home_All_Scan"), "icon_tabbar_all_scan",
                           "icon_tabbar_all_scan_selected");

    auto bar = std::make_shared<VQTabBar>(uikit::Image::named("icon_camera"), "中间字");
    // The constructor coloured the bar that is being replaced, so its tint and opacity are carried
    // over by hand.
    bar->barTintColor = tabBar().barTintColor;
    bar->translucent = tabBar().translucent;
    setTabBar(bar);
    tabBar().backgroundImage = uikit::Image::fromColor(Color::white(), {320, 64});

    // The toolkit's item configuration, shown over the class appearance.
    auto& a = uikit::TabBarItemAppearance::shared();
    a.normal.font = uikit::Font::named("SFProText-Medium", 13);
    a.selected.font = uikit::Font::named("SFProText-Medium", 13);
    a.selected.color = VQColor::VQMainColor();
    a.normal.color = Color::rgb255(168, 168, 168);
    tabBar().setNeedsLayout();
}

void VQTabBarController::addChildViewController(const uikit::ViewControllerPtr& child, const std::string& title,
                                                const std::string& image, const std::string& selectImage) {
    if (!child) return;
    auto& item = child->tabBarItem();
    item.title = title;
    auto original = [](const std::string& name) {
        auto img = uikit::Image::named(name);
        // AlwaysOriginal keeps the icon's own colours instead of the bar's tint. A missing image
        // stays null.
        return img ? img->withRenderingMode(uikit::ImageRenderingMode::AlwaysOriginal) : nullptr;
    };
    item.image = original(image);
    item.selectedImage = original(selectImage);
    // Equal and opposite insets move the icon down by 3 without changing its size.
    item.imageInsets = uikit::EdgeInsets{3, 0, -3, 0};
    uikit::EdgeInsets safe = uikit::DeviceProfile::current().safeAreaInsets;
    auto windows = uikit::Application::shared().windows();
    // A window's insets are preferred, and the device profile serves while there is no window yet.
    if (!windows.empty()) safe = windows.front()->windowSafeAreaInsets();
    // A top inset of 20 moves the title up by 3; one of 47 leaves it where it is.
    if (safe.top < 44) item.titlePositionAdjustment = uikit::Offset{0, -3};
    for (const auto& t : viewControllers())
        if (t == child) return;
    // The item is complete before the child joins the list. A child that is already a tab returns
    // above, with its item updated but no second tab.
    auto list = viewControllers();
    list.push_back(child);
    setViewControllers(list);
}

namespace {
void popCameras(uikit::ViewController& tab) {
    auto* nav = dynamic_cast<uikit::NavigationController*>(&tab);
    if (!nav) return;
    // The loop walks a copy because popToRoot changes the stack. Popping to the root also removes
    // any other screens above it, not just the camera.
    for (const auto& vc : std::vector<uikit::ViewControllerPtr>(nav->viewControllers()))
        if (VQIsCameraScreen(*vc)) nav->popToRoot(false);
}
}  // namespace

// A camera the scan button pushed on the tab while it was hidden goes before
// the tab is shown, so it never loads (and never starts a document).
bool VQTabBarController::shouldSelectViewController(uikit::TabBarController&, uikit::ViewController& target) {
    popCameras(target);
    return true;
}

void VQTabBarController::didSelectViewController(uikit::TabBarController&, uikit::ViewController& selected) {
    popCameras(selected);
}

void VQTabBarController::selectedTapTabBarItems(uikit::TabBarItem& item) {
    item.titleTextAttributes[uikit::ControlStateSelected] = {uikit::Font::named("SFProText-Medium", 15), Color::red()};
}

void VQTabBarController::unSelectedTapTabBarItems(uikit::TabBarItem& item) {
    item.titleTextAttributes[uikit::ControlStateNormal] = {
        uikit::Font::named("SFProText-Medium", 15),
        VQColor::SelectLightColor(Color::rgb255(69, 69, 69), Color::rgb255(168, 168, 168))};
}
