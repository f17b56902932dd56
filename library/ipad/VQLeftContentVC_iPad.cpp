/*
 * Runs the iPad's left library pane: one collection view that shows either the saved documents
 * (leftContentType 0) or the contents of a folder (1). The shared VQControllerClass says which
 * list is wanted and holds the selected documents and folder; panes learn of changes by
 * notification, so the registry has to be written before a notification is posted. The reload
 * methods fill the caches that the data source methods read: DocArray for the documents,
 * titleArray and dataDic for the folder sections. Loading and sizing wait for the first layout
 * pass, because item sizes depend on the list's width. Opening a folder pushes another pane of
 * this class with vqFolder set.
 */
#include "library/ipad/VQLeftContentVC_iPad.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQIPadFolderActions.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "library/lists/VQImageLoader.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/lists/VQiCloudSwitch.h"
#include "library/model/VQFolderRename.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Layouts.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PopupPresenter.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQStringMeasure.h"
#include "shell/ui/VQView.h"
#include "platform/uikit/HUD.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;
using foundation::Value;

namespace {

// The smallest positive normal double, not the most negative one: as a line spacing it is above
// zero yet leaves no visible gap.
constexpr double kSmallest = std::numeric_limits<double>::min();

// Any orientation other than the two landscape ones counts as portrait here.
bool landscape() {
    auto o = DeviceProfile::current().orientation;
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

std::string setting(const char* key) { return VQUserDefaults::GetDataforKey(key).asString(); }

// Writes the form that parsePoint reads back, such as "{0, 312.5}" for x 0 and y 312.5. %g keeps
// six significant digits, so 12345.67 is stored as 12345.7.
std::string pointString(Point p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{%g, %g}", p.x, p.y);
    return buf;
}

// Gives no value unless both numbers can be read, so a missing or damaged setting is told apart
// from a real {0, 0}.
std::optional<Point> parsePoint(const std::string& s) {
    double x = 0, y = 0;
    if (std::sscanf(s.c_str(), " {%lf , %lf }", &x, &y) != 2) return std::nullopt;
    return Point{x, y};
}

// Empties both the memory and the disk cache, so thumbnails have to be produced again for whatever
// is shown next.
void clearThumbnails() {
    VQImageLoader::shared().clearMemory();
    VQImageLoader::shared().clearDisk();
}

// Null when the item is of another type; this is how cells and taps tell documents from folders in
// one mixed list.
template <class T>
std::shared_ptr<T> as(const VQListItem& item) {
    return std::dynamic_pointer_cast<T>(item);
}

}  // namespace

VQLeftContentVC_iPad::VQLeftContentVC_iPad(const std::string& nib) : BaseViewController(nib) {}

// Only the presence of the key counts, not its value. While this is true, row 0 of the recents is
// the iCloud card and each document sits one row lower, which recentDocAt, numberOfItems and
// reloadDocs all have to allow for.
bool VQLeftContentVC_iPad::showsReminder() const {
    return leftContentType == 0 && VQUserDefaults::HasDataforkey("iCloudMainReminder");
}

bool VQLeftContentVC_iPad::listForm() const {
    if (leftContentType == 0) return setting("RecentShowType") == "RecentShowList";
    return setting("AllScannerShowType") == "AllScannerShowList";
}

// The 17 points are the grid's side insets (8 + 8) and its 1 point between items, as set in
// LayoutHadChanged. A 370 point list offers 353 points for one column in portrait and (370 - 17) /
// 2 = 176.5 for each of two columns in landscape.
Size VQLeftContentVC_iPad::gridItemSize(double w, bool inLandscape) {
    double iw = inLandscape ? (w - 17) / 2 : w - 17;
    return VQDocCollectionCell::gridItemSize(iw, 126.0 / 163);
}

// Built on first use. The frame is only a starting size; the edge constraints added in viewDidLoad
// decide the real one.
const std::shared_ptr<MMJCollectionView>& VQLeftContentVC_iPad::collectionView() {
    if (!collectionView_) collectionView_ = VQIPadFolderActions::makeCollectionView(*this, {0, 0, 370, 600}, VQColor::VQBgColor());
    return collectionView_;
}

// Asking for the strip creates it, and the list too if need be. Code that only wants to know
// whether a strip exists tests index_ instead.
const std::shared_ptr<VQCollectionViewIndex>& VQLeftContentVC_iPad::collectionViewIndex() {
    if (!index_) index_ = VQIPadFolderActions::makeCollectionIndex(*this, *collectionView());
    return index_;
}

void VQLeftContentVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(VQColor::VQBgColor());
    titleLbl = outletAs<Label>("titleLbl");
    searchBar = outletAs<SearchBar>("searchBar");
    addFolderBtn = outletAs<Button>("addFolderBtn");
    backBtn = outletAs<Button>("backBtn");
    addPageBtn = outletAs<Button>("addPageBtn");
    moreBtn = outletAs<Button>("moreBtn");
    recentMoreView = outlet("recentMoreView");
    allScanMoreView = outlet("allScanMoreView");
    detailsView = outlet("detailsView");
    for (auto* b : {&recentGridBtn, &recentSelectBtn, &allScanGridBtn, &allScanSortBtn, &allScanSelectBtn,
                    &detailsRenameBtn, &detailsLayoutBtn, &detailsSortBtn, &detailsSelectBtn, &detailsDeleteBtn})
        (void)b;
    recentGridBtn = outletAs<Button>("recentGridBtn");
    recentSelectBtn = outletAs<Button>("recentSelectBtn");
    allScanGridBtn = outletAs<Button>("allScanGridBtn");
    allScanSortBtn = outletAs<Button>("allScanSortBtn");
    allScanSelectBtn = outletAs<Button>("allScanSelectBtn");
    detailsRenameBtn = outletAs<Button>("detailsRenameBtn");
    detailsLayoutBtn = outletAs<Button>("detailsLayoutBtn");
    detailsSortBtn = outletAs<Button>("detailsSortBtn");
    detailsSelectBtn = outletAs<Button>("detailsSelectBtn");
    detailsDeleteBtn = outletAs<Button>("detailsDeleteBtn");
    detailsRenameHeight = constraintOutlet("detailsRenameHeight");
    detailsDeleteHeight = constraintOutlet("detailsDeleteHeight");
    // The pane's top bar starts below the status bar, as the settings pane's does.
    // The band under the status bar takes the bar's colour, so that the bar
    // reaches the top of the window.
    const double statusBar = DeviceProfile::current().safeAreaInsets.top;
    if (auto top = constraintOutlet("topViewTop")) top->setConstant(statusBar);
    // Without a top inset the band would have no height, so none is added. It takes no touches,
    // since it lies over the pane only as decoration.
    if (auto bar = outlet("topView"); bar && statusBar > 0) {
        auto band = std::make_shared<View>();
        band->setBackgroundColor(bar->backgroundColor());
        band->setUserInteractionEnabled(false);
        view()->addSubview(band);
        band->makeConstraints([statusBar](ConstraintMaker& m) {
            m.top().equalToSuperview();
            m.left().equalToSuperview();
            m.right().equalToSuperview();
            m.height().equalTo(statusBar);
        });
    }

