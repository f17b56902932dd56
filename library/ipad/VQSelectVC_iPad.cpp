/*
 * Lets the user mark documents and folders, or the pages of one document, and run a tool on the
 * marked items. Rows come from the document's pages in page mode, from the flat dataArray for
 * recents, and otherwise from the sections in titleArray and dataDic. Taps pass through toggle,
 * which edits selectArray and then refreshes the buttons and the count. Tools hand the selection
 * to another screen, save its pictures or delete it, and a deletion ends in afterDelete, which
 * announces the change and may leave the screen. Change notifications come back through
 * reloadData.
 */
#include "library/ipad/VQSelectVC_iPad.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>

#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "library/lists/VQDocSelectCell.h"
#include "library/lists/VQImageLoader.h"
#include "library/model/VQInTurns.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Dispatch.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;
using foundation::Value;

namespace {
// For double, min() is the smallest positive normal value, not the most negative one: spacing that
// is zero in practice yet still above zero.
constexpr double kSmallest = std::numeric_limits<double>::min();
std::string setting(const char* key) { return VQUserDefaults::GetDataforKey(key).asString(); }
}  // namespace

VQSelectVC_iPad::VQSelectVC_iPad() : BaseViewController("VQSelectVC_iPad") {}

std::string VQSelectVC_iPad::countTitle() const {
    return localizedCountText("Top_Select", std::to_string(selectArray.size()));
}

// Read from the document at each call instead of being kept, so the page rows follow the store
// after a deletion.
std::vector<std::shared_ptr<VqFile>> VQSelectVC_iPad::pages() const {
    return vqDoc ? vqDoc->files() : std::vector<std::shared_ptr<VqFile>>{};
}

// Compares pointers, so an item counts as selected only when it is the same record object, not one
// with equal contents.
bool VQSelectVC_iPad::selected(const VQListItem& item) const {
    return std::find(selectArray.begin(), selectArray.end(), item) != selectArray.end();
}

// Scans and search each have their own setting for section headers; a list from elsewhere, such as
// recents, has none.
bool VQSelectVC_iPad::headersShown() const {
    if (whereFrom == "scans") return VQUserDefaults::GetDataforKey("ShowSubtitle").asBool();
    if (whereFrom == "search") return VQUserDefaults::GetDataforKey("SearchShowSubtitle").asBool();
    return false;
}

