/*
 * Lets the user look through the pages of a capture and add, rotate, adjust, delete, retake,
 * reorder, sign or mark them as cover. imageArray holds the pages and currentIndex the one in
 * view; the pager reports swipes back through ReturnCurrentIndex, and the tools act on that index.
 * Tools that leave for the camera or the crop screen first save the index in the user defaults. On
 * return, viewWillAppear asks for a reload, which the next layout pass carries out and which picks
 * the saved index up again.
 */
#include "capture/VQCameraDetailsVC.h"

#include "capture/VQCameraVC.h"

#include <algorithm>

#include "Tools/Image/ImageCompression.h"
#include "documents/VQReorderDocVC.h"
#include "editing/signature/VQAddSignVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }

// Taken from the first window; before any window exists, the device profile's values stand in.
EdgeInsets windowInsets() {
    auto windows = Application::shared().windows();
    if (!windows.empty()) return windows.front()->windowSafeAreaInsets();
    return DeviceProfile::current().safeAreaInsets;
}

// Holds the zero-based page index while another screen is on top. reloadImageView clears it once
// read, so it serves for one return only.
const char* kLastIndex = "CameraDetailsLastIndes";

}  // namespace

VQCameraDetailsVC::VQCameraDetailsVC() : BaseViewController("VQCameraDetailsVC") {}

std::shared_ptr<VQCameraDetailsVC> VQCameraDetailsVC::fromArgs(const foundation::Dictionary& args) {
    auto vc = std::make_shared<VQCameraDetailsVC>();
    // The lambda returns a reference, so the value for a missing key must be static: a local one
    // would be gone before the caller read it.
    auto get = [&](const char* k) -> const foundation::Value& {
        static const foundation::Value nil;
        auto it = args.find(k);
        return it == args.end() ? nil : it->second;
    };
    vc->vqDoc = get("vqDoc").objectAs<VqDoc>();
    for (auto& v : get("imageArray").array())
        if (auto f = v.objectAs<VqFile>()) vc->imageArray.push_back(f);
    vc->toolsType = std::uint64_t(get("toolsType").asInt());
    vc->retakeIndex = get("retakeIndex").asInt();
    vc->fromWhere = get("fromWhere").asString();
    vc->retakeFilePk = get("retakeFilePk").asString();
    vc->hidesBottomBarWhenPushed = true;
    return vc;
}

// Built on first use and then kept. It needs self(), so the screen must already be owned by a
// shared pointer. The first height leaves room for the bars: with a screen of 844, a navigation
// bar of 44 and insets of 47 and 34, it is 844 - 91 - 83 = 670. viewDidLayoutSubviews later sets
// the frame from the real bounds.
const std::shared_ptr<ImagePreview>& VQCameraDetailsVC::ImageView() {
    if (!imageView_) {
        const auto& d = DeviceProfile::current();
        const auto in = windowInsets();
        const double h = d.screenSize.height - (d.navigationBarHeight + in.top) - (in.bottom + 49);
        imageView_ = ImagePreview::make({0, 0, d.screenSize.width, h});
        imageView_->setBackgroundColor(Color::rgb255(247, 249, 250));
        imageView_->delegate = std::static_pointer_cast<VQCameraDetailsVC>(self());
    }
    return imageView_;
}

void VQCameraDetailsVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    root->setBackgroundColor(Color::rgb255(247, 249, 250));
    setView(root);
    toolsView = std::make_shared<View>();
    toolsView->setBackgroundColor(Color::white());
    root->addSubview(toolsView);
    const std::vector<std::pair<std::string, std::string>> tools = {
        {"Button_AddPage", "toolbar_icon_addpage"}, {"Button_Rotate", "toolbar_icon_rotate"},
        {"Button_Adjust", "toolbar_icon_adjust"},   {"Normal_Delete", "toolbar_icon_delete"},
        {"Button_More", "toolbar_icon_more"}};
    // Pointers to the members, in the same order as the tools above, so the loop can fill them.
    // The order decides what a button does, not its name: filterBtn carries Rotate and cropBtn
    // carries Adjust.
    std::vector<std::shared_ptr<Button>*> outlets = {&addBtn, &filterBtn, &cropBtn, &deleteBtn, &moreBtn};
    for (size_t i = 0; i < tools.size(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        // The tag, 10 to 14, ties things together: it picks the title in viewDidLoad, the column
        // in the layout and the action in toolsAction.
        b->tag = 10 + int(i);
        b->setImage(Image::named(tools[i].second));
        b->accessibilityIdentifier = tools[i].second;
        b->setTitleColor(Color::rgb255(51, 51, 51));
        b->titleLabel()->setFont(Font::system(12));
        *outlets[i] = b;
        toolsView->addSubview(b);
    }
    coverImage = std::make_shared<uikit::ImageView>(Rect{16, 16, 24, 24});
    coverImage->setContentMode(ContentMode::ScaleAspectFit);
    coverImage->setImage(Image::named("icon_cover_sel"));
    coverImage->accessibilityIdentifier = "coverImage";
    coverImage->setHidden(true);
    root->addSubview(coverImage);
}

void VQCameraDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const auto in = windowInsets();
    // Indexed by tag - 10, so this order must match the tools in loadView.
    const std::vector<std::string> keys = {"Button_AddPage", "Button_Rotate", "Button_Adjust", "Normal_Delete",
                                           "Button_More"};
    // The buttons belong to this screen, so their actions hold it weakly; a shared pointer here
    // would make a cycle that keeps the screen alive for good.
    std::weak_ptr<VQCameraDetailsVC> weak = std::static_pointer_cast<VQCameraDetailsVC>(self());
    for (auto* b : {&addBtn, &filterBtn, &cropBtn, &deleteBtn, &moreBtn}) {
        auto& button = *b;
        button->setTitle(localizedText(keys[size_t(button->tag - 10)]));
        VQButton::imagePositionStyle(*button, 2, 3);
        if (in.top < 44) button->titleEdgeInsets.bottom += 7;
        button->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto me = weak.lock()) me->toolsAction(c.tag);
        });
    }
    auto& back = LeftBackbButton();
    back->accessibilityIdentifier = "icon_back";
    back->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->BackAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    auto& save = RightButton();
    save->setTitle(localizedText("Button_Save"));
    save->setTitleColor(VQColor::VQMainColor());
    save->setFrame({0, 0, std::max(70.0, save->titleLabel()->intrinsicContentSize().width + 8), save->frame().height()});
    save->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->SaveAction();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(save));

    auto& pager = ImageView();
    // At index 0 the pager lies beneath the toolbar and the cover badge, which loadView has
    // already added.
    view()->insertSubview(pager, 0);
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto me = weak.lock()) me->FileHadAddSignAction(n.object);
        },
        "FileHadAddSign");
    // The row of buttons is 49 high and the bottom inset comes on top: an inset of 34 gives 83.
    // The layout places both the toolbar and the pager by it.
    toolsHeight = in.bottom + 49;
    VQLoadingView::sharedManager().dismissLoad();
}

void VQCameraDetailsVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The reload waits for the layout pass, where the pager gets its frame before it is given its
    // pages and scrolled. This runs on each appearance, so changes made by a screen that was on
    // top show as well.
    needsReload_ = true;
    view()->setNeedsLayout();
}

void VQCameraDetailsVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (auto* nav = navigationController())
        if (auto& t = nav->navigationBar().titleLabel()) t->setAlpha(1);
}

void VQCameraDetailsVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const auto b = view()->bounds();
    toolsView->setFrame({0, b.height() - toolsHeight, b.width(), toolsHeight});
    // Five equal columns: at a width of 390 each is 78, and the delete button with tag 13 starts
    // at 3 x 78 = 234.
    const double bw = b.width() / 5;
    for (auto* btn : {&addBtn, &filterBtn, &cropBtn, &deleteBtn, &moreBtn})
        (*btn)->setFrame({bw * double((*btn)->tag - 10), 0, bw, 49});
    auto& pager = ImageView();
    Rect pf{0, 0, b.width(), std::max(0.0, b.height() - toolsHeight)};
    if (pager->frame() != pf) pager->setFrame(pf);
    if (needsReload_) {
        // Cleared before the call, so a layout pass set off during the reload does not start a
        // second one.
        needsReload_ = false;
        reloadImageView();
    }
}

void VQCameraDetailsVC::showCoverBadge() {
    // The index is checked first because the list may be empty or shorter than before; with no
    // such page the badge is hidden.
    const bool cover = currentIndex >= 0 && size_t(currentIndex) < imageArray.size() &&
                       imageArray[size_t(currentIndex)]->isCover();
    coverImage->setHidden(!cover);
    // On the page's corner, wherever the fitted picture sits in the pager.
    if (cover) ImageView()->pinToCurrentImage(*coverImage, ImagePreview::kCoverBadgeInset);
}