    // The list fills the nib's list area.
    auto cv = collectionView();
    // A nib without a list area gets the list across the whole pane.
    auto container = outlet("listContainer");
    if (!container) container = view();
    container->addSubview(cv);
    cv->makeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });

    // Observers and button actions hold the pane weakly, so that they do not keep it alive after
    // it has been popped; each locks the pointer before use and does nothing if the pane has gone.
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    auto observe = [weak](const char* name, std::function<void(VQLeftContentVC_iPad&)> f) {
        VQNotification::addObserver(
            weak,
            [weak, f](const foundation::Notification&) {
                if (auto me = weak.lock()) f(*me);
            },
            name);
    };
    observe("iPad_LeftViewChange", [](VQLeftContentVC_iPad& me) { me.ChangeMainController(); });

    VQDocCollectionCell::registerLayouts();
    VQDocCollectionCell::registerOn(*cv);
    cv->registerSupplementary(CollectionElementKindSectionHeader, "UICollectionReusableView",
                              [] { return std::make_shared<CollectionReusableView>(); });
    cv->registerSupplementary(CollectionElementKindSectionFooter, "VQSectionFooterView",
                              [] { return std::make_shared<VQSectionFooterView>(); });
    cv->registerCell("UICollectionViewCell", [] { return std::make_shared<CollectionViewCell>(); });
    // Depends on the same key as showsReminder, which decides whether cellForItem asks for this
    // cell.
    if (VQUserDefaults::HasDataforkey("iCloudMainReminder"))
        cv->registerCell("VQiCloudCell", [] { return std::make_shared<VQiCloudCell>(); });
    PlaceHolderView::setDefaultNoDataText(*cv, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(*cv, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(*cv, VQColor::VQNoDataColor());

    // Passing true makes the handler close the sort sheet and its menu and fetch the folders
    // again, because a new sort order changes the sections themselves and not just their layout.
    observe("SortHadChange", [](VQLeftContentVC_iPad& me) { me.LayoutHadChanged(true); });
    observe("VQNotiDocHadChanged", [](VQLeftContentVC_iPad& me) { me.DocHadChange(); });
    // Posted once the registry names the chosen document; a save posts it
    // after its reload of the lists.
    observe("leftContentSelectDoc_iPad", [](VQLeftContentVC_iPad& me) { me.showSelection(); });
    // The cells are drawn again from the cached rows; nothing is fetched.
    observe("VQNotiSettingHasChanged", [](VQLeftContentVC_iPad& me) { me.collectionView()->reloadData(); });

    for (auto& b : {recentSelectBtn, allScanSelectBtn, detailsSelectBtn})
        if (b) b->setTitle(localizedText("Alert_Select"));
    if (detailsRenameBtn) detailsRenameBtn->setTitle(localizedText("Alert_RenameFolder"));
    if (detailsDeleteBtn) detailsDeleteBtn->setTitle(localizedText("Button_Delete"));

    // Skips buttons that this nib does not have. The button is captured weakly because the action
    // is stored in the button itself, and a strong capture would be a cycle that never frees it.
    auto wire = [weak](const std::shared_ptr<Button>& b, std::function<void(VQLeftContentVC_iPad&, const std::shared_ptr<Button>&)> f) {
        if (!b) return;
        std::weak_ptr<Button> wb = b;
        b->addAction(ControlEventTouchUpInside, [weak, wb, f](Control&) {
            auto me = weak.lock();
            auto button = wb.lock();
            if (me && button) f(*me, button);
        });
    };
    wire(moreBtn, [](auto& me, auto&) { me.moreAction(); });
    wire(addFolderBtn, [](auto& me, auto&) { me.newFolderBtnAction(); });
    wire(addPageBtn, [](auto& me, auto&) { me.addPageBtnAction(); });
    wire(backBtn, [](auto& me, auto&) { me.backBtnAction(); });
    // These buttons share one handler, which is given the pressed button so that it can tell them
    // apart.
    for (auto& b : {recentGridBtn, recentSelectBtn, allScanGridBtn, allScanSortBtn, allScanSelectBtn, detailsRenameBtn,
                    detailsLayoutBtn, detailsSortBtn, detailsSelectBtn, detailsDeleteBtn})
        wire(b, [](auto& me, auto& button) { me.moreViewBtnAction(button); });
    if (searchBar) {
        searchBar->delegate = std::shared_ptr<SearchBarDelegate>(self(), static_cast<SearchBarDelegate*>(this));
        // No grey backdrop behind the field.
        searchBar->setBackgroundImage(Image::fromColor(Color::clear(), {1, 1}));
    }
}

void VQLeftContentVC_iPad::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Repeated on each appearance, so the bar is hidden again if a controller shown in between has
    // brought it back.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

// Does nothing without a folder; the top level's title is set by ChangeMainController. The starred
// folder shows a localized title in place of its stored name.
void VQLeftContentVC_iPad::setFolderTitle() {
    if (!vqFolder || !titleLbl) return;
    if (VQPublicLists::isStarred(vqFolder)) titleLbl->setText(localizedText("Button_Starred"));
    else titleLbl->setUserText(vqFolder->name());
}

// Inside a folder newFolderAllowed_ decides; at the top level the button shows only for the folder
// list, not for the recents.
void VQLeftContentVC_iPad::updateNewFolderButton() {
    if (!addFolderBtn) return;
    if (vqFolder) addFolderBtn->setHidden(!newFolderAllowed_);
    else addFolderBtn->setHidden(leftContentType != 1);
}

// The first pass loads the data and lays out the list; later passes repeat the layout only when
// the list's width has changed, as it can on rotation. Passes with an unchanged width skip that
// work, which matters because layout can run often.
void VQLeftContentVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // The list's own frame comes from its container's pass.
    if (auto* container = collectionView()->superviewRaw()) container->layoutIfNeeded();
    auto& cv = *collectionView();
    if (!viewDidLayout) {
        if (searchBar) searchBar->setPlaceholder(localizedText("title_Search"));
        preWidth = cv.frame().width();
        viewDidLayout = true;
        if (vqFolder) {
            setFolderTitle();
            reloadFolders();
            // Marks the folder list as loaded, so that ChangeMainController does not fetch it a
            // second time.
            hasAllScans = true;
        }
        if (isTopLevel()) ChangeMainController();
        LayoutHadChanged(false);
        // newFolderAllowed_ has to be settled before updateNewFolderButton below reads it. The
        // starred list never takes new folders; other folders ask CanCreateFolder.
        if (vqFolder) {
            if (VQPublicLists::isStarred(vqFolder)) {
                isStar = true;
                newFolderAllowed_ = false;
            } else if (!VQPublicLists::CanCreateFolder(vqFolder)) {
                newFolderAllowed_ = false;
            }
        }
        if (addPageBtn) view()->bringSubviewToFront(addPageBtn);
        updateNewFolderButton();
    } else if (cv.frame().width() != preWidth) {
        preWidth = cv.frame().width();
        ChangeMainController();
        LayoutHadChanged(false);
    }
    // The last card scrolls up clear of the round add-page button.
    VQIPadFolderActions::keepListClearOfAddPage(cv, addPageBtn.get());
    // Content shorter than the list can keep an old offset: with 500 points of content in a 600
    // point list scrolled to 40, the top would stay cut off, so the list goes back to 0.
    if (cv.contentSize().height < cv.frame().height() && cv.contentOffset().y > 0) cv.setContentOffset({0, 0});
}