void VQSelectVC_iPad::viewDidLoad() {
    BaseViewController::viewDidLoad();
    titleLbl = outletAs<Label>("titleLbl");
    selectCountLbl = outletAs<Label>("selectCountLbl");
    titleView = outlet("titleView");
    btnFirst = outletAs<Button>("btnFirst");
    btnSecond = outletAs<Button>("btnSecond");
    btnThird = outletAs<Button>("btnThird");
    btnFourth = outletAs<Button>("btnFourth");
    btnFifth = outletAs<Button>("btnFifth");
    btnSixth = outletAs<Button>("btnSixth");

    // The frame is provisional. The edge constraints below replace it, and item sizes wait for the
    // real width in viewDidLayoutSubviews.
    collectionView = std::make_shared<MMJCollectionView>(Rect{0, 0, 563, 500});
    auto& cv = *collectionView;
    cv.setBackgroundColor(VQColor::VQTableBgColor());
    cv.alwaysBounceVertical = true;
    // The pointer shares ownership with this controller but points at its data source part; the
    // delegate on the next line is made the same way.
    cv.dataSource = std::shared_ptr<CollectionViewDataSource>(self(), static_cast<CollectionViewDataSource*>(this));
    cv.setDelegate(std::shared_ptr<CollectionViewDelegate>(self(), static_cast<CollectionViewDelegate*>(this)));
    cv.registerCell(VQDocSelectCell::kReuseIdentifier, [] { return std::make_shared<VQDocSelectCell>(); });
    VQDocCollectionCell::registerLayouts();
    VQDocCollectionCell::registerOn(cv);
    cv.registerSupplementary(CollectionElementKindSectionHeader, "UICollectionReusableView",
                             [] { return std::make_shared<CollectionReusableView>(); });
    cv.registerCell("UICollectionViewCell", [] { return std::make_shared<CollectionViewCell>(); });
    PlaceHolderView::setDefaultNoDataText(cv, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(cv, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(cv, VQColor::VQNoDataColor());
    auto container = outlet("listContainer");
    if (!container) container = view();
    container->addSubview(collectionView);
    collectionView->makeConstraints([](ConstraintMaker& m) { m.edges().equalToSuperview(); });

    struct Tool {
        const char* key;
        const char* image;
    };
    // Entries are matched to tools() by position, so both tables must keep the order of the
    // buttons: the third button is Copy for documents but Save to Photos for pages. A tool without
    // an image keeps the one it has.
    const Tool docTools[] = {{"Button_Share", nullptr},  {"Alert_Emailme", nullptr}, {"Button_Copy", nullptr},
                             {"Button_Move", nullptr},   {"Button_Delete", nullptr}, {"Button_SavePhotos", nullptr}};
    const Tool pageTools[] = {{"Button_Share", nullptr},
                              {"Button_OCR", "icon_ocr"},
                              {"Button_SavePhotos", "toolbar_icon_save"},
                              {"Button_Move", nullptr},
                              {"Button_Copy", "more_options_copy"},
                              {"Button_Delete", "toolbar_icon_delete"}};
    const Tool* table = pageMode() ? pageTools : docTools;
    auto list = tools();
    std::weak_ptr<VQSelectVC_iPad> weak = std::static_pointer_cast<VQSelectVC_iPad>(self());
    for (size_t i = 0; i < list.size(); ++i) {
        auto& b = list[i];
        // A button missing from the layout still uses up its position, so the later ones keep
        // their own titles.
        if (!b) continue;
        // The title is more than a label: toolsAction finds the tool by comparing it with the
        // localized text of the same keys.
        b->setTitle(localizedText(table[i].key));
        if (table[i].image) b->setImage(Image::named(table[i].image));
        b->accessibilityIdentifier = table[i].key;
        VQButton::imagePositionStyle(*b, 2, 3);
        // The action is stored on the button itself, so a strong reference here would make the
        // button keep itself alive.
        std::weak_ptr<Button> wb = b;
        b->addAction(ControlEventTouchUpInside, [weak, wb](Control&) {
            auto me = weak.lock();
            auto button = wb.lock();
            if (me && button) me->toolsAction(button);
        });
    }

    // Page mode relies on vqDoc being set; it is dereferenced here without a test.
    if (pageMode()) {
        if (titleLbl) titleLbl->setUserText(vqDoc->name());
        auto files = pages();
        dataArray.assign(files.begin(), files.end());
    } else {
        if (titleLbl) {
            if (vqFolder) titleLbl->setUserText(vqFolder->name());
            else titleLbl->setText(localizedText(whereFrom == "recents" ? "Home_Recent" : "Home_All_Scan"));
        }
        // The starred documents fill the Starred folder's row, which cellForItem draws with their
        // number. A query without a result counts as an empty list.
        if (whereFrom != "recents") {
            auto starred = DataManager::shareInstance()->dataArrayFromTableName(
                "VqDoc", coredata::Predicate::withFormat("isStar = %@", {true}));
            for (auto& row : starred.value_or(DataManager::ObjectList{}))
                if (auto d = std::dynamic_pointer_cast<VqDoc>(row)) starredArray.push_back(d);
        }
    }
    refreshCount();
    // The title view is taken out of the layout first and then handed to the navigation bar with a
    // fixed size.
    if (titleView) {
        titleView->removeFromSuperview();
        titleView->setFrame({0, 0, 200, 44});
        navigationItem().titleView = titleView;
    }

    auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 100, 44});
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
    cancel->setTitleColor(Color::rgb255(69, 69, 69).withAlpha(0.8));
    cancel->accessibilityIdentifier = "Button_Cancel";
    cancel->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->cancelAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));
    // One button serves both actions: its selected state changes the title to the deselect text,
    // and SelectAllAction reads that state to decide what to do.
    selectAllBtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 100, 44});
    selectAllBtn->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    selectAllBtn->setTitle(localizedText("Top_SelectAll"), ControlStateNormal);
    selectAllBtn->setTitle(localizedText("Top_Deselectall"), ControlStateSelected);
    selectAllBtn->setTitleColor(VQColor::VQMainColor());
    selectAllBtn->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
    selectAllBtn->accessibilityIdentifier = "Top_SelectAll";
    selectAllBtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->SelectAllAction();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(selectAllBtn));

    // Either notification refreshes the list, including the one this screen posts itself after a
    // deletion.
    for (const char* name : {"VQNotiDocSelectedHadChanged", "VQNotiDocHadChanged"})
        VQNotification::addObserver(
            weak,
            [weak](const foundation::Notification&) {
                if (auto me = weak.lock()) me->reloadData();
            },
            name);
    // Comes last because it needs dataArray and selectAllBtn. Outside page mode it also fills
    // canSelectArray for the first time.
    changeBtnState();
}

