/*
 * Lets the user reorder a document's pages in a grid, either by dragging a cell after a long press
 * or by typing a position in a small dialog. Both ways change only the list vqFiles and reload the
 * grid, which also renumbers the cells. Nothing reaches the pages until Save, which writes the
 * order numbers, stores them, hands the list to the result callback and posts the change event;
 * Cancel just leaves. Cells and dialog report back through callbacks that carry a 1-based position
 * and the page, while the list itself is indexed from 0. The hint strip above the grid and the
 * grid's frame share reorderViewHeight, so the two have to change together.
 */
#include "documents/VQReorderDocVC.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/NavigationController.h"
#include "shell/VQControllerClass.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQNotification.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

using namespace uikit;

namespace {

bool isPad() { return DeviceProfile::current().idiom == Idiom::Pad; }
const Color kCancelGrey = Color::rgb255(69, 69, 69, 0.8);

// The accessibility identifier is the title itself, so with the localised titles passed in below
// it changes with the language.
std::shared_ptr<Button> titledBarButton(const std::string& title, const Color& color, double width = 70) {
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, width, 44});
    b->setTitle(title);
    b->setTitleColor(color);
    b->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
    b->accessibilityIdentifier = title;
    return b;
}

}  // namespace

// ---- Cell ----

VQReorderCell::VQReorderCell() {
    // Has to match the name registered in viewDidLoad and asked for in cellForItem.
    reuseIdentifier = "VQReorderCell";
    bgView = std::make_shared<View>();
    bgView->setBackgroundColor(Color::white());
    imageView = std::make_shared<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    coverImgView = std::make_shared<ImageView>();
    coverImgView->setImage(Image::named("icon_cover_sel"));
    OCRCornerImage = std::make_shared<ImageView>();
    infoView = std::make_shared<View>();
    dateLbl = std::make_shared<Label>();
    dateLbl->setFont(Font::system(11));
    sizeLbl = std::make_shared<Label>();
    sizeLbl->setFont(Font::system(11));
    sizeLbl->textAlignment = TextAlignment::Right;
    reorderBtn = std::make_shared<Button>(ButtonType::Custom);
    reorderBtn->setTitleColor(Color::rgb255(51, 51, 51));
    reorderBtn->setImage(Image::named("more_options_reorder"));
    reorderBtn->titleLabel()->setFont(Font::named("SFProText-Regular", 14));
    infoView->addSubview(dateLbl);
    infoView->addSubview(sizeLbl);
    contentView()->addSubview(bgView);
    // The two badges are added after the picture so that they are drawn on top of it.
    bgView->addSubview(imageView);
    bgView->addSubview(coverImgView);
    bgView->addSubview(OCRCornerImage);
    contentView()->addSubview(infoView);
    contentView()->addSubview(reorderBtn);
}

void VQReorderCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // The picture gets what is left above the info row and the 20-point button: a cell 260 high
    // leaves 220 with page details shown and 240 without. The clamp keeps sizes from going
    // negative while the cell has no real bounds yet.
    const double imageH = std::max(0.0, h - 20 - infoViewHeight);
    bgView->setFrame({0, 0, w, imageH});
    imageView->setFrame({4, 4, std::max(0.0, w - 8), std::max(0.0, imageH - 8)});
    coverImgView->setFrame({6, 6, 22, 22});
    OCRCornerImage->setFrame({w - 26, 6, 20, 20});
    infoView->setFrame({0, imageH, w, infoViewHeight});
    dateLbl->setFrame({0, 0, w / 2, infoViewHeight});
    sizeLbl->setFrame({w / 2, 0, w / 2, infoViewHeight});
    reorderBtn->setFrame({0, imageH + infoViewHeight, w, 20});
}

