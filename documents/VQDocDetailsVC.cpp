/*
 * Shows one document's pages as a two-column grid or a single-column list, with a long-press menu
 * per page, a tool bar for the whole document and makers that build this screen and the selection
 * screen by name. Cells and tool bar actions change the stored document and post a change
 * notification; ReloadDocs answers it by reading the title, pages and layout again. Cells reach
 * the screen through a weak host. The stored show type decides the cell size, the reuse id and
 * what a long press does. Pictures are requested when a cell is about to be displayed, while
 * prefetchAhead asks for those further along the scroll direction.
 */
#include "documents/VQDocDetailsVC.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "documents/VQDocSelectVC.h"
#include "documents/VQPageTools.h"
#include "documents/VQReorderDocVC.h"
#include "library/lists/VQImageLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "settings/VQAppRateVC.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "store/Setting.h"

using namespace uikit;

namespace {

// True under this key means the grid; ChangeView writes it and isGrid reads it.
constexpr const char* kShowTypeKey = "DocdetailsShowType";

using VQPageTools::makeScreen;

// The screens backAction may return to. A class name missing here is passed over when going back.
bool isListScreen(const std::string& n) {
    return n == "RecentVC" || n == "AllScanVC" || n == "VQFolderDetailsVC" || n == "VQSearchVC";
}

}  // namespace

// ---- Cell ----

VQDocDetailsCell::VQDocDetailsCell(std::string nib) : nibName(std::move(nib)) {
    // Read from nibName, because nib has been moved from by now.
    reuseIdentifier = nibName;
    bgView = std::make_shared<View>();
    bgView->setBackgroundColor(Color::white());
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setBackgroundColor(Color::white());
    coverImage = std::make_shared<ImageView>();
    coverImage->setImage(Image::named("doc_picture_list_cover"));
    OCRCornerImage = std::make_shared<ImageView>();
    OCRCornerImage->setImage(Image::named("doc_ocr_corner"));
    pageCount = std::make_shared<Label>();
    pageCount->setFont(Font::system(12));
    pageCount->textAlignment = TextAlignment::Center;
    pageCount->setTextColor(Color::rgb255(102, 102, 102));
    DateLbl = std::make_shared<Label>();
    SizeLbl = std::make_shared<Label>();
    for (auto& l : {DateLbl, SizeLbl}) {
        l->setFont(Font::system(10));
        l->setTextColor(Color::rgb255(153, 153, 153));
    }
    SizeLbl->textAlignment = TextAlignment::Right;
    contentView()->addSubview(bgView);
    bgView->addSubview(imageView);
    bgView->addSubview(coverImage);
    bgView->addSubview(OCRCornerImage);
    bgView->addSubview(DateLbl);
    bgView->addSubview(SizeLbl);
    // The page number is a sibling of the card, not its child, since it stands in the row below
    // the card.
    contentView()->addSubview(pageCount);
    // A clear layer over the cell: it receives the long press, hosts the menu and draws the border
    // of a pressed page.
    arrowView = std::make_shared<View>();
    arrowView->setBackgroundColor(Color::clear());
    contentView()->addSubview(arrowView);
    // The bare this avoids a cycle, as the cell owns the recognizer. The recognizer must therefore
    // not be kept beyond the cell's life.
    longPress = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) longPressAction();
    });
    longPress->minimumPressDuration = 0.3;
    arrowView->addGestureRecognizer(longPress);
}

// One page gives share, OCR, save and delete; two or more add the cover entry before delete. A new
// key also needs an icon in longPressAction, where unknown keys get the delete icon, and a branch
// in DidSelectedIndex.
std::vector<std::string> VQDocDetailsCell::menuKeys(std::size_t pageCount) {
    std::vector<std::string> keys{"Button_Share", "Button_OCR", "Button_Save"};
    if (pageCount >= 2) keys.push_back("Button_Cover");
    keys.push_back("Button_Delete");
    return keys;
}

void VQDocDetailsCell::closeMenu() {
    if (auto menu = std::dynamic_pointer_cast<VQArrowView>(arrowView->viewWithTag(VQArrowView::kViewTag))) menu->DismissArrow();
    arrowView->layer().borderWidth = 0;
}