// Gives the pager the current pages, makes sure there is a cover, then settles which page to show.
// A saved index wins over currentIndex, and the result is brought into range before the pager
// scrolls to it.
void VQCameraDetailsVC::reloadImageView() {
    // The cover badge is created in loadView, so the view must be loaded before showCoverBadge
    // touches it.
    if (!isViewLoaded()) view();
    auto& pager = ImageView();
    pager->setFiles(imageArray);
    const bool anyCover = std::any_of(imageArray.begin(), imageArray.end(), [](auto& f) { return f->isCover(); });
    // The first page becomes the cover only if neither these pages nor the document has one. A
    // cover outside this list is respected. This also covers the case where deleteAction has just
    // removed the cover.
    if (!anyCover && vqDoc && !vqDoc->coverFile() && !imageArray.empty()) {
        imageArray.front()->setIsCover(true);
        DataManager::shareInstance()->save();
    }
    // toolsType 1 starts on the last page, index 4 of 5 pages. It is reset so that later reloads
    // keep the user's place, and the saved index is dropped because it would override the choice
    // further down.
    if (toolsType == 1) {
        currentIndex = std::int64_t(imageArray.size()) - 1;
        toolsType = 0;
        VQUserDefaults::SetNilForKey(kLastIndex);
    }
    showCoverBadge();
    auto last = VQUserDefaults::GetDataforKey(kLastIndex);
    if (!last.isNil()) {
        // A value left by an earlier capture may lie outside these pages.
        currentIndex = std::clamp<std::int64_t>(last.asInt(), 0, std::max<std::int64_t>(0, std::int64_t(imageArray.size()) - 1));
        VQUserDefaults::SetNilForKey(kLastIndex);
    }
    // Covers the case without a saved index, for instance when the list has become shorter. An
    // empty list ends at index 0, and the pager is then not scrolled.
    if (currentIndex >= std::int64_t(imageArray.size())) currentIndex = std::max<std::int64_t>(0, std::int64_t(imageArray.size()) - 1);
    if (currentIndex < 0) currentIndex = 0;
    if (!imageArray.empty()) pager->ScrollToIndex(currentIndex);
}

void VQCameraDetailsVC::ReturnCurrentIndex(std::int64_t n, std::int64_t, const std::shared_ptr<VqFile>&) {
    // n counts from 1: page 3 of 5 gives the title "3/5" and currentIndex 2. Numbers outside the
    // list are ignored, so currentIndex does not take a bad value from here.
    if (n < 1 || n > std::int64_t(imageArray.size())) return;
    setTitle(std::to_string(n) + "/" + std::to_string(imageArray.size()));
    currentIndex = n - 1;
    showCoverBadge();
}

void VQCameraDetailsVC::FileHadAddSignAction(const foundation::Value& object) {
    // The message carries the index and the signed page. The page replaces the one at that index
    // only if both are present and the index is in range.
    auto index = object["currentIndex"];
    auto page = object["VqFile"].objectAs<VqFile>();
    if (!index.isNil() && page && index.asInt() >= 0 && size_t(index.asInt()) < imageArray.size())
        imageArray[size_t(index.asInt())] = page;
    ImageView()->ReloadUI();
}

// ---- Tools ----

void VQCameraDetailsVC::toolsAction(int tag) {
    switch (tag) {
        case 10: addPageAction(); break;
        case 11: rotateAction(); break;
        case 12: adjustAction(); break;
        case 13: deleteOrRetakeAction(); break;
        case 14: moreAction(); break;
        default: break;
    }
}

// Searches the navigation stack from the bottom and runs `use` on the first camera screen. The
// comma drops what `use` returns, so the result says only whether a camera was found. Without one,
// adding and retaking do nothing.
template <class Use>
bool VQCameraDetailsVC::withFirstCamera(Use use) const {
    auto* nav = navigationController();
    if (!nav) return false;
    for (auto& vc : nav->viewControllers()) {
        if (auto* c = dynamic_cast<VQCameraVC*>(vc.get())) return use(*c), true;
    }
    return false;
}

