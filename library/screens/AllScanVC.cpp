/*
 * Shows the top level of the library in one collection view and starts what the user does from
 * there: open, select, search, sort, switch layout, add a folder. reloadData reads the store into
 * titleArray, dataDic, dataArray and footstr, and the collection view callbacks answer from those
 * fields through itemsOf. The look comes from stored user defaults that are read afresh on use, so
 * a change is saved first and then followed by applyGeometry and a reload. Changes to the data
 * come back as notifications, including the one createFolder posts, and lead to a full reloadData.
 */
#include "library/screens/AllScanVC.h"

#include <limits>

#include "library/lists/VQImageLoader.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/lists/VQMoreAlertVC.h"
#include "library/model/VQFolderRename.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

// For double, min() is the smallest positive normal value, about 2.2e-308, and not the most
// negative one. Spacings and heights set from it are practically nothing yet still above zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
constexpr size_t kNameLimit = VQFolderRename::kNameLimit;

// Before the first window exists there is nothing to measure, so the device profile's insets stand
// in.
EdgeInsets windowInsets() {
    auto windows = Application::shared().windows();
    return windows.empty() ? DeviceProfile::current().safeAreaInsets : windows.front()->windowSafeAreaInsets();
}

// The cut is made by capName, which gets just the string, so the length that counts is the one
// used there.
std::string capBytes(const std::string& s, size_t) { return VQFolderRename::capName(s); }

}  // namespace

// A stored value other than AllScannerShowList means the grid.
bool AllScanVC::isList() const {
    return VQUserDefaults::GetDataforKey("AllScannerShowType").asString() == "AllScannerShowList";
}

// The image name doubles as the accessibility identifier, so renaming an image also changes how
// the button is found by it.
std::shared_ptr<Button> AllScanVC::barButton(const std::string& image, std::function<void()> action) {
    double h = DeviceProfile::current().navigationBarHeight + windowInsets().top;
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 30, h});
    b->setImage(Image::named(image));
    b->accessibilityIdentifier = image;
    b->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    b->addAction(ControlEventTouchUpInside, [action = std::move(action)](Control&) { action(); });
    return b;
}

// Built on first use and then kept, so callers may ask for it at any time and get the same view.
// Cell and supplementary kinds are registered here, before the first dequeue needs them.
const std::shared_ptr<MMJCollectionView>& AllScanVC::collectionView() {
    if (collectionView_) return collectionView_;
    const auto& d = DeviceProfile::current();
    auto insets = windowInsets();
    // What is left of the screen after the bar and top inset above and the bottom inset plus 49
    // below. With a height of 812, a bar of 44 and insets of 44 and 34, that is 812 - 88 - 83 =
    // 641.
    double h = d.screenSize.height - (d.navigationBarHeight + insets.top) - (insets.bottom + 49);
    collectionView_ = std::make_shared<MMJCollectionView>(Rect{0, 0, d.screenSize.width, h});
    auto& cv = *collectionView_;
    cv.setBackgroundColor(VQColor::VQTableBgColor());
    cv.alwaysBounceVertical = true;
    cv.contentInset = {};
    // The aliasing form of shared_ptr points at the data source base but shares the controller's
    // own reference count. A fresh shared_ptr made from the raw pointer would start a second count
    // and delete the controller twice.
    cv.dataSource = std::shared_ptr<CollectionViewDataSource>(self(), static_cast<CollectionViewDataSource*>(this));
    cv.setDelegate(std::shared_ptr<CollectionViewDelegate>(self(), static_cast<CollectionViewDelegate*>(this)));
    VQDocCollectionCell::registerOn(cv);
    cv.registerSupplementary(CollectionElementKindSectionHeader, VQFolderHeaderView::kReuseIdentifier,
                             [] { return std::make_shared<VQFolderHeaderView>(); });
    cv.registerSupplementary(CollectionElementKindSectionFooter, "VQSectionFooterView",
                             [] { return std::make_shared<VQSectionFooterView>(); });
    PlaceHolderView::setDefaultNoDataText(cv, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(cv, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(cv, VQColor::VQNoDataColor());
    // Sits in the 500 points above the content and scrolls with it, so pulling the list down shows
    // the navigation colour over the header instead of the table background.
    auto strip = std::make_shared<View>(Rect{0, -500, d.screenSize.width, 500});
    strip->tag = 1022;
    strip->setBackgroundColor(VQColor::NavColor());
    strip->autoresizingMask = AutoresizingFlexibleWidth;
    cv.addSubview(strip);
    return collectionView_;
}

// Created with no height and no superview. reloadData gives it its frame and titles, and adds or
// removes it as the sort order and subtitle setting demand.
const std::shared_ptr<VQCollectionViewIndex>& AllScanVC::collectionViewIndex() {
    if (!index_) {
        double w = DeviceProfile::current().screenSize.width;
        index_ = std::make_shared<VQCollectionViewIndex>(Rect{w - 20, 0, 20, 0});
        index_->isFrameLayer = false;
        index_->setCollectionDelegate(
            std::shared_ptr<VQCollectionViewIndexDelegate>(self(), static_cast<VQCollectionViewIndexDelegate*>(this)));
    }
    return index_;
}

// The list is filled once directly before the observers are set up, because the notifications
// report later changes and bring no first load.
void AllScanVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    setting_ = barButton("navbar_icon_setting", [this] { goSetting(); });
    setting_->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    more_ = barButton("navbar_icon_more", [this] { MoreAction(); });
    addFolder_ = barButton("allscans_navbar_addfolder", [this] { newFolder(); });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(setting_));
    navigationItem().rightBarButtonItems = {BarButtonItem::withCustomView(more_),
                                            BarButtonItem::withCustomView(addFolder_)};
    view()->addSubview(collectionView());
    reloadData();
    // The observers hold a weak pointer so that a registered block does not keep the screen alive;
    // once it is gone, a notification does nothing.
    std::weak_ptr<AllScanVC> weak = std::static_pointer_cast<AllScanVC>(self());
    for (const char* name : {"VQNotiDocHadChanged", "VQFolderHasChange", "SortHadChange"})
        VQNotification::addObserver(
            weak,
            [weak](const foundation::Notification&) {
                if (auto me = weak.lock()) me->reloadData();
            },
            name);
}