// In the grid a long press starts a selection with this page already chosen; in the list it opens
// the page's own menu. Without a host or a page it does nothing.
void VQDocDetailsCell::longPressAction() {
    auto host = BassVC.lock();
    if (!host || !vqfile) return;
    auto doc = vqfile->file_doc();
    auto self = std::static_pointer_cast<VQDocDetailsCell>(shared_from_this());
    auto& screen = host->hostScreen();
    auto cv = host->hostCollectionView();
    if (host->isGrid()) {
        foundation::Array selected{foundation::Value(vqfile)};
        VQScreenMakers::Args args{{"vqDoc", foundation::Value(doc)}, {"selectArray", foundation::Value(selected)}};
        if (host->onIPad()) {
            // Inside the pop-over container the selection is pushed; otherwise
            // a container is presented for it.
            if (VQControllerClass::instance()->popContentVC) {
                if (auto* nav = screen.navigationController()) nav->push(makeScreen("VQSelectVC_iPad", args), true);
            } else {
                args["contentType"] = foundation::Value(std::int64_t(2));
                auto pop = makeScreen("VQPopContentVC_iPad", args);
                pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
                screen.present(pop, false);
            }
            return;
        }
        auto ip = cv ? cv->indexPathForCell(this) : std::nullopt;
        // The index is sent only when the collection view still knows this cell; otherwise the
        // selection screen keeps its default.
        if (ip) args["SelectIndex"] = foundation::Value(std::int64_t(ip->item()));
        auto vc = VQScreenMakers::make("VQDocSelectVC", args);
        if (vc && screen.navigationController()) screen.navigationController()->push(vc, true);
        return;
    }
    if (auto ip = cv ? cv->indexPathForCell(this) : std::nullopt) cv->scrollToItem(*ip, ScrollPosition::Middle, true);
    std::weak_ptr<VQDocDetailsCell> weak = self;
    // The screen learns of the pressed cell 0.1 seconds later, after the scroll above has been
    // started. The weak pointer lets the cell go in the meantime.
    foundation::RunLoop::main().postDelayed(0.1, [weak] {
        if (auto c = weak.lock())
            VQNotification::PostNotificationWithName(
                "VQDocDetailsCelllongPress",
                foundation::Value(foundation::Dictionary{{"VQDocDetailsCell", foundation::Value(std::static_pointer_cast<View>(c))}}));
    });
    arrowView->layer().cornerRadius = 0;
    arrowView->setClipsToBounds(true);
    arrowView->layer().borderWidth = 3;
    arrowView->layer().borderColor = Color::rgb255(0, 196, 180);
    const Point centre{bgView->frame().x() + bgView->frame().width() / 2,
                       bgView->frame().y() + bgView->frame().height() / 2};
    // A cell keeps its menu view after the first use. It is aimed at the centre and drawn again,
    // and the return prevents a second menu on top of it.
    if (auto menu = std::dynamic_pointer_cast<VQArrowView>(arrowView->viewWithTag(VQArrowView::kViewTag))) {
        menu->point = {arrowView->bounds().width() / 2, arrowView->bounds().height() / 2};
        menu->DrawArrow();
        return;
    }
    // A page without a document counts as 0 pages, which leaves out the cover entry.
    const auto keys = menuKeys(doc ? doc->files().size() : 0);
    // Titles and icons run in parallel, so each key must add exactly one of both. The OCR icon
    // changes once the page has a non-empty fileOther1, the same test that shows the corner mark.
    std::vector<std::string> titles, icons;
    for (auto& k : keys) {
        titles.push_back(localizedText(k));
        if (k == "Button_Share") icons.push_back("toolbar_icon_share");
        else if (k == "Button_OCR") icons.push_back(vqfile->fileOther1().empty() ? "popover_icon_ocr" : "popover_icon_t");
        else if (k == "Button_Save") icons.push_back("toolbar_icon_save");
        else if (k == "Button_Cover") icons.push_back("toolbar_icon_cover");
        else icons.push_back("toolbar_icon_delete");
    }
    auto menu = VQArrowView::initWithFrame({0, 0, 56, 60}, centre, icons, titles, arrowView);
    menu->BtnSize = host->onIPad() ? Size{44, 48} : Size{56, 60};
    menu->arrowHeight = 8;
    menu->radius = 6;
    menu->BtnType = 1;
    menu->setMaxCount(5);
    menu->delegate = std::static_pointer_cast<VQArrowViewDelegate>(self);
    menu->DrawArrow();
    arrowView->addSubview(menu);
}

void VQDocDetailsCell::DidSelectedIndex(int index, VQArrowView& view) {
    // The titles are copied before the menu closes, so the lookup does not depend on what the menu
    // keeps afterwards.
    const auto titles = view.titleArray;
    view.DismissArrow();
    arrowView->layer().borderWidth = 0;
    if (index < 0 || size_t(index) >= titles.size() || !vqfile) return;
    // Entries are recognised by their shown text, so two keys with the same translation would both
    // take the first matching branch.
    const std::string& title = titles[size_t(index)];
    auto host = BassVC.lock();
    auto doc = vqfile->file_doc();
    auto all = doc ? doc->files() : std::vector<std::shared_ptr<VqFile>>{};
    // Counts from 0; a page that is not in the document's list gives the list's length.
    const auto position = std::int64_t(std::find(all.begin(), all.end(), vqfile) - all.begin());
    // Without a host there is no screen to present on, so only saving and making a cover remain
    // possible.
    if (!host) {
        if (title == localizedText("Button_Save")) saveToPhotos();
        else if (title == localizedText("Button_Cover")) makeCover();
        return;
    }
    auto& screen = host->hostScreen();
    const bool iPad = host->onIPad();
    if (title == localizedText("Button_Share")) {
        VQPageTools::presentPageShare(screen, all, position, iPad);
    } else if (title == localizedText("Button_OCR")) {
        foundation::Array pages{foundation::Value(vqfile)};
        if (!iPad) {
            VQPageTools::presentInNavigation(screen, makeScreen("VQOCRVC", {{"fileArray", foundation::Value(pages)}}), true);
        } else if (VQControllerClass::instance()->popContentVC) {
            if (auto* nav = screen.navigationController())
                nav->push(makeScreen("VQOCRVC", {{"fileArray", foundation::Value(pages)}}), true);
        } else {
            auto pop = makeScreen("VQPopContentVC_iPad", {{"contentType", foundation::Value(std::int64_t(7))},
                                                          {"ocrFiles", foundation::Value(pages)}});
            pop->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
            screen.present(pop, false);
        }
    } else if (title == localizedText("Button_Save")) {
        saveToPhotos();
    } else if (title == localizedText("Button_Cover")) {
        makeCover();
    } else if (title == localizedText("Button_Delete")) {
        // Both alert handlers hold the cell weakly, so an open alert does not keep it alive.
        std::weak_ptr<VQDocDetailsCell> weak = std::static_pointer_cast<VQDocDetailsCell>(shared_from_this());
        auto alert = VQPageTools::deletePageAlert(
            iPad ? AlertController::Style::Alert : AlertController::Style::ActionSheet, Color::rgb255(51, 51, 51),
            [weak] {
                if (auto c = weak.lock()) c->retake();
            },
            [weak] {
                if (auto c = weak.lock()) c->deletePage();
            });
        if (auto* nav = screen.navigationController()) nav->present(alert, true);
        else screen.present(alert, true);
    }
}

// Opens the camera to replace this page. Empty arguments from retakeArgs mean there is nothing to
// open. The tablet presents the camera in its own navigation container, the phone pushes it.
void VQDocDetailsCell::retake() {
    auto host = BassVC.lock();
    auto doc = vqfile ? vqfile->file_doc() : nullptr;
    if (!host || !doc) return;
    auto all = doc->files();
    const auto position = std::int64_t(std::find(all.begin(), all.end(), vqfile) - all.begin());
    auto args = VQPageTools::retakeArgs(doc, all, position);
    if (args.empty()) return;
    auto& screen = host->hostScreen();
    if (host->onIPad()) {
        args["layout"] = foundation::Value("VQCameraVC_iPad");
        auto nav = std::make_shared<NavigationController_iPad>(makeScreen("VQCameraVC", args));
        nav->modalPresentationStyle = ModalPresentationStyle::FullScreen;
        screen.present(nav, true);
    } else if (auto* nav = screen.navigationController()) {
        nav->push(makeScreen("VQCameraVC", args), true);
    }
}