void VQSelectVC_iPad::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The bar has to be visible, as it carries Cancel and the select-all button.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void VQSelectVC_iPad::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Lays out the container now, so that the width read below is the constrained one.
    if (auto* container = collectionView->superviewRaw()) container->layoutIfNeeded();
    if (laidOut_) return;
    double w = collectionView->frame().width();
    // Leaves laidOut_ false while there is no width yet, so a later pass tries again.
    if (w <= 0) return;
    laidOut_ = true;
    // Set once: rotating keeps the first item size.
    auto& layout = collectionView->layout;
    layout.minimumLineSpacing = kSmallest;
    layout.minimumInteritemSpacing = kSmallest;
    if (pageMode()) {
        // Four pages to a row, with the 10 points going to the two side insets: a width of 563
        // gives items of 138.25 by about 188.7.
        double iw = (w - 10) * 0.25;
        layout.itemSize = {iw, iw * 172 / 126};
        layout.sectionInset = {13, 5, 0, 5};
    } else if (isGrid) {
        // Three to a row by the same reckoning: a width of 563 gives about 184.3 for each item.
        double iw = (w - 10) / 3;
        layout.itemSize = VQDocCollectionCell::gridItemSize(iw, 132.0 / 171);
        layout.sectionInset = {0, 5, 0, 5};
    } else {
        layout.itemSize = {w, 72};
        layout.sectionInset = {0, 0, 0, 0};
    }
    collectionView->reloadData();
    if (!pageMode()) scrollToOpeningItem();
}

void VQSelectVC_iPad::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    scrollToOpeningItem();
}

// Brings the item the picker was opened on into view. It runs after the first layout (except in
// page mode) and at every appearance, and does nothing before the item sizes are known.
void VQSelectVC_iPad::scrollToOpeningItem() {
    if (!selectIndexPath || !laidOut_) return;
    auto& cv = *collectionView;
    // The index comes from the caller and may lie beyond the list. The section is tested first, so
    // the row count is asked only for a section that exists.
    if (selectIndexPath->section >= cv.numberOfSections() ||
        selectIndexPath->row >= cv.numberOfItems(selectIndexPath->section))
        return;
    auto f = cv.frameForItem(*selectIndexPath);
    auto off = cv.contentOffset();
    // The item has to be wholly in view. At offset 0 in a list 500 high, a 72-point row starting
    // at 432 ends at 504, so it is scrolled to the middle.
    bool visible = f.y() >= off.y && f.y() + f.height() <= off.y + cv.frame().height();
    if (!visible) cv.scrollToItem(*selectIndexPath, ScrollPosition::Middle, false);
}

void VQSelectVC_iPad::refreshCount() {
    if (selectCountLbl) selectCountLbl->setText(countTitle());
}

// ---- list ----

int VQSelectVC_iPad::numberOfSections(CollectionView&) {
    // These modes use one flat list. Elsewhere an empty list has no sections at all, and a filled
    // one has a section for each title but at least one.
    if (pageMode() || whereFrom == "recents") return 1;
    if (dataArray.empty()) return 0;
    return std::max(1, int(titleArray.size()));
}

// Must choose its source by the same tests as itemAt, or the rows counted here would not match the
// items drawn.
int VQSelectVC_iPad::numberOfItems(CollectionView&, int section) {
    if (pageMode()) return int(pages().size());
    if (whereFrom == "recents") return int(dataArray.size());
    if (titleArray.empty() || section >= int(titleArray.size())) return 0;
    // Every title is expected to be a key of dataDic, which is why the two are replaced together
    // in reloadData.
    return int(dataDic.at(titleArray[size_t(section)]).size());
}

