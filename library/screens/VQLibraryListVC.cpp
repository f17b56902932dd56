/*
 * Provides the shared base of the library's list screens: building the collection view, opening
 * items, observing changes, and a sectioned variant with headers, footers and a letter strip. In
 * the sectioned screen, installList fills the list once and then subscribes to the change
 * notifications. Each reload takes titles, sections, the full array and the count text from
 * VQPublicLists, sets the item geometry and asks the collection view to query its data source
 * again. The data source methods read those members through itemsOf, while grid or list, sorting
 * and subtitles are read from user defaults at each use. Subclasses vary the behaviour through
 * hooks such as listFolder, decorateCell and moreRowsBefore.
 */
#include "library/screens/VQLibraryListVC.h"

#include <limits>

#include "library/lists/VQImageLoader.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/lists/VQMoreAlertVC.h"
#include "library/screens/VQLibraryScreens.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {
// This is the smallest positive normal double, about 2.2e-308, not a negative number. It serves as
// a spacing or height that is invisible yet still above zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
bool subtitlesOn() { return VQUserDefaults::GetDataforKey("ShowSubtitle").asBool(); }
}  // namespace

// ---- VQLibraryListVC ----

EdgeInsets VQLibraryListVC::windowInsets() {
    auto windows = Application::shared().windows();
    // Before a window exists, the insets come from the device profile, so sizes can already be
    // worked out.
    return windows.empty() ? DeviceProfile::current().safeAreaInsets : windows.front()->windowSafeAreaInsets();
}

double VQLibraryListVC::screenWidth() { return DeviceProfile::current().screenBounds().width(); }

std::shared_ptr<Button> VQLibraryListVC::barButton(const std::string& image, std::function<void()> action) {
    double h = DeviceProfile::current().navigationBarHeight + windowInsets().top;
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 30, h});
    b->setImage(Image::named(image));
    b->accessibilityIdentifier = image;
    b->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    b->addAction(ControlEventTouchUpInside, [action = std::move(action)](Control&) { action(); });
    return b;
}