// True means the picture was read and the request was started, not that it was saved; that is
// known only in the callback. The callbacks hold the image and not the cell, so the cell may be
// reused or go away before they run.
bool VQDocDetailsCell::saveToPhotos() {
    // A page whose file cannot be read is skipped, and no success is claimed
    // (the page's image would be the loading picture).
    const std::string path = vqfile ? vqfile->fileImagePath() : std::string();
    auto image = path.empty() ? nullptr : coreimage::Image::fromFile(path);
    if (!image) return false;
    photos::PhotoLibrary::requestAuthorization([image](photos::AuthorizationStatus status) {
        if (status != photos::AuthorizationStatus::Authorized) return;
        photos::PhotoSaver::saveImage(image, [](bool ok, const std::string& error) {
            if (ok) ProgressHUD::shared().showSuccess(localizedText("alert_SavePhotos"));
            else foundation::Log("保存失败：" + error);
        });
    });
    return true;
}

void VQDocDetailsCell::makeCover() {
    auto doc = vqfile ? vqfile->file_doc() : nullptr;
    if (!doc) return;
    auto cover = doc->coverFile();
    // The old cover is cleared before the new one is set, so the two are not both marked. Choosing
    // the present cover again still updates the modification date and notifies.
    if (cover != vqfile) {
        if (cover) cover->setIsCover(false);
        vqfile->setIsCover(true);
    }
    vqfile->setModifyDate(foundation::Clock::now());
    DataManager::shareInstance()->save();
    // Sends the document itself and not a dictionary, so reloadsGrid answers true and the cover
    // badges are drawn again.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(doc));
}

void VQDocDetailsCell::deletePage() {
    // The document is held from here on, so the steps after the deletion need not ask the deleted
    // page for it.
    auto doc = vqfile ? vqfile->file_doc() : nullptr;
    if (!doc) return;
    doc->setModifyDate(foundation::Clock::now());
    VQUserClass::DeleteFile(vqfile);
    auto rest = doc->files();
    // Closes the gap in the page numbers: after deleting the second of four pages, the orders 1,
    // 3, 4 become 1, 2, 3.
    for (size_t i = 0; i < rest.size(); ++i) {
        rest[i]->setFileOrder(std::int64_t(i) + 1);
        DataManager::shareInstance()->save();
    }
    // If the deleted page was the cover, the first remaining page takes over. This runs after the
    // deletion, when coverFile can no longer count that page.
    if (!doc->coverFile() && !rest.empty()) {
        rest.front()->setIsCover(true);
        DataManager::shareInstance()->save();
    }
    // The host gets the new list directly; the notification then brings its title, size line and
    // page label up to date.
    if (auto host = BassVC.lock()) host->setShownPages(doc->files());
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(doc));
}

// Fills the cell for a page, or empties it for null. The position counts from 1 and is used only
// for the identifier; the visible number is the page's stored order. Must run before loadImage and
// layout, because both use the infoHeight set here.
void VQDocDetailsCell::setVqfile(const std::shared_ptr<VqFile>& file, std::int64_t position) {
    vqfile = file;
    accessibilityIdentifier = "page" + std::to_string(position);
    coverImage->setHidden(!file || !file->isCover());
    pageCount->setHidden(!gridForm());
    pageCount->setText(file ? std::to_string(file->fileOrder()) : std::string());
    const bool details = file && showsPageDetails();
    infoHeight = details ? 21 : 0;
    DateLbl->setHidden(!details);
    SizeLbl->setHidden(!details);
    if (details) {
        auto created = file->createDate();
        DateLbl->setText(created ? VQString::stringFromDate(*created, "yyyy/MM/dd") : std::string());
        SizeLbl->setText(VQString::sizeFormat(file->fileSize()));
    }
    OCRCornerImage->setHidden(!file || file->fileOther1().empty());
    VQView::shadow(*bgView, Color::black().withAlpha(0.1), 1, 4, {0, 0}, 0);
    setNeedsLayout();
}

namespace {
// Empty means the setting has not been read in this turn of the main loop.
std::optional<bool> pageDetailsThisTurn;

// Forgets the answer once the task holding it is done with: after it ran,
// or when the loop drops it unrun.
struct ForgetPageDetails {
    ~ForgetPageDetails() { pageDetailsThisTurn.reset(); }
};
}  // namespace

// Reads the setting once per turn of the main loop, however many cells ask, and a change is seen
// from the next turn on. The cached value has no lock, so calls belong on the main thread.
bool VQDocDetailsCell::showsPageDetails() {
    if (!pageDetailsThisTurn) {
        auto setting = VQUserClass::Setting();
        pageDetailsThisTurn = setting && setting->showPageDetails();
        // The task's body is empty on purpose: destroying the task destroys the captured object,
        // and that clears the answer.
        foundation::dispatch_async(foundation::mainQueue(), [forget = std::make_shared<ForgetPageDetails>()] {});
    }
    return *pageDetailsThisTurn;
}

// In the grid a 180x270 cell with a 21-point info row has a card of 250 and a picture of 180x229.
// In the list, without that row, the picture fills the cell. Layout, loading and prefetching share
// this rule, so the sizes asked for match the size drawn.
Rect VQDocDetailsCell::imageFrame(Size cell, bool grid, double info) {
    // The grid keeps a 20-point row for the page number below the card; the
    // date and size row sits at the foot of the card, under the picture.
    const double cardH = std::max(0.0, grid ? cell.height - 20 : cell.height);
    return {0, 0, cell.width, std::max(0.0, cardH - info)};
}

