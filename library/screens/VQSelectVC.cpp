/*
 * Lets the user pick several library items and share, mail, delete, copy, move or save them. In
 * recent mode the rows come from DocArray in one section; otherwise titleArray and dataDic give
 * the sections and dataArray the flat list. Taps change selectArray, after which the list, the
 * count and the tool buttons are refreshed together. canSelectArray is what Select all takes and
 * what the selection is measured against, so it must be rebuilt whenever the rows change. A change
 * notification without an object reloads the rows and empties the selection.
 */
#include "library/screens/VQSelectVC.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>

#include "library/lists/VQMoreAlertVC.h"
#include "library/model/VQInTurns.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQUserClass.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {
// The smallest positive normal double, used where a size should vanish without being exactly zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
constexpr double kToolHeight = 56;
// The display settings are read afresh on each call, so a redraw follows whatever is stored at
// that moment.
bool subtitlesOn() { return VQUserDefaults::GetDataforKey("ShowSubtitle").asBool(); }
bool scannerList() { return VQUserDefaults::GetDataforKey("AllScannerShowType").asString() == "AllScannerShowList"; }
foundation::Array values(const VQListItems& items) {
    foundation::Array out;
    for (auto& i : items) out.push_back(foundation::Value(i));
    return out;
}
}  // namespace

// Returns a reference to one shared slot, so other code can install its own sheet for the More
// button. While the slot is empty, toolBtnAction falls back to the library's menu.
VQSelectVC::MoreSheetMaker& VQSelectVC::moreSheetMaker() {
    static MoreSheetMaker maker;
    return maker;
}

// Recent mode and the other lists keep their list or grid choice under separate keys, so each
// opens in its own form.
bool VQSelectVC::grid() const {
    if (recentMode()) return VQUserDefaults::GetDataforKey("RecentShowType").asString() == "RecentShowGrids";
    return VQUserDefaults::GetDataforKey("AllScannerShowType").asString() == "AllScannerShowGrids";
}

std::string VQSelectVC::countTitle() const {
    return localizedCountText("Top_Select", std::to_string(selectArray.size()));
}

const std::shared_ptr<MMJCollectionView>& VQSelectVC::collectionView() {
    if (collectionView_) return collectionView_;
    const auto& d = DeviceProfile::current();
    // The list gets the height below the navigation bar: on a screen 812 high with a 44 point bar
    // and a top inset of 44 that is 724.
    double h = d.screenSize.height - (d.navigationBarHeight + windowInsets().top);
    collectionView_ = makeList({0, 0, d.screenSize.width, h});
    collectionView_->registerSupplementary(CollectionElementKindSectionHeader, VQFolderHeaderView::kReuseIdentifier,
                                           [] { return std::make_shared<VQFolderHeaderView>(); });
    collectionView_->registerSupplementary(CollectionElementKindSectionFooter, "UICollectionElementKindSectionFooter",
                                           [] { return std::make_shared<CollectionReusableView>(); });
    // Needs collectionView_ to be set already, because applyLayout uses the member directly.
    applyLayout();
    return collectionView_;
}

void VQSelectVC::applyLayout() {
    double w = screenWidth();
    auto& layout = collectionView_->layout;
    bool scanner = !recentMode(), subtitles = subtitlesOn();
    layout.minimumLineSpacing = kSmallest;
    layout.minimumInteritemSpacing = 1;
    if (grid()) {
        // Two columns with 8 point margins and 1 point between them: a width of 375 gives 179
        // each, as 8 + 179 + 1 + 179 + 8 = 375.
        double iw = (w - 17) / 2;
        layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 126.0 / 163);
        // When subtitles stand above the sections, their headers already separate the rows, so the
        // top inset is dropped.
        layout.sectionInset = scanner && subtitles ? EdgeInsets{0, 8, 0, 8} : EdgeInsets{8, 8, 0, 8};
    } else {
        layout.itemSize = {w, 72};
        layout.sectionInset = scanner && subtitles ? EdgeInsets{0, 0, 8, 0} : EdgeInsets{16, 0, 8, 0};
    }
}

