/*
 * Shows a document's pages full screen over the grid they were opened from, with a bar above and
 * tools below. currentIndex and files are the shared state: swipes report a new index through the
 * scroll view's delegate, and tools act on the page at that index. Changes such as rotating,
 * signing, reordering and deleting end in reloadImageView, which brings the browser, the
 * transition and the bars back in step. The caller sets vqDoc after make and before the view
 * loads, or the first reload does nothing. One translation object animates both opening and
 * closing.
 */
#include "documents/VQPageDetailsVC.h"

#include <algorithm>

#include "documents/VQReorderDocVC.h"
#include "editing/signature/VQFileAddSignVC.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"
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
const Color kBarColor = Color::rgb255(70, 69, 69);
// Resting opacity of the top bar; the downward drag subtracts its progress from this value, so
// buildBars and the drag handler must share it.
constexpr double kBarAlpha = 0.33;

// Gives null when the image does not exist, so a missing icon leaves the button without a picture.
ImagePtr whiteIcon(const std::string& name) {
    auto i = Image::named(name);
    return i ? i->tinted(Color::white()) : nullptr;
}
}  // namespace

std::shared_ptr<VQPageDetailsVC> VQPageDetailsVC::make(std::int64_t index, std::vector<IndexPath> imageViewArray,
                                                       std::vector<std::string> imageViewFrameArray,
                                                       const std::shared_ptr<CollectionView>& grid) {
    auto vc = std::make_shared<VQPageDetailsVC>();
    vc->currentIndex = index;
    vc->imageViewArray = std::move(imageViewArray);
    vc->imageViewFrameArray = std::move(imageViewFrameArray);
    vc->collectionView = grid;
    // Keeps the presenting screen in place underneath, so the grid can show through as the black
    // background fades during a drag.
    vc->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    // The viewer is its own transitioning delegate, which is what brings the two
    // animationController methods below into play.
    uikit::setTransitioningDelegate(*vc, vc);
    return vc;
}

VQPageDetailsVC::VQPageDetailsVC() : rotator_(std::make_shared<VQPageTools::Rotator>()) {}

VQPageDetailsVC::~VQPageDetailsVC() { VQNotification::removeObserver(this); }

std::shared_ptr<VQPageDetailsVC> VQPageDetailsVC::me() { return std::static_pointer_cast<VQPageDetailsVC>(self()); }

// Returns two parallel lists, titles and icons, which must keep the same length and order.
// Reordering and choosing a cover need at least two pages, so a single page gets just the
// signature and delete rows. isCover changes the icon, not the row.
std::pair<std::vector<std::string>, std::vector<std::string>> VQPageDetailsVC::moreRows(std::size_t pageCount, bool isCover) {
    if (pageCount >= 2)
        return {{"Button_Reorder", "Button_SetasCover", "Button_AddSignature", "Button_Delete"},
                {"more_options_reorder", isCover ? "icon_cover_sel" : "icon_cover", "icon_Signature", "pic_preview_more_delete"}};
    return {{"Button_AddSignature", "Button_Delete"}, {"icon_Signature", "pic_preview_more_delete"}};
}

unsigned VQPageDetailsVC::supportedInterfaceOrientations() const { return 2; }  // portrait

// Built on first use from the images and index known at that moment; reloadImageView replaces both
// later. It starts hidden.
const std::shared_ptr<YYPhotoBrowserMainScrollView>& VQPageDetailsVC::mainScrollView() {
    if (!mainScrollView_) {
        const Size s = DeviceProfile::current().screenSize;
        mainScrollView_ = YYPhotoBrowserMainScrollView::make({0, 0, s.width, s.height}, imageNameArray, currentIndex);
        mainScrollView_->delegate = std::static_pointer_cast<YYPhotoBrowserMainScrollViewDelegate>(me());
        mainScrollView_->setHidden(true);
    }
    return mainScrollView_;
}

// Opening and closing must use the same object, because the grid, the image list and the drag's
// end frame are stored in it.
const std::shared_ptr<YYPhotoBrowserTranslation>& VQPageDetailsVC::translation() {
    if (!translation_) translation_ = std::make_shared<YYPhotoBrowserTranslation>();
    return translation_;
}

