/*
 * Shows a document's pages as a two-column grid where the user chooses some and then shares,
 * saves, deletes, moves, copies or recognises them. The pages are read from the document when the
 * view loads, so the document must be set before that; they are read again after a deletion. The
 * chosen pages are kept apart from the grid's own selection, in the order they were added, and
 * that list drives the title, the select-all button and the state of the tool bar. Each change to
 * it has to refresh all three. The tools pass the list to other screens or, for saving and
 * deleting, work on it here.
 */
#include "documents/VQDocSelectVC.h"

#include <algorithm>

#include "documents/VQPageTools.h"
#include "library/lists/VQDocSelectCell.h"
#include "library/lists/VQImageLoader.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dispatch.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQFileMoveView.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

constexpr double kToolsHeight = 56;

using VQPageTools::makeScreen;

// Makes a new array that shares the page objects, so later taps in the grid do not alter a list
// already handed to another screen.
foundation::Value pageList(const std::vector<std::shared_ptr<VqFile>>& pages) {
    foundation::Array a;
    for (auto& p : pages) a.push_back(foundation::Value(p));
    return foundation::Value(std::move(a));
}

}  // namespace

VQDocSelectVC::VQDocSelectVC() : BaseViewController("VQDocSelectVC") {}

// Ends the registration made in viewDidLoad().
VQDocSelectVC::~VQDocSelectVC() { VQNotification::removeObserver(this); }

std::shared_ptr<VQDocSelectVC> VQDocSelectVC::me() { return std::static_pointer_cast<VQDocSelectVC>(self()); }

// Compares pointers, not contents: a page counts as chosen when the same object is in the list.
// The pages in selectArray must therefore come from pages_.
bool VQDocSelectVC::isChosen(const std::shared_ptr<VqFile>& page) const {
    return std::find(selectArray.begin(), selectArray.end(), page) != selectArray.end();
}

std::string VQDocSelectVC::titleText() const {
    return localizedCountText("Top_Select", std::to_string(selectArray.size()));
}

void VQDocSelectVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    root->setBackgroundColor(VQColor::VQTableBgColor());
    setView(root);
    const auto in = DeviceProfile::current().safeAreaInsets;
    const double W = root->bounds().width();
    // The height left under a 44 point navigation bar and the top inset. A screen 844 high with a
    // top inset of 47 leaves 753.
    const double H = root->bounds().height() - (44 + in.top);
    collectView = std::make_shared<CollectionView>(Rect{0, 0, W, H});
    root->addSubview(collectView);
    // The bar floats over the grid at least 12 above the bottom, or higher where the safe area
    // asks for more. With H at 753 and a bottom inset of 34 it starts at 753 - 34 - 56 = 663.
    toolsView = std::make_shared<View>(Rect{12, H - std::max(in.bottom, 12.0) - kToolsHeight, W - 24, kToolsHeight});
    toolsView->setBackgroundColor(Color::white());
    toolsView->layer().cornerRadius = 22;
    const std::vector<std::pair<std::string, int>> tools{{"toolbar_icon_share", Share},
                                                         {"toolbar_icon_save", Save},
                                                         {"toolbar_icon_delete", Delete},
                                                         {"toolbar_icon_more", More},
                                                         {"icon_ocr", OCR}};
    // These are addresses of the members, so that the loop can store each button in its own
    // outlet. The tools, outlets and identifiers are matched by index; a new tool needs an entry
    // in all three, at the same place.
    const std::vector<std::shared_ptr<Button>*> outlets{&shareBtn, &saveBtn, &deleteBtn, &moreBtn, &ocrBtn};
    const std::vector<std::string> ids{"shareBtn", "saveBtn", "deleteBtn", "moreBtn", "ocrBtn"};
    const double bw = (W - 24) / double(tools.size());
    for (size_t i = 0; i < tools.size(); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{bw * double(i), 0, bw, kToolsHeight});
        b->setImage(Image::named(tools[i].first));
        b->tag = tools[i].second;
        b->accessibilityIdentifier = ids[i];
        toolsView->addSubview(b);
        *outlets[i] = b;
    }
    root->addSubview(toolsView);
}