std::shared_ptr<MMJCollectionView> VQLibraryListVC::makeList(const Rect& frame) {
    auto list = std::make_shared<MMJCollectionView>(frame);
    auto& cv = *list;
    cv.setBackgroundColor(VQColor::VQTableBgColor());
    cv.alwaysBounceVertical = true;
    cv.contentInset = {};
    // The aliasing constructor makes a pointer that shares ownership with self() but points at the
    // data source part of this object. The cast matters because, with several base classes, that
    // part may lie at a different address from the object itself.
    cv.dataSource = std::shared_ptr<CollectionViewDataSource>(self(), static_cast<CollectionViewDataSource*>(this));
    cv.setDelegate(std::shared_ptr<CollectionViewDelegate>(self(), static_cast<CollectionViewDelegate*>(this)));
    VQDocCollectionCell::registerOn(cv);
    PlaceHolderView::setDefaultNoDataText(cv, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(cv, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(cv, VQColor::VQNoDataColor());
    // This strip sits in the 500 points above the content, from y -500 to 0. Pulling the list down
    // past its top then shows the bar colour and not the table background.
    auto band = std::make_shared<View>(Rect{0, -500, screenWidth(), 500});
    band->tag = 1022;
    band->setBackgroundColor(VQColor::NavColor());
    band->autoresizingMask = AutoresizingFlexibleWidth;
    cv.addSubview(band);
    return list;
}

void VQLibraryListVC::pushHidingBar(const ViewControllerPtr& vc, bool animated) {
    auto* nav = navigationController();
    if (!nav || !vc) return;
    // Set before the push, because the navigation controller needs it during the push, and because
    // a sectioned screen reads it when its list is first sized.
    vc->hidesBottomBarWhenPushed = true;
    nav->push(vc, animated);
}

// Registers the same reload under each name. Both the observer and the closure hold the screen
// weakly, so a subscription does not keep a closed screen alive, and a late notification finds
// nothing to lock and does nothing.
void VQLibraryListVC::observe(std::initializer_list<const char*> names, std::function<void(VQLibraryListVC&)> reload) {
    std::weak_ptr<VQLibraryListVC> weak = me<VQLibraryListVC>();
    for (const char* name : names)
        VQNotification::addObserver(
            weak,
            [weak, reload](const foundation::Notification&) {
                if (auto s = weak.lock()) reload(*s);
            },
            name);
}

void VQLibraryListVC::openItem(const VQListItem& item) {
    // Items are told apart by their dynamic type. Null, or a type that is neither document nor
    // folder, fails both casts and opens nothing.
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) return pushHidingBar(VQLibraryScreens::docDetails(doc), true);
    if (auto folder = std::dynamic_pointer_cast<VqFolder>(item))
        pushHidingBar(VQLibraryScreens::folderDetails(folder, VQPublicLists::isStarred(item), fromWhereForChildren()),
                      true);
}

void VQLibraryListVC::goSetting() { pushHidingBar(VQLibraryScreens::settings(), true); }

void VQLibraryListVC::searchBarTextDidBeginEditing(SearchBar& bar) {
    // The field in the header is only a way into the search screen, so it gives up the focus at
    // once and no typing happens here.
    bar.resignFirstResponder();
    pushHidingBar(VQLibraryScreens::search(searchFolder()), false);
}

void VQLibraryListVC::scrollViewDidScroll(ScrollView& sv) {
    // Once the large title in the header has scrolled away, the same title appears in the
    // navigation bar; scrolling back up clears it so it is not shown twice.
    if (sv.contentOffset().y > kTitleThreshold) setUserTitle(barTitle(), titleUserParts());
    else setTitle("");
}

// ---- VQSectionedListVC ----

bool VQSectionedListVC::isList() const {
    // Any other stored value means the grid.
    return VQUserDefaults::GetDataforKey("AllScannerShowType").asString() == "AllScannerShowList";
}

const std::shared_ptr<MMJCollectionView>& VQSectionedListVC::collectionView() {
    if (collectionView_) return collectionView_;
    const auto& d = DeviceProfile::current();
    auto insets = windowInsets();
    // The height is what remains below the navigation bar, less the tab bar where one is shown.
    // For a screen 844 high with a bar of 44 and insets of 47 and 34, that is 844 - 91 = 753, or
    // 753 - 83 = 670 with the tab bar. The list is built once, so hidesBottomBarWhenPushed must be
    // set before the first call.
    double h = d.screenSize.height - (d.navigationBarHeight + insets.top);
    if (!hidesBottomBarWhenPushed) h -= insets.bottom + 49;
    collectionView_ = makeList({0, 0, d.screenSize.width, h});
    auto& cv = *collectionView_;
    cv.registerSupplementary(CollectionElementKindSectionHeader, VQFolderHeaderView::kReuseIdentifier,
                             [] { return std::make_shared<VQFolderHeaderView>(); });
    cv.registerSupplementary(CollectionElementKindSectionFooter, "VQSectionFooterView",
                             [] { return std::make_shared<VQSectionFooterView>(); });
    return collectionView_;
}

const std::shared_ptr<VQCollectionViewIndex>& VQSectionedListVC::collectionViewIndex() {
    if (!index_) {
        // The strip starts with no height; reloadData sizes it to the number of titles before
        // putting it on screen.
        index_ = std::make_shared<VQCollectionViewIndex>(Rect{screenWidth() - 20, 0, 20, 0});
        index_->isFrameLayer = false;
        index_->setCollectionDelegate(
            std::shared_ptr<VQCollectionViewIndexDelegate>(self(), static_cast<VQCollectionViewIndexDelegate*>(this)));
    }
    return index_;
}

void VQSectionedListVC::installList() {
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    view()->addSubview(collectionView());
    // The first load is called directly, as the observers below only react to later changes. The
    // downcast in their closure holds because only a VQSectionedListVC can run this method.
    reloadData();
    observe({"VQNotiDocHadChanged", "VQFolderHasChange", "SortHadChange"},
            [](VQLibraryListVC& s) { static_cast<VQSectionedListVC&>(s).reloadData(); });
}

void VQSectionedListVC::reloadData() {
    footstr.clear();
    dataDic.clear();
    titleArray.clear();
    dataArray.clear();
    // The closure writes straight into this object, and the code after the call reads titleArray
    // at once. The lookup must therefore call back before it returns; work done later would leave
    // the strip and the list on the cleared data.
    VQPublicLists::GetFolderByFolder(listFolder(), "", [this](auto& titles, auto& sections, auto& all, auto& count) {
        dataArray = all;
        titleArray = titles;
        dataDic = sections;
        footstr = count;
    });
    auto& strip = collectionViewIndex();
    bool byName = VQUserDefaults::GetDataforKey("AllScannerSortBy").asString() == "AllScannerSortByName";
    // Letters only make sense when the sections are names in order and their titles are shown, so
    // the strip needs both settings.
    if (byName && subtitlesOn()) {
        std::vector<std::string> titles;
        for (auto& t : titleArray) titles.push_back(t.asString());
        double height = VQCollectionViewIndex::kLetterHeight * double(titles.size());
        Rect f = strip->frame();
        // Centres the strip on the list. If a letter were 16 high, 10 titles would need 160, and
        // in a list 670 high the strip would start at (670 - 160) / 2 = 255.
        strip->setFrame({f.x(), (collectionView()->frame().height() - height) / 2, 20, height});
        strip->setTitleIndexes(titles);
        if (!strip->superviewRaw()) {
            view()->addSubview(strip);
            view()->bringSubviewToFront(strip);
        }
    } else {
        strip->removeFromSuperview();
    }
    didReload();
    applyGeometry();
    // Both caches are emptied before the list is reloaded, so the cells built next cannot take an
    // outdated picture from them. The price is that pictures are loaded anew after each reload.
    VQImageLoader::shared().clearMemory();
    VQImageLoader::shared().clearDisk();
    collectionView()->reloadData();
}

void VQSectionedListVC::applyGeometry() {
    double w = DeviceProfile::current().screenSize.width;
    bool subtitles = subtitlesOn();
    auto& layout = collectionView()->layout;
    if (isList()) {
        layout.itemSize = {w, 72};
        layout.sectionInset = subtitles ? EdgeInsets{0, 0, 0, 0} : EdgeInsets{17, 0, 0, 0};
        layout.minimumInteritemSpacing = kSmallest;
    } else {
        // The 17 is the two side insets of 8 plus the spacing of 1 between the columns. At a width
        // of 375 an item is (375 - 17) / 2 = 179, and 8 + 179 + 1 + 179 + 8 fills the row exactly.
        double iw = (w - 17) / 2;
        layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 126.0 / 163);
        layout.sectionInset = subtitles ? EdgeInsets{0, 8, 0, 8} : EdgeInsets{8, 8, 0, 8};
        layout.minimumInteritemSpacing = 1;
    }
    layout.minimumLineSpacing = kSmallest;
}