// Rebuilds the lists from the store, then the strip, the geometry and finally the view. The old
// contents are cleared first so that no stale sections stay behind if the query delivers nothing.
void AllScanVC::reloadData() {
    footstr.clear();
    dataDic.clear();
    titleArray.clear();
    dataArray.clear();
    // The four results are copied into the fields by the callback. The code below reads titleArray
    // straight away, so it relies on the callback having run before GetFolderByFolder returns.
    VQPublicLists::GetFolderByFolder(nullptr, "", [this](auto& titles, auto& sections, auto& all, auto& count) {
        dataArray = all;
        titleArray = titles;
        dataDic = sections;
        footstr = count;
    });
    // Starred documents are fetched apart from the sections, since the starred cell and the select
    // screen need them as a plain list. A fetch without a result counts as an empty one.
    starredArray.clear();
    auto starred = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isStar = %@ ", {true}));
    for (auto& row : starred.value_or(DataManager::ObjectList{}))
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) starredArray.push_back(doc);

    auto& strip = collectionViewIndex();
    bool byName = VQUserDefaults::GetDataforKey("AllScannerSortBy").asString() == "AllScannerSortByName";
    // The strip needs both name order and visible subtitles, because its entries are the section
    // titles and a tap scrolls to a section's header.
    if (byName && VQUserDefaults::GetDataforKey("ShowSubtitle").asBool()) {
        std::vector<std::string> titles;
        for (auto& t : titleArray) titles.push_back(t.asString());
        double height = VQCollectionViewIndex::kLetterHeight * double(titles.size());
        Rect f = strip->frame();
        // Centred on the list's height: a strip 270 high in a list of 641 starts at (641 - 270) /
        // 2 = 185.5. The x and the width of 20 stay as they were created.
        strip->setFrame({f.x(), (collectionView()->frame().height() - height) / 2, 20, height});
        strip->setTitleIndexes(titles);
        // reloadData runs many times, so the strip is added just when it is not in a view yet.
        if (!strip->superviewRaw()) {
            view()->addSubview(strip);
            view()->bringSubviewToFront(strip);
        }
    } else {
        strip->removeFromSuperview();
    }
    // The geometry must be set before the reload below, as the subtitle setting may have changed
    // since the last one and decides the section insets.
    applyGeometry();
    // Covers cached before the change are dropped, so the reloaded cells do not show an outdated
    // picture.
    VQImageLoader::shared().clearMemory();
    VQImageLoader::shared().clearDisk();
    collectionView()->reloadData();
}