void VQDocDetailsCell::loadImage(Size cellSize) {
    if (!vqfile) return;
    // A page whose file is missing or cannot be read shows the loading
    // picture, centred, in the grid and the list alike (as the library's cards).
    auto showLoading = [](ImageView& v) {
        v.setImage(Image::named("doc_loading"));
        v.setContentMode(ContentMode::Center);
        v.setBackgroundColor(Color::rgb255(233, 243, 255));
    };
    const std::string path = vqfile->fileImagePath();
    if (!foundation::files::isRegularFile(path)) {
        // A reused cell may still have a load under way for its former page; uncancelled, that
        // picture could replace the loading picture.
        VQImageLoader::shared().cancel(imageView.get());
        showLoading(*imageView);
        return;
    }
    // Undoes what showLoading may have set when this cell showed another page.
    imageView->setContentMode(ContentMode::ScaleAspectFill);
    imageView->setBackgroundColor(Color::white());
    // The callback must not keep the image view of a discarded cell alive.
    std::weak_ptr<ImageView> weak = imageView;
    VQImageLoader::shared().setPageImage(imageView, vqfile, imageFrame(cellSize, gridForm(), infoHeight).size,
                                         [weak, showLoading](bool loaded) {
                                             if (auto v = weak.lock(); v && !loaded) showLoading(*v);
                                         });
}

void VQDocDetailsCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    const bool grid = gridForm();
    // The clamps to 0 here and below keep frames from getting negative sizes while the cell is
    // still tiny or has no size.
    const double cardH = std::max(0.0, grid ? h - 20 : h);
    bgView->setFrame({0, 0, w, cardH});
    const Rect image = imageFrame(bounds().size, grid, infoHeight);
    imageView->setFrame(image);
    coverImage->setFrame({6, 6, 22, 22});
    OCRCornerImage->setFrame({std::max(0.0, w - 24), 0, 24, 24});
    DateLbl->setFrame({6, image.maxY(), std::max(0.0, w / 2 - 6), infoHeight});
    SizeLbl->setFrame({w / 2, image.maxY(), std::max(0.0, w / 2 - 6), infoHeight});
    pageCount->setHidden(!grid);
    pageCount->setFrame({0, cardH, w, 21});
    arrowView->setFrame({5, 5, std::max(0.0, w - 10), std::max(0.0, h - 10)});
    // The layer must lie above the card and the page number to receive the long press and show the
    // menu over them.
    contentView()->bringSubviewToFront(arrowView);
}

// ---- Pure rules ----

std::pair<std::vector<std::string>, std::vector<std::string>> VQDocDetailsVC::moreRows(std::size_t pageCount) {
    // Titles and icons must stay in step. No pages gives copy, move, information and delete; one
    // page adds the email row, and two or more add reorder before it.
    std::vector<std::string> titles{"Button_Copy", "Button_Move"};
    std::vector<std::string> icons{"more_options_copy", "more_options_move"};
    if (pageCount >= 2) titles.push_back("Button_Reorder"), icons.push_back("more_options_reorder");
    if (pageCount >= 1) titles.push_back("Setting_Emailtome"), icons.push_back("more_options_email");
    titles.insert(titles.end(), {"Button_Information", "Button_Delete"});
    icons.insert(icons.end(), {"more_options_Information", "pic_preview_more_delete"});
    return {titles, icons};
}

// Only a dictionary with "changestar", as toggleStar sends, leaves the grid alone. A document, an
// empty value or another dictionary means that pages may have changed.
bool VQDocDetailsVC::reloadsGrid(const foundation::Value& object) {
    if (!object.isDictionary()) return true;
    return !object.dictionary().count("changestar");
}

// Gives the row under the middle of the view, counted from 1. With items of 492 and spacing 8, a
// view of 600 at offset 0 gives ceil(300 / 500) = 1, and at offset 500 ceil(800 / 500) = 2. The
// result has no upper bound, and in the grid it counts rows, not pages.
long VQDocDetailsVC::pageIndexAt(double offsetY, double viewHeight, double itemHeight, double lineSpacing) {
    const float pitch = float(itemHeight) + float(lineSpacing);
    if (pitch <= 0) return 0;
    return long(std::ceil((float(offsetY) + float(viewHeight) / 2.0f) / pitch));
}

// ---- Screen ----

VQDocDetailsVC::VQDocDetailsVC() : BaseViewController("VQDocDetailsVC") {}

// Removes the three observers that viewDidLoad registers for this screen.
VQDocDetailsVC::~VQDocDetailsVC() { VQNotification::removeObserver(this); }

std::shared_ptr<VQDocDetailsVC> VQDocDetailsVC::me() { return std::static_pointer_cast<VQDocDetailsVC>(self()); }

// Before the view is loaded this only stores the values. ReloadDocs takes the pages from the
// document again, so the list given here lasts only until then.
void VQDocDetailsVC::setDocument(const std::shared_ptr<VqDoc>& doc, const std::vector<std::shared_ptr<VqFile>>& pages) {
    vqDoc = doc;
    files = pages;
    if (isViewLoaded()) ReloadDocs();
}

bool VQDocDetailsVC::isGrid() const { return VQUserDefaults::GetDataforKey(kShowTypeKey).asBool(); }

// The height left between the navigation bar and the tool bar. A screen of 812 with insets 44 and
// 34 leaves 812 - 88 - 83 = 641.
double VQDocDetailsVC::visibleHeight() const {
    auto in = DeviceProfile::current().safeAreaInsets;
    return DeviceProfile::current().screenBounds().height() - (44 + in.top) - (in.bottom + 49);
}

void VQDocDetailsVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    root->setBackgroundColor(VQColor::VQTableBgColor());
    setView(root);
    const double W = root->bounds().width();
    auto in = DeviceProfile::current().safeAreaInsets;
    toolsHeight = in.bottom + 49;
    collectionView = std::make_shared<CollectionView>(Rect{0, 0, W, visibleHeight()});
    root->addSubview(collectionView);
    toolView = std::make_shared<View>(Rect{0, visibleHeight(), W, toolsHeight});
    toolView->setBackgroundColor(Color::white());
    const std::vector<std::string> icons{"toolbar_icon_share", "toolbar_icon_select", "navbar_icon_star",
                                         "toolbar_icon_more"};
    // Pointers to the members let one loop create all four buttons. The order must match the icons
    // above and the tags 100 to 103 that toolAction switches on.
    auto btns = std::array{&shareBtn, &selectBtn, &StarBtn, &moreBtn};
    for (size_t i = 0; i < btns.size(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{W / 4 * double(i), 0, W / 4, 49});
        b->tag = int(100 + i);
        b->setImage(Image::named(icons[i]));
        b->setTitleColor(Color::rgb255(51, 51, 51));
        b->titleLabel()->setFont(Font::system(11));
        toolView->addSubview(b);
        *btns[i] = b;
    }
    root->addSubview(toolView);
    // The title view is not added to the root; viewDidLoad hands it to the navigation item.
    titleView = std::make_shared<View>(Rect{0, 0, W - 160, 44});
    titleLbl = std::make_shared<Label>(Rect{0, 4, W - 160, 20});
    titleLbl->setFont(Font::named("SFProText-Semibold", 16));
    titleLbl->textAlignment = TextAlignment::Center;
    sizeLbl = std::make_shared<Label>(Rect{0, 24, W - 160, 16});
    sizeLbl->setFont(Font::system(11));
    sizeLbl->setTextColor(Color::rgb255(153, 153, 153));
    sizeLbl->textAlignment = TextAlignment::Center;
    titleView->addSubview(titleLbl);
    titleView->addSubview(sizeLbl);
    pageLbl = std::make_shared<Label>(Rect{W / 2 - 35, 16, 70, 26});
    pageLbl->setFont(Font::system(13));
    pageLbl->setTextColor(Color::white());
    pageLbl->setBackgroundColor(Color::rgb255(0, 0, 0, 0.5));
    pageLbl->textAlignment = TextAlignment::Center;
    root->addSubview(pageLbl);
}

void VQDocDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    std::weak_ptr<VQDocDetailsVC> weak = me();
    shareBtn->setTitle(localizedText("Button_Share"));
    selectBtn->setTitle(localizedText("Alert_Select"));
    moreBtn->setTitle(localizedText("Button_More"));
    for (auto& b : {shareBtn, selectBtn, StarBtn, moreBtn}) {
        // The actions capture the screen weakly, because the screen owns the buttons that hold
        // them.
        b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto s = weak.lock()) s->toolAction(c.tag);
        });
    }
    navigationItem().titleView = titleView;

    VQDocTools::setUpPageGrid(*collectionView);
    collectionView->dataSource = std::static_pointer_cast<CollectionViewDataSource>(me());
    collectionView->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(me()));

    // Pages given by the opener are kept at this point; otherwise the document supplies them. The
    // grid's data source is set just above, so the reload below already has something to ask.
    if (files.empty() && vqDoc) files = vqDoc->files();
    ReloadDocs();

    auto back = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 30, 44 + DeviceProfile::current().safeAreaInsets.top});
    back->setImage(Image::named("icon_back"));
    back->accessibilityIdentifier = "icon_back";
    back->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->backAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    auto& toggle = RightButton();
    // The toggle starts in the stored mode, because ChangeView flips the button's state and stores
    // the result.
    VQDocTools::setUpViewToggle(*toggle, isGrid(), [weak] {
        if (auto s = weak.lock()) s->ChangeView();
    });
    auto& rename = RightButton_1();
    rename->setImage(Image::named("navbar_icon_rename"));
    rename->accessibilityIdentifier = "navbar_icon_rename";
    rename->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->renameAction();
    });
    navigationItem().rightBarButtonItems = {BarButtonItem::withCustomView(toggle), BarButtonItem::withCustomView(rename)};
    view()->bringSubviewToFront(toolView);

    auto& add = AddButton();
    add->setImage(Image::named("icon_ add carema"));
    add->accessibilityIdentifier = "icon_ add carema";
    // A 66-point square, 11 points from the right edge and 11 above the tool bar: x is 298 on a
    // view 375 wide. applyLayout reserves the same 11 + 66 when it sizes the list's card.
    add->setFrame({view()->bounds().width() - 11 - 66, toolView->frame().y() - 11 - 66, 66, 66});
    add->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->AddpageAction();
    });
    view()->addSubview(add);

    updateStarButton();
    pageLbl->setText("1/" + std::to_string(files.size()));
    view()->bringSubviewToFront(pageLbl);
    // The notification's object is passed on, since reloadsGrid decides by it whether the pages
    // need drawing again.
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->ReloadDocs(n.object);
        },
        "VQNotiDocHadChanged");
    const bool notch = DeviceProfile::current().safeAreaInsets.top >= 44;
    for (auto& b : {shareBtn, selectBtn, StarBtn, moreBtn}) {
        VQButton::imagePositionStyle(*b, 2, 3);
        // Screens with a top inset below 44 get 7 more points under the button titles.
        if (!notch) {
            auto e = b->titleEdgeInsets;
            e.bottom += 7;
            b->titleEdgeInsets = e;
        }
    }
    VQView::shadow(*toolView, Color::rgb255(151, 151, 151), 0.7, 3, {1, 0}, 0);
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->DocDetailsCelllongPress(VQDocTools::pressedCell(n.object));
        },
        "VQDocDetailsCelllongPress");
    // The page viewer opened by didSelectItem covers this screen; through this message the list
    // behind it follows the page being viewed.
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->PageDetailsHadScroll(n.object);
        },
        "PageDetailsHadScroll");
}

void VQDocDetailsVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    pageLbl->setHidden(true);
    // The first scroll event after appearing only sets this flag, so a scroll caused by layout
    // does not bring up the page label.
    showPageLbl = false;
}

void VQDocDetailsVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    VQAppRateVC::presentIfDue();
}

