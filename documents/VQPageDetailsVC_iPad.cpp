/*
 * Shows one document's pages in a preview control and turns bar buttons, More rows and preview
 * callbacks into page operations. registerLayout builds the views that viewDidLoad fetches as
 * outlets; pages are read at the first layout pass. From then on showPage derives the badge, title
 * and OCR icon from files and currentIndex. files is the viewer's own list, so reloadDocs reads it
 * again from the document whenever VQNotiDocHadChanged arrives. currentIndex counts from 0, while
 * the title and ReturnCurrentIndex count from 1.
 */
#include "documents/VQPageDetailsVC_iPad.h"

#include <algorithm>

#include "Tools/Image/ImageCompression.h"
#include "documents/VQReorderDocVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseNavigationController.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

// Height of both bars. The preview takes the rest of the screen: a height of 1024 leaves 1024 - 2
// * 64 = 896.
constexpr double kBarHeight = 64;

// Gives null when the picture does not exist, so tinted() is not called on a null image.
ImagePtr whiteIcon(const std::string& name) {
    auto i = Image::named(name);
    return i ? i->tinted(Color::white()) : nullptr;
}

// The outlet name doubles as the accessibility identifier. With white false the icon keeps its own
// colours.
std::shared_ptr<Button> barButton(const std::string& outlet, const std::string& icon, const Rect& frame, bool white = true) {
    auto b = std::make_shared<Button>(ButtonType::Custom, frame);
    b->setImage(white ? whiteIcon(icon) : Image::named(icon));
    b->accessibilityIdentifier = outlet;
    return b;
}

}  // namespace

// Sizes everything for the whole screen and leaves it to the autoresizing masks to fit a smaller
// container. The outlet names set here must match the strings viewDidLoad asks for.
void VQPageDetailsVC_iPad::registerLayout() {
    Layouts::registerLayout("VQPageDetailsVC_iPad", [](Layouts::Result& out) {
        const Size s = DeviceProfile::current().screenSize;
        auto root = std::make_shared<View>(Rect{0, 0, s.width, s.height});
        root->setBackgroundColor(Color::rgb255(30, 30, 30));
        root->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        auto preview = ImagePreview::make({0, kBarHeight, s.width, s.height - 2 * kBarHeight});
        preview->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
        auto top = std::make_shared<View>(Rect{0, 0, s.width, kBarHeight});
        top->setBackgroundColor(Color::rgb255(70, 69, 69, 0.33));
        top->autoresizingMask = AutoresizingFlexibleWidth;
        // Left untinted here, like the filter button, because viewDidLoad gives both their white
        // icons.
        auto cancel = barButton("cancelBtn", "toolbar_icon_colse", {16, 10, 44, 44}, false);
        auto title = std::make_shared<Label>();
        title->setFrame({80, 10, s.width - 160, 44});
        title->autoresizingMask = AutoresizingFlexibleWidth;
        title->setFont(Font::named("SFProText-Regular", 17));
        title->setTextColor(Color::white());
        title->textAlignment = TextAlignment::Center;
        auto filter = barButton("filterBtn", "filter_toolbar_icon_filters", {s.width - 60, 10, 44, 44}, false);
        filter->autoresizingMask = AutoresizingFlexibleLeftMargin;
        for (auto& v : std::initializer_list<ViewPtr>{cancel, title, filter}) top->addSubview(v);
        // Only a starting place: showPage pins the badge to the picture when the page is the
        // cover.
        auto cover = std::make_shared<uikit::ImageView>(Rect{20, kBarHeight + 12, 28, 28});
        cover->setImage(Image::named("icon_cover_sel"));
        auto bottom = std::make_shared<View>(Rect{0, s.height - kBarHeight, s.width, kBarHeight});
        bottom->setBackgroundColor(Color::rgb255(70, 69, 69, 0.33));
        bottom->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin;
        // From the right: More, delete, save, share, rotate, recognise.
        const char* names[] = {"moreBtn", "deleteBtn", "saveBtn", "shareBtn", "rotationBtn", "ocrBtn"};
        const char* icons[] = {"pic_preview_more", "pic_preview_more_delete", "pic_preview_save", "pic_preview_share",
                               "pic_preview_revolve", "pic_preview_ocr"};
        // Right margin 24 plus a button width of 40, then 60 further left for each button. A width
        // of 1024 puts them at x = 960, 900, 840, 780, 720 and 660.
        double x = s.width - 24 - 40;
        for (int i = 0; i < 6; ++i) {
            // Delete (1) and recognise (5) keep their icons' own colours; showPage later swaps the
            // recognise icon untinted as well.
            auto b = barButton(names[i], icons[i], {x, 12, 40, 40}, i != 1 && i != 5);
            b->setBackgroundColor(Color::rgb255(138, 138, 138, 0.3));
            b->layer().cornerRadius = 20;
            b->autoresizingMask = AutoresizingFlexibleLeftMargin;
            bottom->addSubview(b);
            out.outlets[names[i]] = b;
            x -= 40 + 20;
        }
        // The preview goes in first so that the bars and the cover badge lie above it.
        for (auto& v : std::initializer_list<ViewPtr>{preview, top, cover, bottom}) root->addSubview(v);
        out.root = root;
        out.outlets["ImageView"] = preview;
        out.outlets["coverImage"] = cover;
        out.outlets["topView"] = top;
        out.outlets["bottomView"] = bottom;
        out.outlets["cancelBtn"] = cancel;
        out.outlets["titleLbl"] = title;
        out.outlets["filterBtn"] = filter;
    });
}