// Fills the cell from a page. The index path has to be set beforehand, since the number on the
// button is read from it. A null page only clears vqfile and leaves the views alone.
void VQReorderCell::setVqfile(const std::shared_ptr<VqFile>& file) {
    vqfile = file;
    if (!file) return;
    coverImgView->setHidden(!file->isCover());
    const bool details = VQUserClass::Setting() && VQUserClass::Setting()->showPageDetails();
    infoView->setHidden(!details);
    // layoutSubviews takes the row's height from here, so hiding the details gives their 20 points
    // to the picture; the setNeedsLayout at the end makes that take effect in a reused cell.
    infoViewHeight = details ? 20 : 0;
    if (details && file->createDate()) dateLbl->setText(VQString::stringFromDate(*file->createDate(), "yyyy/MM/dd"));
    sizeLbl->setText(VQString::sizeFormat(file->fileSize()));
    // The thumbnail, else the page image.
    auto thumb = file->filePlaceholderImage();
    imageView->setImage(Image::fromCoreImage(thumb ? thumb : file->fileImage()));
    // Items count from 0 and users from 1, so item 0 is labelled "1".
    const std::string title = std::to_string(indexPath.item() + 1);
    reorderBtn->setTitle(title);
    reorderBtn->accessibilityIdentifier = "reorderBtn" + title;
    VQButton::imagePositionStyle(*reorderBtn, 1, 5);
    // The corner badge shows only on pages whose fileOther1 holds something.
    OCRCornerImage->setHidden(file->fileOther1().empty());
    setNeedsLayout();
}

void VQReorderCell::reorderBtnAction() {
    // The position is worked out at tap time from the current index path, in the same 1-based form
    // that movePage expects.
    if (reorderBtnBoolck) reorderBtnBoolck(indexPath.item() + 1, vqfile);
}

// ---- Screen ----

VQReorderDocVC::VQReorderDocVC() : BaseViewController(isPad() ? "VQReorderDocVC_iPad" : "VQReorderDocVC") {}

// The frames here are provisional, measured from the whole screen. viewDidLayoutSubviews and
// layoutHint correct them once the view has its real width.
void VQReorderDocVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    setView(root);
    const double W = root->bounds().width();
    reorderView = std::make_shared<View>(Rect{0, 0, W, 80});
    reorderView->setBackgroundColor(Color::rgb255(255, 248, 230));
    titleDes = std::make_shared<Label>(Rect{16, 6, W - 120, 22});
    titleDes1 = std::make_shared<Label>(Rect{16, 28, W - 120, 22});
    titleDes2 = std::make_shared<Label>(Rect{16, 50, W - 120, 22});
    for (auto& l : {titleDes, titleDes1, titleDes2}) {
        l->setFont(Font::system(13));
        l->setTextColor(Color::rgb255(51, 51, 51));
        reorderView->addSubview(l);
    }
    getbtn = std::make_shared<Button>(ButtonType::Custom, Rect{W - 96, 24, 80, 32});
    getbtn->setTitleColor(VQColor::VQMainColor());
    reorderView->addSubview(getbtn);
    collectionView = std::make_shared<CollectionView>(Rect{0, 80, W, root->bounds().height() - 80});
    collectionView->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    root->addSubview(collectionView);
    // Added after the grid so that the hint lies above it where they touch.
    root->addSubview(reorderView);
}

void VQReorderDocVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    titleDes->setText(localizedText("title_ReorderDes"));
    titleDes1->setText(localizedText("title_ReorderDes1"));
    titleDes2->setText(localizedText("title_ReorderDes2"));
    getbtn->setTitle(localizedText("Button_Gotit"));
    // The screen owns the buttons and the recogniser, and they own these closures. Capturing the
    // screen strongly would form a cycle that keeps it alive after it is closed.
    std::weak_ptr<VQReorderDocVC> weak = std::static_pointer_cast<VQReorderDocVC>(self());
    getbtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->getBtnAction();
    });
    // A first guess made before layout: laidOut_ is still false, so even the iPad gets the
    // two-column sizes until the first layout pass.
    layoutGrid();
    collectionView->setBackgroundColor(VQColor::VQTableBgColor());
    collectionView->alwaysBounceVertical = true;
    PlaceHolderView::setDefaultNoDataText(*collectionView, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(*collectionView, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(*collectionView, VQColor::VQNoDataColor());
    collectionView->registerCell("VQReorderCell", [] { return std::make_shared<VQReorderCell>(); });
    collectionView->registerCell("UICollectionViewCell", [] { return std::make_shared<CollectionViewCell>(); });
    auto me = std::static_pointer_cast<VQReorderDocVC>(self());
    collectionView->dataSource = std::static_pointer_cast<CollectionViewDataSource>(me);
    collectionView->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(me));
    longPress = std::make_shared<LongPressGestureRecognizer>([weak](GestureRecognizer& g) {
        if (auto me = weak.lock()) me->handlelongGesture(g);
    });
    collectionView->addGestureRecognizer(longPress);

    auto cancel = titledBarButton(localizedText("Button_Cancel"), kCancelGrey);
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->CancelAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));
    auto& save = RightButton();
    save->setTitle(localizedText("Button_Save"));
    save->setTitleColor(VQColor::VQMainColor());
    save->accessibilityIdentifier = localizedText("Button_Save");
    // At least 70 wide, but a longer translation widens it: a title measuring 80 gives 88, so it
    // is not cut off.
    save->setFrame({0, 0, std::max(70.0, save->titleLabel()->intrinsicContentSize().width + 8), 44});
    save->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->SaveAction();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(save));
    setTitle(localizedText("Button_Reorder"));

    // getBtnAction stores this flag under the same key, so both spellings have to stay identical
    // or the hint comes back on each visit.
    const bool dismissed = VQUserDefaults::GetDataforKey("reorderGride").asBool();
    reorderViewHeight = dismissed ? 0 : 80;
    reorderView->setHidden(dismissed);
    reorderView->setFrame({0, 0, view()->bounds().width(), reorderViewHeight});
    collectionView->setFrame({0, reorderViewHeight, view()->bounds().width(),
                              view()->bounds().height() - reorderViewHeight});
    collectionView->reloadData();
}

void VQReorderDocVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (isPad())
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

// Sizes the cells from the grid's current width, so the grid's frame has to be set first. The 20
// added to each height is the cell's button strip, which is not part of the page's proportions.
void VQReorderDocVC::layoutGrid() {
    const double gw = collectionView->bounds().width();
    auto& l = collectionView->layout;
    if (laidOut_ && isPad()) {
        // Three columns: a grid 676 wide gives (676 - 76) / 3 = 200, and a height of 200 * 249 /
        // 177 + 20, about 301. The side insets use 24 of the 76 points and the other 52 are left
        // for the two gaps.
        double w = (gw - 25 - 13 - 13 - 25) / 3;
        l.itemSize = {w, w * 249 / 177 + 20};
        l.sectionInset = EdgeInsets{18, 12, 0, 12};
        // Practically zero, so the minimum spacing cannot push the third column onto the next
        // line; the gaps come from the leftover width.
        l.minimumLineSpacing = l.minimumInteritemSpacing = 0.0001;
    } else {
        // Two columns: a grid 375 wide gives (375 - 55) / 2 = 160, and a height of 160 * 484 / 343
        // + 20, about 246. The insets take 32 of the 55 points, which leaves 23 between the
        // columns.
        double w = (gw - 55) / 2;
        l.itemSize = {w, w * 484 / 343 + 20};
        l.sectionInset = EdgeInsets{16, 16, 20, 16};
        l.minimumLineSpacing = 6;
    }
}

void VQReorderDocVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Remembered before layoutHint, which may change it, so that the test below can tell whether
    // the hint grew or shrank.
    const double hintHeight = reorderViewHeight;
    layoutHint();
    // Layout passes come often. After the first one, the grid's frame is set again only when the
    // hint's height changed, for instance from 80 to 96.
    if (laidOut_ && hintHeight == reorderViewHeight) return;
    const bool first = !laidOut_;
    laidOut_ = true;
    // Comes before layoutGrid, which measures the grid's width. The cell sizes and the reload
    // belong to the first pass alone; a later change of the hint's height merely moves the grid.
    collectionView->setFrame({0, reorderViewHeight, view()->bounds().width(),
                              view()->bounds().height() - reorderViewHeight});
    if (!first) return;
    layoutGrid();
    collectionView->reloadData();
}