// Sets the item size and insets for the current mode. The list also depends on the number of
// pages, so files must be up to date before the call.
void VQDocDetailsVC::applyLayout() {
    const double W = DeviceProfile::current().screenBounds().width();
    auto& l = collectionView->layout;
    l.sectionInset = EdgeInsets{8, 8, 20, 8};
    l.minimumLineSpacing = 8;
    if (isGrid()) {
        // Two columns with 8-point margins and 1 point between them: a width of 375 gives 179, and
        // a height of 179 * 484 / 343 + 20 = 272.6, where the 20 is the page number's row.
        const double w = (W - 8 - 1 - 8) / 2;
        l.itemSize = {w, w * 484 / 343 + 20};
        l.minimumInteritemSpacing = 1;
    } else {
        // A page's card, its date and size at its foot, ends above the
        // floating camera button (11 points over the tool bar, 66 high): on a
        // short screen (iPhone SE) a card as wide as the screen reaches under
        // it, so the card is made smaller, its shape kept, in the middle.
        const double buttonRoom = 11 + 66 + 11;
        const double room = visibleHeight() - l.sectionInset.top - buttonRoom;
        double w = W - 16, h = w * 484 / 343;
        // On a 320x568 screen with a top inset of 20, visibleHeight is 455 and room 359. The
        // full-width card of 304 would be 429 high, so it becomes 254.4x359 with side insets of
        // 32.8.
        if (h > room && room > 0) {
            h = room;
            w = h * 343 / 484;
            l.sectionInset.left = l.sectionInset.right = (W - w) / 2;
        }
        l.itemSize = {w, h};
        // A single page is centred, but not so low that it reaches under the camera button. On a
        // 375x812 screen with insets 44 and 34 the card is 506.6 high: centring asks for 67.2, the
        // button allows 46.4, and the smaller value is used.
        if (files.size() == 1)
            l.sectionInset.top = std::max(l.sectionInset.top, std::min((visibleHeight() - h) / 2, visibleHeight() - buttonRoom - h));
    }
}

// Brings the whole screen in line with the stored document. The layout is set before the grid
// reloads, because the reload uses the new item size, and the page label follows because it is
// computed from that layout.
void VQDocDetailsVC::ReloadDocs(const foundation::Value& object) {
    if (!vqDoc || !isViewLoaded()) return;
    titleLbl->setUserText(vqDoc->name());
    files = vqDoc->files();
    vqDoc->coverFile();
    if (!files.empty()) {
        sizeLbl->setHidden(false);
        sizeLbl->setText(VQDocTools::sizeLine(files));
        titleCenter = 0;
    } else {
        sizeLbl->setHidden(true);
        // Without a size line the title moves down by half its height, from y 4 to 14, towards the
        // middle of the bar.
        titleCenter = titleLbl->frame().height() / 2;
    }
    titleLbl->setFrame({0, 4 + titleCenter, titleLbl->frame().width(), 20});
    applyLayout();
    if (reloadsGrid(object)) {
        ++gridReloads;
        collectionView->reloadData();
    }
    // The page label counts the pages shown now (a page added or deleted
    // while it shows must not leave the old count).
    {
        auto& l = collectionView->layout;
        const long index = pageIndexAt(collectionView->contentOffset().y, collectionView->bounds().height(),
                                       l.itemSize.height, l.minimumLineSpacing);
        VQDocTools::setPageLabelText(*pageLbl, std::clamp<long>(index, 1, long(files.size())), files.size());
    }
    VQDocTools::enableForPages({selectBtn, shareBtn}, !files.empty(), 0.4);
    updateStarButton();
}

// Replaces only the pages and redraws the grid. The title, size line and page label change in
// ReloadDocs, which runs on a change notification.
void VQDocDetailsVC::setShownPages(const std::vector<std::shared_ptr<VqFile>>& pages) {
    files = pages;
    collectionView->reloadData();
}

void VQDocDetailsVC::updateStarButton() { VQDocTools::showStar(*StarBtn, vqDoc && vqDoc->isStar()); }

void VQDocDetailsVC::ChangeView() {
    auto& toggle = RightButton();
    toggle->setSelected(!toggle->isSelected());
    // The new mode must be stored before the calls below, since isGrid and applyLayout read it
    // from the defaults and not from the button.
    VQUserDefaults::SaveData(foundation::Value(toggle->isSelected()), kShowTypeKey);
    if (isGrid()) pageLbl->setHidden(true);
    applyLayout();
    collectionView->reloadData();
}

CollectionViewCellPtr VQDocDetailsVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    // Each mode has its own reuse id, so a dequeued cell comes from the same mode.
    const std::string id = isGrid() ? "VQDocDetailsCell_s" : "VQDocDetailsCell";
    auto cell = std::dynamic_pointer_cast<VQDocDetailsCell>(cv.dequeueReusableCell(id, ip));
    if (!cell) cell = std::make_shared<VQDocDetailsCell>(id);
    cell->nibName = id;
    cell->BassVC = me();
    const size_t i = size_t(ip.item());
    // An item past the end of the list gets an empty cell instead of reading outside files.
    cell->setVqfile(i < files.size() ? files[i] : nullptr, std::int64_t(i) + 1);
    // A reused cell may still carry the open menu of the page it showed before.
    if (auto menu = std::dynamic_pointer_cast<VQArrowView>(cell->arrowView->viewWithTag(VQArrowView::kViewTag)))
        menu->DismissArrow();
    return cell;
}

void VQDocDetailsVC::willDisplayCell(CollectionView&, CollectionViewCell& c, const IndexPath& ip) {
    auto* cell = dynamic_cast<VQDocDetailsCell*>(&c);
    if (!cell || size_t(ip.item()) >= files.size()) return;
    // Loading waits until the cell is about to appear, when its page and infoHeight are set. The
    // layout's item size is used because the cell may not have been laid out yet.
    cell->loadImage(collectionView->layout.itemSize);
    cell->setHidden(false);
}

void VQDocDetailsVC::didSelectItem(CollectionView&, const IndexPath& ip) {
    if (size_t(ip.item()) >= files.size()) return;
    foundation::Array pages;
    for (auto& f : files) pages.push_back(foundation::Value(f));
    const auto& device = DeviceProfile::current();
    auto viewer = makeScreen("VQPageDetailsVC", {{"vqDoc", foundation::Value(vqDoc)},
                                                 {"files", foundation::Value(pages)},
                                                 {"currentIndex", foundation::Value(std::int64_t(ip.item()))},
                                                 {"collectionView", foundation::Value(collectionView)},
                                                 {"topViewHeight", foundation::Value(device.navigationBarHeight +
                                                                                     device.safeAreaInsets.top)}});
    // Presented over the current context, this screen stays in place behind the viewer.
    viewer->modalPresentationStyle = ModalPresentationStyle::OverCurrentContext;
    present(viewer, true);
}