void VQDocSelectVC::applyLayout() {
    const double W = DeviceProfile::current().screenBounds().width();
    auto& l = collectView->layout;
    // The 17 is the two side insets of 8 plus the 1 between the columns. A screen 390 wide gives
    // items 186.5 wide and 186.5 * 484 / 343 + 20, about 283, high. The extra 20 is the part below
    // the picture, which willDisplayCell() takes off again.
    const double w = (W - 17) / 2;
    l.itemSize = {w, w * 484 / 343 + 20};
    l.sectionInset = EdgeInsets{8, 8, 20, 8};
    l.minimumLineSpacing = 0.0001;  // the smallest positive spacing
    l.minimumInteritemSpacing = 1;
    // The footer keeps the floating tool bar off the last row.
    l.footerReferenceSize = {W, kToolsHeight + 12};
}

void VQDocSelectVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // A copy of the list. With no document it stays empty and the grid shows nothing.
    if (vqDoc) pages_ = vqDoc->files();
    // The closures below are kept by the buttons, the run loop and the notification centre, so
    // they hold the screen weakly and do nothing once it has gone.
    std::weak_ptr<VQDocSelectVC> weak = me();
    collectView->setBackgroundColor(VQColor::VQTableBgColor());
    collectView->alwaysBounceVertical = true;
    collectView->registerCell(VQDocSelectCell::kReuseIdentifier, [] { return std::make_shared<VQDocSelectCell>(); });
    collectView->registerSupplementary(CollectionElementKindSectionFooter, "UICollectionElementKindSectionFooter",
                                       [] { return std::make_shared<CollectionReusableView>(); });
    collectView->dataSource = std::static_pointer_cast<CollectionViewDataSource>(me());
    collectView->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(me()));
    applyLayout();

    auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 70, 44});
    cancel->setTitle(localizedText("Button_Cancel"));
    cancel->setTitleColor(Color::rgb255(69, 69, 69, 0.8));
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->CancelAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));

    auto& all = RightButton();
    // Narrower than a full 150 points, so the count title keeps room on a phone.
    all->setFrame({0, 0, 110, 44});
    all->setTitleColor(VQColor::VQMainColor());
    all->setTitle(localizedText("Top_SelectAll"));
    // The button carries both titles; setSelected() alone then switches between them.
    all->setTitle(localizedText("Top_Deselectall"), ControlStateSelected);
    all->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    all->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->SelectAllAction();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(all));
    updateSelectAllButton();

    rebuildTitle();

    VQView::shadow(*toolsView, Color::rgb255(71, 72, 73, 0.16), 1, 6, {0, 0}, 22);
    for (auto& b : {shareBtn, saveBtn, deleteBtn, moreBtn, ocrBtn})
        b->addAction(ControlEventTouchUpInside, [weak](Control& c) {
            if (auto s = weak.lock()) s->toolsAction(c.tag);
        });
    view()->bringSubviewToFront(toolsView);

    collectView->reloadData();
    if (SelectIndex) {
        const int item = *SelectIndex;
        // The delay lets the grid go through its first layout before it is scrolled. The index is
        // copied, so the closure does not depend on SelectIndex keeping its value.
        foundation::RunLoop::main().postDelayed(0.1, [weak, item] {
            auto s = weak.lock();
            // The pages may have changed meanwhile: a stale index is ignored.
            if (!s || item < 0 || item >= int(s->pages_.size())) return;
            // The items need their positions before the grid can scroll to one of them.
            s->collectView->layoutIfNeeded();
            s->collectView->scrollToItem(IndexPath::forItem(item, 0), ScrollPosition::Middle, false);
        });
    }
    // On this notification the cells and the tool bar are drawn again from the pages and the
    // selection already held; neither list is read anew.
    VQNotification::addObserver(
        weak,
        [weak](const foundation::Notification&) {
            if (auto s = weak.lock()) s->reloadDatas();
        },
        "VQNotiDocSelectedHadChanged");
    setBtnState();
}

void VQDocSelectVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Works out the item size again on each appearance, from the screen width at that time.
    applyLayout();
}

void VQDocSelectVC::rebuildTitle() {
    setTitle(titleText());
}

// Comparing the counts is enough because toggleItem() adds a page just when it is not yet chosen.
// The check for an empty list matters: with no pages, 0 == 0 would otherwise offer to deselect
// all.
void VQDocSelectVC::updateSelectAllButton() {
    RightButton()->setSelected(!pages_.empty() && selectArray.size() == pages_.size());
}

// Cells are reused, so the number, page, mask colour and chosen state are set on every pass,
// including the unchosen state. An index past the end gives a null page, which is not looked up in
// the selection.
CollectionViewCellPtr VQDocSelectVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQDocSelectCell>(cv.dequeueReusableCell(VQDocSelectCell::kReuseIdentifier, ip));
    if (!cell) cell = std::make_shared<VQDocSelectCell>();
    const size_t i = size_t(ip.item());
    auto page = i < pages_.size() ? pages_[i] : nullptr;
    cell->countLbl->setText(std::to_string(i + 1));
    cell->accessibilityIdentifier = "selectPage" + std::to_string(i + 1);
    cell->setVqFile(page);
    cell->maskView->setBackgroundColor(Color::clear());
    const bool chosen = page && isChosen(page);
    cell->selectBtn->setSelected(chosen);
    cell->setIsSelect(chosen);
    cell->setNeedsLayout();
    return cell;
}

// The picture is asked for when the cell is about to be shown, not when it is made. Stale indexes
// and null pages are skipped.
void VQDocSelectVC::willDisplayCell(CollectionView&, CollectionViewCell& c, const IndexPath& ip) {
    auto* cell = dynamic_cast<VQDocSelectCell*>(&c);
    const size_t i = size_t(ip.item());
    if (!cell || i >= pages_.size() || !pages_[i]) return;
    auto& page = pages_[i];
    const auto item = collectView->layout.itemSize;
    VQImageLoader::shared().setPageImage(cell->imageView, page, {item.width, std::max(0.0, item.height - 20)});
}

std::shared_ptr<CollectionReusableView> VQDocSelectVC::viewForSupplementaryElement(CollectionView& cv,
                                                                                   const std::string& kind,
                                                                                   const IndexPath& ip) {
    return cv.dequeueReusableSupplementaryView(kind, "UICollectionElementKindSectionFooter", ip);
}

void VQDocSelectVC::didSelectItem(CollectionView& cv, const IndexPath& ip) {
    // selectArray is the record of what is chosen, so the grid's own selection is dropped at once
    // and each tap simply toggles the page.
    cv.deselectItem(ip, false);
    toggleItem(ip.item());
}

// Adds the page at the end or takes it out, so the list follows the order of the taps: choosing
// page 3 and then page 1 saves them as 3, 1. An index out of range is ignored.
void VQDocSelectVC::toggleItem(int item) {
    if (item < 0 || size_t(item) >= pages_.size()) return;
    auto page = pages_[size_t(item)];
    const bool chosen = !isChosen(page);
    if (chosen) selectArray.push_back(page);
    else selectArray.erase(std::remove(selectArray.begin(), selectArray.end(), page), selectArray.end());
    // A cell that is not on screen may not be found; it gets its state from cellForItem() when it
    // is shown. Changing the one cell avoids reloading the whole grid.
    if (auto cell = std::dynamic_pointer_cast<VQDocSelectCell>(collectView->cellForItem(IndexPath::forItem(item, 0)))) {
        cell->selectBtn->setSelected(chosen);
        cell->setIsSelect(chosen);
    }
    updateSelectAllButton();
    setBtnState();
    rebuildTitle();
}