// Sets up the bar buttons, the list and the floating tool bar, then brings the buttons in line
// with the selection handed over by the opener. Rows and selection must therefore be filled in
// before the view loads.
void VQSelectVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 80, 40});
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->setTitleColor(Color::rgb255(69, 69, 69).withAlpha(0.8));
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->addAction(ControlEventTouchUpInside, [this](Control&) { CancelAction(); });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));
    selectAllBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 150, 40});
    selectAllBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    selectAllBtn->setTitle(localizedText("Top_SelectAll"), ControlStateNormal);
    selectAllBtn->setTitle(localizedText("Top_Deselectall"), ControlStateSelected);
    selectAllBtn->setTitleColor(Color::rgb255(0, 196, 180));
    selectAllBtn->addAction(ControlEventTouchUpInside, [this](Control&) { selectAllAction(); });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(selectAllBtn));

    // The floating tool bar.
    const auto& d = DeviceProfile::current();
    double w = d.screenSize.width;
    // Asking for the list here also creates it. The tool bar is placed from its height: 724 - 56 -
    // 12 with a bottom inset of 34 gives a top edge of 622.
    double listHeight = collectionView()->frame().height();
    toolView = std::make_shared<View>(Rect{16, listHeight - kToolHeight - 12 - windowInsets().bottom, w - 32, kToolHeight});
    toolView->setBackgroundColor(Color::white());
    // One row per tool: the tag that toolBtnAction branches on, the image, the title key and the
    // member that receives the button.
    struct Tool {
        int tag;
        const char* image;
        const char* title;
        std::shared_ptr<Button>* slot;
    } tools[] = {{10, "toolbar_icon_share", "Button_Share", &shareBtn},
                 {11, "toolbar_icon_email", "Setting_Emailtome", &emailBtn},
                 {12, "toolbar_icon_delete", "Button_Delete", &deleteBtn},
                 {13, "toolbar_icon_more", "Button_More", &moreBtn}};
    double bw = (w - 32) / 4;
    for (size_t i = 0; i < 4; ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{bw * double(i), 0, bw, kToolHeight});
        b->setImage(Image::named(tools[i].image));
        b->accessibilityIdentifier = tools[i].image;
        b->tag = tools[i].tag;
        // Copied into the action by value, since the table is local and gone by the time a button
        // is tapped.
        int tag = tools[i].tag;
        b->addAction(ControlEventTouchUpInside, [this, tag](Control&) { toolBtnAction(tag); });
        toolView->addSubview(b);
        *tools[i].slot = b;
    }
    view()->addSubview(collectionView());
    view()->addSubview(toolView);
    view()->bringSubviewToFront(toolView);
    VQView::shadow(*toolView, Color::rgb255(71, 72, 73).withAlpha(0.16), 1, 6, {0, 0}, 24);

    // The observer holds the screen weakly, so registering for changes does not keep a closed
    // screen alive.
    std::weak_ptr<VQSelectVC> weak = me<VQSelectVC>();
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification& n) {
            if (auto s = weak.lock()) s->reloadData(n.object);
        },
        "VQNotiDocHadChanged");

    // This mode has one section, and the blank key gives it an empty title.
    if (recentMode() && titleArray.empty()) titleArray = {VQSectionKey("")};
    // Has to come before the comparison below, which measures the selection against the fresh
    // list.
    rebuildCanSelect();
    // Without the check for an empty list, 0 selected of 0 would show as everything selected.
    selectAllBtn->setSelected(!canSelectArray.empty() && selectArray.size() == canSelectArray.size());
    collectionView()->reloadData();
    // Scrolls to the given item only when it is off the screen, so a list that already shows it
    // does not jump. The rows must have been loaded before, as the visible ones are asked for
    // here.
    if (indexPath) {
        auto visible = collectionView()->indexPathsForVisibleItems();
        if (std::find(visible.begin(), visible.end(), *indexPath) == visible.end()) {
            collectionView()->scrollToItem(*indexPath, ScrollPosition::Middle, false);
            if (largeTitleUnderBar()) setTitle(countTitle());
        }
    }
    setUpButtonType();
}

// Collects what may be selected. The Starred folder is left out, so that a full selection and this
// array have the same size.
void VQSelectVC::rebuildCanSelect() {
    canSelectArray.clear();
    if (recentMode()) {
        for (auto& d : DocArray) canSelectArray.push_back(d);
        return;
    }
    for (auto& item : dataArray)
        if (!VQPublicLists::isStarred(item)) canSelectArray.push_back(item);
}

