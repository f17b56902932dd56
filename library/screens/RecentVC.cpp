/*
 * Lists the saved documents that are not deleted, by modification date, in a grid or a list, with
 * an iCloud reminder as an extra first item while its stored key exists. ReloadDocs fills
 * DocArray, and docAt translates between item numbers and that array, since the reminder shifts
 * the documents by one. Whether the reminder counts is asked of the user defaults each time, so
 * removing the key must be followed by a reload. The menu and the cells' buttons hand DocArray on
 * to the select screen.
 */
#include "library/screens/RecentVC.h"

#include <limits>

#include "library/lists/VQImageLoader.h"
#include "library/lists/VQMoreAlertVC.h"
#include "library/lists/VQiCloudSwitch.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/coredata/Predicate.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"

using namespace uikit;

namespace {
constexpr double kSmallest = std::numeric_limits<double>::min();
}  // namespace

std::string RecentVC::barTitle() const { return localizedText("Home_Recent"); }

bool RecentVC::isList() const { return VQUserDefaults::GetDataforKey("RecentShowType").asString() == "RecentShowList"; }

// The mere presence of the key decides, not its value; iCloudCellBtnAction removes it to dismiss
// the reminder.
bool RecentVC::showsReminder() const { return VQUserDefaults::HasDataforkey("iCloudMainReminder"); }

// Built on first use. The height of 100 is provisional, as viewDidLoad pins the edges to the
// superview.
const std::shared_ptr<MMJCollectionView>& RecentVC::collectionView() {
    if (collectionView_) return collectionView_;
    collectionView_ = makeList({0, 0, screenWidth(), 100});
    auto& cv = *collectionView_;
    cv.registerSupplementary(CollectionElementKindSectionHeader, "sectionHeaderView",
                             [] { return std::make_shared<VQSectionHeaderView>(); });
    cv.registerSupplementary(CollectionElementKindSectionFooter, "VQSectionFooterView",
                             [] { return std::make_shared<VQSectionFooterView>(); });
    if (showsReminder()) cv.registerCell("VQiCloudCell", [] { return std::make_shared<VQiCloudCell>(); });
    // The member is already set here, which firstLayout needs because it works on collectionView_
    // directly.
    firstLayout();
    return collectionView_;
}

void RecentVC::firstLayout() {
    double w = screenWidth();
    auto& layout = collectionView_->layout;
    if (!isList()) {
        layout.sectionInset = {8, 8, 0, 8};
        // Two columns fill the width: at 375 a cell is (375 - 17) / 2 = 179 wide, and 8 + 179 + 1
        // + 179 + 8 = 375.
        double iw = (w - 17) / 2;
        layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 126.0 / 163);
        layout.minimumLineSpacing = kSmallest;
        layout.minimumInteritemSpacing = 1;
    } else {
        layout.itemSize = {w, 72};
        layout.minimumLineSpacing = kSmallest;
        // The reminder, when shown, starts closer to the header than a first document row does.
        layout.sectionInset = {showsReminder() ? 8.0 : 17.0, 0, 0, 0};
    }
}

// Applies the stored layout to the existing list. The reload at the end is needed since the two
// layouts use different cell identifiers.
void RecentVC::LayoutHadChanged() {
    double w = screenWidth();
    auto& layout = collectionView()->layout;
    if (!isList()) {
        double iw = (w - 17) / 2;
        layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 126.0 / 163);
        layout.minimumLineSpacing = kSmallest;
        layout.minimumInteritemSpacing = 1;
        layout.sectionInset = {8, 8, 0, 8};
    } else {
        layout.itemSize = {w, 72};
        layout.minimumLineSpacing = kSmallest;
        layout.sectionInset = {17, 0, 0, 0};
    }
    collectionView()->reloadData();
}

void RecentVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto cv = collectionView();
    view()->addSubview(cv);
    cv->makeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    ReloadDocs();
    // The cast holds because the observer is registered by this RecentVC, so the screen handed
    // back is of that class.
    observe({"VQNotiDocHadChanged"}, [](VQLibraryListVC& s) { static_cast<RecentVC&>(s).DocHadChange(); });
    setting_ = barButton("navbar_icon_setting", [this] { goSetting(); });
    setting_->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(setting_));
    more_ = barButton("navbar_icon_more", [this] { MoreAction(); });
    more_->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(more_));
}