// Takes the wanted list from the registry and fetches its rows only the first time it is shown;
// after that the reload methods keep them current. A type other than 0 or 1 leaves the present
// list in place and only the new-folder button is updated.
void VQLeftContentVC_iPad::ChangeMainController() {
    auto type = VQControllerClass::instance()->leftContentType;
    if (type == 1) {
        leftContentType = 1;
        LayoutHadChanged(false);
        if (!hasAllScans) {
            hasAllScans = true;
            reloadFolders();
        }
        if (isTopLevel() && titleLbl) titleLbl->setText(localizedText("Home_All_Scan"));
    } else if (type == 0) {
        leftContentType = 0;
        LayoutHadChanged(false);
        // A null DocArray means the recents were never fetched, while an empty one means there are
        // none. Testing for emptiness instead would fetch again at each switch.
        if (!DocArray) {
            DocArray = std::make_unique<std::vector<std::shared_ptr<VqDoc>>>();
            reloadDocs();
        }
        if (isTopLevel() && titleLbl) titleLbl->setText(localizedText("Home_Recent"));
    }
    updateNewFolderButton();
}

// Refills the recents with documents that are saved and not marked deleted, then queues a scroll
// to the selected one. The caller has to reload the collection view itself.
void VQLeftContentVC_iPad::reloadDocs() {
    if (!DocArray) DocArray = std::make_unique<std::vector<std::shared_ptr<VqDoc>>>();
    DocArray->clear();
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isSave = %d && isDelete != %@", {1, "1"}), {{"modifyDate", false}});
    // A fetch without a result counts as an empty list.
    for (auto& row : rows.value_or(DataManager::ObjectList{}))
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) DocArray->push_back(doc);
    clearThumbnails();
    std::weak_ptr<VQLeftContentVC_iPad> weak = std::static_pointer_cast<VQLeftContentVC_iPad>(self());
    // After the reload has laid the list out: bring the selected document
    // into view when it lies below the visible part.
    foundation::RunLoop::main().post([weak] {
        auto me = weak.lock();
        // By the time this runs the user may have switched lists, so the state is checked again
        // and not assumed from when it was queued.
        if (!me || me->leftContentType != 0 || !me->DocArray) return;
        auto selected = VQControllerClass::instance()->recentsDoc;
        if (!selected) return;
        auto it = std::find(me->DocArray->begin(), me->DocArray->end(), selected);
        if (it == me->DocArray->end()) return;
        // The document's index becomes a row: index 2 is row 3 while the reminder card is shown,
        // else row 2.
        IndexPath ip{0, int(it - me->DocArray->begin()) + (me->showsReminder() ? 1 : 0)};
        auto& cv = *me->collectionView();
        // The collection view may count fewer rows than DocArray holds if it has not been reloaded
        // yet; asking for the frame of a row it does not know is avoided.
        if (ip.row >= cv.numberOfItems(0)) return;
        // Compares in content coordinates. With a 600 point list scrolled to 100, a card starting
        // at 700 or lower is brought to the top; one that starts higher, even above the visible
        // part, is left alone.
        if (cv.frameForItem(ip).y() >= cv.frame().height() + cv.contentOffset().y)
            cv.scrollToItem(ip, ScrollPosition::Top, true);
    });
}