void VQDocSelectVC::SelectAllAction() {
    auto& all = RightButton();
    // The button is flipped first and its new state then decides. If the pages were all chosen one
    // by one, updateSelectAllButton() has already set it, so this tap clears them. Selecting all
    // puts the pages in the document's order, whatever the order of earlier taps.
    all->setSelected(!all->isSelected());
    selectArray.clear();
    if (all->isSelected()) selectArray = pages_;
    collectView->reloadData();
    rebuildTitle();
    setBtnState();
}

void VQDocSelectVC::setBtnState() {
    // One chosen page with a non-empty fileOther1() is enough to switch the icon.
    const bool recognised = std::any_of(selectArray.begin(), selectArray.end(),
                                        [](const std::shared_ptr<VqFile>& f) { return f && !f->fileOther1().empty(); });
    ocrBtn->setImage(Image::named(recognised ? "icon_t" : "icon_ocr"));
    const bool any = !selectArray.empty();
    for (auto& b : {shareBtn, saveBtn, deleteBtn, moreBtn, ocrBtn}) {
        // With nothing chosen the buttons are both faded and closed to touches; the alpha alone
        // would not stop a tap.
        b->setUserInteractionEnabled(any);
        b->setAlpha(any ? 1.0 : 0.4);
    }
}

void VQDocSelectVC::reloadDatas() {
    setBtnState();
    collectView->reloadData();
}

void VQDocSelectVC::CancelAction() {
    if (auto* nav = navigationController()) nav->pop(true);
}

void VQDocSelectVC::toolsAction(int tag) {
    // The tools ignore touches while nothing is chosen; a direct call does the same.
    if (selectArray.empty()) return;
    // The tags were given to the buttons in loadView().
    switch (tag) {
        case Share: {
            auto vc = makeScreen("VQShareVC", {{"shareArray", pageList(selectArray)}, {"isPage", true}});
            // Keeps this screen visible behind the one presented, as with the options sheet below.
            vc->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
            present(vc, false);
            break;
        }
        case Save: saveToPhotos(); break;
        // Nothing is deleted here: the card asks first, and deleteConfirmed() runs from its result
        // when the answer is yes.
        case Delete: {
            auto card = VQFileMoveView::initWithFrame({0, 0, 301, 276}, "VQFileMoveView");
            card->layer().cornerRadius = 10;
            card->setClipsToBounds(true);
            card->setIsDelete(true);
            card->setDataArray({selectArray.begin(), selectArray.end()});
            if (card->titleLbl)
                card->titleLbl->setText(localizedText(selectArray.size() == 1 ? "alert_DeleteThisItem" : "alert_DeleteAllItem"));
            auto presenter = VQFileMoveView::show(card, false);
            std::weak_ptr<VQDocSelectVC> weak = me();
            std::weak_ptr<PopupPresenter> weakPresenter = presenter;
            card->fileMoveResult = [weak, weakPresenter](bool yes) {
                if (auto p = weakPresenter.lock()) p->dismiss();
                // Locked into a local before deleteCard is reset. After the reset the code uses
                // just s and yes, not the captures, so it does not matter if the card and this
                // closure go away with it.
                auto s = weak.lock();
                if (!s) return;
                s->deleteCard.reset();
                if (yes) s->deleteConfirmed();
            };
            deleteCard = card;
            break;
        }
        case More: {
            auto sheet = std::make_shared<VQDocMoreVC>();
            // The order is a contract with DocMoreDidSelectedIndexPath(), which tells the rows
            // apart by index: 0 moves and 1 copies. Each title needs its image at the same place.
            sheet->titleArray = {localizedText("Button_Move"), localizedText("Button_Copy")};
            sheet->imageArray = {"more_options_move", "more_options_copy"};
            // Type 3 gives the sheet the medium title font; the check mark needs type 2, so no row
            // here shows one.
            sheet->docMoreType = 3;
            sheet->InteractionEnabled = true;
            sheet->delegate = std::static_pointer_cast<DocMoreDelegate>(me());
            sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
            present(sheet, false);
            break;
        }
        case OCR: {
            VQPageTools::presentInNavigation(*this, makeScreen("VQOCRVC", {{"fileArray", pageList(selectArray)}}), true);
            break;
        }
        default: break;
    }
}