// Returns null for a position outside the rows. In recent mode the section is ignored. Otherwise
// each key in titleArray needs its entry in dataDic, so the two have to be replaced together.
VQListItem VQSelectVC::itemAt(const IndexPath& ip) const {
    if (recentMode()) return ip.row >= 0 && ip.row < int(DocArray.size()) ? DocArray[size_t(ip.row)] : nullptr;
    if (ip.section < 0 || ip.section >= int(titleArray.size())) return nullptr;
    const auto& items = dataDic.at(titleArray[size_t(ip.section)]);
    return ip.row >= 0 && ip.row < int(items.size()) ? items[size_t(ip.row)] : nullptr;
}

// Compares pointers, so an item counts as selected only if it is the very same object, not one
// with equal contents.
bool VQSelectVC::selected(const VQListItem& item) const {
    return std::find(selectArray.begin(), selectArray.end(), item) != selectArray.end();
}

// With no items there are no sections and hence no header; with items there is at least one, even
// if no titles were given.
int VQSelectVC::numberOfSections(CollectionView&) {
    if (recentMode()) return 1;
    if (dataArray.empty()) return 0;
    return std::max(1, int(titleArray.size()));
}

int VQSelectVC::numberOfItems(CollectionView&, int section) {
    if (recentMode()) return int(DocArray.size());
    if (section < 0 || section >= int(titleArray.size())) return 0;
    return int(dataDic.at(titleArray[size_t(section)]).size());
}

CollectionViewCellPtr VQSelectVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto item = itemAt(ip);
    bool g = grid();
    bool starred = VQPublicLists::isStarred(item);
    std::string id = g ? VQDocCollectionCell::kGrids : VQDocCollectionCell::kList;
    // The Starred folder's cell has a reuse name of its own, so it is not mixed with ordinary
    // ones.
    if (starred) id += "_star";
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.dequeueReusableCell(id, ip));
    if (!cell || !item) return std::make_shared<CollectionViewCell>();
    cell->setIsList(!g);
    cell->baseVC = self();
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    cell->setIsSelect(selected(item));
    // Starred can be seen but not chosen; toggle refuses it as well, which covers taps on the cell
    // itself.
    cell->SelectBtn->setEnabled(!starred);
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) cell->setVqDoc(doc);
    else cell->setVqFolder(std::dynamic_pointer_cast<VqFolder>(item));
    if (starred) cell->setStarDocArray(starredArray);
    // Both colours are set on each fill, because a reused cell may still carry the tint of a
    // selected item.
    if (!recentMode())
        cell->bgView->setBackgroundColor(selected(item) ? Color::rgb255(0, 196, 180).withAlpha(0.07) : Color::white());
    return cell;
}

std::shared_ptr<CollectionReusableView> VQSelectVC::viewForSupplementaryElement(CollectionView& cv,
                                                                                const std::string& kind,
                                                                                const IndexPath& ip) {
    if (kind == CollectionElementKindSectionFooter)
        return cv.dequeueReusableSupplementaryView(kind, "UICollectionElementKindSectionFooter", ip);
    auto header = std::dynamic_pointer_cast<VQFolderHeaderView>(
        cv.dequeueReusableSupplementaryView(kind, VQFolderHeaderView::kReuseIdentifier, ip));
    if (!header) return nullptr;
    bool subtitles = subtitlesOn(), list = scannerList(), scanner = !recentMode();
    if (ip.section == 0) {
        // Remembered weakly for refreshCount and largeTitleUnderBar, which must cope with its
        // being gone.
        headerview_ = header;
        header->setBackgroundColor(VQColor::NavColor());
        header->titleLbl->setText(countTitle());
        header->searchBar->setHidden(true);
        header->searchBarHeight = kSmallest;
        header->topView->setHidden(false);
        header->topView->setBackgroundColor(VQColor::NavColor());
        header->topViewHeight = 48;
        header->bottomView->setHidden(!subtitles);
        header->bottomViewHeight = subtitles ? 34 : 0;
        // These heights add up to what referenceSizeForHeader reserves: 48 + 49 = 97 in the list
        // form, where 17 of the 49 belong to the segment strip, and 48 + 32 = 80 otherwise.
        if (scanner && subtitles) {
            header->segView->setHidden(!list);
            header->segViewHeight = list ? 17 : 0;
            header->bottomViewHeight = list ? 49 : 32;
        } else if (!scanner) {
            header->bottomViewHeight = 0;
        }
    } else {
        // Later sections have no large title, only the line with the section's name. The parts are
        // set in both branches because a header may be reused at another position.
        header->topView->setHidden(true);
        header->topViewHeight = kSmallest;
        header->bottomView->setHidden(false);
        header->bottomViewHeight = list ? 32 : 28;
        header->segView->setHidden(true);
    }
    if (scanner && subtitles) {
        header->bottomView->setBackgroundColor(list ? Color::white() : VQColor::VQTableBgColor());
        header->sectionTitleLblLeft = list ? (ip.section == 0 ? 26 : 24) : 16;
    }
    // A section without a key of its own gets the blank title instead of reading past the array.
    VQSectionKey key = ip.section < int(titleArray.size()) ? titleArray[size_t(ip.section)] : VQSectionKey("");
    header->sectionTitleLbl->setText(VQPublicLists::sectionTitle(key));
    header->sectionTitleLbl->setTextColor(key == VQSectionKey("★") ? VQColor::VQMainColor()
                                                                  : Color::rgb255(69, 69, 69).withAlpha(0.5));
    header->setNeedsLayout();
    return header;
}