// The hint's lines wrap in the width the screen really has (a pop-over on
// the iPad is narrower than the screen) and the hint grows to hold them.
void VQReorderDocVC::layoutHint() {
    // A dismissed hint has height 0. Going on would raise it to at least 80 again and leave an
    // empty strip above the grid.
    if (reorderView->isHidden()) return;
    const double W = view()->bounds().width();
    // The text starts at 16 and ends at W - 104, which is 8 points short of the button at W - 96.
    const double textWidth = std::max(0.0, W - 16 - 104);
    double y = 6;
    for (auto& l : {titleDes, titleDes1, titleDes2}) {
        l->numberOfLines = 0;
        // A single line keeps its 22 points and a wrapped one takes the height it measures,
        // rounded up so that its last line is not clipped.
        const double h = std::max(22.0, std::ceil(boundingRect(l->text(), l->font(), {textWidth, 0}).height));
        l->setFrame({16, y, textWidth, h});
        y += h;
    }
    // Three single lines end at 6 + 3 * 22 = 72, which with the margin of 8 is exactly the minimum
    // of 80. If one line wraps to 32, the strip becomes 90 and the button is centred at 29.
    reorderViewHeight = std::max(80.0, y + 8);
    reorderView->setFrame({0, 0, W, reorderViewHeight});
    getbtn->setFrame({W - 96, (reorderViewHeight - 32) / 2, 80, 32});
}

// Cells are reused, so the index path, the page and both callbacks are set again on each request.
CollectionViewCellPtr VQReorderDocVC::cellForItem(CollectionView& cv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VQReorderCell>(cv.dequeueReusableCell("VQReorderCell", ip));
    if (!cell) cell = std::make_shared<VQReorderCell>();
    // Set before the page, because setVqfile builds the button's number from it.
    cell->setIndexPath(ip);
    cell->setVqfile(size_t(ip.item()) < vqFiles.size() ? vqFiles[size_t(ip.item())] : nullptr);
    std::weak_ptr<VQReorderDocVC> weak = std::static_pointer_cast<VQReorderDocVC>(self());
    // The page travels with the position, so movePage can look the page up itself instead of
    // relying on where it was when the cell was filled.
    cell->reorderBtnBoolck = [weak](std::int64_t position, const std::shared_ptr<VqFile>& file) {
        if (auto me = weak.lock()) me->openPositionDialog(position, file);
    };
    // Weak because the cell owns the button and the button owns the closure.
    std::weak_ptr<VQReorderCell> weakCell = cell;
    // Without this a reused cell would collect one action per use, and a single tap would open
    // several dialogs.
    cell->reorderBtn->removeAllActions();
    cell->reorderBtn->addAction(ControlEventTouchUpInside, [weakCell](Control&) {
        if (auto c = weakCell.lock()) c->reorderBtnAction();
    });
    return cell;
}

// Takes a drag's result into the list. The target index counts in the list without the moved page:
// in A B C D, moving 0 to 2 first leaves B C D and then gives B C A D.
void VQReorderDocVC::moveItem(CollectionView& cv, const IndexPath& from, const IndexPath& to) {
    const size_t a = size_t(from.item()), b = size_t(to.item());
    // A negative item turns into a huge number in the cast to size_t, so this one test refuses
    // both ends.
    if (a >= vqFiles.size() || b >= vqFiles.size()) return;
    auto page = vqFiles[a];
    vqFiles.erase(vqFiles.begin() + long(a));
    vqFiles.insert(vqFiles.begin() + long(b), page);
    // Other pages shift too, so the whole section is reloaded to refresh the numbers on their
    // buttons.
    cv.reloadSections({0});
}

// Drives the grid's interactive movement from the long press. The list stays as it is during the
// drag; the new order enters it through moveItem.
void VQReorderDocVC::handlelongGesture(GestureRecognizer& g) {
    auto p = g.locationInView(collectionView.get());
    switch (g.state()) {
        case GestureState::Began: {
            auto ip = collectionView->indexPathForItemAtPoint(p);
            // A press in a gap between cells has no page to pick up, so no movement begins.
            if (!ip) return;
            // Raised so that the dragged cell passes over its neighbours and not beneath them.
            if (auto cell = collectionView->cellForItem(*ip)) collectionView->bringSubviewToFront(cell);
            collectionView->beginInteractiveMovement(*ip);
            break;
        }
        case GestureState::Changed: collectionView->updateInteractiveMovementTargetPosition(p); break;
        case GestureState::Ended: collectionView->endInteractiveMovement(); break;
        // An interrupted or failed press also ends the movement, so no cell is left hanging in
        // mid-drag.
        default: collectionView->cancelInteractiveMovement(); break;
    }
}