void VQDocDetailsVC::PageDetailsHadScroll(const foundation::Value& object) {
    if (!object.isDictionary()) return;
    auto& d = object.dictionary();
    auto it = d.find("currentIndex");
    if (it == d.end() || !it->second.isNumber()) return;
    const auto index = it->second.asInt();
    // A stale index (the viewer's pages changed) is ignored.
    if (index < 0 || index >= std::int64_t(files.size())) return;
    // Moves without animation, as the list only has to be at the right page when the viewer goes
    // away.
    collectionView->scrollToItem(IndexPath::forItem(int(index), 0), ScrollPosition::Middle, false);
}

void VQDocDetailsVC::scrollViewDidScroll(ScrollView&) {
    if (showPageLbl) scrollViewDidBeginScroll();
    else showPageLbl = true;
    // After this turn's layout, so the cells now shown are decoded first.
    if (prefetchQueued_) return;
    // Many scroll events can arrive in one turn; the flag folds them into a single prefetch.
    prefetchQueued_ = true;
    std::weak_ptr<VQDocDetailsVC> weak = me();
    foundation::dispatch_async(foundation::mainQueue(), [weak] {
        if (auto vc = weak.lock()) vc->prefetchAhead();
    });
}

// Asks the loader for pages outside the screen, on the side the list is moving to. The flag is
// cleared before the early returns, otherwise one of them would block later prefetches.
void VQDocDetailsVC::prefetchAhead() {
    prefetchQueued_ = false;
    if (!collectionView) return;
    const Rect shown = collectionView->bounds();
    const double y = shown.y();
    if (y == prefetchedAt_) return;
    const bool down = y > prefetchedAt_;
    prefetchedAt_ = y;
    // Two screens: a fast scroll gives each decode the time of two frames
    // (the loader's limit decides how many start at once).
    // The pages' small thumbnails (a few kilobytes each) much further: a
    // cell then rarely waits for its placeholder, even in a fast scroll.
    const Rect ahead{shown.x(), down ? shown.maxY() : y - 2 * shown.height(), shown.width(), 2 * shown.height()};
    const Rect placeholdersAhead{shown.x(), down ? shown.maxY() : y - 8 * shown.height(), shown.width(), 8 * shown.height()};
    // Thumbnails are asked for the first time, on a change of direction, or after two screens of
    // movement. Since the last request reached eight screens ahead, about six of them are still
    // covered by then.
    const bool askThumbnails = thumbnailsAskedAt_ < 0 || down != thumbnailsAskedDown_ ||
                               std::abs(y - thumbnailsAskedAt_) >= 2 * shown.height();
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<VqFile>> thumbnails;
    // The grid's count and the list can differ between a change of files and the next reload; the
    // smaller one keeps both lookups in range.
    const int count = std::min(collectionView->numberOfItems(0), int(files.size()));
    for (int k = 0; k < count; ++k) {
        const int i = down ? k : count - 1 - k;  // nearest first
        if (!files[size_t(i)]) continue;
        const Rect frame = collectionView->frameForItem(IndexPath::forItem(i, 0));
        if (askThumbnails && frame.intersects(placeholdersAhead)) thumbnails.push_back(files[size_t(i)]);
        if (frame.intersects(ahead)) paths.push_back(files[size_t(i)]->fileImagePath());
    }
    auto& loader = VQImageLoader::shared();
    if (askThumbnails) {
        thumbnailsAskedAt_ = y;
        thumbnailsAskedDown_ = down;
        loader.prefetchPlaceholders(thumbnails);
    }
    // The same 21 points as in setVqfile. A different value would prepare pictures at a size the
    // cells do not ask for.
    const double info = VQDocDetailsCell::showsPageDetails() ? 21 : 0;
    loader.prefetch(paths, VQDocDetailsCell::imageFrame(collectionView->layout.itemSize, isGrid(), info).size);
}
void VQDocDetailsVC::scrollViewWillBeginDragging(ScrollView&) { scrollViewDidBeginScroll(); }
// If the list glides on, scrollViewDidEndDecelerating ends the scroll instead. The other two tests
// keep the label while a finger holds the list again.
void VQDocDetailsVC::scrollViewDidEndDragging(ScrollView& sv, bool willDecelerate) {
    if (!willDecelerate && !sv.isDragging() && !sv.isDecelerating()) scrollViewDidEndScroll();
}
void VQDocDetailsVC::scrollViewDidEndDecelerating(ScrollView& sv) {
    if (!sv.isDragging() && !sv.isDecelerating()) scrollViewDidEndScroll();
}

// Refreshes the page label for the row in the middle. The helper is also told the mode and whether
// a pressed cell is still remembered.
void VQDocDetailsVC::scrollViewDidBeginScroll() {
    auto& l = collectionView->layout;
    const long index = pageIndexAt(collectionView->contentOffset().y, collectionView->bounds().height(),
                                   l.itemSize.height, l.minimumLineSpacing);
    VQDocTools::beginScrollLabel(*pageLbl, isGrid(), pressCell.lock() != nullptr, index, files.size());
}

void VQDocDetailsVC::scrollViewDidEndScroll() { VQDocTools::endScroll(*pageLbl, pressCell); }

void VQDocDetailsVC::DocDetailsCelllongPress(const std::shared_ptr<VQDocDetailsCell>& cell) {
    if (VQDocTools::rememberPressedCell(pressCell, cell, files)) pageLbl->setHidden(true);
}

