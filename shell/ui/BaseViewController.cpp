#include "shell/ui/BaseViewController.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "Tools/Image/ImageCompression.h"
#include "Tools/Image/ImportQueue.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/StopPoint.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/NewPageFiles.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"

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

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the files of the page an image makes (any thread): its PNG while
// that comes to at most 999,999 bytes (the encode stops at the limit), else
// the image compressed to 1.5 MB as JPEG, twice (the page and its original),
// and the placeholder shrunk from the image (not decoded again from those
// bytes). Nothing for no image or when
// nothing could be encoded. `pngThreads` as for pngDataWithin: one when
// other pages are written beside it.
std::optional<newpage::WrittenFiles> writePage(const coreimage::ImagePtr& image, const std::string& dir,
                                               const newpage::FileNamer& namer, std::int64_t order,
                                               int pngThreads = 0) {
    if (!image) return std::nullopt;
    auto png = image->pngDataWithin(999'999, pngThreads);
    Bytes data = png ? std::move(*png) : compressImageData(image, 1.5);
    if (data.empty()) return std::nullopt;
    return newpage::writeFiles(dir, namer, order, data, data, newpage::placeholderData(data, *image));
}

// The document's directory, made when missing; empty when there is none.
std::string pagesDirectory(const std::shared_ptr<VqDoc>& doc) {
    std::string dir = doc ? doc->docAbsolutePath() : "";
    if (dir.empty() || !VQUserClass::NewDocsByPath(dir)) return "";
    return dir;
}

// One save of images as pages: the files written on the import queue, the
// rows made on the main loop in image order, one a turn.
struct PageSave {
    std::vector<coreimage::ImagePtr> images;
    std::vector<std::optional<newpage::WrittenFiles>> written;
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::size_t next = 0;  // the main loop's, as are the rows
    std::vector<std::shared_ptr<VqFile>> rows;
    std::shared_ptr<VqDoc> doc;
    std::int64_t beginOrder = 0;
    BaseViewController::SaveFilesBlock completion;
    bool finished = false;

    // Main loop: the row of the next page once its files are written, then
    // another turn for the one after when it is ready too; after the last
    // the overlay goes and the completion gets the rows.
    static void writeReady(const std::shared_ptr<PageSave>& save) {
        if (save->finished) return;
        const std::size_t count = save->written.size();
        if (save->next < count) {
            if (!save->ready[save->next].load(std::memory_order_acquire)) return;  // its worker hands back later
            auto& files = save->written[save->next];
            if (files) {
                auto row = newpage::addRow(save->doc, save->beginOrder + std::int64_t(save->next), *files);
                if (row) save->rows.push_back(std::move(row));
                foundation::stopPoint("import-row");
            }
            files.reset();
            ++save->next;
            if (save->next < count) {
                if (save->ready[save->next].load(std::memory_order_acquire))
                    foundation::dispatch_async(foundation::mainQueue(), [save] { writeReady(save); });
                return;
            }
        }
        save->finished = true;
        ProgressHUD::shared().dismiss();
        auto completion = std::move(save->completion);
        if (completion) completion(std::move(save->rows));
    }
};

}  // namespace

std::vector<std::shared_ptr<VqFile>> BaseViewController::savePages(const std::vector<coreimage::ImagePtr>& images,
                                                                   const std::shared_ptr<VqFolder>&,
                                                                   const std::shared_ptr<VqDoc>& doc,
                                                                   std::int64_t beginOrder) {
    std::vector<std::shared_ptr<VqFile>> rows;
    const std::string dir = pagesDirectory(doc);
    if (dir.empty()) return rows;
    const auto namer = newpage::fileNamer();
    for (size_t i = 0; i < images.size(); ++i) {
        const std::int64_t order = beginOrder + static_cast<std::int64_t>(i);
        auto written = writePage(images[i], dir, namer, order);
        if (!written) continue;
        if (auto row = newpage::addRow(doc, order, *written)) rows.push_back(std::move(row));
    }
    return rows;
}

void BaseViewController::saveFilesWithImage(std::vector<coreimage::ImagePtr> images, std::shared_ptr<VqFolder>,
                                            std::shared_ptr<VqDoc> doc, std::int64_t beginOrder,
                                            SaveFilesBlock completion) {
    // The overlay is up while the images are encoded and written on the
    // import queue; the main loop goes on drawing meanwhile. The save holds
    // its document and images itself: leaving the screen loses no page.
    ProgressHUD::shared().show();
    auto save = std::make_shared<PageSave>();
    save->images = std::move(images);
    save->written.resize(save->images.size());
    save->ready = std::make_unique<std::atomic<bool>[]>(save->images.size());
    save->doc = std::move(doc);
    save->beginOrder = beginOrder;
    save->completion = std::move(completion);
    const std::string dir = pagesDirectory(save->doc);
    if (save->images.empty() || dir.empty()) {
        save->next = save->images.size();
        return foundation::dispatch_async(foundation::mainQueue(), [save] { PageSave::writeReady(save); });
    }
    const auto namer = newpage::fileNamer();
    // Several pages keep the import's workers busy: each page's PNG is then
    // deflated on its worker alone, and no band is deflated in vain.
    const int pngThreads = save->images.size() > 1 ? 1 : 0;
    for (std::size_t i = 0; i < save->images.size(); ++i)
        importQueue().async([save, i, dir, namer, pngThreads] {
            save->written[i] =
                writePage(save->images[i], dir, namer, save->beginOrder + std::int64_t(i), pngThreads);
            save->images[i].reset();  // its pixels go as soon as its files are written
            save->ready[i].store(true, std::memory_order_release);
            foundation::dispatch_async(foundation::mainQueue(), [save] { PageSave::writeReady(save); });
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

