/*
 * Shows one folder in sections as a grid or a list and carries out the commands on it. viewDidLoad
 * wires the layout's views, buttons and notifications, but nothing is read until the first layout
 * pass, which sizes the items and then fills the section data. From then on notifications drive
 * the refresh: a sort or layout change redoes both steps, a document change only the data. The
 * data source methods, the index strip and the selection screen all work from the arrays of that
 * last read, so those must be replaced together. The folder has to be set before the view loads.
 */
#include "library/ipad/VQFolderDetails_iPad.h"

#include <limits>

#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQIPadFolderActions.h"
#include "library/lists/VQLayoutandSortVC.h"
#include "library/model/VQMoveCopy.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

using namespace uikit;
using foundation::Value;

namespace {

// The smallest positive normal double, about 2.2e-308: a line spacing that is in effect none while
// still greater than zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
// Reuse identifiers of the blank views handed out where a section has no header or count to show.
constexpr const char* kEmptyHeader = "UICollectionElementKindSectionHeader_empty";
constexpr const char* kEmptyFooter = "UICollectionElementKindSectionFooter_empty";

// Settings are read afresh on each call, so a change made elsewhere counts from the next layout or
// reload without any copy to update here.
std::string setting(const char* key) { return VQUserDefaults::GetDataforKey(key).asString(); }
bool subtitles() { return VQUserDefaults::GetDataforKey("SearchShowSubtitle").asBool(); }

// Takes a view of the layout out of its holder, shown.
void detach(const ViewPtr& v) {
    // An outlet missing from the layout arrives as null and is simply skipped.
    if (!v) return;
    v->removeFromSuperview();
    v->setHidden(false);
}

}  // namespace

VQFolderDetails_iPad::VQFolderDetails_iPad() : BaseViewController("VQFolderDetails_iPad") {}

// Any stored value other than the grid one gives the list.
bool VQFolderDetails_iPad::isGrid() const { return setting("SearchShowType") == "SearchShowGrids"; }

Size VQFolderDetails_iPad::gridItemSize(double W) {
    // The 20 covers the side insets of 8 + 8 and the two gaps of 1 set in applyLayout, with 2 to
    // spare. A list 563 wide gives (563 - 20) / 3 = 181, and 3 * 181 + 2 + 16 = 561 still fits, so
    // the third item does not wrap.
    double w = (W - 20) / 3;
    return VQDocCollectionCell::gridItemSize(w, 132.0 / 171);
}

const std::shared_ptr<MMJCollectionView>& VQFolderDetails_iPad::collectionView() {
    // Built on first use, so callers need not wait for viewDidLoad. The frame is only a starting
    // size; the edge constraints replace it.
    if (!collectionView_) collectionView_ = VQIPadFolderActions::makeCollectionView(*this, {0, 0, 563, 640}, VQColor::VQTableBgColor());
    return collectionView_;
}

const std::shared_ptr<VQCollectionViewIndex>& VQFolderDetails_iPad::collectionViewIndex() {
    // Going through collectionView() makes sure the list exists before the strip is tied to it.
    if (!index_) index_ = VQIPadFolderActions::makeCollectionIndex(*this, *collectionView());
    return index_;
}

// The strip is kept once built and only taken out of the view, so having a superview is what tells
// whether it shows.
bool VQFolderDetails_iPad::showsIndex() const { return index_ && index_->superviewRaw(); }