// Sets the item size and spacing for the stored layout. It does not reload, so the caller has to
// do that afterwards.
void AllScanVC::applyGeometry() {
    double w = DeviceProfile::current().screenSize.width;
    bool subtitles = VQUserDefaults::GetDataforKey("ShowSubtitle").asBool();
    auto& layout = collectionView()->layout;
    if (isList()) {
        layout.itemSize = {w, 72};
        layout.sectionInset = subtitles ? EdgeInsets{0, 0, 0, 0} : EdgeInsets{17, 0, 0, 0};
        layout.minimumInteritemSpacing = kSmallest;
    } else {
        // The 17 is the two side insets of 8 and the gap of 1. On a width of 375 a cell is (375 -
        // 17) / 2 = 179 wide and 179 * 126 / 163, about 138.4, high; 8 + 179 + 1 + 179 + 8 fills
        // the row exactly.
        double iw = (w - 17) / 2;
        layout.itemSize = {iw, iw * 126 / 163};
        layout.sectionInset = subtitles ? EdgeInsets{0, 8, 0, 8} : EdgeInsets{8, 8, 0, 8};
        layout.minimumInteritemSpacing = 1;
    }
    layout.minimumLineSpacing = kSmallest;
}

// The empty list covers section 0 of an empty library, which numberOfSections reports although
// titleArray has no entry for it. For other sections at() throws if the key is missing, so
// titleArray and dataDic must be changed together. The reference refers into dataDic and must not
// be kept across a reloadData.
const VQListItems& AllScanVC::itemsOf(int section) const {
    static const VQListItems none;
    if (section < 0 || section >= int(titleArray.size())) return none;
    return dataDic.at(titleArray[size_t(section)]);
}

// At least one section is reported even with no data, because the large title and the search field
// live in the header of section 0.
int AllScanVC::numberOfSections(CollectionView&) { return std::max(1, int(titleArray.size())); }

int AllScanVC::numberOfItems(CollectionView&, int section) { return int(itemsOf(section).size()); }

CollectionViewCellPtr AllScanVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    // The row is not checked here; it relies on numberOfItems having been answered from the same
    // data, which is why a change to dataDic must be followed by a reload.
    auto item = itemsOf(ip.section)[size_t(ip.row)];
    bool starred = VQPublicLists::isStarred(item);
    bool list = isList();
    std::string id = list ? VQDocCollectionCell::kList : VQDocCollectionCell::kGrids;
    // The starred folder has its own reuse identifiers in both layouts, so its disabled select
    // button and document list do not turn up in an ordinary cell.
    if (starred) id += "_star";
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.dequeueReusableCell(id, ip));
    if (!cell) return std::make_shared<CollectionViewCell>();
    if (!list) {
        cell->bgView->layer().cornerRadius = 8;
        cell->bgView->setClipsToBounds(true);
    }
    cell->setIsList(list);
    cell->baseVC = self();
    cell->SelectBtn->setEnabled(true);
    // An item that is not a document is passed on as a folder, and this includes the starred
    // entry.
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) cell->setVqDoc(doc);
    else cell->setVqFolder(std::dynamic_pointer_cast<VqFolder>(item));
    if (starred) {
        cell->SelectBtn->setEnabled(false);
        cell->setStarDocArray(starredArray);
    }
    cell->setIsSelect(false);
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    return cell;
}