// Gives null for a position outside the list, so a caller must test the result; didSelectItem
// ignores the tap in that case.
VQListItem VQSelectVC_iPad::itemAt(const IndexPath& ip) const {
    if (pageMode()) {
        auto files = pages();
        return ip.row >= 0 && ip.row < int(files.size()) ? VQListItem(files[size_t(ip.row)]) : nullptr;
    }
    if (whereFrom == "recents")
        return ip.row >= 0 && ip.row < int(dataArray.size()) ? dataArray[size_t(ip.row)] : nullptr;
    if (ip.section < 0 || ip.section >= int(titleArray.size())) return nullptr;
    const auto& items = dataDic.at(titleArray[size_t(ip.section)]);
    return ip.row >= 0 && ip.row < int(items.size()) ? items[size_t(ip.row)] : nullptr;
}

CollectionViewCellPtr VQSelectVC_iPad::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto item = itemAt(ip);
    if (pageMode()) {
        auto cell = std::dynamic_pointer_cast<VQDocSelectCell>(cv.dequeueReusableCell(VQDocSelectCell::kReuseIdentifier, ip));
        if (!cell) cell = std::make_shared<VQDocSelectCell>();
        auto page = std::dynamic_pointer_cast<VqFile>(item);
        cell->maskView->setBackgroundColor(Color::clear());
        if (page) {
            auto size = cv.layout.itemSize;
            // The picture is fitted to the item less 20 points of its height, never below zero.
            VQImageLoader::shared().setPageImage(cell->imageView, page, {size.width, std::max(0.0, size.height - 20)});
        }
        cell->countLbl->setText(std::to_string(ip.row + 1));
        cell->accessibilityIdentifier = "selectPage" + std::to_string(ip.row + 1);
        cell->setVqFile(page);
        // Both states are written each time, since a reused cell may still carry the mark of
        // another page.
        bool on = item && selected(item);
        cell->selectBtn->setSelected(on);
        cell->setIsSelect(on);
        return cell;
    }
    // Recents take the cell form from their own stored setting; the other lists use isGrid.
    bool grid = whereFrom == "recents" ? setting("RecentShowType") == "RecentShowGrids" : isGrid;
    bool starred = item && VQPublicLists::isStarred(item);
    std::string id = grid ? VQDocCollectionCell::kGrids : VQDocCollectionCell::kList;
    // The Starred folder gets reuse identifiers of its own, so the special icon and count set
    // below do not turn up in an ordinary folder's cell.
    if (starred) id += "_star";
    auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.dequeueReusableCell(id, ip));
    if (!cell) return std::make_shared<CollectionViewCell>();
    cell->setIsList(!grid);
    cell->baseVC = self();
    // Lets the cell report its own taps to docCellActionDelegate, which selects just as a tap on
    // the row does.
    cell->delegate = std::shared_ptr<VQDocCollectionCellDelegate>(self(), static_cast<VQDocCollectionCellDelegate*>(this));
    cell->setIsSelect(item && selected(item));
    if (auto doc = std::dynamic_pointer_cast<VqDoc>(item)) cell->setVqDoc(doc);
    else cell->setVqFolder(std::dynamic_pointer_cast<VqFolder>(item));
    // Comes after the folder is set, because it replaces the icon and, when there are starred
    // documents, the details text. The icon depends on the layout setting and on whether anything
    // is starred.
    if (starred) {
        cell->setStarDocArray(starredArray);
        bool any = !starredArray.empty();
        bool list = setting("AllScannerShowType") == "AllScannerShowList";
        cell->docImage->setImage(Image::named(list ? (any ? "icon_folder_star_list" : "icon_list_folder_star_none")
                                                   : (any ? "icon_folder_star" : "icon_folder_star_none")));
        if (any) cell->folderDetailsLbl->setText(localizedCountText("count_doc", std::to_string(starredArray.size())));
    }
    return cell;
}