// ReloadDocs appends to DocArray, so it has to be emptied first; otherwise the documents would be
// listed twice after a change.
void RecentVC::DocHadChange() {
    DocArray.clear();
    ReloadDocs();
}

// Expects an empty DocArray. The image caches are cleared as well, so that changed documents get
// their covers loaded again.
void RecentVC::ReloadDocs() {
    VQImageLoader::shared().clearMemory();
    VQImageLoader::shared().clearDisk();
    // The false asks for descending order, which puts the latest change first.
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isSave = %d && isDelete != %@", {1, "1"}), {{"modifyDate", false}});
    for (auto& row : rows.value_or(DataManager::ObjectList{}))
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) DocArray.push_back(doc);
    collectionView()->reloadData();
}

// With the reminder shown, item 1 is DocArray[0], and item 0 gives -1 and so null. Without it,
// item and index are the same. Numbers past the end give null too.
std::shared_ptr<VqDoc> RecentVC::docAt(int item) const {
    int i = item - (showsReminder() ? 1 : 0);
    if (i < 0 || i >= int(DocArray.size())) return nullptr;
    return DocArray[size_t(i)];
}

// Must add the same one for the reminder that docAt subtracts, or the last document would be cut
// off.
int RecentVC::numberOfItems(CollectionView&, int) { return int(DocArray.size()) + (showsReminder() ? 1 : 0); }

CollectionViewCellPtr RecentVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    bool list = isList();
    if (ip.row == 0 && showsReminder()) {
        auto cell = std::dynamic_pointer_cast<VQiCloudCell>(cv.dequeueReusableCell("VQiCloudCell", ip));
        if (!cell) return std::make_shared<CollectionViewCell>();
        cell->titleLbl->setText(localizedText("Setting_SynciCloud"));
        cell->desLbl->setText(localizedText("Alert_OniCloud"));
        cell->switchBtn->setOn(VQUserDefaults::GetDataforKey("iCloudIsOn").asString() == "1");
        cell->delegate = std::shared_ptr<iCloudCellDelegate>(self(), static_cast<iCloudCellDelegate*>(this));
        // The reminder uses one identifier in both layouts, so each branch sets the margins and
        // the corner radius in full; a reused cell would otherwise keep those of the other layout.
        if (!list) {
            cell->leftCon = 8, cell->rightCon = 24, cell->bottomCon = 0;
            VQView::cornerRadius(*cell->bgView, 8);
        } else {
            cell->leftCon = 0, cell->rightCon = 0, cell->bottomCon = 8;
            VQView::cornerRadius(*cell->bgView, 0);
        }
        cell->setNeedsLayout();
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(
        cv.dequeueReusableCell(list ? VQDocCollectionCell::kList : VQDocCollectionCell::kGrids, ip));
    if (!cell) return std::make_shared<CollectionViewCell>();
    cell->setIsSelect(false);
    cell->baseVC = self();
    cell->setIsList(list);
    cell->setVqDoc(docAt(ip.row));
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    if (list) VQView::cornerRadius(*cell->bgView, 0);
    return cell;
}

void RecentVC::willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {
    // The cell starts its cover's load itself when it is given its document.
}

// The reminder spans the full width even in the grid. Its extra 8 in the list matches the
// bottomCon of 8 set in cellForItem.
Size RecentVC::sizeForItem(CollectionView& cv, const IndexPath& ip) {
    if (ip.row == 0 && showsReminder()) return {screenWidth(), isList() ? 108.0 : 100.0};
    return cv.layout.itemSize;
}

std::shared_ptr<CollectionReusableView> RecentVC::viewForSupplementaryElement(CollectionView& cv, const std::string& kind,
                                                                              const IndexPath& ip) {
    if (kind == CollectionElementKindSectionHeader) {
        auto header = std::dynamic_pointer_cast<VQSectionHeaderView>(
            cv.dequeueReusableSupplementaryView(kind, "sectionHeaderView", ip));
        if (!header) return nullptr;
        header->titleLbl->setText(localizedText("Home_Recent"));
        header->searchBar->delegate = std::shared_ptr<SearchBarDelegate>(self(), static_cast<SearchBarDelegate*>(this));
        header->searchBar->setPlaceholder(localizedText("title_Search"));
        header->setBackgroundColor(VQColor::NavColor());
        return header;
    }
    // Any kind other than the header is treated as the footer.
    footView = std::dynamic_pointer_cast<VQSectionFooterView>(cv.dequeueReusableSupplementaryView(kind, "VQSectionFooterView", ip));
    if (!footView) return nullptr;
    // The number is taken from DocArray and not from numberOfItems, so the reminder is not counted
    // as a document.
    footView->countLbl->setText("- " + localizedCountText("count_doc", std::to_string(DocArray.size())) + " -");
    footView->countLbl->setHidden(DocArray.empty());
    return footView;
}