// The rotator has to be owned by a shared_ptr, since its start() calls shared_from_this() to stay
// alive during a turn that outlasts this screen.
VQPageDetailsVC_iPad::VQPageDetailsVC_iPad()
    : BaseViewController("VQPageDetailsVC_iPad"), rotator_(std::make_shared<VQPageTools::Rotator>()) {}

// Undoes the registration made in viewDidLoad.
VQPageDetailsVC_iPad::~VQPageDetailsVC_iPad() { VQNotification::removeObserver(this); }

std::shared_ptr<VQPageDetailsVC_iPad> VQPageDetailsVC_iPad::me() {
    return std::static_pointer_cast<VQPageDetailsVC_iPad>(self());
}

// Titles and icons are matched by position, so a new row needs an entry in both lists. Reordering
// and choosing a cover are offered from two pages up; a single page gets the signature row alone.
std::pair<std::vector<std::string>, std::vector<std::string>> VQPageDetailsVC_iPad::moreRows(std::size_t pageCount,
                                                                                             bool isCover) {
    if (pageCount >= 2)
        return {{"Button_Reorder", "Button_SetasCover", "Button_AddSignature"},
                {"more_options_reorder", isCover ? "icon_cover_sel" : "icon_cover", "icon_Signature"}};
    return {{"Button_AddSignature"}, {"icon_Signature"}};
}

// Fits the picture into a box at the origin, then moves the result by the box's real offset. With
// s = 24, cw = 1024 and a screen height of 1366 the box is 952 by 1176, and the offset is 36
// across and 40 down.
Rect VQPageDetailsVC_iPad::cropContentRect(Size image, double s, double cw, double screenHeight) {
    const Rect box{36, s + 16, cw - 72, screenHeight - 114 - 16 - s - 36};
    const cv::Rect2d fitted = contentSizeWithBounds({image.width, image.height}, {0, 0, box.width(), box.height()});
    return {fitted.x + 36, fitted.y + s + 16, fitted.width, fitted.height};
}