template <class Camera>
void VQCameraDetailsVC::restoreAutoDetection(Camera& camera) const {
    // Mode "0" turns detection on and "1", also assumed when there is no setting, turns it off.
    // Mode "2" follows the last state used, where again "0" stands for on: mode "2" with a
    // remembered "0" switches it on.
    auto setting = VQUserClass::Setting();
    const std::string mode = setting ? setting->other1() : "1";
    // The switch the detector reads follows the button: never shown on while off.
    if (mode == "2") camera.setAutoDetection(VQUserDefaults::GetDataforKey("AutoDetectionLast").asString() == "0");
    else camera.setAutoDetection(mode == "0");
}

// Goes back to the camera already in the stack instead of opening another. The camera receives the
// pages so far and the place of the next one: a document with 5 pages gives fileOrder 6, no
// document gives 1. The pop comes last, once the camera has its new state.
void VQCameraDetailsVC::addPageAction() {
    withFirstCamera([this](auto& camera) {
        restoreAutoDetection(camera);
        if (vqDoc) camera.setDocname(vqDoc->name());
        camera.lastSaveFiles = imageArray;
        camera.OriginFiles.clear();
        camera.reloadAppear();
        camera.fileOrder = vqDoc ? std::int64_t(vqDoc->doc_file().size()) + 1 : 1;
        camera.toolsType = 1;
        camera.retakeFilePk = imageArray.empty() ? "" : imageArray.back()->filePk();
        VQUserDefaults::SaveData(foundation::Value(currentIndex), kLastIndex);
        navigationController()->popTo(&camera, true);
    });
}

void VQCameraDetailsVC::rotateAction() {
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    auto page = imageArray[size_t(currentIndex)];
    // Page images are stored upright, so a quarter turn clockwise as shown is code 3.
    auto turned = imageRotation(page->fileImage(), 3);
    // The index is kept apart from currentIndex, so the result goes to the page that was turned.
    const auto index = size_t(currentIndex);
    compressImage(turned, 1.5, [this, page, index](std::vector<std::uint8_t> data, coreimage::ImagePtr image) {
        if (!image) return;
        // The call may hand back a different page object, so the list takes the returned one. The
        // pager then gets the list anew and is scrolled to the page in view.
        auto changed = VQUserClass::ChangeImageWithFile(page, &data, image);
        if (changed && index < imageArray.size()) imageArray[index] = changed;
        ImageView()->setFiles(imageArray);
        ImageView()->ScrollToIndex(currentIndex);
    });
}

// Works out where the page's picture will sit on the crop screen, so adjustAction can pass the
// frame along. The original picture is preferred, then the page's current one; a size of 1 x 1
// stands in when neither loads, which keeps both sides above zero.
Rect VQCameraDetailsVC::cropFrameFor(const std::shared_ptr<VqFile>& page) const {
    const auto& d = DeviceProfile::current();
    const auto in = windowInsets();
    // The screen as it stands (turned or not), not the upright screen.
    auto* self = const_cast<VQCameraDetailsVC*>(this);
    // view() is not const, hence the cast above. Asking isViewLoaded() first means this const
    // method does not load the view as a side effect.
    const double H = isViewLoaded() ? self->view()->bounds().height() : d.screenSize.height;
    const double W = isViewLoaded() ? self->view()->bounds().width() : d.screenSize.width;
    coreimage::ImagePtr original;
    if (page) original = coreimage::Image::fromFile(page->fileOriginImagePath());
    if (!original && page) original = page->fileImage();
    cv::Size2d size = original ? cv::Size2d(original->width(), original->height()) : cv::Size2d(1, 1);
    if (isPad()) {
        auto r = contentSizeWithBounds(size, cv::Rect2d(36, in.top + 16, W - 72, H - 114 - 16 - in.top - 36));
        return {r.x + 36, r.y + in.top + 16, r.width, r.height};
    }
    // On the phone the box spans the full width, less 94 and the insets in height: 844 high with
    // insets of 47 and 34 leaves 669. The top inset is added back afterwards to turn the result
    // into screen coordinates.
    auto r = contentSizeWithBounds(size, cv::Rect2d(0, in.top, W, H - 94 - in.bottom - in.top));
    return {r.x, r.y + in.top, r.width, r.height};
}