void VQPageDetailsVC::loadView() {
    const Size s = DeviceProfile::current().screenSize;
    auto v = std::make_shared<View>(Rect{0, 0, s.width, s.height});
    v->setBackgroundColor(Color::black());
    v->isOpaque = true;
    setView(v);
}

void VQPageDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());  // the base screen's white does not apply here
    view()->addSubview(mainScrollView());
    view()->sendSubviewToBack(mainScrollView());
    // The transition gets its own copies of the arrays, so later changes to the viewer's lists
    // have to be passed on again, as reloadImageView does.
    auto& t = translation();
    t->collectionView = collectionView;
    t->photoBrowserMainScrollView = mainScrollView();
    t->imageViewArray = imageViewArray;
    t->imageViewFrameArray = imageViewFrameArray;
    t->setImageNameArray(imageNameArray);
    t->setCurrentIndex(currentIndex);
    buildBars();
    std::weak_ptr<VQPageDetailsVC> weak = me();
    VQNotification::addObserver(
        weak, [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->FileHadAddSignAction(n.object);
        },
        "FileHadAddSign");
    VQNotification::addObserver(
        weak, [weak](const foundation::Notification&) {
            // The flag goes false when dismissal starts, so a change event cannot rebuild the
            // pages during the closing animation.
            if (auto s = weak.lock(); s && s->observingChanges_) s->reloadImageView();
        },
        "VQNotiDocHadChanged");
    observingChanges_ = true;
    std::weak_ptr<VQPageDetailsVC> w2 = weak;
    // The event is posted even if the viewer has gone, so other screens still refresh. The direct
    // reload does not depend on observingChanges_.
    rotator_->onWritten = [w2](const std::shared_ptr<VqFile>&, const std::shared_ptr<VqFile>&) {
        // Also when the write failed: the viewer shows the page as stored.
        VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
        if (auto s = w2.lock()) s->reloadImageView();
    };
    // Runs after buildBars because the title and the text recognition icon can be filled in only
    // once their controls exist.
    reloadImageView();
}

void VQPageDetailsVC::buildBars() {
    const Size s = DeviceProfile::current().screenSize;
    topView = std::make_shared<View>(Rect{0, 0, s.width, topViewHeight});
    topView->setBackgroundColor(kBarColor.withAlpha(kBarAlpha));
    // Places the 44-point row at the bottom of the bar: a bar 88 high puts it at y = 44, leaving
    // the space above it free.
    const double barY = topViewHeight - 44;
    backBtn = std::make_shared<Button>(ButtonType::Custom, Rect{19, barY, 44, 44});
    backBtn->setImage(whiteIcon("icon_back"));
    backBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    backBtn->accessibilityIdentifier = "backBtn";
    std::weak_ptr<VQPageDetailsVC> weak = me();
    backBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->BackAction();
    });
    titleLbl = std::make_shared<Label>();
    // Equal insets of 80 keep the title centred on the screen and clear of the buttons. At width
    // 375 it spans 80 to 295, between the back button ending at 63 and the adjust button starting
    // at 315.
    titleLbl->setFrame({80, barY, s.width - 160, 44});
    titleLbl->setFont(Font::named("SFProText-Regular", 17));
    titleLbl->setTextColor(Color::white());
    titleLbl->textAlignment = TextAlignment::Center;
    adjustBtn = std::make_shared<Button>(ButtonType::Custom, Rect{s.width - 16 - 44, barY, 44, 44});
    adjustBtn->setImage(whiteIcon("filter_toolbar_icon_filters"));
    adjustBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    adjustBtn->tag = Adjust;
    adjustBtn->accessibilityIdentifier = "adjustBtn";
    for (auto& v : std::initializer_list<ViewPtr>{backBtn, titleLbl, adjustBtn}) topView->addSubview(v);

    bottomView = std::make_shared<View>(Rect{0, s.height - kBottomBarHeight, s.width, kBottomBarHeight});
    bottomView->setBackgroundColor(Color::clear());
    // Holds the address of the member that the loop fills, so a new tool needs a member, a tag and
    // a row here, plus an entry in the handler list below.
    struct Tool {
        std::shared_ptr<Button>* button;
        int tag;
        const char* icon;
        const char* name;
    } tools[] = {{&moreBtn, More, "pic_preview_more", "moreBtn"},   {&saveBtn, Save, "pic_preview_save", "saveBtn"},
                 {&shareBtn, Share, "pic_preview_share", "shareBtn"}, {&rotateBtn, Rotate, "pic_preview_revolve", "rotateBtn"},
                 {&ocrBtn, Ocr, "pic_preview_ocr", "ocrBtn"}};
    // Buttons are laid out from right to left, 32 wide with gaps of 16. At width 375 they start at
    // 327, 279, 231, 183 and 135, so the first row of the table is the rightmost button.
    double x = s.width - 16 - 32;
    for (auto& t : tools) {
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{x, (kBottomBarHeight - 32) / 2, 32, 32});
        b->setBackgroundColor(Color::rgb255(138, 138, 138, 0.3));
        b->layer().cornerRadius = 16;
        b->tag = t.tag;
        b->accessibilityIdentifier = t.name;
        // The text recognition icon keeps its own colours, matching updateOcrButton, which later
        // swaps it without tinting.
        b->setImage(t.tag == Ocr ? Image::named(t.icon) : whiteIcon(t.icon));
        bottomView->addSubview(b);
        *t.button = b;
        x -= 16 + 32;
    }
    // One handler serves the top and bottom tools and tells them apart by tag, so a button without
    // a proper tag would do nothing.
    for (auto& b : {adjustBtn, ocrBtn, rotateBtn, shareBtn, saveBtn, moreBtn})
        b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto s = weak.lock()) s->toolsAction(c.tag);
        });
    view()->addSubview(topView);
    view()->addSubview(bottomView);
}