Size RecentVC::referenceSizeForHeader(CollectionView&, int) { return {screenWidth(), 96}; }
Size RecentVC::referenceSizeForFooter(CollectionView&, int) {
    return {screenWidth(), collectionView()->countFooterHeight(67)};
}

// docAt returns null for the reminder, so a tap on it opens nothing.
void RecentVC::didSelectItem(CollectionView&, const IndexPath& ip) {
    if (auto doc = docAt(ip.row)) openItem(doc);
}

void RecentVC::MoreAction() {
    auto menu = std::make_shared<VQMoreAlertVC>();
    bool list = isList();
    menu->titleArray = {localizedText(list ? "Alert_GridView" : "Alert_ListView"), localizedText("Alert_Select")};
    menu->imageArray = {list ? "white_navbar_icon_view_card" : "white_allscans_navbar_list",
                        "white_allscans_navbar_select"};
    menu->sourceRect = more_ ? more_->bounds() : Rect{};
    menu->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(menu, false);
    std::weak_ptr<RecentVC> weak = std::static_pointer_cast<RecentVC>(self());
    // The entry is recognised by its localized title, which therefore has to match titleArray
    // above. The weak pointer keeps the menu from holding on to the screen.
    menu->MoreAlertClick = [weak](const IndexPath&, const std::string& title) {
        auto me = weak.lock();
        if (!me) return;
        if (title == localizedText("Alert_GridView") || title == localizedText("Alert_ListView")) me->changeGrid();
        else if (title == localizedText("Alert_Select")) me->selectAction();
    };
}

// The present layout is read before the new one is stored, so a call flips it.
void RecentVC::changeGrid() {
    VQUserDefaults::SaveData(isList() ? "RecentShowGrids" : "RecentShowList", "RecentShowType");
    LayoutHadChanged();
}

void RecentVC::selectAction() {
    VQSelectArgs a;
    a.whereFrom = "recent";
    a.DocArray = DocArray;
    pushHidingBar(VQLibraryScreens::select(a), false);
}

// Opens the select screen with the tapped document already chosen; content that is not a document
// is ignored.
void RecentVC::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                     VQDocCollectionCell& cell) {
    auto doc = std::dynamic_pointer_cast<VqDoc>(content);
    if (!doc) return;
    VQSelectArgs a;
    a.whereFrom = "recent";
    a.DocArray = DocArray;
    a.selectArray = {doc};
    // This path is in the list's own numbering, so while the reminder shows, its row is one more
    // than the document's place in DocArray.
    a.indexPath = collectionView()->indexPathForCell(&cell);
    a.hasEmptyDoc = doc->files().empty();
    pushHidingBar(VQLibraryScreens::select(a), false);
}

// Serves both controls of the reminder cell. A button means dismissal and wins if both are given;
// otherwise a switch, if there is one, is passed on to the iCloud code.
void RecentVC::iCloudCellBtnAction(Button* button, Switch* switchBtn) {
    if (button) {
        // From here showsReminder is false, so the item count and docAt both drop their offset.
        // The reload below must follow at once to bring the view in line.
        VQUserDefaults::SetNilForKey("iCloudMainReminder");
        // With the reminder gone, a document row comes first, so the list takes the wider top
        // inset of 17. The grid's insets do not depend on the reminder.
        if (isList()) collectionView()->layout.sectionInset = {17, 0, 0, 0};
        collectionView()->reloadData();
        return;
    }
    if (!switchBtn) return;
    // The callback delivers a raw pointer, while switchChanged takes a shared one;
    // shared_from_this joins the existing ownership instead of starting a second count.
    auto sw = std::static_pointer_cast<Switch>(switchBtn->shared_from_this());
    VQiCloudSwitch::switchChanged(sw, *this);
}