std::shared_ptr<CollectionReusableView> VQSelectVC_iPad::viewForSupplementaryElement(CollectionView& cv,
                                                                                     const std::string& kind,
                                                                                     const IndexPath& ip) {
    auto header = cv.dequeueReusableSupplementaryView(kind, "UICollectionReusableView", ip);
    if (!header) return nullptr;
    header->setBackgroundColor(cv.backgroundColor());
    // No label is needed here: outside the modes with headers, referenceSizeForHeader gives the
    // header no size.
    if (pageMode() || !headersShown() || ip.section >= int(titleArray.size())) return header;
    // Headers are reused, so the old label must go or two titles would overlap. The loop runs over
    // a copy because removing a view changes the list of subviews.
    for (auto& sub : std::vector<ViewPtr>(header->subviews())) sub->removeFromSuperview();
    auto key = titleArray[size_t(ip.section)];
    auto label = std::make_shared<Label>();
    label->setText(VQPublicLists::sectionTitle(key));
    label->setTextColor(key == VQSectionKey("★") ? VQColor::VQMainColor() : Color::rgb255(69, 69, 69).withAlpha(0.5));
    header->addSubview(label);
    label->makeConstraints([](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(24);
        m.top().equalToSuperview();
        m.bottom().equalToSuperview();
        m.right().equalToSuperview();
    });
    return header;
}

Size VQSelectVC_iPad::referenceSizeForHeader(CollectionView& cv, int) {
    if (!pageMode() && headersShown()) return {cv.frame().width(), 32};
    return {0, 0};
}

// Updates the selection first and then marks the visible cell directly, without reloading the
// list. A cell that is off screen gets its mark from cellForItem later.
void VQSelectVC_iPad::didSelectItem(CollectionView& cv, const IndexPath& ip) {
    auto item = itemAt(ip);
    if (!item) return;
    toggle(item);
    if (pageMode()) {
        if (auto cell = std::dynamic_pointer_cast<VQDocSelectCell>(cv.cellForItem(ip))) {
            cell->selectBtn->setSelected(selected(item));
            cell->setIsSelect(selected(item));
        }
    } else if (auto cell = std::dynamic_pointer_cast<VQDocCollectionCell>(cv.cellForItem(ip))) {
        cell->setIsSelect(selected(item));
    }
}

void VQSelectVC_iPad::docCellActionDelegate(int, const std::shared_ptr<coredata::ManagedObject>& content,
                                            VQDocCollectionCell& cell) {
    if (!content) return;
    toggle(content);
    cell.setIsSelect(selected(content));
}

void VQSelectVC_iPad::toggle(const VQListItem& item) {
    if (!pageMode() && VQPublicLists::isStarred(item)) return;  // never selectable
    // New items go at the end, so selectArray keeps the order of tapping; saveToPhotos follows
    // that order.
    auto it = std::find(selectArray.begin(), selectArray.end(), item);
    if (it != selectArray.end()) selectArray.erase(it);
    else selectArray.push_back(item);
    // In page mode the select-all button is set here, as changeBtnState returns before reaching
    // it.
    if (pageMode() && selectAllBtn) selectAllBtn->setSelected(selectArray.size() == pages().size());
    changeBtnState();
    refreshCount();
}

void VQSelectVC_iPad::SelectAllAction() {
    // The state is flipped first and then obeyed: selected now means take everything, unselected
    // means the cleared list stays empty.
    selectAllBtn->setSelected(!selectAllBtn->isSelected());
    selectArray.clear();
    if (selectAllBtn->isSelected()) {
        if (pageMode()) {
            auto files = pages();
            selectArray.assign(files.begin(), files.end());
        } else {
            changeBtnState();  // rebuilds canSelectArray
            selectArray = canSelectArray;
        }
    }
    collectionView->reloadData();
    refreshCount();
    // Needed even after the call above, which ran while the selection was still empty and so
    // dimmed the tools and unset the select-all button.
    changeBtnState();
}