// Returns a reference into dataDic, valid until the next reload. A section out of range gives a
// shared empty list, but a title without an entry in dataDic makes at() throw, so the two must be
// replaced together.
const VQListItems& VQSectionedListVC::itemsOf(int section) const {
    static const VQListItems none;
    if (section < 0 || section >= int(titleArray.size())) return none;
    return dataDic.at(titleArray[size_t(section)]);
}

// An empty folder still reports one section, because the header of section 0 carries the title and
// the search field. itemsOf then gives it no items.
int VQSectionedListVC::numberOfSections(CollectionView&) { return std::max(1, int(titleArray.size())); }

int VQSectionedListVC::numberOfItems(CollectionView&, int section) { return int(itemsOf(section).size()); }

CollectionViewCellPtr VQSectionedListVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    const auto& items = itemsOf(ip.section);
    if (ip.row < 0 || ip.row >= int(items.size())) return std::make_shared<CollectionViewCell>();
    auto item = items[size_t(ip.row)];
    bool starred = VQPublicLists::isStarred(item);
    bool list = isList();
    // Grid, list and starred cells have separate reuse identifiers, so a recycled cell always
    // comes from the same kind. An identifier built here must be one that registerOn has
    // registered.
    std::string id = list ? VQDocCollectionCell::kList : VQDocCollectionCell::kGrids;
    if (starred) id += "_star";
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.dequeueReusableCell(id, ip));
    if (!cell) return std::make_shared<CollectionViewCell>();
    if (!list) {
        cell->bgView->layer().cornerRadius = 8;
        cell->bgView->setClipsToBounds(true);
    }
    cell->setIsList(list);
    cell->baseVC = self();
    // A recycled cell brings along the state of its last use, so the button, selection and
    // delegate are set again each time. decorateCell runs after the content is in place, letting a
    // subclass adjust the finished cell.
    cell->SelectBtn->setEnabled(true);
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) cell->setVqDoc(doc);
    else cell->setVqFolder(std::dynamic_pointer_cast<VqFolder>(item));
    decorateCell(*cell, item);
    cell->setIsSelect(false);
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    return cell;
}