std::shared_ptr<CollectionReusableView> AllScanVC::viewForSupplementaryElement(CollectionView& cv,
                                                                               const std::string& kind,
                                                                               const IndexPath& ip) {
    bool subtitles = VQUserDefaults::GetDataforKey("ShowSubtitle").asBool();
    bool list = isList();
    if (kind == CollectionElementKindSectionFooter) {
        auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
            cv.dequeueReusableSupplementaryView(kind, "VQSectionFooterView", ip));
        if (!footer) return nullptr;
        // The count line belongs under the whole list, so the other footers hide it and serve as
        // spacing. It is hidden for an empty library too.
        bool last = ip.section == numberOfSections(cv) - 1;
        footer->countLbl->setText("- " + footstr + " -");
        footer->countLbl->setHidden(!last || dataArray.empty());
        return footer;
    }
    auto header = std::dynamic_pointer_cast<VQFolderHeaderView>(
        cv.dequeueReusableSupplementaryView(kind, VQFolderHeaderView::kReuseIdentifier, ip));
    if (!header) return nullptr;
    // Headers are reused between sections, so both branches set the visibility and heights they
    // depend on instead of trusting what the view had before.
    if (ip.section == 0) {
        header->setBackgroundColor(VQColor::NavColor());
        header->titleLbl->setText(localizedText("Home_All_Scan"));
        header->searchBar->setPlaceholder(localizedText("title_Search"));
        header->searchBar->delegate =
            std::shared_ptr<SearchBarDelegate>(self(), static_cast<SearchBarDelegate*>(this));
        header->topView->setHidden(false);
        header->topView->setBackgroundColor(VQColor::NavColor());
        header->topViewHeight = 96;
        header->bottomView->setHidden(!subtitles);
        // These heights have to add up to referenceSizeForHeader: 96 + 49 = 145 in the list, where
        // the 49 includes the segView's 17, 96 + 32 = 128 in the grid, and 96 + 0 without
        // subtitles.
        if (subtitles) {
            header->segView->setHidden(!list);
            header->segViewHeight = list ? 17 : 0;
            header->bottomViewHeight = list ? 49 : 32;
        } else {
            header->bottomViewHeight = 0;
        }
    } else {
        header->setBackgroundColor(Color::clear());
        header->topView->setHidden(true);
        header->topViewHeight = kSmallest;
        header->bottomView->setHidden(false);
        header->segView->setHidden(true);
        header->bottomViewHeight = list ? 32 : 28;
    }
    if (subtitles) {
        header->bottomView->setBackgroundColor(list ? Color::white() : VQColor::VQTableBgColor());
        header->sectionTitleLblLeft = list ? (ip.section == 0 ? 26 : 24) : 16;
    }
    // With no sections there is no key to look up, so an empty one stands in for section 0.
    VQSectionKey key = ip.section < int(titleArray.size()) ? titleArray[size_t(ip.section)] : VQSectionKey("");
    header->sectionTitleLbl->setText(VQPublicLists::sectionTitle(key));
    header->sectionTitleLbl->setTextColor(key == VQSectionKey("★") ? VQColor::VQMainColor()
                                                                  : Color::rgb255(69, 69, 69).withAlpha(0.5));
    header->setNeedsLayout();
    return header;
}

// Must be kept in step with the part heights set in viewForSupplementaryElement. Without subtitles
// the later headers have nothing to show and take no height.
Size AllScanVC::referenceSizeForHeader(CollectionView&, int section) {
    double w = DeviceProfile::current().screenSize.width;
    bool subtitles = VQUserDefaults::GetDataforKey("ShowSubtitle").asBool();
    if (section == 0) return {w, subtitles ? (isList() ? 145.0 : 128.0) : 96.0};
    return {w, subtitles ? 32.0 : 0.0};
}

Size AllScanVC::referenceSizeForFooter(CollectionView& cv, int section) {
    double w = DeviceProfile::current().screenSize.width;
    if (section == numberOfSections(cv) - 1) return {w, 67};
    return {w, isList() ? 8.0 : 0.0};
}

// The bottom bar flag is read when the push happens, so it has to be set before it.
void AllScanVC::didSelectItem(CollectionView&, const IndexPath& ip) {
    const auto& items = itemsOf(ip.section);
    if (ip.row < 0 || ip.row >= int(items.size())) return;
    auto item = items[size_t(ip.row)];
    auto* nav = navigationController();
    if (!nav) return;
    ViewControllerPtr next;
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) next = VQLibraryScreens::docDetails(doc);
    else next = VQLibraryScreens::folderDetails(std::dynamic_pointer_cast<VqFolder>(item), VQPublicLists::isStarred(item));
    next->hidesBottomBarWhenPushed = true;
    nav->push(next, true);
}

// The large title scrolls away with the header, so past the threshold the navigation bar shows the
// title instead, and back above it the bar is emptied.
void AllScanVC::scrollViewDidScroll(ScrollView& sv) {
    setTitle(sv.contentOffset().y > kTitleThreshold ? localizedText("Home_All_Scan") : "");
}

// The cell is remembered before selectAction runs, because that method uses it to find the index
// path of the chosen item.
void AllScanVC::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                      VQDocCollectionCell& cell) {
    selectCell = std::static_pointer_cast<VQDocCollectionCell>(cell.shared_from_this());
    selectAction(content);
}

// Opens the select screen on the lists as they are now. A null item, as the menu passes, means
// nothing is selected beforehand; an item from a cell's button is handed over as the first
// selection.
void AllScanVC::selectAction(const std::shared_ptr<coredata::ManagedObject>& chosen) {
    auto* nav = navigationController();
    if (!nav) return;
    VQSelectArgs a;
    a.whereFrom = "scanner";
    a.starredArray = starredArray;
    if (chosen) a.selectArray = {chosen};
    a.titleArray = titleArray;
    a.dataDic = dataDic;
    a.dataArray = dataArray;
    // Without a chosen item the remembered cell may stem from an earlier tap, so it is not
    // consulted.
    if (chosen)
        if (auto cell = selectCell.lock()) a.indexPath = collectionView()->indexPathForCell(cell.get());
    auto vc = VQLibraryScreens::select(a);
    vc->hidesBottomBarWhenPushed = true;
    nav->push(vc, false);
}