// Connects outlets, actions and callbacks but reads no pages; that waits for
// viewDidLayoutSubviews. The outlets must be fetched before the loop below, which adds actions to
// the buttons.
void VQPageDetailsVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::rgb255(30, 30, 30));
    ImageView = outletAs<ImagePreview>("ImageView");
    coverImage = outletAs<uikit::ImageView>("coverImage");
    topView = outlet("topView");
    bottomView = outlet("bottomView");
    titleLbl = outletAs<Label>("titleLbl");
    cancelBtn = outletAs<Button>("cancelBtn");
    filterBtn = outletAs<Button>("filterBtn");
    moreBtn = outletAs<Button>("moreBtn");
    deleteBtn = outletAs<Button>("deleteBtn");
    saveBtn = outletAs<Button>("saveBtn");
    shareBtn = outletAs<Button>("shareBtn");
    rotationBtn = outletAs<Button>("rotationBtn");
    ocrBtn = outletAs<Button>("ocrBtn");
    cancelBtn->setImage(whiteIcon("toolbar_icon_colse"));
    filterBtn->setImage(whiteIcon("filter_toolbar_icon_filters"));
    // The callbacks hold the screen weakly. It owns the buttons and the rotator, so a strong
    // capture would make a cycle and keep it alive for good.
    std::weak_ptr<VQPageDetailsVC_iPad> weak = me();
    for (auto& b : {cancelBtn, filterBtn, moreBtn, deleteBtn, saveBtn, shareBtn, rotationBtn, ocrBtn})
        b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            // A sender that is not a Button becomes null here, which toolsAction ignores.
            if (auto s = weak.lock()) s->toolsAction(dynamic_cast<Button*>(&c));
        });
    VQNotification::addObserver(
        weak, [weak](const foundation::Notification&) {
            if (auto s = weak.lock()) s->reloadDocs();
        },
        "VQNotiDocHadChanged");
    // Runs after each turn, also when nothing was written. The notification is posted even if the
    // viewer has gone, so other listeners still learn of the change; vqDoc stands in when the page
    // has no document of its own.
    rotator_->onWritten = [weak](const std::shared_ptr<VqFile>& page, const std::shared_ptr<VqFile>&) {
        auto doc = page ? page->file_doc() : nullptr;
        if (auto s = weak.lock()) {
            if (!doc) doc = s->vqDoc;
            s->currentFile = VQPageTools::pageAt(s->files, s->currentIndex);
        }
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged", doc ? foundation::Value(doc) : foundation::Value());
    };
}

// The screen draws its own top bar, so the navigation bar is hidden while it shows.
void VQPageDetailsVC_iPad::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

// The navigation bar returns only when the stack holds at least two screens; for a lone screen it
// stays hidden.
void VQPageDetailsVC_iPad::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController(); nav && nav->viewControllers().size() >= 2)
        nav->setNavigationBarHidden(false, animated);
}

// Layout passes repeat, for instance on rotation, so viewDidLayout lets the loading run once. It
// waits for this point so that the preview has its real size before it scrolls to the page.
void VQPageDetailsVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (viewDidLayout) return;
    viewDidLayout = true;
    files = vqDoc ? vqDoc->files() : VQPageTools::Pages{};
    ImageView->setFiles(files);
    ImageView->ScrollToIndex(currentIndex);
    showPage();
    // Attached last, so that page reports from the initial setFiles and scroll do not reach
    // ReturnCurrentIndex.
    ImageView->delegate = std::static_pointer_cast<ImagePreviewDelegate>(me());
}

// Brings everything that depends on the page into line; call it after changing files or
// currentIndex. The index is clamped to the list: 5 with three pages becomes 2. An empty list
// gives a null currentFile, which hides the badge.
void VQPageDetailsVC_iPad::showPage() {
    if (!files.empty()) currentIndex = std::clamp<std::int64_t>(currentIndex, 0, std::int64_t(files.size()) - 1);
    currentFile = VQPageTools::pageAt(files, currentIndex);
    coverImage->setHidden(!currentFile || !currentFile->isCover());
    if (!coverImage->isHidden()) ImageView->pinToCurrentImage(*coverImage, ImagePreview::kCoverBadgeInset);
    titleLbl->setText(std::to_string(currentIndex + 1) + "/" + std::to_string(files.size()));
    // Text in fileOther1 marks the page as recognised and selects the other icon.
    const bool recognised = currentFile && !currentFile->fileOther1().empty();
    ocrBtn->setImage(Image::named(recognised ? "pic_preview_t" : "pic_preview_ocr"));
}