// Moves a page to the 1-based position n; a position outside the list or a page no longer in it
// changes nothing. The page is found by pointer, not by content. Pass a pointer of your own and
// not a reference to an element of vqFiles, because the erase shifts the elements before the
// insert reads it.
void VQReorderDocVC::movePage(const std::shared_ptr<VqFile>& file, std::int64_t n) {
    if (n < 1 || n > std::int64_t(vqFiles.size())) return;
    auto it = std::find(vqFiles.begin(), vqFiles.end(), file);
    if (it == vqFiles.end()) return;
    vqFiles.erase(it);
    // n - 1 counts in the shortened list: with four pages, n = 4 inserts at offset 3, which is the
    // end once the page is out, so the last position works too.
    vqFiles.insert(vqFiles.begin() + (n - 1), file);
    // The list can be reordered before the view is loaded, when there is no grid to refresh yet.
    if (collectionView) collectionView->reloadSections({0});
}

void VQReorderDocVC::openPositionDialog(std::int64_t position, const std::shared_ptr<VqFile>& file) {
    auto dialog = std::make_shared<VQReorderDetailsVC>();
    dialog->file = file;
    // The upper limit for the typed number, taken when the dialog opens.
    dialog->totalCount = std::int64_t(vqFiles.size());
    dialog->originIndex = position;
    std::weak_ptr<VQReorderDocVC> weak = std::static_pointer_cast<VQReorderDocVC>(self());
    dialog->reorderBtnBoolck = [weak](std::int64_t n, const std::shared_ptr<VqFile>& f) {
        if (auto me = weak.lock()) me->movePage(f, n);
    };
    // The dialog puts Cancel and Save in its navigation item, so it needs a navigation controller
    // to show them.
    auto nav = std::make_shared<BaseNavigationController>(dialog);
    present(nav, true);
}

// Hides the hint for good: the stored flag keeps it away on later visits, and the hidden view
// makes layoutHint leave the height at 0 on later layout passes.
void VQReorderDocVC::getBtnAction() {
    VQUserDefaults::SaveData(foundation::Value(true), "reorderGride");
    reorderViewHeight = 0;
    reorderView->setHidden(true);
    collectionView->setFrame({0, 0, view()->bounds().width(), view()->bounds().height()});
}

// The order of steps matters: the numbers are written before the save that stores them, and the
// callback and the event come after it, so whoever reacts to them finds the new order in place.
// Leaving comes last.
void VQReorderDocVC::SaveAction() {
    // Order numbers start at 1, so the page at index 2 gets 3. Each page is numbered again, which
    // closes any gaps left in the old numbering.
    for (size_t i = 0; i < vqFiles.size(); ++i) vqFiles[i]->setFileOrder(std::int64_t(i) + 1);
    DataManager::shareInstance()->save();
    if (reorderResult) reorderResult(vqFiles);
    VQNotification::PostNotificationWithName("VQNotiDocHadChanged", foundation::Value(vqDoc));
    leave();
}

// The pages' order numbers are written only in SaveAction, so leaving is enough to drop the
// changes.
void VQReorderDocVC::CancelAction() { leave(); }

// Closes the screen according to how it was opened. As the only screen of its stack it is
// dismissed, or on the iPad asks its host to close it through an event; when pushed onto other
// screens it is popped. Outside a navigation controller it does nothing.
void VQReorderDocVC::leave() {
    auto* nav = navigationController();
    if (nav && nav->viewControllers().size() == 1) {
        if (isPad()) {
            foundation::Dictionary d;
            d["contentType"] = foundation::Value(std::int64_t(6));
            VQNotification::PostNotificationWithName("popContentDismiss", foundation::Value(d));
        } else {
            nav->dismiss(true);
        }
        return;
    }
    if (nav) nav->pop(true);
}

// ---- Position dialog ----

void SelectingTextField::insertText(const std::string& text) {
    // The first character typed over a selected text replaces it: with "3" selected, typing 1 and
    // then 2 gives "1" and "12", not "312". The flag is cleared first, so the second character is
    // appended.
    if (selected_) {
        selected_ = false;
        setText("");
    }
    TextField::insertText(text);
}