void AllScanVC::goSetting() {
    auto* nav = navigationController();
    if (!nav) return;
    auto vc = VQLibraryScreens::settings();
    if (!vc) return;
    vc->hidesBottomBarWhenPushed = true;
    nav->push(vc, true);
}

// The field here just leads to the search screen. It gives up focus at once, so that no typing
// happens here and a later tap begins editing again.
void AllScanVC::searchBarTextDidBeginEditing(SearchBar& bar) {
    bar.resignFirstResponder();
    auto* nav = navigationController();
    if (!nav) return;
    auto vc = VQLibraryScreens::search(nullptr);
    vc->hidesBottomBarWhenPushed = true;
    nav->push(vc, false);
}

void AllScanVC::MoreAction() {
    auto menu = std::make_shared<VQMoreAlertVC>();
    bool list = isList();
    bool ascending = VQUserDefaults::GetDataforKey("AllScannerSortByAD").asBool();
    // Images and titles are matched by position, so an entry added to one array needs its partner
    // at the same place in the other. The first entry names the layout a tap leads to, not the
    // present one.
    menu->imageArray = {list ? "white_navbar_icon_view_card" : "white_allscans_navbar_list",
                        ascending ? "white_allscans_navbar_selectphoto_reorder_ascending"
                                  : "white_allscans_navbar_selectphoto_reorder",
                        "white_allscans_navbar_select"};
    menu->titleArray = {localizedText(list ? "Alert_GridView" : "Alert_ListView"), localizedText("Alert_SortBy"),
                        localizedText("Alert_Select")};
    menu->sourceRect = more_ ? more_->bounds() : Rect{};
    menu->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(menu, false);
    std::weak_ptr<AllScanVC> weak = std::static_pointer_cast<AllScanVC>(self());
    // The choice is recognised by its localized title, so these texts must be the same keys as in
    // titleArray above. Both layout titles lead to changeGrid, which works out the direction
    // itself.
    menu->MoreAlertClick = [weak](const IndexPath&, const std::string& title) {
        auto me = weak.lock();
        if (!me) return;
        if (title == localizedText("Alert_GridView") || title == localizedText("Alert_ListView")) me->changeGrid();
        else if (title == localizedText("Alert_SortBy")) me->changeSort();
        else if (title == localizedText("Alert_Select")) me->selectAction(nullptr);
    };
}

// Saves the opposite of the stored layout, then resizes and reloads. The documents are unchanged,
// so the store is not read again.
void AllScanVC::changeGrid() {
    VQUserDefaults::SaveData(isList() ? "AllScannerShowGrids" : "AllScannerShowList", "AllScannerShowType");
    applyGeometry();
    collectionView()->reloadData();
}

// No result is taken from the sheet here; the list reloads when SortHadChange arrives.
void AllScanVC::changeSort() {
    auto sheet = std::make_shared<VQLayoutandSortVC>();
    sheet->from = "scanner";
    sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(sheet, false);
}