// Called for a change to any document, without looking at which one. Before the view is loaded the
// outlets are null, hence the early return.
void VQPageDetailsVC_iPad::reloadDocs() {
    if (!vqDoc || !isViewLoaded()) return;
    files = vqDoc->files();
    if (currentIndex >= 0 && currentIndex < std::int64_t(files.size())) {
        ImageView->setFiles(files);
        ImageView->ScrollToIndex(currentIndex);
    }
    showPage();
}

// n counts from 1, so a report of 3 sets currentIndex to 2. Reports outside the current list are
// dropped, which keeps the index valid while pages are being replaced.
void VQPageDetailsVC_iPad::ReturnCurrentIndex(std::int64_t n, std::int64_t total, const std::shared_ptr<VqFile>&) {
    if (currentIndex < 0 || currentIndex >= std::int64_t(files.size())) return;
    if (n < 1 || n > std::int64_t(files.size())) return;
    titleLbl->setText(std::to_string(n) + "/" + std::to_string(total));
    currentIndex = n - 1;
    showPage();
}

// Each bar flips its own state; the cover badge is left as it is.
void VQPageDetailsVC_iPad::ImagePreviewTap(int) {
    topView->setHidden(!topView->isHidden());
    bottomView->setHidden(!bottomView->isHidden());
}

// The first screen of a stack cannot be popped, so in that case, or without a stack, a
// notification asks for the container to be closed.
void VQPageDetailsVC_iPad::cancelAction() {
    auto* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2) VQNotification::PostNotificationWithName("popContentDismiss");
    else nav->pop(true);
}

// Without a navigation stack the screen is given one of its own and shown full screen.
void VQPageDetailsVC_iPad::pushOrPresent(const ViewControllerPtr& vc) {
    if (auto* nav = navigationController()) nav->push(vc, true);
    else VQPageTools::presentInNavigation(*this, vc, true);
}

// Buttons are told apart by pointer. Close is handled before the page check, so it also works when
// there is no page; the others need one. The local copy keeps the page alive even if currentFile
// changes meanwhile.
void VQPageDetailsVC_iPad::toolsAction(const Button* b) {
    if (!b) return;
    if (b == cancelBtn.get()) return cancelAction();
    auto file = currentFile;
    if (!file) return;
    if (b == filterBtn.get()) {
        // The container may be narrower than the screen, so its width is used when its view is
        // loaded. The height is taken from the screen in both cases.
        const double s = DeviceProfile::current().safeAreaInsets.top;
        double cw = DeviceProfile::current().screenSize.width;
        if (auto pop = VQControllerClass::instance()->popContentVC; pop && pop->isViewLoaded()) cw = pop->view()->bounds().width();
        Size image{};
        if (auto origin = coreimage::Image::fromFile(file->fileOriginImagePath())) image = {double(origin->width()), double(origin->height())};
        const Rect r = cropContentRect(image, s, cw, DeviceProfile::current().screenSize.height);
        auto vc = VQPageTools::makeScreen("VQCropVC", {{"layout", foundation::Value("VQCropVC_iPad")},
                                                       {"vqFile", foundation::Value(file)},
                                                       {"fromWhere", foundation::Value("VQPageDetailsVC")},
                                                       {"imageViewContenSize", VQPageTools::rectValue(r)}});
        auto nav = std::make_shared<NavigationController_iPad>(vc);
        nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
        present(nav, true);
    } else if (b == ocrBtn.get()) {
        pushOrPresent(VQPageTools::makeScreen("VQOCRVC", {{"fileArray", foundation::Value(foundation::Array{foundation::Value(file)})}}));
    } else if (b == rotationBtn.get()) {
        // Returns at once; the result arrives later through onWritten.
        rotator_->turn(file);
    } else if (b == shareBtn.get()) {
        VQPageTools::presentPageShare(*this, files, currentIndex, true);
    } else if (b == saveBtn.get()) {
        VQPageTools::saveToPhotos(file);
    } else if (b == deleteBtn.get()) {
        // deleteAlert keeps the alert, and the alert keeps these callbacks, so they too hold the
        // screen weakly.
        std::weak_ptr<VQPageDetailsVC_iPad> weak = me();
        auto alert = VQPageTools::deletePageAlert(
            AlertController::Style::Alert, Color::black(),
            [weak] {
                if (auto s = weak.lock()) s->retakeCurrentPage();
            },
            [weak] {
                if (auto s = weak.lock()) s->deleteCurrentPage();
            });
        deleteAlert = alert;
        present(alert, true);
    } else if (b == moreBtn.get()) {
        auto sheet = VQPageTools::moreSheet(moreRows(files.size(), file->isCover()),
                                            std::static_pointer_cast<DocMoreDelegate>(me()), 3);
        VQPageTools::presentMoreSheet(*this, sheet, moreBtn);
    }
}