// Must match the part heights set in viewForSupplementaryElement. Without subtitles the first
// header is just the 48 point title, and later ones take no room.
Size VQSelectVC::referenceSizeForHeader(CollectionView&, int section) {
    double w = screenWidth();
    bool scannerSub = !recentMode() && subtitlesOn();
    if (section == 0) return {w, scannerSub ? (scannerList() ? 97.0 : 80.0) : 48.0};
    return {w, scannerSub ? 32.0 : 0.0};
}

// Only the last section has a footer. It is as high as the tool bar with its distance from the
// bottom, 56 + 12 + 34 = 102 with an inset of 34, so the last row can be scrolled clear of it.
Size VQSelectVC::referenceSizeForFooter(CollectionView& cv, int section) {
    if (section + 1 != numberOfSections(cv)) return {0, 0};
    return {screenWidth(), kToolHeight + 12 + windowInsets().bottom};
}

// Adds the item at the end of the selection or takes it out if present. Null, as itemAt gives for
// a bad position, and the Starred folder are ignored. The array is changed first, because
// everything refreshed afterwards reads it.
void VQSelectVC::toggle(const VQListItem& item) {
    if (!item || VQPublicLists::isStarred(item)) return;
    auto it = std::find(selectArray.begin(), selectArray.end(), item);
    if (it != selectArray.end()) selectArray.erase(it);
    else selectArray.push_back(item);
    selectAllBtn->setSelected(selectArray.size() == canSelectArray.size());
    collectionView()->reloadData();
    refreshCount();
    setUpButtonType();
}

void VQSelectVC::refreshCount() {
    if (auto h = headerview_.lock()) h->titleLbl->setText(countTitle());
    // An empty bar title means the large title is still in view, so the count is put in the bar
    // only where it already shows.
    if (!title().empty()) setTitle(countTitle());
}

void VQSelectVC::didSelectItem(CollectionView&, const IndexPath& ip) { toggle(itemAt(ip)); }

// The cell's select button does the same as a tap on the row, whatever kind of action is reported.
void VQSelectVC::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                       VQDocCollectionCell&) {
    toggle(content);
}

// Asks the header whether its title has gone under the bar. Once the header has been released, or
// without a navigation stack, a scroll offset of more than 30 decides instead.
bool VQSelectVC::largeTitleUnderBar() {
    auto header = headerview_.lock();
    auto* nav = navigationController();
    if (!header || !nav) return collectionView()->contentOffset().y > 30;
    return header->titleUnder(nav->navigationBar());
}

void VQSelectVC::scrollViewDidScroll(ScrollView&) { setTitle(largeTitleUnderBar() ? countTitle() : ""); }

void VQSelectVC::CancelAction() {
    if (auto* nav = navigationController()) nav->pop(false);
}

// The button's state chooses the direction: selected clears everything, otherwise the selectable
// items are copied over. The state is flipped only after it has been read.
void VQSelectVC::selectAllAction() {
    if (selectAllBtn->isSelected()) selectArray.clear();
    else selectArray = canSelectArray;
    selectAllBtn->setSelected(!selectAllBtn->isSelected());
    collectionView()->reloadData();
    refreshCount();
    setUpButtonType();
}