// Fetches the sections of vqFolder, which is null at the top level, and the starred documents that
// the starred folder's card counts. Titles and sections are replaced together because itemsOf
// looks up each title in dataDic. Reloading the collection view is left to the caller.
void VQLeftContentVC_iPad::reloadFolders() {
    clearThumbnails();
    dataDic.clear();
    titleArray.clear();
    allscansArray.clear();
    VQPublicLists::GetFolderByFolder(vqFolder, "", [this](auto& titles, auto& sections, auto& all, auto& count) {
        titleArray = titles;
        dataDic = sections;
        allscansArray = all;
        footStr = count;
    });
    starredArray.clear();
    auto starred = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isStar = %@", {true}));
    for (auto& row : starred.value_or(DataManager::ObjectList{}))
        if (auto doc = std::dynamic_pointer_cast<VqDoc>(row)) starredArray.push_back(doc);
    // Only a strip already on screen needs new letters; LayoutHadChanged decides whether one
    // should appear.
    if (index_ && index_->superviewRaw()) updateIndexStrip();
}

// Refreshes both lists whichever is on show, so the hidden one is current when the user switches
// to it. The caches are filled before reloadData, which reads them.
void VQLeftContentVC_iPad::DocHadChange() {
    reloadDocs();
    reloadFolders();
    collectionView()->reloadData();
}

