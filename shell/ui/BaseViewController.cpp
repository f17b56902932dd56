#include "shell/ui/BaseViewController.h"

#include <algorithm>

#include "Tools/Image/ImageCompression.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"

using namespace uikit;

namespace {

BaseViewController::CameraMaker& cameraMaker() {
    static BaseViewController::CameraMaker maker;
    return maker;
}

BaseViewController::AlbumOpener& albumOpener() {
    static BaseViewController::AlbumOpener opener;
    return opener;
}

// The top safe-area inset of the app's first window.
double firstWindowTopInset() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets().top;
    return DeviceProfile::current().safeAreaInsets.top;
}

double firstWindowBottomInset() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets().bottom;
    return DeviceProfile::current().safeAreaInsets.bottom;
}

ImagePtr emptyImage() { return std::make_shared<Image>(0, 0, nullptr, 1); }

}  // namespace

void BaseViewController::setCameraMaker(CameraMaker maker) { cameraMaker() = std::move(maker); }
void BaseViewController::setAlbumOpener(AlbumOpener opener) { albumOpener() = std::move(opener); }

ViewControllerPtr BaseViewController::makeCamera() {
    if (cameraMaker()) return cameraMaker()();
    return VQScreenMakers::makeOrPlaceholder("VQCameraVC");
}

void BaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<BaseViewController> weak = std::static_pointer_cast<BaseViewController>(self());
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto me = weak.lock()) me->ScanFrom(n.object);
        },
        "clickAdd");

    view()->setBackgroundColor(Color::white());
    navigationItem().backBarButtonItem = BarButtonItem::withTitle("");
    if (auto* nav = navigationController()) {
        auto& bar = nav->navigationBar();
        bar.setBackgroundImage(Image::fromColor(Color::clear(), {1, 1}));
        bar.shadowImage = emptyImage();
        bar.translucent = false;
        bar.titleTextAttributes = {Font::boldSystem(18), Color::black()};
        bar.setTintColor(Color::black());
        bar.barTintColor = VQColor::VQBackColor();
        bar.backIndicatorImage = Image::named("icon_back");
        bar.backIndicatorTransitionMaskImage = Image::named("icon_back");
    }
    Application::shared().statusBarStyle = StatusBarStyle::DarkContent;
}

void BaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        auto& bar = nav->navigationBar();
        bar.titleTextAttributes = {Font::boldSystem(18), VQColor::VQTitleColor()};
        bar.barTintColor = VQColor::VQNavColor();
        nav->updateNavigationBar();
    }
    Application::shared().statusBarStyle = StatusBarStyle::Default;
}

void BaseViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The title is fully opaque once the screen shows.
    if (auto* nav = navigationController()) {
        if (auto& title = nav->navigationBar().titleLabel()) {
            title->setAlpha(1);
            foundation::Log("****");
        }
    }
}

std::shared_ptr<Button> BaseViewController::makeBarButton(bool rightAligned) {
    double barHeight = navigationController() ? navigationController()->navigationBar().frame().height()
                                              : DeviceProfile::current().navigationBarHeight;
    if (barHeight <= 0) barHeight = DeviceProfile::current().navigationBarHeight;
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 30, barHeight + firstWindowTopInset()});
    if (rightAligned) {
        b->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
        // 16 points on a 414-point-wide phone, scaled with narrower phones; a
        // tablet's width would make the title more than twice a bar title's size.
        const double width = std::min(DeviceProfile::current().screenSize.width, 414.0);
        b->titleLabel()->setFont(Font::named("SanFranciscoText-Regular", width * 16 / 414));
    }
    return b;
}

const std::shared_ptr<Button>& BaseViewController::LeftBackbButton() {
    if (!leftBack_) {
        leftBack_ = makeBarButton(false);
        leftBack_->setImage(Image::named("icon_back"));
    }
    return leftBack_;
}

const std::shared_ptr<Button>& BaseViewController::RightButton() {
    if (!right_) right_ = makeBarButton(true);
    return right_;
}