void VQSelectVC::setUpButtonType() {
    auto set = [](const std::shared_ptr<Button>& b, bool on) {
        b->setUserInteractionEnabled(on);
        b->setAlpha(on ? 1 : 0.4);
    };
    // Returns before hasEmptyDoc is worked out again. Its old value does no harm, since
    // toolBtnAction also stops on an empty selection.
    if (selectArray.empty()) {
        for (auto& b : {shareBtn, emailBtn, deleteBtn, moreBtn}) set(b, false);
        return;
    }
    // A single document without files is enough to block sharing and mailing, while deleting and
    // the More menu stay available. Folders do not count as empty here. The More menu reads the
    // result later.
    hasEmptyDoc = std::any_of(selectArray.begin(), selectArray.end(), [](auto& item) {
        auto doc = std::dynamic_pointer_cast<VqDoc>(item);
        return doc && doc->files().empty();
    });
    set(deleteBtn, true);
    set(moreBtn, true);
    set(shareBtn, !hasEmptyDoc);
    set(emailBtn, !hasEmptyDoc);
}

void VQSelectVC::toolBtnAction(int tag) {
    if (selectArray.empty()) return;
    if (tag == 10 || tag == 11) {
        // The share sheet gets a copy: this screen's selection empties on every change.
        foundation::Dictionary args{{"shareArray", values(selectArray)}};
        // Mailing opens the same share screen, told apart only by this flag.
        if (tag == 11) args["isEmail"] = true;
        auto share = VQLibraryScreens::named("VQShareVC", args);
        share->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        present(share, false);
    } else if (tag == 12) {
        auto card = VQFileMoveView::initWithFrame({0, 0, 301, 266});
        card->layer().cornerRadius = 10;
        card->setClipsToBounds(true);
        card->setIsDelete(true);
        card->setDataArray({selectArray.begin(), selectArray.end()});
        card->titleLbl->setText(localizedText(selectArray.size() == 1 ? "alert_DeleteThisItem" : "alert_DeleteAllItem"));
        std::weak_ptr<VQSelectVC> weak = me<VQSelectVC>();
        // The pop-up is dismissed and released on either answer, and the delete starts only after
        // that, so the loading overlay does not meet an open card.
        card->fileMoveResult = [weak](bool yes) {
            auto s = weak.lock();
            if (!s) return;
            if (s->deletePopup) s->deletePopup->dismiss();
            s->deletePopup.reset();
            if (yes) s->deleteConfirmed();
        };
        // Kept in a member so that the callback above can close it.
        deletePopup = VQFileMoveView::show(card, true);
    } else if (tag == 13) {
        bool hasFolder = std::any_of(selectArray.begin(), selectArray.end(),
                                     [](auto& i) { return std::dynamic_pointer_cast<VqFolder>(i) != nullptr; });
        VQMoreSheetSpec spec;
        // Saving to Photos is offered only when the selection holds documents with files and
        // nothing else. A folder also turns the remaining rows off, while an empty document leaves
        // them usable.
        if (hasFolder || hasEmptyDoc) {
            spec.titleArray = {localizedText("Button_Copy"), localizedText("Button_Move")};
            spec.imageArray = {"more_options_copy", "more_options_move"};
            spec.InteractionEnabled = !hasFolder;
        } else {
            spec.titleArray = {localizedText("Button_SavePhotos"), localizedText("Button_Copy"), localizedText("Button_Move")};
            spec.imageArray = {"toolbar_icon_save", "more_options_copy", "more_options_move"};
        }
        std::weak_ptr<VQSelectVC> weak = me<VQSelectVC>();
        spec.chosen = [weak](const std::string& title) {
            if (auto s = weak.lock()) s->moreChosen(title);
        };
        ViewControllerPtr sheet;
        if (auto& maker = moreSheetMaker()) sheet = maker(spec, moreSheetKeep_);
        // Reached when no maker is installed and also when the installed one returns nothing.
        if (!sheet) {
            // Without the document views' sheet: the library's own menu, holding the same rows.
            auto menu = std::make_shared<VQMoreAlertVC>();
            if (spec.InteractionEnabled) {
                menu->titleArray = spec.titleArray;
                menu->imageArray = spec.imageArray;
            }
            menu->sourceRect = moreBtn->bounds();
            // The handler is copied into the menu, because spec ends with this method while the
            // menu stays open.
            menu->MoreAlertClick = [chosen = spec.chosen](const IndexPath&, const std::string& t) { chosen(t); };
            sheet = menu;
        }
        sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
        present(sheet, false);
    }
}