void SelectingTextField::deleteBackward() {
    if (selected_) {
        selected_ = false;
        setText("");
        // This path skips the base class's deletion, so the change has to be reported by hand;
        // otherwise the colours and the message would still describe the old text.
        if (textDidChange) textDidChange(*this);
        return;
    }
    TextField::deleteBackward();
}

VQReorderDetailsVC::VQReorderDetailsVC() : BaseViewController("VQReorderDetailsVC") {}

// Reads the typed position and sorts it against 1..total. Text after the digits is ignored: with a
// total of 20, " 12ab" reads as 12 and is in range. Text without leading digits, such as "abc",
// reads as 0 and is too small, whereas an empty text returns early and is not treated as an error.
VQReorderDetailsVC::Reading VQReorderDetailsVC::readOrder(const std::string& text, std::int64_t total) {
    Reading r;
    if (text.empty()) return r;
    // The leading integer, as the platform reads one: blanks, a sign, digits;
    // a number past the 64-bit range stays at the limit.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // At most one sign is consumed, plus or minus, so "+-5" stops at the second sign and reads as
    // 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t v = 0;
    bool saturated = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int d = text[i] - '0';
        if (!saturated) {
            // Tested before multiplying, since signed overflow is undefined. For
            // 922337203685477580 a next digit of 7 still fits and gives exactly INT64_MAX, while
            // an 8 lowers the bound by one and saturates. Later digits are then skipped.
            if (v > (INT64_MAX - d) / 10) {
                saturated = true;
                v = INT64_MAX;
            } else {
                v = v * 10 + d;
            }
        }
    }
    // Negating v cannot overflow, because it is at most INT64_MAX; a saturated negative number
    // goes to the lower limit instead.
    r.value = negative ? (saturated ? INT64_MIN : -v) : v;
    if (r.value >= 1 && r.value <= total) r.check = Check::InRange;
    else if (r.value > total || r.value < 0) r.check = Check::TooBig;
    else r.check = Check::TooSmall;
    return r;
}

// Turns a reading into the text under the field; a number in range or an empty field gives an
// empty string.
std::string VQReorderDetailsVC::messageFor(const Reading& r, std::int64_t total) {
    if (r.check == Check::TooBig) {
        std::string text = localizedText("alert_MaxNum");
        const std::string number = " " + std::to_string(total) + ".";
        std::string out;
        // Each question mark in the localised text stands for the limit: "Up to?" with a total of
        // 12 becomes "Up to 12." Going byte by byte is fine in UTF-8, where that byte never occurs
        // inside a longer character.
        for (char c : text) out += c == '?' ? number : std::string(1, c);
        return out;
    }
    if (r.check == Check::TooSmall) return localizedText("alert_MiniNum");
    return "";
}

void VQReorderDetailsVC::loadView() {
    auto root = std::make_shared<View>(DeviceProfile::current().screenBounds());
    setView(root);
    const double W = root->bounds().width();
    titleOrder = std::make_shared<Label>(Rect{20, 24, W - 40, 24});
    titleOrder->setFont(Font::system(15));
    orderField = std::make_shared<SelectingTextField>(Rect{20, 56, W - 40, 44});
    orderField->borderStyle = TextBorderStyle::RoundedRect;
    orderField->setBackgroundColor(Color::white());
    orderField->accessibilityIdentifier = "orderField";
    infoLbl = std::make_shared<Label>(Rect{20, 104, W - 40, 40});
    infoLbl->setTextColor(Color::red());
    infoLbl->numberOfLines = 2;
    infoLbl->setFont(Font::system(13));
    imageView = std::make_shared<ImageView>(Rect{W / 2 - 90, 160, 180, 240});
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    // Image views ignore touches by default, and the tap that closes the keyboard is attached to
    // this one.
    imageView->setUserInteractionEnabled(true);
    for (auto v : std::vector<ViewPtr>{titleOrder, orderField, infoLbl, imageView}) root->addSubview(v);
}

void VQReorderDetailsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    titleOrder->setText(localizedText("title_OrderNum"));
    view()->setBackgroundColor(VQColor::VQTableBgColor());
    std::weak_ptr<VQReorderDetailsVC> weak = std::static_pointer_cast<VQReorderDetailsVC>(self());
    auto cancel = titledBarButton(localizedText("Button_Cancel"), kCancelGrey);
    cancel->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    cancel->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->CancelAction();
    });
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(cancel));
    // Kept in a member because the check on each text change recolours it.
    saveBtn_ = titledBarButton(localizedText("Button_Save"), VQColor::VQMainColor());
    saveBtn_->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
    saveBtn_->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->SaveAction();
    });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(saveBtn_));
    if (file) imageView->setImage(Image::fromCoreImage(file->fileImage()));
    // The current position is both the text and the placeholder, so clearing the field still shows
    // which number Save would use.
    orderField->setText(std::to_string(originIndex));
    orderField->placeholder = std::to_string(originIndex);
    orderField->placeholderColor = Color::rgb255(193, 193, 193);
    orderField->didBeginEditing = [weak](TextField&) {
        if (auto me = weak.lock()) me->textFieldDidBeginEditing();
    };
    orderField->textDidChange = [weak](TextField&) {
        if (auto me = weak.lock()) me->textFieldDidChangeSelection();
    };
    infoLbl->setHidden(true);
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto me = weak.lock()) {
            me->orderField->placeholderColor = Color::black();
            me->imageTapAction();
        }
    });
    imageView->addGestureRecognizer(tap);
    // Comes after the callbacks are attached, so that the first focus already goes through
    // textFieldDidBeginEditing and selects the number.
    orderField->becomeFirstResponder();
}

void VQReorderDetailsVC::textFieldDidBeginEditing() {
    orderField->placeholderColor = Color::rgb255(193, 193, 193);
    // Typing replaces the whole text: it is selected a moment later.
    std::weak_ptr<VQReorderDetailsVC> weak = std::static_pointer_cast<VQReorderDetailsVC>(self());
    // The dialog may be closed before the delay ends, so the task holds it weakly and then does
    // nothing.
    foundation::RunLoop::main().postDelayed(0.01, [weak] {
        if (auto me = weak.lock()) me->orderField->selectAll();
    });
}

// Runs after each change of the text and applies the same readOrder test as SaveAction, so what
// the colours say and what Save accepts agree.
void VQReorderDetailsVC::textFieldDidChangeSelection() {
    auto r = readOrder(orderField->text(), totalCount);
    auto message = messageFor(r, totalCount);
    // An empty field is not counted as bad: it shows no message, and Save falls back to the
    // original position.
    const bool bad = r.check == Check::TooBig || r.check == Check::TooSmall;
    orderField->textColor = bad ? Color::red() : Color::black();
    infoLbl->setText(message);
    infoLbl->setHidden(!bad);
    // Grey is only a look. The button can still be tapped, and SaveAction is what turns a bad
    // number away.
    if (saveBtn_) saveBtn_->setTitleColor(bad ? Color::gray() : VQColor::VQMainColor());
    orderField->setNeedsDisplay();
}

// Reads the field again instead of relying on the last check. A number out of range returns early
// and leaves the dialog open, with the text still there to correct.
void VQReorderDetailsVC::SaveAction() {
    auto r = readOrder(orderField->text(), totalCount);
    if (r.check == Check::InRange) {
        if (reorderBtnBoolck) reorderBtnBoolck(r.value, file);
    } else if (r.check == Check::Empty) {
        // Sends the page back to the position it came from, which leaves the order as it was.
        if (reorderBtnBoolck) reorderBtnBoolck(originIndex, file);
    } else {
        return;
    }
    // Dismissing through the navigation controller closes the stack that openPositionDialog
    // presented; the other branch serves a dialog shown without one.
    if (auto* nav = navigationController()) nav->dismiss(true);
    else dismiss(true);
}

// Closes without calling reorderBtnBoolck, so the list behind the dialog stays as it was.
void VQReorderDetailsVC::CancelAction() {
    if (auto* nav = navigationController()) nav->dismiss(true);
    else dismiss(true);
}

// Giving up focus ends the editing, so a tap on the picture puts the keyboard away.
void VQReorderDetailsVC::imageTapAction() { orderField->resignFirstResponder(); }