// Rows are recognised by their localized title, not their position, because positions shift: row 0
// is Reorder with several pages but Add Signature with one.
void VQPageDetailsVC_iPad::DocMoreDidSelectedIndexPath(const IndexPath& ip, const std::string&, std::uint64_t,
                                                       VQDocMoreVC& vc) {
    const size_t row = size_t(ip.row);
    // A negative row turns into a huge unsigned number and fails this same check.
    if (row >= vc.titleArray.size() || !currentFile) return;
    const std::string title = vc.titleArray[row];
    std::weak_ptr<VQPageDetailsVC_iPad> weak = me();
    if (title == localizedText("Button_Reorder")) {
        // The screen gets a copy: a cancelled reorder leaves the viewer's pages as they were.
        pushOrPresent(VQPageTools::reorderScreen(vqDoc, files, [weak](const VQPageTools::Pages& pages) {
            if (auto s = weak.lock()) {
                s->files = pages;
                s->ImageView->setFiles(s->files);
            }
        }));
    } else if (title == localizedText("Button_SetasCover")) {
        // With false, choosing the page that is already the cover still saves and notifies.
        VQPageTools::setCover(currentFile, false, vqDoc);
        coverImage->setHidden(false);
        ImageView->pinToCurrentImage(*coverImage, ImagePreview::kCoverBadgeInset);
    } else if (title == localizedText("Button_AddSignature")) {
        // Filled in by signatureScreen, so it may be read only after that call. When it is true,
        // the screen cannot be swiped away.
        bool placement = false;
        auto vc = VQPageTools::signatureScreen(
            currentFile, currentIndex, view()->frame(),
            [weak](std::int64_t index, const std::shared_ptr<VqFile>& page) {
                auto s = weak.lock();
                if (s && VQPageTools::replacePage(s->files, index, page)) s->ImageView->setFiles(s->files);
            },
            placement);
        if (placement) vc->modalInPresentation = true;
        pushOrPresent(vc);
    }
}

// deletePage has already shortened files, and its success means vqDoc is not null. Deleting page 3
// of 3 leaves n = 2, so the index drops from 2 to 1 and the title reads 2/2.
void VQPageDetailsVC_iPad::deleteCurrentPage() {
    if (!VQPageTools::deletePage(vqDoc, files, currentIndex, vqDoc)) return;
    const auto n = std::int64_t(vqDoc->files().size());
    if (currentIndex >= n) currentIndex = n - 1;
    if (n > 0) {
        // Needed although deletePage posts a change: a reload at that moment may find the old
        // index past the end and skip refilling the preview.
        reloadDocs();
        titleLbl->setText(std::to_string(currentIndex + 1) + "/" + std::to_string(n));
    } else {
        // With no pages left n - 1 gave -1, so the index is put back before the viewer closes.
        currentIndex = 0;
        VQNotification::PostNotificationWithName("popContentDismiss");
        cancelAction();
    }
}

// An empty result means there is no page or document, and no camera opens. The arguments name no
// layout, so the iPad's is added here.
void VQPageDetailsVC_iPad::retakeCurrentPage() {
    auto args = VQPageTools::retakeArgs(vqDoc, files, currentIndex);
    if (args.empty()) return;
    args["layout"] = foundation::Value("VQCameraVC_iPad");
    auto nav = std::make_shared<NavigationController_iPad>(VQPageTools::makeScreen("VQCameraVC", args));
    nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
    present(nav, true);
}