// Moves the highlight over the visible cells without reloading them; cells off screen get theirs
// in willDisplayCell. Documents are matched by docPk, not by pointer.
void VQLeftContentVC_iPad::showSelection() {
    auto registry = VQControllerClass::instance();
    const auto& selected = leftContentType == 0 ? registry->recentsDoc : registry->allScansDoc;
    auto& lit = leftContentType == 0 ? recentsSelectedCell : allScansSelectedCell;
    // Cleared first, so that a selection outside the visible cells leaves no old cell remembered
    // as lit.
    lit.reset();
    for (auto& c : collectionView()->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(c);
        if (!cell) continue;
        const bool on = cell->vqDoc() && selected && cell->vqDoc()->docPk() == selected->docPk();
        cell->setDocIsSelected(on);
        if (on) lit = cell;
    }
}

// Sets item size, spacing and insets for the list and form now chosen, then reloads. It reads the
// list's width, so it has to run after the list has been laid out. fromNotification is true only
// for a changed sort order.
void VQLeftContentVC_iPad::LayoutHadChanged(bool fromNotification) {
    clearThumbnails();
    if (fromNotification) {
        VQIPadFolderActions::closeSortSheetAndMenu(layoutVC, popVC);
        reloadFolders();
    }
    auto& cv = *collectionView();
    double w = cv.frame().width();
    bool subtitles = VQUserDefaults::GetDataforKey("ShowSubtitle").asBool();
    auto& layout = cv.layout;
    layout.minimumLineSpacing = kSmallest;
    bool grid = leftContentType == 0 ? setting("RecentShowType") == "RecentShowGrids"
                                     : setting("AllScannerShowType") == "AllScannerShowGrids";
    if (grid) {
        layout.itemSize = gridItemSize(w, landscape());
        layout.minimumInteritemSpacing = 1;
        // With section headers on, the 8 points above the first row are dropped, since the header
        // already separates the sections.
        layout.sectionInset = leftContentType == 1 && subtitles ? EdgeInsets{0, 8, 0, 8} : EdgeInsets{8, 8, 0, 8};
    } else {
        layout.itemSize = {w, 72};
        layout.minimumInteritemSpacing = 10;
        layout.sectionInset = leftContentType == 1 && subtitles ? EdgeInsets{0, 0, 0, 0} : EdgeInsets{8, 0, 0, 0};
    }
    cv.reloadData();
    // Follows reloadData because the saved offset is checked against the height of the new
    // content; the strip comes last and uses the current titles.
    restoreOffset();
    updateIndexStrip();
}

// Each list has its own saved offset. When none is stored, or it cannot be read, the list stays
// where it is.
void VQLeftContentVC_iPad::restoreOffset() {
    auto kept = VQUserDefaults::GetDataforKey(leftContentType == 1 ? "iPad_AllScansContentOffset"
                                                                   : "iPad_RecentsContentOffset");
    if (!kept.isDictionary()) return;
    auto p = parsePoint(kept["contentOffset"].asString());
    if (!p) return;
    auto& cv = *collectionView();
    // Forces the pending layout, so that contentSize belongs to the reloaded rows and not to the
    // earlier ones.
    cv.layoutIfNeeded();
    double h = cv.contentSize().height;
    // An offset within the content is used as it stands. One beyond it goes to the end: a saved
    // 1200 with 1000 points of content in a 600 point list becomes 400, and content shorter than
    // the list gives 0.
    if (p->y < h) cv.setContentOffset(*p);
    else cv.setContentOffset({0, std::max(0.0, h - cv.frame().height())});
}

// The alphabet strip makes sense only for the folder list, sorted by name and with section headers
// shown; otherwise it is taken off screen but kept for later use.
void VQLeftContentVC_iPad::updateIndexStrip() {
    bool show = setting("AllScannerSortBy") == "AllScannerSortByName" &&
                VQUserDefaults::GetDataforKey("ShowSubtitle").asBool() && leftContentType == 1;
    if (!show) {
        if (index_) index_->removeFromSuperview();
        return;
    }
    auto& strip = collectionViewIndex();
    std::vector<std::string> titles;
    // One letter for each section in the same order, so a letter's position is also its section
    // number.
    for (auto& t : titleArray) titles.push_back(VQPublicLists::sectionTitle(t));
    strip->setTitleIndexes(titles);
    double height = VQCollectionViewIndex::kLetterHeight * double(titles.size());
    if (!strip->superviewRaw()) {
        // Added to the pane and not to the list, so that it stays put while the list scrolls.
        view()->addSubview(strip);
        view()->bringSubviewToFront(strip);
    }
    auto me = view();
    // Remade on each update because the height follows the number of titles; adding to the old
    // constraints would leave two heights in conflict.
    strip->remakeConstraints(
        [&](ConstraintMaker& m) {
            m.centerY().equalTo(anchor(me, LayoutAttribute::CenterY));
            m.width().equalTo(14.0);
            m.left().equalTo(anchor(me, LayoutAttribute::Right)).offset(-14);
            m.height().equalTo(height);
        });
}