const std::shared_ptr<Button>& BaseViewController::RightButton_1() {
    if (!right1_) right1_ = makeBarButton(true);
    return right1_;
}

const std::shared_ptr<Button>& BaseViewController::RightButton_2() {
    if (!right2_) right2_ = makeBarButton(true);
    return right2_;
}

const std::shared_ptr<Button>& BaseViewController::AddButton() {
    if (!add_) {
        const auto& d = DeviceProfile::current();
        double barHeight = navigationController() ? navigationController()->navigationBar().frame().height()
                                                  : d.navigationBarHeight;
        if (barHeight <= 0) barHeight = d.navigationBarHeight;
        double W = d.screenSize.width, H = d.screenSize.height;
        double y = H - (barHeight + firstWindowTopInset()) - 72 - (firstWindowBottomInset() + 49);
        add_ = std::make_shared<Button>(ButtonType::Custom, Rect{W - 72, y, 66, 66});
        add_->setImage(Image::named("button"));
        add_->titleLabel()->setFont(Font::system(13));
        add_->layer().cornerRadius = 28;
        add_->setClipsToBounds(true);
    }
    return add_;
}

void BaseViewController::ScanFrom(const foundation::Value&) {
    auto* nav = navigationController();
    if (!nav) return;
    auto camera = makeCamera();
    camera->hidesBottomBarWhenPushed = true;
    nav->push(camera, false);
}

std::vector<std::shared_ptr<VqFile>> BaseViewController::savePages(const std::vector<coreimage::ImagePtr>& images,
                                                                   const std::shared_ptr<VqFolder>& folder,
                                                                   const std::shared_ptr<VqDoc>& doc,
                                                                   std::int64_t beginOrder) {
    std::vector<std::shared_ptr<VqFile>> rows;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i]) continue;
        std::vector<std::uint8_t> data = images[i]->pngData();
        if (data.size() > 999'999) {
            std::vector<std::uint8_t> compressed;
            compressImage(images[i], 1.5, [&](std::vector<std::uint8_t> bytes, coreimage::ImagePtr) {
                compressed = std::move(bytes);
            });
            data = std::move(compressed);
        }
        if (data.empty()) continue;
        auto row = VQUserClass::SaveFileDataWithFolder(folder, data, doc, data, true,
                                                       beginOrder + static_cast<std::int64_t>(i));
        if (row) rows.push_back(std::move(row));
    }
    return rows;
}

void BaseViewController::saveFilesWithImage(std::vector<coreimage::ImagePtr> images, std::shared_ptr<VqFolder> folder,
                                            std::shared_ptr<VqDoc> doc, std::int64_t beginOrder,
                                            SaveFilesBlock completion) {
    // The overlay is queued first, the save after it, so the overlay is up
    // while the pages are written and goes once they are.
    ProgressHUD::shared().show();
    foundation::RunLoop::main().post([images = std::move(images), folder = std::move(folder), doc = std::move(doc),
                                      beginOrder, completion = std::move(completion)] {
        auto rows = savePages(images, folder, doc, beginOrder);
        ProgressHUD::shared().dismiss();
        if (completion) completion(std::move(rows));
    });
}

void BaseViewController::ChooseType(int type, ViewController& controller) {
    controller.dismiss(true);
    if (type == 0) chooseFromAlbum();
    else if (type == 1) chooseFromCamera();
}

void BaseViewController::chooseFromCamera() {
    auto* nav = navigationController();
    if (!nav) return;
    auto camera = makeCamera();
    camera->hidesBottomBarWhenPushed = true;
    nav->push(camera, true);
}

void BaseViewController::chooseFromAlbum() {
    if (albumOpener()) albumOpener()(*this);
}

void BaseViewController::selectedTapTabBarItems(TabBarItem& item) {
    item.titleTextAttributes[ControlStateSelected] = {Font::system(13), Color::black()};
}

void BaseViewController::unSelectedTapTabBarItems(TabBarItem& item) {
    item.titleTextAttributes[ControlStateNormal] = {Font::system(13), Color::black()};
}