// Asks for a name and leaves the creation to createFolder. The closures hold the alert and the
// screen weakly: the alert owns its fields and actions, so a strong pointer back to it would keep
// it alive for good.
void AllScanVC::newFolder() {
    std::string proposed = VQUserClass::returnFolderNameWithFk("", localizedText("Alert_NewFolder"));
    auto alert = std::make_shared<AlertController>(localizedText("Alert_NewFolder"), "", AlertController::Style::Alert);
    std::weak_ptr<AlertController> weakAlert = alert;
    std::weak_ptr<AllScanVC> weak = std::static_pointer_cast<AllScanVC>(self());
    // Keeps the OK button in step with the text. The size is counted in bytes, so a letter such as
    // é in UTF-8 uses up two.
    auto refresh = [weakAlert, weak](TextField& field) {
        // Typed names are capped at what one directory name can hold.
        if (field.text().size() > kNameLimit) field.setText(capBytes(field.text(), kNameLimit));
        auto me = weak.lock();
        auto a = weakAlert.lock();
        // The field is set up before the OK action exists, so a call that early ends here after
        // the capping.
        if (!me || !a || !me->newfolderAction) return;
        bool ok = !field.text().empty() && !VQString::isBlank(field.text());
        me->newfolderAction->enabled = ok;
        me->newfolderAction->titleColor = ok ? VQColor::VQMainColor() : Color::rgb255(153, 153, 153);
        // The state is set on the action and, where there is one, on its button, so what is on
        // screen changes as well.
        if (auto b = a->buttonForAction(me->newfolderAction.get())) {
            b->setEnabled(ok);
            b->setTitleColor(*me->newfolderAction->titleColor);
        }
    };
    alert->addTextField([&](TextField& tf) {
        tf.setText(proposed);
        tf.font = Font::named("SFProText-Regular", 14);
        tf.selectsAllOnBeginEditing = true;
        tf.textDidChange = refresh;
        tf.selectionDidChange = refresh;
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Default);
    cancel->titleColor = Color::rgb255(51, 51, 51);
    newfolderAction = alert->addAction(localizedText("Button_OK"), AlertAction::Style::Default, [weak, weakAlert](AlertAction&) {
        auto me = weak.lock();
        auto a = weakAlert.lock();
        if (!me || !a || a->textFields().empty()) return;
        me->createFolder(a->textFields().front()->text());
        me->newfolderAction.reset();
    });
    newfolderAction->titleColor = VQColor::VQMainColor();
    // The field takes focus once the alert is shown; with selectsAllOnBeginEditing the first key
    // typed then replaces the proposed name.
    present(alert, true, [weakAlert] {
        if (auto a = weakAlert.lock(); a && !a->textFields().empty()) a->textFields().front()->becomeFirstResponder();
    });
}

// Turns the typed text into a top-level folder: cap and check the name, resolve a clash, fill in
// the row, make the directory, save, notify. A blank name or a missing row ends it without a
// change.
void AllScanVC::createFolder(const std::string& typed) {
    std::string name = capBytes(typed, kNameLimit);
    if (name.empty() || VQString::isBlank(name)) return;
    // The clash test looks at the folder's directory (its safe form) and at
    // the live top-level folders; the row keeps the typed name.
    std::string dir = VQUserClass::FolderPath() + "/" + VQUserClass::folderDirectoryName(name);
    // The empty folderFk limits the search to the top level, and the isDelete condition keeps a
    // deleted folder from blocking its old name.
    auto live = DataManager::shareInstance()->dataArrayFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderFk == %@ && isDelete != %@ && name == %@", {"", "1", name}));
    // Either clash is enough to ask for another name: a directory can be in the way without a live
    // row, and a live row without a directory.
    if (!VQUserClass::CanCreateFolderPath(dir) || (live && !live->empty()))
        name = VQUserClass::returnFolderNameWithFk("", name);
    auto folder = VQUserClass::searchFolder("", name);
    if (!folder) return;
    folder->setName(name);
    std::string path = folder->folderPath();
    if (!path.empty()) VQUserClass::CreatePath(path);
    // One clock reading serves both dates, so a new folder starts with equal creation and
    // modification times.
    auto now = foundation::Clock::now();
    folder->setCreateDate(now);
    folder->setModifyDate(now);
    folder->setIsSave(true);
    folder->setFolderPk(VQUserClass::getUniqueUUID());
    // Saving comes before the notification, because its observers, this screen among them, read
    // the store again when it arrives.
    DataManager::shareInstance()->save();
    VQNotification::PostNotificationWithName("VQFolderHasChange");
}

// The strip's titles are made from titleArray in order, so the row tapped is the section number.
// An empty section is refused because the position is taken from its first item.
void AllScanVC::collectionViewIndexDidSelect(VQCollectionViewIndex&, long row, const std::string&) {
    auto& cv = *collectionView();
    if (row < 0 || row >= cv.numberOfSections() || cv.numberOfItems(int(row)) == 0) return;
    Rect item = cv.frameForItem({int(row), 0});
    Rect header = cv.frameForSupplementary(CollectionElementKindSectionHeader, int(row));
    // Aims for the header at the top edge, then limits the offset to the end of the content. With
    // an item at 1200, a header of 32, content of 1500 and a frame of 641, 1168 becomes 859. The
    // lower bound must come last: content of 500 gives -141, which is then raised to 0.
    double y = item.y() - header.height();
    y = std::min(y, cv.contentSize().height - cv.frame().height());
    y = std::max(0.0, y);  // a short list never scrolls above its top
    cv.setContentOffset({0, y});
}