void VQFolderDetails_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Outlets are looked up by name and may be null, hence the checks before they are used further
    // down.
    titleView = outlet("titleView");
    moreView = outlet("moreView");
    titleLbl = outletAs<Label>("titleLbl");
    renameBtn = outletAs<Button>("renameBtn");
    moreBtn = outletAs<Button>("moreBtn");
    selectBtn = outletAs<Button>("selectBtn");
    addFolderBtn = outletAs<Button>("addFolderBtn");
    addPageBtn = outletAs<Button>("addPageBtn");
    layoutBtn = outletAs<Button>("layoutBtn");
    sortBtn = outletAs<Button>("sortBtn");
    deleteBtn = outletAs<Button>("deleteBtn");

    auto cv = collectionView();
    auto container = outlet("listContainer");
    // A layout without a list container puts the list straight into the root view.
    if (!container) container = view();
    container->addSubview(cv);
    cv->makeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });
    VQDocCollectionCell::registerLayouts();
    VQDocCollectionCell::registerOn(*cv);
    // Each identifier that viewForSupplementaryElement dequeues has to be registered here, for the
    // same kind; add new ones in both places.
    for (const char* id : {"UICollectionReusableView", kEmptyHeader})
        cv->registerSupplementary(CollectionElementKindSectionHeader, id,
                                  [] { return std::make_shared<CollectionReusableView>(); });
    cv->registerSupplementary(CollectionElementKindSectionFooter, kEmptyFooter,
                              [] { return std::make_shared<CollectionReusableView>(); });
    cv->registerSupplementary(CollectionElementKindSectionFooter, "VQSectionFooterView",
                              [] { return std::make_shared<VQSectionFooterView>(); });
    PlaceHolderView::setDefaultNoDataText(*cv, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(*cv, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(*cv, VQColor::VQNoDataColor());
    // The list has just been added and may lie over the scan button, which would then get no
    // touches, so the button is raised again.
    if (addPageBtn) view()->bringSubviewToFront(addPageBtn);

    // The title view carries the name and the rename button.
    if (titleView) {
        // The title view leaves its place in the layout before the bar takes it; it keeps its
        // width but gets a height of 44.
        detach(titleView);
        auto f = titleView->frame();
        titleView->setFrame({f.x(), f.y(), f.width(), 44});
        navigationItem().titleView = titleView;
    }
    if (titleLbl && vqFolder) titleLbl->setUserText(vqFolder->name());
    // Bar buttons from the right edge inwards; the depth rule is applied once, here.
    std::vector<BarButtonItemPtr> right;
    // The first bar item stands at the right edge, so from the right the order is More, Select,
    // New Folder.
    for (auto& b : {moreBtn, selectBtn, addFolderBtn}) {
        if (!b) continue;
        // CanCreateFolder looks at the folder as it is now, which is why vqFolder must be set
        // before the view loads. Where it refuses, the button goes altogether and its action
        // cannot be reached.
        if (b == addFolderBtn && !VQPublicLists::CanCreateFolder(vqFolder)) {
            b->removeFromSuperview();
            continue;
        }
        detach(b);
        auto f = b->frame();
        // Each button gets a fixed width of 30; one whose layout height is zero falls back to 44.
        b->setFrame({0, 0, 30, f.height() > 0 ? f.height() : 44});
        right.push_back(BarButtonItem::withCustomView(b));
    }
    navigationItem().rightBarButtonItems = right;
    // The menu's content stays out of the view tree until moreBtnAction puts it into a pop-over.
    detach(moreView);
    if (deleteBtn) deleteBtn->setTitle(localizedText("Button_Delete"));

    // Observers and button actions hold the pane weakly. The pane owns the buttons, so a strong
    // reference in their actions would be a cycle and the pane would not be freed.
    std::weak_ptr<VQFolderDetails_iPad> weak = std::static_pointer_cast<VQFolderDetails_iPad>(self());
    auto observe = [weak](const char* name, void (VQFolderDetails_iPad::*f)()) {
        VQNotification::addObserver(
            weak,
            [weak, f](const foundation::Notification&) {
                if (auto me = weak.lock()) ((*me).*f)();
            },
            name);
    };
    // A change of sort or layout alters item sizes and insets as well as the data, so it takes the
    // longer path; a changed document needs only a new read.
    observe("SortHadChange", &VQFolderDetails_iPad::SortHadChange);
    observe("searchLayoutHadChanged", &VQFolderDetails_iPad::SortHadChange);
    observe("VQNotiDocHadChanged", &VQFolderDetails_iPad::reloadDatas);

    auto wire = [weak](const std::shared_ptr<Button>& b, std::function<void(VQFolderDetails_iPad&, const std::shared_ptr<Button>&)> f) {
        if (!b) return;
        // The action is stored on the button itself, so a strong capture of the button would keep
        // it alive for good.
        std::weak_ptr<Button> wb = b;
        b->addAction(ControlEventTouchUpInside, [weak, wb, f](Control&) {
            auto me = weak.lock();
            auto button = wb.lock();
            if (me && button) f(*me, button);
        });
    };
    wire(renameBtn, [](auto& me, auto&) { me.renameBtnAction(); });
    wire(moreBtn, [](auto& me, auto&) { me.moreBtnAction(); });
    wire(selectBtn, [](auto& me, auto&) { me.selectBtnAction(); });
    wire(addFolderBtn, [](auto& me, auto&) { me.addFolderBtnAction(); });
    wire(addPageBtn, [](auto& me, auto&) { me.addPageBtnAction(); });
    // The three menu buttons share one handler, which tells them apart by comparing the sender
    // with the outlets.
    for (auto& b : {layoutBtn, sortBtn, deleteBtn}) wire(b, [](auto& me, auto& button) { me.moreViewAction(button); });
}

void VQFolderDetails_iPad::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    // Back from a screen above: drawn afresh in the form chosen meanwhile.
    if (viewDidLayout) collectionView()->reloadData();
}