// ---- list contents ----

const VQListItems& VQLeftContentVC_iPad::itemsOf(int section) const {
    // Lets the method return a reference even for a section that does not exist. That happens when
    // there are no titles, since numberOfSections still reports one section.
    static const VQListItems none;
    if (section < 0 || section >= int(titleArray.size())) return none;
    // at() throws for an unknown key, so each entry of titleArray must have its list in dataDic.
    return dataDic.at(titleArray[size_t(section)]);
}

// Turns a row into a document, allowing for the reminder card: with the card shown, row 0 gives
// index -1 and so null, and row 1 gives the first document.
std::shared_ptr<VqDoc> VQLeftContentVC_iPad::recentDocAt(int item) const {
    if (!DocArray) return nullptr;
    int i = item - (showsReminder() ? 1 : 0);
    if (i < 0 || i >= int(DocArray->size())) return nullptr;
    return (*DocArray)[size_t(i)];
}

int VQLeftContentVC_iPad::numberOfSections(CollectionView&) {
    if (leftContentType == 0) return 1;
    // An empty folder still has one section, which holds no items.
    if (leftContentType == 1) return std::max(1, int(titleArray.size()));
    return 0;
}

int VQLeftContentVC_iPad::numberOfItems(CollectionView&, int section) {
    if (leftContentType == 0) return int(DocArray ? DocArray->size() : 0) + (showsReminder() ? 1 : 0);
    return int(itemsOf(section).size());
}

CollectionViewCellPtr VQLeftContentVC_iPad::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto registry = VQControllerClass::instance();
    auto me = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    if (leftContentType == 0) {
        bool list = setting("RecentShowType") == "RecentShowList";
        if (ip.row == 0 && showsReminder()) {
            auto cell = std::dynamic_pointer_cast<VQiCloudCell>(cv.dequeueReusableCell("VQiCloudCell", ip));
            if (!cell) return std::make_shared<CollectionViewCell>();
            cell->switchBtn->setOn(setting("iCloudIsOn") == "1");
            cell->delegate = std::shared_ptr<iCloudCellDelegate>(self(), static_cast<iCloudCellDelegate*>(this));
            cell->titleLbl->setText(localizedText("Setting_SynciCloud"));
            cell->desLbl->setText(localizedText("Alert_OniCloud"));
            if (list) {
                cell->setBackgroundColor(VQColor::VQTableBgColor());
                cell->topCon = 8, cell->bottomCon = 8, cell->leftCon = 0, cell->rightCon = 0;
                cell->bgView->layer().cornerRadius = 0;
            } else {
                cell->setBackgroundColor(VQColor::VQCellBgColor());
                // The 8 + 24 points of side margin are the 32 by which sizeForItem measures the
                // text narrower in grid form.
                cell->leftCon = 8, cell->rightCon = 24, cell->topCon = 3, cell->bottomCon = 3;
                VQView::shadow(*cell->bgView, Color::black().withAlpha(0.1), 1.0f, 2, {0, 0}, 8);
            }
            cell->setNeedsLayout();
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(
            cv.dequeueReusableCell(list ? VQDocCollectionCell::kList : VQDocCollectionCell::kGrids, ip));
        if (!cell) return std::make_shared<CollectionViewCell>();
        auto doc = recentDocAt(ip.row);
        cell->setIsList(list);
        cell->setIsSelect(false);
        cell->baseVC = self();
        cell->setVqDoc(doc);
        cell->delegate = me;
        bool selected = doc && registry->recentsDoc && doc->docPk() == registry->recentsDoc->docPk();
        cell->setDocIsSelected(selected);
        if (selected) recentsSelectedCell = cell;
        return cell;
    }
    const auto& items = itemsOf(ip.section);
    if (ip.row < 0 || ip.row >= int(items.size())) return std::make_shared<CollectionViewCell>();
    auto item = items[size_t(ip.row)];
    bool starred = VQPublicLists::isStarred(item);
    bool list = setting("AllScannerShowType") == "AllScannerShowList";
    std::string id = list ? VQDocCollectionCell::kList : VQDocCollectionCell::kGrids;
    // The starred folder's cells are recycled apart from the others, so their disabled button and
    // star image do not turn up on ordinary folders.
    if (starred) id += "_star";
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.dequeueReusableCell(id, ip));
    if (!cell) return std::make_shared<CollectionViewCell>();
    if (!list) {
        cell->bgView->layer().cornerRadius = 8;
        cell->bgView->setClipsToBounds(true);
    }
    cell->setIsList(list);
    cell->delegate = me;
    cell->baseVC = self();
    // A recycled cell can come back with the button disabled; the starred branch below turns it
    // off again where needed.
    cell->SelectBtn->setUserInteractionEnabled(true);
    cell->SelectBtn->setEnabled(true);
    if (auto doc = as<VqDoc>(item)) {
        cell->setIsSelect(false);
        cell->setVqDoc(doc);
        bool selected = registry->allScansDoc && doc->docPk() == registry->allScansDoc->docPk();
        cell->setDocIsSelected(selected);
        if (selected) allScansSelectedCell = cell;
    } else {
        cell->setDocIsSelected(false);
        cell->setVqFolder(as<VqFolder>(item));
        cell->setIsSelect(false);
    }
    // Runs after setVqFolder so that the star image and the count have the last word.
    if (starred) {
        cell->SelectBtn->setUserInteractionEnabled(false);
        cell->SelectBtn->setEnabled(false);
        cell->setStarDocArray(starredArray);
        bool any = !starredArray.empty();
        std::string image = list ? (any ? "icon_folder_star_list" : "icon_list_folder_star_none")
                                 : (any ? "pad_icon_folder_star" : "pad_icon_folder_star_nothing");
        cell->docImage->setImage(Image::named(image));
        if (any) cell->folderDetailsLbl->setText(localizedCountText("count_doc", std::to_string(starredArray.size())));
    }
    return cell;
}