// Works in two steps: every tool is switched by whether anything is selected, then, for documents,
// tools that do not suit the selection are switched off again.
void VQSelectVC_iPad::changeBtnState() {
    auto set = [](const std::shared_ptr<Button>& b, bool on) {
        if (!b) return;
        b->setUserInteractionEnabled(on);
        b->setAlpha(on ? 1 : 0.4);
    };
    bool any = !selectArray.empty();
    for (auto& b : tools()) set(b, any);
    if (pageMode()) {
        // One selected page with a non-empty fileOther1 is enough to change the second button's
        // icon.
        bool recognised = std::any_of(selectArray.begin(), selectArray.end(), [](const VQListItem& i) {
            auto f = std::dynamic_pointer_cast<VqFile>(i);
            return f && !f->fileOther1().empty();
        });
        if (btnSecond) btnSecond->setImage(Image::named(recognised ? "icon_t" : "icon_ocr"));
        return;
    }
    // Rebuilt from dataArray each time, leaving out the Starred folder. SelectAllAction and
    // afterDelete both read the result.
    canSelectArray.clear();
    for (auto& i : dataArray)
        if (!VQPublicLists::isStarred(i)) canSelectArray.push_back(i);
    // Only the sizes are compared, which relies on selectArray holding no duplicates and no
    // Starred folder. The first test keeps an empty list, where 0 equals 0, from showing the
    // deselect title.
    if (selectAllBtn) selectAllBtn->setSelected(!canSelectArray.empty() && selectArray.size() == canSelectArray.size());
    if (!any) return;
    bool folder = std::any_of(selectArray.begin(), selectArray.end(),
                              [](const VQListItem& i) { return std::dynamic_pointer_cast<VqFolder>(i) != nullptr; });
    bool emptyDoc = std::any_of(selectArray.begin(), selectArray.end(), [](const VQListItem& i) {
        auto d = std::dynamic_pointer_cast<VqDoc>(i);
        return d && d->files().empty();
    });
    // A document without pages rules out the first, second and sixth tools: share, email and save
    // to Photos.
    if (emptyDoc) {
        set(btnFirst, false);
        set(btnSecond, false);
        set(btnSixth, false);
    }
    // A folder rules out copy, move and save to Photos. The two rules add up: a folder together
    // with an empty document leaves only Delete.
    if (folder) {
        set(btnThird, false);
        set(btnFourth, false);
        set(btnSixth, false);
    }
}

// Finds the tool by the button's current title, so the texts compared here must come from the same
// keys as the tables in viewDidLoad.
void VQSelectVC_iPad::toolsAction(const std::shared_ptr<Button>& sender) {
    if (selectArray.empty() || !sender) return;
    const std::string title = sender->currentTitle();
    foundation::Array copy = VQIPadArgs::toArray(selectArray);
    if (title == localizedText("Button_Copy") || title == localizedText("Button_Move")) {
        bool copyTool = title == localizedText("Button_Copy");
        // Follows the picker's own numbering: copying pages gives 2, moving documents gives 1.
        long type = pageMode() ? (copyTool ? 2 : 3) : (copyTool ? 0 : 1);
        auto picker = VQIPadScreen("VQMoveVC_iPad",
                                                {{"type", Value(std::int64_t(type))}, {"managerArray", Value(copy)}});
        // Pushed on the stack this screen is in, so going back returns to the selection.
        if (auto* nav = navigationController()) nav->push(picker, true);
    } else if (title == localizedText("Button_Share") || title == localizedText("Alert_Emailme")) {
        foundation::Dictionary args{{"layout", Value("VQShareVC_iPad")},
                                    {"shareArray", Value(copy)},
                                    {"selectArray", Value(copy)},
                                    {"isPage", Value(pageMode())},
                                    {"isEmail", Value(title == localizedText("Alert_Emailme"))}};
        auto share = VQIPadScreen("VQShareVC", args);
        share->modalPresentationStyle = ModalPresentationStyle::FormSheet;
        // Stops a swipe from closing the sheet, so it has to be closed by its own controls.
        share->modalInPresentation = true;
        present(share, true);
    } else if (title == localizedText("Button_Delete")) {
        // Only asks the question; nothing is deleted until the card reports yes.
        auto card = VQFileMoveView::initWithFrame({0, 0, 301, 276});
        card->layer().cornerRadius = 10;
        card->setClipsToBounds(true);
        card->setIsDelete(true);
        card->setDataArray({selectArray.begin(), selectArray.end()});
        card->titleLbl->setText(localizedText(selectArray.size() == 1 ? "alert_DeleteThisItem" : "alert_DeleteAllItem"));
        // This screen holds the popup, so the card's block holds the screen weakly to avoid a
        // cycle.
        std::weak_ptr<VQSelectVC_iPad> weak = std::static_pointer_cast<VQSelectVC_iPad>(self());
        card->fileMoveResult = [weak](bool yes) {
            auto me = weak.lock();
            if (!me) return;
            // The popup closes on either answer, before any deletion starts.
            if (me->deletePopup) me->deletePopup->dismiss();
            me->deletePopup.reset();
            if (yes) me->deleteConfirmed();
        };
        deletePopup = VQFileMoveView::show(card, false);
    } else if (title == localizedText("Button_SavePhotos")) {
        saveToPhotos();
    } else if (title == localizedText("Button_OCR") && pageMode()) {
        auto ocr = VQIPadScreen("VQOCRVC", {{"fileArray", Value(copy)}});
        if (auto* nav = navigationController()) nav->push(ocr, true);
    }
}