void VQFolderDetails_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // On the first pass the list's container may not have laid out its children yet. Forcing that
    // gives the list its real width, which applyLayout is about to read.
    if (!viewDidLayout)
        if (auto* container = collectionView()->superviewRaw()) container->layoutIfNeeded();
    // Runs on every pass, ahead of the early return, because a change of size moves the button
    // relative to the list.
    VQIPadFolderActions::keepListClearOfAddPage(*collectionView(), addPageBtn.get());
    if (viewDidLayout) return;
    // Set before the loading calls, so that a further layout pass they might cause returns above
    // instead of loading twice.
    viewDidLayout = true;
    // Nothing is listed before the first layout.
    applyLayout();
    reloadDatas();
}

void VQFolderDetails_iPad::applyLayout() {
    auto& cv = *collectionView();
    // Item sizes come from the list's current width, so this gives the right result only after the
    // list has been laid out.
    double W = cv.frame().width();
    auto& layout = cv.layout;
    layout.minimumLineSpacing = kSmallest;
    if (isGrid()) {
        layout.itemSize = gridItemSize(W);
        layout.minimumInteritemSpacing = 1;
        layout.sectionInset = {8, 8, 0, 8};
    } else {
        // Rows take the full width, one to a line. The inset is assigned in both branches because
        // the layout object keeps the values of the previous form; with section headers on, each
        // section ends in a gap of 8.
        layout.itemSize = {W, 72};
        layout.sectionInset = subtitles() ? EdgeInsets{0, 0, 8, 0} : EdgeInsets{0, 0, 0, 0};
    }
    cv.reloadData();
}

void VQFolderDetails_iPad::reloadDatas() {
    // Cleared first, so a null folder leaves an empty list instead of the former contents. The
    // code after the call reads allscansArray at once and so relies on the callback having run by
    // then.
    dataDic.clear();
    titleArray.clear();
    allscansArray.clear();
    footStr.clear();
    if (vqFolder)
        VQPublicLists::iPadGetFolderByFolder(vqFolder, "", [this](auto& titles, auto& sections, auto& all, auto& count) {
            titleArray = titles;
            dataDic = sections;
            allscansArray = all;
            footStr = count;
        });
    if (selectBtn) {
        // With nothing to select, the Select button is dimmed and stops taking touches.
        bool any = !allscansArray.empty();
        selectBtn->setUserInteractionEnabled(any);
        selectBtn->setAlpha(any ? 1 : 0.4);
    }
    collectionView()->reloadData();
    // Comes last because the strip's letters are taken from the new titleArray.
    updateIndexStrip();
}

void VQFolderDetails_iPad::updateIndexStrip() {
    // Letters make sense only when sorting by name with section headers on. The test uses index_
    // and not the accessor, so a strip is not built merely to be removed.
    if (setting("SearchSortBy") != "SearchSortByName" || !subtitles()) {
        if (index_) index_->removeFromSuperview();
        return;
    }
    auto& strip = collectionViewIndex();
    std::vector<std::string> titles;
    // One title for each section, in the same order: a position in the strip is therefore a
    // section number, which collectionViewIndexDidSelect depends on.
    for (auto& t : titleArray) titles.push_back(VQPublicLists::sectionTitle(t));
    strip->setTitleIndexes(titles);
    auto list = collectionView()->frame();
    double height = VQCollectionViewIndex::kLetterHeight * double(titles.size());
    auto f = strip->frame();
    // Centres the strip on the list. For a list at y 0 and 640 high, a strip of 200 starts at (640
    // - 200) / 2 = 220.
    strip->setFrame({f.x(), list.y() + (list.height() - height) / 2, f.width(), height});
    if (!strip->superviewRaw()) {
        view()->addSubview(strip);
        view()->bringSubviewToFront(strip);
    }
}