void VQCameraDetailsVC::adjustAction() {
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    auto page = imageArray[size_t(currentIndex)];
    auto frame = cropFrameFor(page);
    foundation::Dictionary args;
    args["layout"] = foundation::Value(isPad() ? "VQCropVC_iPad" : "VQCropVC");
    args["toolsType"] = foundation::Value(std::int64_t(2));
    foundation::Array deal;
    for (auto& f : imageArray) deal.push_back(foundation::Value(f));
    args["dealFiles"] = foundation::Value(deal);
    args["fromWhere"] = foundation::Value("VQCameraDetailsVC");
    args["vqFile"] = foundation::Value(page);
    // The order is x, y, width, height; the receiver has only the positions to go by.
    args["imageViewContenSize"] =
        foundation::Value(foundation::Array{frame.x(), frame.y(), frame.width(), frame.height()});
    auto crop = VQScreenMakers::makeOrPlaceholder("VQCropVC", args);
    // Saved before the push, so the reload on return shows the same page again.
    VQUserDefaults::SaveData(foundation::Value(currentIndex), kLastIndex);
    navigationController()->push(crop, true);
}

void VQCameraDetailsVC::deleteOrRetakeAction() {
    auto alert = std::make_shared<AlertController>(localizedText("Alert_DeletePage"), "",
                                                   isPad() ? AlertController::Style::Alert
                                                           : AlertController::Style::ActionSheet);
    alert->titleFont = Font::system(18);
    alert->titleColor = Color::black();
    std::weak_ptr<VQCameraDetailsVC> weak = std::static_pointer_cast<VQCameraDetailsVC>(self());
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Cancel);
    cancel->titleColor = Color::rgb255(51, 51, 51);
    auto retake = alert->addAction(localizedText("Alert_Retake"), AlertAction::Style::Default, [weak](AlertAction&) {
        if (auto me = weak.lock()) me->retakeAction();
    });
    retake->titleColor = Color::rgb255(51, 51, 51);
    auto del = alert->addAction(localizedText("Button_Delete"), AlertAction::Style::Destructive, [weak](AlertAction&) {
        if (auto me = weak.lock()) me->deleteAction();
    });
    del->titleColor = Color::red();
    alert->dismissOnTapOutside = true;
    present(alert, true);
}

// Sends the camera back to replace the page in view. takeIndex counts from 1, so index 2 becomes
// 3, and retakeFilePk names the page to be replaced, where addPageAction passes the last page
// instead.
void VQCameraDetailsVC::retakeAction() {
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    withFirstCamera([this](auto& camera) {
        restoreAutoDetection(camera);
        camera.takeIndex = currentIndex + 1;
        if (vqDoc) camera.setDocname(vqDoc->name());
        camera.toolsType = 2;
        camera.lastSaveFiles = imageArray;
        camera.OriginFiles.clear();
        camera.fileOrder = 1;
        camera.retakeFilePk = imageArray[size_t(currentIndex)]->filePk();
        VQUserDefaults::SaveData(foundation::Value(currentIndex), kLastIndex);
        // The camera sets its session up again.
        camera.reloadAppear();
        navigationController()->popTo(&camera, true);
    });
}

// A camera at the bottom of the stack means the navigation controller was presented for the
// capture, so it is dismissed as a whole. Otherwise the iPad dismisses it too, and the phone
// returns to the root screen.
void VQCameraDetailsVC::leaveCapture() {
    auto* nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    if (!stack.empty() && stack.front()->className() == "VQCameraVC") {
        nav->dismiss(true);
        return;
    }
    if (isPad()) nav->dismiss(true);
    else nav->popToRoot(true);
}

void VQCameraDetailsVC::deleteAction() {
    if (imageArray.empty()) return;
    // The last page is not removed from the list: the screen closes instead of showing an empty
    // pager, and a document that was never saved is deleted with it.
    if (imageArray.size() == 1) {
        if (vqDoc && !vqDoc->isSave()) VQUserClass::DeleteDoc(vqDoc);
        leaveCapture();
        return;
    }
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    VQUserClass::DeleteFile(imageArray[size_t(currentIndex)]);
    imageArray.erase(imageArray.begin() + currentIndex);
    // Deleting the last of 5 pages, index 4, leaves 4 pages, so the index moves to 3. After any
    // other deletion it stays and now points to the page that followed.
    if (currentIndex >= std::int64_t(imageArray.size())) currentIndex = std::int64_t(imageArray.size()) - 1;
    // The stored order counts from 1 without gaps, so each remaining page is numbered again from
    // its place in the list.
    for (size_t i = 0; i < imageArray.size(); ++i) {
        imageArray[i]->setFileOrder(std::int64_t(i) + 1);
        DataManager::shareInstance()->save();
    }
    reloadImageView();
}