// The tags are those loadView gives, from left to right: share, select, star, more. Without a
// document no button acts, and toggleStar relies on this check.
void VQDocDetailsVC::toolAction(int tag) {
    if (!vqDoc) return;
    switch (tag) {
        case 100: {
            auto vc = makeScreen("VQShareVC", {{"shareArray", foundation::Value(foundation::Array{foundation::Value(vqDoc)})}});
            vc->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
            present(vc, false);
            break;
        }
        case 101: {
            auto vc = makeScreen("VQDocSelectVC", {{"vqDoc", foundation::Value(vqDoc)}});
            if (auto* nav = navigationController()) nav->push(vc, true);
            break;
        }
        case 102: toggleStar(); break;
        case 103:
            // The sheet reports the chosen row to DocMoreDidSelectedIndexPath, with this screen as
            // its delegate.
            VQPageTools::presentMoreSheet(*this, VQPageTools::moreSheet(moreRows(files.size()), std::static_pointer_cast<DocMoreDelegate>(me()), 3),
                                          nullptr);
            break;
        default: break;
    }
}

// Needs a document, which it uses without a test. Its message carries "changestar", so ReloadDocs
// updates the star and title but does not redraw the pages.
void VQDocDetailsVC::toggleStar() {
    const bool star = VQDocTools::toggleStar(*vqDoc);
    updateStarButton();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged",
                                             foundation::Value(foundation::Dictionary{{"changestar", true}}));
    VQDocTools::showStarMessage(star);
}

void VQDocDetailsVC::renameAction() { renameDialog.open(*this, vqDoc, nullptr); }

void VQDocDetailsVC::renameTextChanged(const std::string& text) { renameDialog.textChanged(text); }

void VQDocDetailsVC::renameConfirmed(const std::string& text) { VQDocTools::RenameDialog::rename(vqDoc, text, nullptr); }

void VQDocDetailsVC::DocMoreDidSelectedIndexPath(const IndexPath& ip, const std::string&, std::uint64_t, VQDocMoreVC& vc) {
    const size_t row = size_t(ip.row);
    if (row >= vc.titleArray.size() || !vqDoc) return;
    // The title comes from the sheet's own list, because the optional reorder and email rows shift
    // the row numbers. The comparisons below use the translated text.
    const std::string title = vc.titleArray[row];
    auto docArray = foundation::Value(foundation::Array{foundation::Value(vqDoc)});
    auto* nav = navigationController();
    if (title == localizedText("Button_Copy") || title == localizedText("Button_Move")) {
        // Copy and move share one screen: type is 1 for move and 0 for copy.
        auto picker = makeScreen("VQMoveVC", {{"managerArray", docArray},
                                              {"type", foundation::Value(std::int64_t(title == localizedText("Button_Move")))}});
        if (nav) nav->push(picker, true);
    } else if (title == localizedText("Button_Reorder")) {
        std::weak_ptr<VQDocDetailsVC> weak = me();
        // The pages in their new order come back through this callback, which does nothing if the
        // screen has gone.
        auto reorder = VQPageTools::reorderScreen(vqDoc, vqDoc->files(), [weak](const VQPageTools::Pages& pages) {
            if (auto s = weak.lock()) s->setShownPages(pages);
        });
        if (nav) nav->push(reorder, true);
    } else if (title == localizedText("Setting_Emailtome")) {
        // The same share screen as the tool bar's, with isEmail added.
        auto share = makeScreen("VQShareVC", {{"shareArray", docArray}, {"isEmail", true}});
        share->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        present(share, false);
    } else if (title == localizedText("Button_Information")) {
        showInfo();
    } else if (title == localizedText("Button_Delete")) {
        std::weak_ptr<VQDocDetailsVC> weak = me();
        // Leaving happens only in the callback, so the screen stays until confirmDelete calls it.
        deleteCard = VQDocTools::confirmDelete(vqDoc, [weak] {
            if (auto s = weak.lock()) s->backAction();
        });
    }
}

void VQDocDetailsVC::showInfo() {
    if (vqDoc) VQDocInfoView::showForDoc(*vqDoc);
}

// Deletes at once, without the confirmation that the menu's delete row goes through.
void VQDocDetailsVC::deleteDocument() {
    if (!vqDoc) return;
    VQDocTools::deleteDocument(vqDoc);
    backAction();
}

void VQDocDetailsVC::AddpageAction() {
    if (!vqDoc) return;
    auto camera = makeScreen("VQCameraVC", VQDocTools::addPagesArgs(vqDoc));
    camera->hidesBottomBarWhenPushed = true;
    if (auto* nav = navigationController()) nav->push(camera, false);
}

// Goes back to the nearest list screen and skips what lies between. With RecentVC,
// VQFolderDetailsVC and this screen on the stack, the search from the top stops at
// VQFolderDetailsVC. If the stack holds no list screen, nothing is popped.
void VQDocDetailsVC::backAction() {
    auto* nav = navigationController();
    if (!nav) return;
    auto& stack = nav->viewControllers();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it && isListScreen((*it)->className())) {
            nav->popTo(it->get(), true);
            return;
        }
    }
}

// Registers the makers under the names other code asks for. Each argument is optional: one that is
// missing or of the wrong kind leaves the screen's default in place.
void installDocumentScreens() {
    VQScreenMakers::set("VQDocDetailsVC", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto vc = std::make_shared<VQDocDetailsVC>();
        if (auto it = args.find("vqDoc"); it != args.end()) vc->vqDoc = it->second.objectAs<VqDoc>();
        // Values that are not pages are left out. If the list stays empty, viewDidLoad takes the
        // pages from the document.
        if (auto it = args.find("files"); it != args.end() && it->second.isArray())
            for (auto& v : it->second.array())
                if (auto f = v.objectAs<VqFile>()) vc->files.push_back(f);
        return vc;
    });
    VQScreenMakers::set("VQDocSelectVC", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto vc = std::make_shared<VQDocSelectVC>();
        if (auto it = args.find("vqDoc"); it != args.end()) vc->vqDoc = it->second.objectAs<VqDoc>();
        // The pages chosen in advance, such as the one a long press in the grid sends along.
        if (auto it = args.find("selectArray"); it != args.end() && it->second.isArray())
            for (auto& v : it->second.array())
                if (auto f = v.objectAs<VqFile>()) vc->selectArray.push_back(f);
        if (auto it = args.find("SelectIndex"); it != args.end() && it->second.isNumber())
            vc->SelectIndex = int(it->second.asInt());
        return vc;
    });
}