void VQFolderDetails_iPad::SortHadChange() {
    // Closes the menu and sort sheet first. applyLayout then redraws the old records in the new
    // form, and reloadDatas reads the folder again, since the sort setting decides the sections
    // and their order.
    VQIPadFolderActions::closeSortSheetAndMenu(layoutVC, popVC);
    applyLayout();
    reloadDatas();
}

// ---- list ----

const VQListItems& VQFolderDetails_iPad::itemsOf(int section) const {
    // A shared empty list lets the method return a reference for a section out of range, such as
    // section 0 of an empty folder. References into dataDic last only until the next reload, so
    // don't keep them.
    static const VQListItems none;
    if (section < 0 || section >= int(titleArray.size())) return none;
    // Every key in titleArray must also be in dataDic; both are set by the same callback in
    // reloadDatas.
    return dataDic.at(titleArray[size_t(section)]);
}

// An empty folder still reports one section, with no items: max(1, 0) = 1. Without it there would
// be no last section to carry the footer.
int VQFolderDetails_iPad::numberOfSections(CollectionView&) { return std::max(1, int(titleArray.size())); }

int VQFolderDetails_iPad::numberOfItems(CollectionView&, int section) { return int(itemsOf(section).size()); }

CollectionViewCellPtr VQFolderDetails_iPad::cellForItem(CollectionView& cv, const IndexPath& ip) {
    const auto& items = itemsOf(ip.section);
    bool grid = isGrid();
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(
        cv.dequeueReusableCell(grid ? VQDocCollectionCell::kGrids : VQDocCollectionCell::kList, ip));
    // An index path from before a reload, or an unexpected cell type, yields a blank cell and not
    // a read past the end.
    if (!cell || ip.row < 0 || ip.row >= int(items.size())) return std::make_shared<CollectionViewCell>();
    if (grid) {
        // Grid and list cells have separate reuse identifiers, so the rounding set here does not
        // turn up on list rows.
        cell->bgView->layer().cornerRadius = 8;
        cell->bgView->setClipsToBounds(true);
    }
    // A dequeued cell may still carry the state of its last use, so form and selection are set
    // each time, before the record.
    cell->setIsList(!grid);
    cell->setIsSelect(false);
    cell->baseVC = self();
    const auto& item = items[size_t(ip.row)];
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) cell->setVqDoc(doc);
    else cell->setVqFolder(std::dynamic_pointer_cast<VqFolder>(item));
    // An aliasing pointer: it shares ownership with self() but points to the pane's delegate base.
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    return cell;
}

std::shared_ptr<CollectionReusableView> VQFolderDetails_iPad::viewForSupplementaryElement(CollectionView& cv,
                                                                                          const std::string& kind,
                                                                                          const IndexPath& ip) {
    if (kind == CollectionElementKindSectionFooter) {
        // The item count stands under the last section only; the others get a blank footer, which
        // referenceSizeForFooter gives no size.
        if (ip.section != numberOfSections(cv) - 1) return cv.dequeueReusableSupplementaryView(kind, kEmptyFooter, ip);
        auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(
            cv.dequeueReusableSupplementaryView(kind, "VQSectionFooterView", ip));
        if (!footer) return nullptr;
        footer->countLbl->setText("- " + footStr + " -");
        // With no count text the label would show bare dashes, so it is hidden.
        footer->countLbl->setHidden(footStr.empty());
        return footer;
    }
    // Covers headers switched off as well as the single section reported for an empty folder,
    // which has no title to look up.
    if (!subtitles() || titleArray.empty() || ip.section >= int(titleArray.size()))
        return cv.dequeueReusableSupplementaryView(kind, kEmptyHeader, ip);
    auto header = cv.dequeueReusableSupplementaryView(kind, "UICollectionReusableView", ip);
    if (header) VQIPadFolderActions::fillHeader(*header, titleArray[size_t(ip.section)], cv.backgroundColor());
    return header;
}

Size VQFolderDetails_iPad::referenceSizeForHeader(CollectionView& cv, int) {
    return subtitles() ? Size{cv.frame().width(), 32} : Size{0, 0};
}

Size VQFolderDetails_iPad::referenceSizeForFooter(CollectionView& cv, int section) {
    // Must use the same last-section test as viewForSupplementaryElement, or the count would land
    // in a footer of zero height.
    if (section == numberOfSections(cv) - 1) return {cv.frame().width(), 67};
    return {0, 0};
}