// Reads files anew from vqDoc, so the document's own list replaces whatever a caller has put into
// files. Images, index paths and index are updated together, since the browser and the transition
// look pages up by position.
void VQPageDetailsVC::reloadImageView() {
    if (!vqDoc) return;
    files = vqDoc->files();
    imageNameArray = VQPageTools::browserImages(files);
    imageViewArray.clear();
    for (size_t i = 0; i < files.size(); ++i) imageViewArray.push_back(IndexPath::forItem(int(i), 0));
    const auto n = std::int64_t(files.size());
    // Keeps the index on a real page after the list shrinks: with index 2 and two pages left it
    // becomes 1. An empty list skips this step.
    if (n > 0 && currentIndex >= n) currentIndex = n - 1;
    if (currentIndex < 0) currentIndex = 0;
    auto& browser = mainScrollView();
    // Both values are set before reloadImages, so the rebuild sees the new list with an index that
    // fits it.
    browser->imageNameArray = imageNameArray;
    browser->currentIndex = currentIndex;
    browser->reloadImages();
    auto& t = translation();
    t->imageViewArray = imageViewArray;
    t->setImageNameArray(imageNameArray);
    if (n > 0) t->setCurrentIndex(currentIndex);
    // Allows a reload before the bars are built; the controls are then left alone.
    if (isViewLoaded() && titleLbl) {
        updateOcrButton();
        updateTitle();
    }
}

// currentIndex counts from 0, so index 0 of three pages reads "1/3".
void VQPageDetailsVC::updateTitle() {
    titleLbl->setText(std::to_string(currentIndex + 1) + "/" + std::to_string(files.size()));
}

void VQPageDetailsVC::updateOcrButton() {
    auto f = currentFile();
    // A page counts as recognised when its fileOther1 is not empty; having no current page counts
    // as not recognised.
    const bool recognised = f && !f->fileOther1().empty();
    ocrBtn->setImage(Image::named(recognised ? "pic_preview_t" : "pic_preview_ocr"));
}

// Each bar flips its own state, so they stay in step only while both start out alike.
void VQPageDetailsVC::YYPhotoBrowserMainScrollViewDoSingleTapWithImageFrame(Rect) {
    topView->setHidden(!topView->isHidden());
    bottomView->setHidden(!bottomView->isHidden());
}