void VQCameraDetailsVC::moreAction() {
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    auto page = imageArray[size_t(currentIndex)];
    auto sheet = std::make_shared<VQDocMoreVC>();
    sheet->InteractionEnabled = true;
    sheet->vqFile = page;
    // The order of these titles sets the row numbers that DocMoreDidSelectedIndexPath switches on,
    // and the icons below must follow it too.
    sheet->titleArray = {localizedText("Button_Reorder"), localizedText("Button_SetasCover"),
                         localizedText("Button_AddSignature")};
    sheet->imageArray = {"more_options_reorder", page->isCover() ? "icon_cover_sel" : "toolbar_icon_cover",
                         "icon_Signature"};
    sheet->docMoreType = 2;
    sheet->delegate = std::static_pointer_cast<VQCameraDetailsVC>(self());
    // Called for its effect: it loads the view, so that titleLbl exists when its text is set. The
    // rows and the type are filled in before that.
    sheet->view();
    sheet->titleLbl->setText(localizedText("Alert_MoreOptions"));
    if (isPad()) {
        sheet->modalPresentationStyle = ModalPresentationStyle::Popover;
        sheet->preferredContentSize = sheet->popoverSize();
        sheet->popoverSourceView = moreBtn;
        sheet->popoverSourceRect = moreBtn->bounds();
        present(sheet, true);
    } else {
        sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        present(sheet, false);
    }
}

void VQCameraDetailsVC::DocMoreDidSelectedIndexPath(const IndexPath& ip, const std::string&, std::uint64_t,
                                                    VQDocMoreVC&) {
    switch (ip.row) {
        case 0: reorderRow(); break;
        case 1: setCoverRow(); break;
        case 2: addSignatureRow(); break;
        default: break;
    }
}

void VQCameraDetailsVC::reorderRow() {
    std::weak_ptr<VQCameraDetailsVC> weak = std::static_pointer_cast<VQCameraDetailsVC>(self());
    // Runs when the reorder screen delivers its new order, possibly after this screen has gone,
    // hence the weak pointer. The list is replaced as a whole and handed to the pager.
    auto result = [weak](const std::vector<std::shared_ptr<VqFile>>& pages) {
        if (auto me = weak.lock()) {
            me->imageArray = pages;
            me->ImageView()->setFiles(me->imageArray);
        }
    };
    foundation::Dictionary args;
    args["vqDoc"] = foundation::Value(vqDoc);
    foundation::Array pages;
    for (auto& f : imageArray) pages.push_back(foundation::Value(f));
    args["vqFiles"] = foundation::Value(pages);
    if (isPad()) {
        args["contentType"] = foundation::Value(std::int64_t(6));
        args["reorderResult"] = VQReorderResultHolder::wrap(result);
        if (auto pop = VQScreenMakers::make("VQPopContentVC_iPad", args)) {
            pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
            present(pop, false);
            return;
        }
    }
    // The reorder screen itself (on iPad too while the pop-over container is not there).
    auto reorder = std::make_shared<VQReorderDocVC>();
    reorder->vqDoc = vqDoc;
    reorder->vqFiles = imageArray;
    reorder->reorderResult = result;
    navigationController()->push(reorder, true);
}

void VQCameraDetailsVC::setCoverRow() {
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    auto page = imageArray[size_t(currentIndex)];
    if (page->isCover()) return;
    // Covers are cleared in the document and in imageArray, since either may hold a page the other
    // lacks. Only then is the new one set, so a single cover remains among them, and one save
    // stores the whole change.
    if (auto doc = page->file_doc()) {
        for (auto& f : doc->doc_file())
            if (f->isCover()) f->setIsCover(false);
    }
    for (auto& f : imageArray)
        if (f->isCover()) f->setIsCover(false);
    page->setIsCover(true);
    DataManager::shareInstance()->save();
    showCoverBadge();
}