void VQFolderDetails_iPad::didSelectItem(CollectionView&, const IndexPath& ip) {
    const auto& items = itemsOf(ip.section);
    if (ip.row < 0 || ip.row >= int(items.size())) return;
    auto* nav = navigationController();
    if (!nav) return;
    const auto& item = items[size_t(ip.row)];
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) {
        nav->push(VQIPadScreen("VQDocDetails_iPad", {{"vqDoc", Value(doc)}}), true);
    } else if (auto folder = std::dynamic_pointer_cast<VqFolder>(item)) {
        // The folder is assigned before the push because viewDidLoad reads it for the title and
        // the depth rule.
        auto pane = std::make_shared<VQFolderDetails_iPad>();
        pane->vqFolder = folder;
        nav->push(pane, true);
    }
}

void VQFolderDetails_iPad::collectionViewIndexDidSelect(VQCollectionViewIndex&, long row, const std::string&) {
    VQIPadFolderActions::scrollToSection(*collectionView(), row);
}

// ---- commands ----

void VQFolderDetails_iPad::moreBtnAction() {
    // Each opening builds a new container and moves the one moreView into it. Its constraints are
    // remade because the old ones tied it to the previous container.
    popVC = std::make_shared<BaseViewController>();
    popVC->view()->setBackgroundColor(Color::white());
    if (moreView) {
        moreView->removeFromSuperview();
        popVC->view()->addSubview(moreView);
        moreView->remakeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });
    }
    auto type = setting("SearchShowType");
    // The button offers the form not in use: in grid form it shows the list icon and caption.
    bool toList = type == "SearchShowGrids";
    if (layoutBtn) {
        layoutBtn->setImage(Image::named(toList ? "popover_list" : "popover_card"));
        layoutBtn->setTitle(localizedText(toList ? "Alert_ListView" : "Alert_GridView"));
    }
    if (sortBtn) {
        // The icon shows the direction now in force, not the one a tap would give.
        sortBtn->setImage(Image::named(VQUserDefaults::GetDataforKey("SearchSortByAD").asBool() ? "popover_ascending"
                                                                                                 : "popover_descending"));
        sortBtn->setTitle(localizedText("Alert_SortBy"));
    }
    VQIPadFolderActions::presentAsPopover(*this, popVC, moreBtn, {131, 150});
}

void VQFolderDetails_iPad::moreViewAction(const std::shared_ptr<Button>& sender) {
    if (sender == layoutBtn) {
        auto type = setting("SearchShowType");
        if (type == "SearchShowList") VQUserDefaults::SaveData(Value("SearchShowGrids"), "SearchShowType");
        else if (type == "SearchShowGrids") VQUserDefaults::SaveData(Value("SearchShowList"), "SearchShowType");
        // Comes after the setting is saved, since isGrid() reads the stored value.
        applyLayout();
        // The search screen behind follows; this pane hears it too.
        VQNotification::PostNotificationWithName("searchLayoutHadChanged");
        // The notification above reaches SortHadChange, which may already have closed the menu, so
        // it is dismissed only while still presented.
        if (popVC && popVC->presentingViewController()) popVC->dismiss(true);
    } else if (sender == sortBtn) {
        auto sheet = std::make_shared<VQLayoutandSortVC>();
        sheet->from = "search";
        sheet->permittedArrowDirections = PopoverArrowDirectionLeft | PopoverArrowDirectionRight;
        layoutVC = sheet;
        // Presented from the menu, not from the pane, so the sheet lies on top of it and closing
        // the menu through its presenter takes both away.
        if (popVC) VQIPadFolderActions::presentAsPopover(*popVC, sheet, sortBtn, {VQLayoutandSortVC::kPadWidth, VQLayoutandSortVC::kPadHeight});
    } else if (sender == deleteBtn) {
        // The menu goes first, so the confirmation card does not appear behind it.
        if (popVC && popVC->presentingViewController()) popVC->dismiss(true);
        std::weak_ptr<VQFolderDetails_iPad> weak = std::static_pointer_cast<VQFolderDetails_iPad>(self());
        // The member holds the card's presenter while the question is open. Only a successful
        // deletion runs this block, which lets go of the presenter and leaves the pane, whose
        // folder is gone.
        deletePopup = VQIPadFolderActions::confirmDelete(vqFolder, [weak] {
            auto me = weak.lock();
            if (!me) return;
            me->deletePopup.reset();
            if (auto* nav = me->navigationController()) nav->pop(true);
        });
    }
}