// Sets the highlight again as a cell comes on screen, since the selection may have changed after
// the cell was prepared.
void VQLeftContentVC_iPad::willDisplayCell(CollectionView&, CollectionViewCell& c, const IndexPath& ip) {
    auto* cell = dynamic_cast<VQDocCollectionCell*>(&c);
    if (!cell) return;
    auto registry = VQControllerClass::instance();
    const auto& selected = leftContentType == 0 ? registry->recentsDoc : registry->allScansDoc;
    bool on = cell->vqDoc() && selected && cell->vqDoc()->docPk() == selected->docPk();
    cell->setDocIsSelected(on);
    (void)ip;
}

// The reminder card is as tall as its text needs: on a 370 point list the text is measured at 277
// points in list form and 245 in grid form, and a 40 point text gives a height of 102.
Size VQLeftContentVC_iPad::sizeForItem(CollectionView& cv, const IndexPath& ip) {
    if (leftContentType == 0 && ip.row == 0 && showsReminder()) {
        double w = cv.frame().width();
        bool list = setting("RecentShowType") == "RecentShowList";
        double textH = VQStringMeasure::getStrHeightFont(localizedText("Alert_OniCloud"), Font::named("SFProText-Regular", 14),
                                                  list ? w - 93 : w - 125, 0);
        return {w, textH + 62};
    }
    return cv.layout.itemSize;
}

std::shared_ptr<CollectionReusableView> VQLeftContentVC_iPad::viewForSupplementaryElement(CollectionView& cv,
                                                                                          const std::string& kind,
                                                                                          const IndexPath& ip) {
    if (kind == CollectionElementKindSectionFooter) {
        auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
            cv.dequeueReusableSupplementaryView(kind, "VQSectionFooterView", ip));
        if (!footer) return nullptr;
        footer->countLbl->setText("- " + footStr + " -");
        // An empty folder shows no count.
        footer->countLbl->setHidden(allscansArray.empty());
        return footer;
    }
    auto header = cv.dequeueReusableSupplementaryView(kind, "UICollectionReusableView", ip);
    if (!header) return nullptr;
    // Header views are recycled, so one without a title has to lose its old label. The loop runs
    // over a copy of the subviews because removing a view changes the original list.
    if (ip.section < int(titleArray.size()))
        VQIPadFolderActions::fillHeader(*header, titleArray[size_t(ip.section)], cv.backgroundColor());
    else
        for (auto& sub : std::vector<ViewPtr>(header->subviews())) sub->removeFromSuperview();
    return header;
}

// A zero size means no header. Sections with titles get one only while subtitles are switched on.
Size VQLeftContentVC_iPad::referenceSizeForHeader(CollectionView& cv, int) {
    if (leftContentType == 1 && VQUserDefaults::GetDataforKey("ShowSubtitle").asBool() && !titleArray.empty())
        return {cv.frame().width(), 32};
    return {0, 0};
}

// The count belongs to the whole list, so only the last section has a footer: with three sections,
// that is section 2.
Size VQLeftContentVC_iPad::referenceSizeForFooter(CollectionView& cv, int section) {
    if (leftContentType == 1 && section == numberOfSections(cv) - 1) return {cv.frame().width(), 64};
    return {0, 0};
}