void VQPageDetailsVC::YYPhotoBrowserMainScrollViewChangeCurrentIndex(std::int64_t index) {
    // Ignores positions outside the list, so the title and the transition keep the last valid
    // page.
    if (index < 0 || index >= std::int64_t(files.size())) return;
    currentIndex = index;
    translation()->setCurrentIndex(index);
    updateTitle();
    // The grid scrolls to the page first (it may show its cells again while
    // doing so), then the page's thumbnail makes way for the flying picture.
    VQNotification::PostNotificationWithName("PageDetailsHadScroll",
                                             foundation::Value(foundation::Dictionary{{"currentIndex", foundation::Value(index)}}));
    // Sets the hidden state of each visible cell rather than hiding just one: moving from page 2
    // to page 3 brings cell 2 back as cell 3 disappears. The grid is held weakly and may be gone.
    if (auto grid = collectionView.lock())
        for (auto& cell : grid->visibleCells())
            if (auto ip = grid->indexPathForCell(cell.get())) cell->setHidden(ip->item() == index);
    updateOcrButton();
}

// `p` is the drag's progress. At 0.2 the background is at 0.8, the bar at 0.13 and the tool
// buttons at 0.8. At 0 the starting values return, which undoes an abandoned drag.
void VQPageDetailsVC::YYPhotoBrowserMainScrollViewDoingDownDrag(double p) {
    view()->setBackgroundColor(Color::black().withAlpha(1 - p));
    topView->setBackgroundColor(kBarColor.withAlpha(kBarAlpha - p));
    for (auto& b : {ocrBtn, moreBtn, saveBtn, shareBtn, rotateBtn}) b->setAlpha(1 - p);
}

void VQPageDetailsVC::YYPhotoBrowserMainScrollViewNeedBackWithImageFrame(Rect frame) {
    // Must be stored before dismiss, because the closing animation takes its starting frame from
    // the translation object.
    translation()->backImageFrame = frame;
    mainScrollView()->setHidden(true);
    mainScrollView()->setAlpha(0);
    dismiss(true);
}

AnimatedTransitioningPtr VQPageDetailsVC::animationControllerForPresentedController(ViewController&, ViewController&,
                                                                                   ViewController&) {
    // Tells the shared animator which way to run; the dismissal method sets the opposite value.
    translation()->photoBrowserShow = true;
    return translation();
}

AnimatedTransitioningPtr VQPageDetailsVC::animationControllerForDismissedController(ViewController&) {
    topView->setHidden(true);
    translation()->photoBrowserShow = false;
    // Repeats the hiding done after a drag, because BackAction reaches this point without passing
    // through that handler.
    auto& browser = mainScrollView();
    browser->setHidden(true);
    browser->setAlpha(0);
    observingChanges_ = false;
    browser->mainScrollView()->setHidden(true);
    for (auto& p : browser->pageViews()) p->setHidden(true);
    return translation();
}

// Unlike the drag, this passes no picture frame to the transition.
void VQPageDetailsVC::BackAction() { dismiss(true); }

void VQPageDetailsVC::presentInNavigation(const ViewControllerPtr& vc, bool animated) {
    VQPageTools::presentInNavigation(*this, vc, animated);
}

// Without a current page no tool does anything, so the cases can use `file` unchecked.
void VQPageDetailsVC::toolsAction(int tag) {
    auto file = currentFile();
    if (!file) return;
    switch (tag) {
        case Rotate: rotator_->turn(file); break;
        case Share: VQPageTools::presentPageShare(*this, files, currentIndex, false); break;
        case Adjust: {
            auto vc = VQPageTools::makeScreen("VQCropVC", {{"vqFile", foundation::Value(file)},
                                                           {"fromWhere", foundation::Value("VQPageDetailsVC")}});
            presentInNavigation(vc, true);
            break;
        }
        case Save: VQPageTools::saveToPhotos(file); break;
        case Ocr: {
            auto vc = VQPageTools::makeScreen("VQOCRVC", {{"fileArray", foundation::Value(foundation::Array{foundation::Value(file)})}});
            presentInNavigation(vc, true);
            break;
        }
        case More: {
            auto sheet = VQPageTools::moreSheet(moreRows(files.size(), file->isCover()),
                                                std::static_pointer_cast<DocMoreDelegate>(me()), 2);
            // Ties the sheet to the page it was opened for; the choice handler prefers this page
            // to the current one.
            sheet->vqFile = file;
            VQPageTools::presentMoreSheet(*this, sheet, nullptr);
            break;
        }
        default: break;
    }
}