// Row 0 opens the picker with type 3 and row 1 with type 2; other rows do nothing. On iPhone the
// call comes after the sheet is dismissed, so the push is not made underneath it. Without a
// navigation controller nothing is pushed.
void VQDocSelectVC::DocMoreDidSelectedIndexPath(const IndexPath& ip, const std::string&, std::uint64_t, VQDocMoreVC&) {
    if (ip.row != 0 && ip.row != 1) return;
    // A copy of the selection: the picker keeps its own list.
    auto picker = makeScreen("VQFileMoveVC", {{"managerArray", pageList(selectArray)},
                                              {"type", foundation::Value(std::int64_t(ip.row == 0 ? 3 : 2))}});
    if (auto* nav = navigationController()) nav->push(picker, true);
}

// The store is changed first, then the lists held here, then the views, and the notification goes
// out last, so observers find the deletion done. Without a document nothing happens, not even the
// success message.
void VQDocSelectVC::deleteConfirmed() {
    if (!vqDoc) return;
    auto dm = DataManager::shareInstance();
    vqDoc->setModifyDate(foundation::Clock::now());
    dm->save();
    for (auto& page : selectArray)
        if (page) VQUserClass::DeleteFile(page);
    // Read again after the deletions, so that just the remaining pages are numbered.
    auto rest = vqDoc->files();
    for (size_t i = 0; i < rest.size(); ++i) {
        // Closes the gaps, counting from 1: with pages 1 to 4 and page 2 deleted, the old 3 and 4
        // become 2 and 3.
        rest[i]->setFileOrder(std::int64_t(i) + 1);
        dm->save();
    }
    // The list still holds the deleted pages. It must be empty before the title, the buttons and
    // the cells are refreshed, or they would count pages that no longer exist.
    selectArray.clear();
    pages_ = rest;
    rebuildTitle();
    updateSelectAllButton();
    collectView->reloadData();
    setBtnState();
    ProgressHUD::shared().showSuccess(localizedText("alert_DeleteSuccess"));
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged");
    // A document with no pages left has nothing to choose from, so the screen closes itself.
    if (pages_.empty())
        if (auto* nav = navigationController()) nav->pop(true);
}

// Returns the number of files handed to the background work, not the number saved, since it
// returns before the result is known. If three pages are chosen and one has no file, it returns 2,
// tries both files and shows no success message. With no usable file it returns 0 and starts
// nothing.
size_t VQDocSelectVC::saveToPhotos() {
    // The page files as they are, in the order chosen; a page whose file
    // cannot be read is left out and the save then claims no success.
    std::vector<std::string> paths;
    bool complete = true;
    for (auto& page : selectArray) {
        const std::string path = page ? page->fileImagePath() : std::string();
        if (path.empty() || !foundation::files::isRegularFile(path)) complete = false;
        else paths.push_back(path);
    }
    if (paths.empty()) return 0;
    // Reading and decoding run off the main thread. The paths and the flag are copied in, so the
    // user can change the selection or leave the screen meanwhile.
    foundation::dispatch_async(foundation::globalQueue(), [paths, complete] {
        bool ok = complete;
        for (auto& path : paths) {
            // Bytes that cannot be read give a null image, which counts as a failure below. The
            // loop goes on, so one bad page does not hold back the others.
            auto bytes = foundation::files::readBytes(path, coreimage::kMaxPictureFileBytes);
            auto image = bytes ? coreimage::Image::fromData(*bytes) : nullptr;
            // Only a decodable page goes in, with its own bytes.
            if (!image || !photos::PhotoSaver::writeJPEG(*bytes)) ok = false;
        }
        // The message is shown from the main queue, as user interface work must be, and just when
        // each chosen page was written.
        foundation::dispatch_async(foundation::mainQueue(), [ok] {
            if (ok) ProgressHUD::shared().showSuccess(localizedText("alert_SavePhotos"));
        });
    });
    return paths.size();
}