// A document becomes the selection; a folder opens in a new pane. In both cases the registry is
// updated before the notification, because the observers, this pane among them, read the choice
// from there.
void VQLeftContentVC_iPad::didSelectItem(CollectionView& cv, const IndexPath& ip) {
    auto registry = VQControllerClass::instance();
    if (leftContentType == 0) {
        auto doc = recentDocAt(ip.row);
        if (!doc) return;  // the reminder card
        if (auto old = recentsSelectedCell.lock()) old->setDocIsSelected(false);
        registry->recentsDoc = doc;
        VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", Value(doc));
        // Null when the row is off screen; willDisplayCell then lights the cell once it appears.
        if (auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem(ip))) {
            cell->setDocIsSelected(true);
            recentsSelectedCell = cell;
        }
        return;
    }
    const auto& items = itemsOf(ip.section);
    if (ip.row < 0 || ip.row >= int(items.size())) return;
    // Copies the pointer and not a reference: items points into dataDic, which a reload clears,
    // and the notifications posted below lead to reloads.
    auto item = items[size_t(ip.row)];
    if (auto doc = as<VqDoc>(item)) {
        if (auto old = allScansSelectedCell.lock()) old->setDocIsSelected(false);
        registry->allScansDoc = doc;
        VQNotification::PostNotificationWithName("leftContentSelectDoc_iPad", Value(doc));
        if (auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem(ip))) {
            cell->setDocIsSelected(true);
            allScansSelectedCell = cell;
        }
        return;
    }
    auto folder = as<VqFolder>(item);
    if (!folder) return;
    // Entering a folder drops the document selection of the level being left.
    registry->allScansDoc.reset();
    registry->allScansFolder = folder;
    allScansSelectedCell.reset();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    auto pane = std::make_shared<VQLeftContentVC_iPad>("VQLeftFolderVC_iPad");
    // The pane's fields are set before the push, because its first layout pass uses vqFolder to
    // choose the title and the contents.
    pane->leftContentType = 1;
    pane->vqFolder = folder;
    if (VQPublicLists::isStarred(folder)) {
        // Kept in the user defaults until backBtnAction clears it.
        VQUserDefaults::SaveData(Value(true), "iPad_SelectFolderIsStarred");
        pane->isStar = true;
    }
    if (auto* nav = navigationController()) nav->push(pane, true);
}

// Undoes what opening the folder did: the registry goes back to the parent folder, or to null when
// there is none, and the selected document is dropped. This comes before the notification, so
// observers already see the parent level.
void VQLeftContentVC_iPad::backBtnAction() {
    if (VQUserDefaults::GetDataforKey("iPad_SelectFolderIsStarred").asBool())
        VQUserDefaults::SaveData(Value(false), "iPad_SelectFolderIsStarred");
    auto registry = VQControllerClass::instance();
    registry->allScansFolder = vqFolder ? vqFolder->father_folder() : nullptr;
    registry->allScansDoc.reset();
    allScansSelectedCell.reset();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    if (auto* nav = navigationController()) nav->pop(true);
}

void VQLeftContentVC_iPad::scrollViewDidEndDecelerating(ScrollView& sv) {
    // Only the top level saves its position, so scrolling inside a folder does not overwrite it.
    if (&sv != collectionView_.get() || !isTopLevel()) return;
    foundation::Dictionary kept;
    kept["isLandscape"] = Value(landscape());
    kept["contentOffset"] = Value(pointString(sv.contentOffset()));
    VQUserDefaults::SaveData(Value(kept), leftContentType == 1 ? "iPad_AllScansContentOffset" : "iPad_RecentsContentOffset");
}

// The strip's letters are made from titleArray in order, so row can be used directly as the
// section number.
void VQLeftContentVC_iPad::collectionViewIndexDidSelect(VQCollectionViewIndex&, long row, const std::string&) {
    VQIPadFolderActions::scrollToSection(*collectionView(), row);
}

// Called with either the card's button or its switch. The button removes the reminder key, after
// which showsReminder is false and the reload drops the card.
void VQLeftContentVC_iPad::iCloudCellBtnAction(Button* button, Switch* switchBtn) {
    if (button) {
        VQUserDefaults::SetNilForKey("iCloudMainReminder");
        collectionView()->reloadData();
        return;
    }
    if (!switchBtn) return;
    // Gets an owning pointer from the raw one, so that the switch can be handed on as a shared
    // object.
    auto sw = std::static_pointer_cast<Switch>(switchBtn->shared_from_this());
    // Prefers the navigation controller as presenter and falls back to the pane when it is not in
    // a stack.
    auto* presenter = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    // With the backup page still offered, a switch that goes through turns
    // the right pane's settings page to the Wi-Fi transfer page.
    bool backupShown = VQUserDefaults::GetDataforKey("backupIsShow").asBool();
    // The callback captures only the flag read beforehand and not the pane, so it does not depend
    // on the pane still being there.
    VQiCloudSwitch::switchChanged(sw, *presenter, [backupShown](bool changed) {
        if (changed && backupShown) VQControllerClass::instance()->rightContentType = 3;
    });
}