std::shared_ptr<CollectionReusableView> VQSectionedListVC::viewForSupplementaryElement(CollectionView& cv,
                                                                                       const std::string& kind,
                                                                                       const IndexPath& ip) {
    bool subtitles = subtitlesOn();
    bool list = isList();
    if (kind == CollectionElementKindSectionFooter) {
        auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
            cv.dequeueReusableSupplementaryView(kind, "VQSectionFooterView", ip));
        if (!footer) return nullptr;
        // Only the last section shows the count. With no titles at all the size is 0, section 0
        // does not match it, and the label stays hidden.
        bool last = ip.section + 1 == int(titleArray.size());
        footer->countLbl->setText("- " + footstr + " -");
        footer->countLbl->setHidden(!last || dataArray.empty());
        return footer;
    }
    auto header = std::dynamic_pointer_cast<VQFolderHeaderView>(
        cv.dequeueReusableSupplementaryView(kind, VQFolderHeaderView::kReuseIdentifier, ip));
    if (!header) return nullptr;
    bool hasTitles = !titleArray.empty();
    // The first header doubles as the top of the screen, with the large title and search field.
    // When the screen was opened from search, the field is hidden and the top part shrinks from 96
    // to 48.
    if (ip.section == 0) {
        header->setBackgroundColor(VQColor::NavColor());
        header->titleLbl->setText(headerTitle(), titleUserParts());
        header->searchBar->setPlaceholder(localizedText("title_Search"));
        header->searchBar->delegate = std::shared_ptr<SearchBarDelegate>(self(), static_cast<SearchBarDelegate*>(this));
        header->topView->setHidden(false);
        header->topView->setBackgroundColor(VQColor::NavColor());
        bool short_ = fromSearch();
        header->topViewHeight = short_ ? 48 : 96;
        header->searchBar->setHidden(short_);
        header->searchBarHeight = short_ ? kSmallest : 44;
        header->sectionTitleLbl->setHidden(!hasTitles);
        header->bottomView->setHidden(!subtitles);
        if (subtitles && hasTitles) {
            header->segView->setHidden(!list);
            header->segViewHeight = list ? 17 : 0;
            // In list mode the 49 is the 17 of segView plus the 32 of the title row; the grid
            // needs only the 32. referenceSizeForHeader reserves the same amounts for section 0.
            header->bottomViewHeight = list ? 49 : 32;
        } else {
            header->bottomViewHeight = 0;
        }
    } else {
        // Headers are recycled between sections, so one that last served section 0 has its title
        // area and segView put away again here.
        header->setBackgroundColor(Color::clear());
        header->topView->setHidden(true);
        header->topViewHeight = kSmallest;
        header->bottomView->setHidden(false);
        header->segView->setHidden(true);
        header->sectionTitleLbl->setHidden(false);
        header->bottomViewHeight = list ? 32 : 28;
    }
    if (subtitles) {
        header->bottomView->setBackgroundColor(list ? Color::white() : VQColor::VQTableBgColor());
        header->sectionTitleLblLeft = list ? (ip.section == 0 ? 26 : 24) : 16;
    }
    // With an empty list section 0 still asks for a header, and the blank key avoids reading past
    // the end of titleArray.
    VQSectionKey key = ip.section < int(titleArray.size()) ? titleArray[size_t(ip.section)] : VQSectionKey("");
    header->sectionTitleLbl->setText(VQPublicLists::sectionTitle(key));
    header->sectionTitleLbl->setTextColor(key == VQSectionKey("★") ? VQColor::VQMainColor()
                                                                  : Color::rgb255(69, 69, 69).withAlpha(0.5));
    header->setNeedsLayout();
    return header;
}

Size VQSectionedListVC::referenceSizeForHeader(CollectionView&, int section) {
    double w = screenWidth();
    bool subtitles = subtitlesOn() && !titleArray.empty();
    // Has to agree with the heights set in viewForSupplementaryElement. A list with section titles
    // gets 96 + 49 = 145, while a grid opened from search gets 48 + 32 = 80.
    if (section == 0) return {w, (fromSearch() ? 48.0 : 96.0) + (subtitles ? (isList() ? 49.0 : 32.0) : 0.0)};
    return {w, subtitles ? 32.0 : 0.0};
}