void VQFolderDetails_iPad::renameBtnAction() {
    if (!vqFolder) return;
    std::weak_ptr<VQFolderDetails_iPad> weak = std::static_pointer_cast<VQFolderDetails_iPad>(self());
    newfolderAction = VQIPadFolderActions::nameAlert(*this, localizedText("Alert_RenameFolder"), vqFolder->name(), true,
                                                     [weak](const std::string& typed) {
                                                         if (auto me = weak.lock()) me->renameConfirmed(typed);
                                                     });
}

void VQFolderDetails_iPad::renameConfirmed(const std::string& typed) {
    newfolderAction.reset();
    // Returns the name really given, which can be shorter than the typed one or altered to avoid a
    // clash. An empty result means the rename did not go through, and the title stays.
    auto name = VQIPadFolderActions::renameFolder(vqFolder, typed);
    if (name.empty()) return;
    if (titleLbl) titleLbl->setUserText(name);
    // This pane observes the notification too, so its own list is read again along with the
    // others.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
}

void VQFolderDetails_iPad::addFolderBtnAction() {
    if (!vqFolder) return;
    std::weak_ptr<VQFolderDetails_iPad> weak = std::static_pointer_cast<VQFolderDetails_iPad>(self());
    // The alert opens with a proposed name worked out from the key of this folder, which becomes
    // the parent.
    newfolderAction = VQIPadFolderActions::nameAlert(
        *this, localizedText("Alert_NewFolder"),
        VQUserClass::returnFolderNameWithFk(vqFolder->folderPk(), localizedText("Alert_NewFolder")), false,
        [weak](const std::string& typed) {
            if (auto me = weak.lock()) me->createFolder(typed);
        });
}

void VQFolderDetails_iPad::createFolder(const std::string& typed) {
    newfolderAction.reset();
    // Without a new folder there is nothing to announce, and the lists stay as they are.
    if (!VQMoveCopy::NewFolder(vqFolder, typed)) return;
    // The object is the document selected in the library pane.
    auto registry = VQControllerClass::instance();
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged",
                                             Value(registry->leftContentType != 0 ? registry->allScansDoc
                                                                                  : registry->recentsDoc));
}

// False means a scan not marked as starred, the case in which presentCamera passes the folder on.
void VQFolderDetails_iPad::addPageBtnAction() { VQIPadFolderActions::presentCamera(*this, vqFolder, false); }

void VQFolderDetails_iPad::selectBtnAction() { pushSelection({}, std::nullopt); }

void VQFolderDetails_iPad::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                                 VQDocCollectionCell& cell) {
    // Whatever kind of action the cell reports, selection opens with that one item chosen and its
    // position passed along.
    pushSelection({content}, collectionView()->indexPathForCell(&cell));
}

// Hands over the contents of the last rebuild, so the selection screen starts with the sections
// shown here. Keys and value shapes must match what VQIPadArgs reads back.
void VQFolderDetails_iPad::pushSelection(const VQListItems& selected, std::optional<IndexPath> indexPath) {
    using namespace VQIPadArgs;
    auto* nav = navigationController();
    if (!nav) return;
    VQScreenMakers::Args a;
    a["isGrid"] = Value(isGrid());
    a["dataArray"] = toArray(allscansArray);
    a["titleArray"] = toArray(titleArray);
    a["dataDic"] = toArray(dataDic);
    a["whereFrom"] = Value("search");
    a["vqFolder"] = Value(vqFolder);
    // The key is left out when there is no position; VQIPadArgs::indexPath reads a missing key as
    // no value.
    if (indexPath) a["selectIndexPath"] = toValue(indexPath);
    a["selectArray"] = toArray(selected);
    nav->push(VQIPadScreen("VQSelectVC_iPad", a), true);
}

void installFolderDetailsScreen_iPad() {
    VQScreenMakers::set("VQFolderDetails_iPad", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        auto pane = std::make_shared<VQFolderDetails_iPad>();
        // Set right after construction, before anything can load the view.
        pane->vqFolder = VQIPadArgs::object<VqFolder>(args, "vqFolder");
        return pane;
    });
}