void VQSelectVC_iPad::saveToPhotos() {
    // The page files in selection order (page mode) or every page of every
    // chosen document; the message shows only when every page landed.
    std::vector<std::string> paths;
    // Folders add no paths; changeBtnState switches this tool off while one is selected.
    for (auto& item : selectArray) {
        if (auto f = std::dynamic_pointer_cast<VqFile>(item)) paths.push_back(f->fileImagePath());
        else if (auto d = std::dynamic_pointer_cast<VqDoc>(item))
            for (auto& f : d->doc_file()) paths.push_back(f->fileImagePath());
    }
    // Without this, an empty run would leave ok true and announce success with nothing saved.
    if (paths.empty()) return;
    // The paths are collected beforehand, so the background work gets plain strings and touches no
    // store records.
    foundation::dispatch_async(foundation::globalQueue(), [paths] {
        bool ok = true;
        for (auto& path : paths) {
            // A picture that cannot be read or written does not stop the loop: the others are
            // still saved, and only the message is withheld.
            auto bytes = foundation::files::readBytes(path, coreimage::kMaxPictureFileBytes);
            if (!bytes || !photos::PhotoSaver::writeJPEG(*bytes)) ok = false;
        }
        // The HUD is user interface and so belongs on the main queue.
        foundation::dispatch_async(foundation::mainQueue(), [ok] {
            if (ok) ProgressHUD::shared().showSuccess(localizedText("alert_SavePhotos"));
        });
    });
}

void VQSelectVC_iPad::deleteConfirmed() {
    // Keeps the screen alive to the end of the method, since afterDelete may post the notification
    // that closes the panel.
    auto keep = self();
    if (pageMode()) {
        vqDoc->setModifyDate(foundation::Clock::now());
        DataManager::shareInstance()->save();
        for (auto& item : selectArray)
            if (auto f = std::dynamic_pointer_cast<VqFile>(item)) VQUserClass::DeleteFile(f);
        // Read again after the deletion, so only the remaining pages are numbered. Orders run from
        // 1 without gaps: removing the second of four pages turns 1, 3, 4 into 1, 2, 3.
        auto rest = vqDoc->files();
        for (size_t i = 0; i < rest.size(); ++i) {
            rest[i]->setFileOrder(std::int64_t(i) + 1);
            DataManager::shareInstance()->save();
        }
        vqDoc->coverFile();
        dataArray.assign(rest.begin(), rest.end());
    } else {
        // A slice per turn under the loading overlay, which holds off touches meanwhile.
        auto me = std::static_pointer_cast<VQSelectVC_iPad>(self());
        VQLoadingView::sharedManager().showWithStatus("");
        // The block holds the screen strongly, so it still exists when the last slice is done.
        inturns::deleteItems(selectArray, [me] {
            VQLoadingView::sharedManager().dismissLoad();
            // The addresses serve only for comparison. They stay valid because selectArray still
            // holds the records until afterDelete clears it.
            std::unordered_set<const coredata::ManagedObject*> gone;
            for (auto& item : me->selectArray) gone.insert(item.get());
            auto isGone = [&](const VQListItem& item) { return gone.contains(item.get()); };
            std::erase_if(me->dataArray, isGone);
            // These two lists draw their rows from dataDic, so the deleted items must leave the
            // sections as well as dataArray.
            if (me->whereFrom == "scans" || me->whereFrom == "search")
                for (const auto& key : std::vector<VQSectionKey>(me->dataDic.keys())) std::erase_if(me->dataDic[key], isGone);
            me->afterDelete();
        });
        // afterDelete is left to the block above; falling through would run it before the deletion
        // has finished.
        return;
    }
    afterDelete();
}