Size VQSectionedListVC::referenceSizeForFooter(CollectionView&, int section) {
    double w = screenWidth();
    // The last footer gets its height from the collection view, so there is room for the count.
    // Other footers are just a gap of 8 between list sections, or nothing in the grid.
    if (section + 1 == int(titleArray.size())) return {w, collectionView()->countFooterHeight(67)};
    return {w, isList() ? 8.0 : 0.0};
}

void VQSectionedListVC::didSelectItem(CollectionView&, const IndexPath& ip) {
    const auto& items = itemsOf(ip.section);
    if (ip.row < 0 || ip.row >= int(items.size())) return;
    openItem(items[size_t(ip.row)]);
}

void VQSectionedListVC::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                              VQDocCollectionCell& cell) {
    // The cell is stored before selectAction runs, because a subclass may look up its index path
    // from there to mark the item's place.
    selectCell = std::static_pointer_cast<VQDocCollectionCell>(cell.shared_from_this());
    selectAction(content);
}

void VQSectionedListVC::MoreAction() {
    auto menu = std::make_shared<VQMoreAlertVC>();
    bool list = isList();
    bool ascending = VQUserDefaults::GetDataforKey("AllScannerSortByAD").asBool();
    std::vector<std::pair<std::string, std::string>> rows = moreRowsBefore();
    // The row names the layout the user would switch to, not the current one.
    rows.push_back({list ? "Alert_GridView" : "Alert_ListView",
                    list ? "white_navbar_icon_view_card" : "white_allscans_navbar_list"});
    rows.push_back({"Alert_SortBy", ascending ? "white_allscans_navbar_selectphoto_reorder_ascending"
                                              : "white_allscans_navbar_selectphoto_reorder"});
    rows.push_back({"Alert_Select", "white_allscans_navbar_select"});
    for (auto& r : moreRowsAfter()) rows.push_back(r);
    for (auto& [key, icon] : rows) {
        menu->titleArray.push_back(localizedText(key));
        menu->imageArray.push_back(icon);
    }
    menu->sourceRect = more_ ? more_->bounds() : Rect{};
    menu->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    present(menu, false);
    std::weak_ptr<VQSectionedListVC> weak = me<VQSectionedListVC>();
    // The menu reports the chosen row by its translated title, so rows are recognised by comparing
    // texts. Whatever is not one of the shared commands goes to moreRowChosen, where the subclass
    // handles the rows it added.
    menu->MoreAlertClick = [weak](const IndexPath&, const std::string& title) {
        auto s = weak.lock();
        if (!s) return;
        if (title == localizedText("Alert_GridView") || title == localizedText("Alert_ListView")) s->changeGrid();
        else if (title == localizedText("Alert_SortBy")) s->changeSort();
        else if (title == localizedText("Alert_Select")) s->selectAction(nullptr);
        else s->moreRowChosen(title);
    };
}

void VQSectionedListVC::changeGrid() {
    // Saved first, because applyGeometry and the cells built by the reload read the setting back
    // through isList.
    VQUserDefaults::SaveData(isList() ? "AllScannerShowGrids" : "AllScannerShowList", "AllScannerShowType");
    applyGeometry();
    collectionView()->reloadData();
    layoutChanged();
}

void VQSectionedListVC::changeSort() {
    auto sheet = std::make_shared<VQLayoutandSortVC>();
    sheet->from = "scanner";
    sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    // Nothing is returned from the sheet to this method. The list follows a new order when
    // SortHadChange reaches the observer from installList.
    present(sheet, false);
}

void VQSectionedListVC::collectionViewIndexDidSelect(VQCollectionViewIndex&, long row, const std::string&) {
    auto& cv = *collectionView();
    // An empty section has no first item whose frame could be measured, so a tap on its letter is
    // ignored, as is a row beyond the sections.
    if (row < 0 || row >= cv.numberOfSections() || cv.numberOfItems(int(row)) == 0) return;
    Rect item = cv.frameForItem({int(row), 0});
    Rect header = cv.frameForSupplementary(CollectionElementKindSectionHeader, int(row));
    // Aims at the top of the section's header, then stops at the end of the content. An item at
    // 900 under a header of 32 gives 868, but with content 1200 high in a list of 670 the offset
    // is held to 530. Content of only 400 would give -270, which is why the lower limit is applied
    // last.
    double y = item.y() - header.height();
    y = std::min(y, cv.contentSize().height - cv.frame().height());
    y = std::max(0.0, y);  // a short list never scrolls above its top
    cv.setContentOffset({0, y});
}