void VQCameraDetailsVC::addSignatureRow() {
    if (currentIndex < 0 || size_t(currentIndex) >= imageArray.size()) return;
    auto page = imageArray[size_t(currentIndex)];
    auto setting = VQUserClass::Setting();
    // Decides the route: with a stored signature the user goes straight to placing it on the page,
    // without one to the screen for adding a signature. On the iPad the same choice is passed as
    // contentType 9 or 8.
    const bool hasSignature = setting && setting->signature();
    std::weak_ptr<VQCameraDetailsVC> weak = std::static_pointer_cast<VQCameraDetailsVC>(self());
    // The index comes back with the signed page, so the right entry is replaced even if another
    // page is in view by then. A missing page or an index out of range changes nothing in the
    // list, but the pager is still refreshed.
    auto signResult = [weak](std::int64_t index, const std::shared_ptr<VqFile>& signedPage) {
        auto me = weak.lock();
        if (!me) return;
        if (index >= 0 && size_t(index) < me->imageArray.size() && signedPage) me->imageArray[size_t(index)] = signedPage;
        me->ImageView()->setFiles(me->imageArray);
        me->ImageView()->ScrollToIndex(me->currentIndex);
    };
    if (isPad()) {
        // Through the pop-over container once it is there.
        foundation::Dictionary args;
        args["vqFile"] = foundation::Value(page);
        args["currentIndex"] = foundation::Value(currentIndex);
        args["contentType"] = foundation::Value(std::int64_t(hasSignature ? 9 : 8));
        if (hasSignature) args["signResult"] = VQSignResultHolder::wrap(signResult);
        if (auto pop = VQScreenMakers::make("VQPopContentVC_iPad", args)) {
            pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
            present(pop, false);
            return;
        }
    }
    if (hasSignature) {
        auto placement = VQFileAddSignVC::make();
        placement->vqFile = page;
        placement->currentIndex = currentIndex;
        placement->signResult = signResult;
        navigationController()->push(placement, true);
        return;
    }
    auto pad = std::make_shared<VQAddSignVC>();
    pad->viewFrame = view()->frame();
    pad->vqfile = page;
    pad->currentIndex = currentIndex;
    navigationController()->push(pad, true);
}

// ---- Back ----

void VQCameraDetailsVC::BackAction() {
    // Going back means throwing the capture away, so the user is asked first, with the pages
    // listed. Answering no only closes the popup.
    auto confirm = VQFileMoveView::initWithFrame({0, 0, 301, 276});
    confirm->layer().cornerRadius = 10;
    confirm->setClipsToBounds(true);
    confirm->setIsDelete(true);
    confirm->setDataArray({imageArray.begin(), imageArray.end()});
    confirm->titleLbl->setText(localizedText("alert_DeleteAllItem"));
    std::weak_ptr<VQCameraDetailsVC> weak = std::static_pointer_cast<VQCameraDetailsVC>(self());
    auto presenter = VQFileMoveView::show(confirm, true);
    // The callback is stored in the view that the popup shows, so it refers to the popup weakly
    // and the two do not keep each other alive. It is set after show() because it needs the
    // presenter.
    std::weak_ptr<PopupPresenter> weakPopup = presenter;
    confirm->fileMoveResult = [weakPopup, weak](bool yes) {
        if (auto p = weakPopup.lock()) p->dismiss();
        if (!yes) return;
        if (auto me = weak.lock()) me->discardCapture();
    };
    backPopup_ = presenter;
}

void VQCameraDetailsVC::discardCapture() {
    // A document already saved stays and loses only the unsaved pages of this list; one never
    // saved is deleted whole.
    if (vqDoc && vqDoc->isSave()) {
        // Only this capture's new pages go: unsaved pages of other captures
        // (a camera's list for its next review) stay.
        for (auto& f : imageArray)
            if (!f->isSave()) VQUserClass::DeleteFile(f);
    } else if (vqDoc) {
        VQUserClass::DeleteDoc(vqDoc);
    }
    auto setting = VQUserClass::Setting();
    if (setting && setting->saveOrigin()) VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
    auto* nav = navigationController();
    if (!nav) return;
    const auto stack = nav->viewControllers();
    if (!stack.empty() && stack.front()->className() == "VQCameraVC") {
        nav->dismiss(true);
        return;
    }
    // Searched from the top, so the nearest screen wins: with a folder, a document and the camera
    // below this one, the user lands on the document. If none of the three is in the stack, the
    // root screen is shown.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto name = (*it)->className();
        if (name == "VQPageDetailsVC" || name == "VQDocDetailsVC" || name == "VQFolderDetailsVC") {
            nav->popTo(it->get(), true);
            return;
        }
    }
    nav->popToRoot(true);
}