// Shared ending of both kinds of deletion. The selection is emptied before the list is redrawn, so
// no deleted record remains marked.
void VQSelectVC_iPad::afterDelete() {
    selectArray.clear();
    refreshCount();
    collectionView->reloadData();
    ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
    // Page mode names the changed document; otherwise the notification carries no object. This
    // screen observes it too.
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", pageMode() ? Value(vqDoc) : Value());
    // Must precede the closing test below, which reads the canSelectArray rebuilt here.
    changeBtnState();

    auto pop = std::dynamic_pointer_cast<VQPopContentVC_iPad>(VQControllerClass::instance()->popContentVC);
    // Content type 1 is the search panel, where this screen sits on top of others and goes back to
    // one of them instead of closing the panel.
    bool inSearch = pop && pop->contentType == 1;
    auto* nav = navigationController();
    // Returns to a screen by class name, searching from the top or from the root. With two folder
    // screens open, topmost picks the inner one. If no screen matches, the stack stays as it is.
    auto popBackTo = [nav](const std::string& name, bool topmost) {
        if (!nav) return;
        const auto stack = nav->viewControllers();
        if (topmost) {
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if ((*it)->className() == name) { nav->popTo(it->get(), true); return; }
        } else {
            for (auto& vc : stack)
                if (vc->className() == name) { nav->popTo(vc.get(), true); return; }
        }
    };
    if (pageMode()) {
        // The screen stays open while the document still has pages.
        if (!vqDoc->files().empty()) return;
        if (inSearch) popBackTo("VQDocDetails_iPad", false);
        else VQNotification::PostNotificationWithName("popContentDismiss");
        return;
    }
    // The Starred folder stays at the top of All Scans but is never
    // selectable: a list with nothing else left closes as an empty one does.
    if (inSearch) popBackTo("VQFolderDetails_iPad", true);
    else if (canSelectArray.empty()) VQNotification::PostNotificationWithName("popContentDismiss");
}

void VQSelectVC_iPad::reloadData() {
    // Page mode reads its rows live, and recents keep the list they were given, so neither is
    // fetched again. The selection is left alone, and marks survive the reload.
    if (!pageMode() && whereFrom != "recents") {
        VQPublicLists::GetFolderByFolder(vqFolder, "", [this](auto& titles, auto& sections, auto& all, auto&) {
            dataArray = all;
            titleArray = titles;
            dataDic = sections;
        });
        // Emptied first, or each reload would add the same starred documents again.
        starredArray.clear();
        auto starred = DataManager::shareInstance()->dataArrayFromTableName(
            "VqDoc", coredata::Predicate::withFormat("isStar = %@", {true}));
        for (auto& row : starred.value_or(DataManager::ObjectList{}))
            if (auto d = std::dynamic_pointer_cast<VqDoc>(row)) starredArray.push_back(d);
    }
    refreshCount();
    collectionView->reloadData();
    changeBtnState();
}

void VQSelectVC_iPad::cancelAction() {
    auto* nav = navigationController();
    // As the root of the stack there is no screen to return to, so the whole panel is asked to
    // close; a pushed screen goes back one step.
    if (!nav || nav->viewControllers().size() < 2) VQNotification::PostNotificationWithName("popContentDismiss");
    else nav->pop(true);
}

void installSelectScreen_iPad() {
    VQScreenMakers::set("VQSelectVC_iPad", [](const VQScreenMakers::Args& args) -> ViewControllerPtr {
        using namespace VQIPadArgs;
        // All values are set before the view loads, because viewDidLoad picks the tools, title and
        // rows from them. The keys must match those the container writes for content type 2.
        auto vc = std::make_shared<VQSelectVC_iPad>();
        vc->vqDoc = object<VqDoc>(args, "vqDoc");
        vc->vqFolder = object<VqFolder>(args, "vqFolder");
        vc->isGrid = arg(args, "isGrid").asBool();
        vc->dataArray = items(args, "dataArray");
        vc->selectIndexPath = indexPath(args, "selectIndexPath");
        for (auto& k : arg(args, "titleArray").array()) vc->titleArray.push_back(k);
        vc->dataDic = sections(args, "dataDic");
        vc->whereFrom = arg(args, "whereFrom").asString();
        vc->selectArray = items(args, "selectArray");
        return vc;
    });
}