void VQPageDetailsVC::DocMoreDidSelectedIndexPath(const IndexPath& ip, const std::string&, std::uint64_t, VQDocMoreVC& vc) {
    // A negative row turns into a huge unsigned number and is rejected by the same bounds check.
    const size_t row = size_t(ip.row);
    if (row >= vc.titleArray.size()) return;
    // Rows are matched by title because their positions shift: Delete is row 1 for a single page
    // but row 3 for several. The titles must therefore equal the localized texts compared below.
    const std::string title = vc.titleArray[row];
    auto file = vc.vqFile ? vc.vqFile : currentFile();
    if (!file) return;
    if (title == localizedText("Button_Reorder")) {
        reorder();
    } else if (title == localizedText("Button_SetasCover")) {
        VQPageTools::setCover(file, true, nullptr);
    } else if (title == localizedText("Button_AddSignature")) {
        addSignature();
    } else if (title == localizedText("Button_Delete")) {
        std::weak_ptr<VQPageDetailsVC> weak = me();
        // The alert offers retaking as well as deleting. Both answers hold the viewer weakly, so a
        // late answer after it has closed does nothing.
        auto alert = VQPageTools::deletePageAlert(
            AlertController::Style::ActionSheet, Color::black(),
            [weak] {
                if (auto s = weak.lock()) s->retakeCurrentPage();
            },
            [weak] {
                if (auto s = weak.lock()) s->deleteCurrentPage();
            });
        deleteAlert = alert;
        if (auto* nav = navigationController()) nav->present(alert, true);
        else present(alert, true);
    }
}

void VQPageDetailsVC::reorder() {
    std::weak_ptr<VQPageDetailsVC> weak = me();
    // Starts from the document's current list when there is one, otherwise from the viewer's own.
    // currentIndex stays as it is afterwards, so the viewer shows whichever page now has that
    // position.
    presentInNavigation(VQPageTools::reorderScreen(vqDoc, vqDoc ? vqDoc->files() : files,
                                                   [weak](const VQPageTools::Pages& pages) {
                                                       if (auto s = weak.lock()) {
                                                           s->files = pages;
                                                           s->reloadImageView();
                                                       }
                                                   }),
                        true);
}

void VQPageDetailsVC::addSignature() {
    auto file = currentFile();
    if (!file) return;
    std::weak_ptr<VQPageDetailsVC> weak = me();
    // Handed to signatureScreen first and then used as the animation flag, so the two calls must
    // stay separate statements in this order.
    bool placement = false;
    auto vc = VQPageTools::signatureScreen(
        file, currentIndex, view()->frame(),
        [weak](std::int64_t index, const std::shared_ptr<VqFile>& page) {
            auto s = weak.lock();
            if (s && VQPageTools::replacePage(s->files, index, page)) s->reloadImageView();
        },
        placement);
    presentInNavigation(vc, placement);
}

// Expects a dictionary with a numeric "currentIndex" and a "VqFile"; anything else is ignored.
void VQPageDetailsVC::FileHadAddSignAction(const foundation::Value& object) {
    if (!object.isDictionary()) return;
    auto& d = object.dictionary();
    auto i = d.find("currentIndex");
    auto f = d.find("VqFile");
    if (i == d.end() || !i->second.isNumber() || f == d.end()) return;
    const auto index = i->second.asInt();
    auto page = f->second.objectAs<VqFile>();
    // A stale index (the pages changed meanwhile) is ignored.
    if (VQPageTools::replacePage(files, index, page)) reloadImageView();
}

void VQPageDetailsVC::deleteCurrentPage() {
    // A failed delete leaves the index and the display untouched.
    if (!VQPageTools::deletePage(vqDoc, files, currentIndex, nullptr)) return;
    const auto n = std::int64_t(vqDoc->files().size());
    // Deleting the last of three pages moves index 2 to 1. Deleting the only page gives -1 here,
    // which the branch below resets to 0 before the emptied viewer reloads and closes.
    if (currentIndex >= n) currentIndex = n - 1;
    if (n > 0) {
        reloadImageView();
        updateTitle();
    } else {
        currentIndex = 0;
        reloadImageView();
        BackAction();
    }
}

void VQPageDetailsVC::retakeCurrentPage() {
    auto args = VQPageTools::retakeArgs(vqDoc, files, currentIndex);
    // Empty arguments mean there is nothing to retake, so the camera is not opened.
    if (args.empty()) return;
    presentInNavigation(VQPageTools::makeScreen("VQCameraVC", args), true);
}