// Recognises the row by its localized title, so the titles here must come from the same keys as
// those in toolBtnAction.
void VQSelectVC::moreChosen(const std::string& title) {
    bool copy = title == localizedText("Button_Copy"), move = title == localizedText("Button_Move");
    if (copy || move) {
        foundation::Array docs;
        for (auto& item : selectArray)
            if (std::dynamic_pointer_cast<VqDoc>(item)) docs.push_back(foundation::Value(item));
        // Three selected items with one folder among them give two documents, and 2 is not 3, so
        // nothing happens rather than only a part being moved.
        if (docs.empty() || docs.size() != selectArray.size()) return;  // folders are never moved or copied
        auto picker = VQLibraryScreens::named("VQMoveVC", {{"managerArray", docs}, {"type", std::int64_t(move ? 1 : 0)}});
        if (auto* nav = navigationController()) nav->push(picker, true);
    } else if (title == localizedText("Button_SavePhotos")) {
        saveToPhotos();
    }
}

// Gathers the page images of the selected documents first, because the total has to be known
// before the first save starts. Folders and pages without an image are passed over.
void VQSelectVC::saveToPhotos() {
    std::vector<coreimage::ImagePtr> images;
    for (auto& item : selectArray)
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(item))
            for (auto& page : doc->doc_file())
                if (auto image = page->fileImage()) images.push_back(image);
    if (images.empty()) return;
    // One batch: the message shows once every picture landed; a failure stays silent.
    auto left = std::make_shared<std::atomic<int>>(int(images.size()));
    // Both values are shared with the callbacks, which may run after this method has returned, and
    // atomic in case they arrive on different threads.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    for (auto& image : images)
        photos::PhotoSaver::saveImage(image, [left, failed](bool ok, const std::string&) {
            // A failure is noted before the count goes down, so the callback that reaches 0 sees
            // it. With three images the count runs 2, 1, 0, and only the last one may show the
            // message.
            if (!ok) failed->store(true);
            if (--*left == 0 && !failed->load())
                foundation::dispatch_async(foundation::mainQueue(),
                                           [] { ProgressHUD::shared().showSuccess(localizedText("alert_SavePhotos")); });
        });
}

void VQSelectVC::deleteConfirmed() {
    // A large selection goes a slice per turn under the loading overlay,
    // which holds off touches until the delete is done.
    auto keep = std::static_pointer_cast<VQSelectVC>(self());
    VQLoadingView::sharedManager().showWithStatus("");
    inturns::deleteItems(selectArray, [keep] {
        VQLoadingView::sharedManager().dismissLoad();
        keep->afterDelete();
    });
}

void VQSelectVC::afterDelete() {
    // Taken from the selection before the notification goes out, as reloadData may answer it on
    // this screen and clear selectArray. Only addresses are compared; the objects themselves are
    // not touched.
    std::unordered_set<const coredata::ManagedObject*> gone;
    for (auto& item : selectArray) gone.insert(item.get());
    auto isGone = [&](const VQListItem& item) { return gone.contains(item.get()); };
    std::erase_if(dataArray, isGone);
    std::erase_if(DocArray, isGone);
    ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    // The Starred folder stays at the top of All Scans but is never
    // selectable: a list with nothing else left closes as an empty one does.
    rebuildCanSelect();
    if (canSelectArray.empty()) {
        if (auto* nav = navigationController()) nav->pop(true);
    } else {
        selectArray.clear();
    }
}

// Acts only on a notification without an object. The selection is dropped with the rows, since it
// could hold items that no longer exist.
void VQSelectVC::reloadData(const foundation::Value& object) {
    if (!object.isNil()) return;
    selectArray.clear();
    dataDic.clear();
    titleArray.clear();
    dataArray.clear();
    if (!recentMode()) {
        // The arrays must be filled when this call returns, because the selectable items are
        // rebuilt from dataArray further down.
        VQPublicLists::GetFolderByFolder(vqFolder, "", [this](auto& titles, auto& sections, auto& all, auto&) {
            titleArray = titles;
            dataDic = sections;
            dataArray = all;
        });
    } else {
        titleArray = {VQSectionKey("")};
    }
    refreshCount();
    DocArray.clear();
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isSave = %d && isDelete != %@", {1, "1"}), {{"modifyDate", false}});
    // A fetch without a result counts as an empty list.
    for (auto& row : rows.value_or(DataManager::ObjectList{}))
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) DocArray.push_back(doc);
    collectionView()->reloadData();
    rebuildCanSelect();
    selectAllBtn->setSelected(selectArray.size() == canSelectArray.size());
    // The selection is empty at this point, so the tool buttons are dimmed until something is
    // picked again.
    setUpButtonType();
}
