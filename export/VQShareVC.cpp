/*
 * Runs the share sheet: a strip of items to tick, the panel of the current mode with its buttons,
 * and an options panel that slides over it. Taps change selectArray and the three select styles,
 * and setUpButtonType derives the buttons, the summary and the zip switch from them. viewDidLoad
 * binds the outlets the other methods rely on. The size estimate reports back through a callback
 * that fills the size rows and may raise the large-mail hint. animatedIn_, optionsOpen_ and
 * closing_ tell the layout passes which panels to hold in place.
 */
#include "export/VQShareVC.h"

#include <algorithm>
#include <cmath>

#include "export/VQCompressVC.h"
#include "export/VQShareCell.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HUD.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQScreenMakers.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQPageSize.h"
#include "store/VQString.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using uikit::Button;
using uikit::Color;
using uikit::Label;
using uikit::Rect;
using uikit::View;

namespace {

// Shared by all share sheets and read at each run of setUpButtonType, so a new value shows at the
// next run.
int gSystemMajor = 16;
constexpr double kSlide = 0.3;

// Sets touch and look together. showHintIfDue reads the interaction flag back to learn whether the
// zip switch is locked, so the flag must not be set apart from these rules.
void dim(const std::shared_ptr<View>& v, bool enabled) {
    if (!v) return;
    v->setUserInteractionEnabled(enabled);
    v->setAlpha(enabled ? 1 : 0.4);
}

Color dimmedBackground() { return Color{0.2, 0.2, 0.2, 0.3}; }

bool onPad() { return uikit::DeviceProfile::current().idiom == uikit::Idiom::Pad; }

}  // namespace

void VQShareVC::setSystemMajorVersion(int v) { gSystemMajor = v; }

// Bases are built before members, so the base still gets the whole string; the move into
// layoutName_ comes after.
VQShareVC::VQShareVC(std::string layout) : BaseViewController(layout), layoutName_(std::move(layout)) {}

// For handlers, timers and animations, which would keep the closed sheet alive if they held it
// strongly. shared_from_this needs a shared owner, so this cannot be used in the constructor.
std::weak_ptr<VQShareVC> VQShareVC::weakSelf() {
    return std::static_pointer_cast<VQShareVC>(shared_from_this());
}

// Compares object addresses, not records: selectArray must hold the same instances as shareArray
// for a tile to show its tick.
bool VQShareVC::isTicked(const std::shared_ptr<coredata::ManagedObject>& item) const {
    return std::find(selectArray.begin(), selectArray.end(), item) != selectArray.end();
}

double VQShareVC::bottomInset() const { return uikit::DeviceProfile::current().safeAreaInsets.bottom; }

// The height of the mode's panel on a phone, above the bottom safe area.
double VQShareVC::panelHeight() const {
    if (isEmail) return isPage ? 444 : 413;
    return isPage ? 470 : 446;
}

// Final only once layOutChips has run, as the growth of the chip rows is part of it.
double VQShareVC::optionsPanelHeight() const { return 487 + chipRowsGrowth_; }

void VQShareVC::layOutChips(double width) {
    // Two columns on a phone, fixed chips on iPad, each as tall as its lines
    // need in the app's language; the rows grow the panel where they must.
    auto& layout = chipCollectionView->layout;
    const double chipWidth = isPad() ? 180 : (width - 48) / 2;
    layout.itemSize = {chipWidth, VQPageStyleCell::heightFor(chipWidth, isPad() ? 32 : 30)};
    auto rowsHeight = constraintOutlet("chipCollectionHeight");
    if (!rowsHeight) return;
    const double room = width - layout.sectionInset.left - layout.sectionInset.right;
    // On a phone 375 wide a chip is (375 - 48) / 2 = 163.5 and the room is 375 - 26 = 349. With a
    // spacing of 10 that makes 1 + int(185.5 / 173.5) = 2 columns, and the six chips take 3 rows.
    const int columns = std::max(1, 1 + int((room - chipWidth) / (chipWidth + layout.minimumInteritemSpacing)));
    const int rows = (6 + columns - 1) / columns;
    const double need = rows * layout.itemSize.height + (rows - 1) * layout.minimumLineSpacing;
    // Takes the earlier growth off again to get back the layout's own height, so repeated calls do
    // not add up. A height of 110 with a need of 130 gives a growth of 20; the next call starts
    // from 130 - 20 = 110 again.
    const double least = rowsHeight->constant() - chipRowsGrowth_;
    chipRowsGrowth_ = std::max(0.0, need - least);
    rowsHeight->setConstant(least + chipRowsGrowth_);
}

void VQShareVC::bindOutlets() {
    containView = outlet("containView");
    emailView = outlet("emailView");
    optionsView = outlet("optionsView");
    btnContentView = outlet("btnContentView");
    btnScrollView = outletAs<uikit::ScrollView>("btnScrollView");
    collectionView = outletAs<uikit::CollectionView>("collectionView");
    emailCollectionView = outletAs<uikit::CollectionView>("emailCollectionView");
    chipCollectionView = outletAs<uikit::CollectionView>("chipCollectionView");
    selectCount = outletAs<Label>("selectCount");
    emailSelectCount = outletAs<Label>("emailSelectCount");
    optionsValue = outletAs<Label>("optionsValue");
    emailoptionsValue = outletAs<Label>("emailoptionsValue");
    compressSwitchBtn = outletAs<uikit::Switch>("compressSwitchBtn");
    emailcompressSwitchBtn = outletAs<uikit::Switch>("emailcompressSwitchBtn");
    emailBtn = outletAs<Button>("emailBtn");
    printBtn = outletAs<Button>("printBtn");
    faxBtn = outletAs<Button>("faxBtn");
    moreBtn = outletAs<Button>("moreBtn");
    saveBtn = outletAs<Button>("saveBtn");
    sendBtn = outletAs<Button>("sendBtn");
    pdfBtn = outletAs<Button>("pdfBtn");
    jpegBtn = outletAs<Button>("jpegBtn");
    // The position in both arrays is the size style itself, 0 to 2. applyChoicesToViews uses one
    // index for rows and checks, so their orders must agree.
    sizeRows = {outletAs<Button>("originBtn"), outletAs<Button>("mediumBtn"), outletAs<Button>("smallBtn")};
    sizeChecks = {outletAs<uikit::ImageView>("originCheck"), outletAs<uikit::ImageView>("mediumCheck"),
                  outletAs<uikit::ImageView>("smallCheck")};
}

void VQShareVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    bindOutlets();
    // These are used later without a further test, so a layout lacking one of them stops here,
    // before any action is wired.
    if (!containView || !emailView || !optionsView || !collectionView || !emailCollectionView || !chipCollectionView ||
        !compressSwitchBtn || !emailcompressSwitchBtn || !pdfBtn || !jpegBtn || !sizeRows[0] || !sizeRows[1] ||
        !sizeRows[2] || !emailBtn || !printBtn || !faxBtn || !moreBtn || !saveBtn || !sendBtn) {
        foundation::Log("VQShareVC: layout " + layoutName_ + " lacks outlets");
        return;
    }
    auto weak = weakSelf();
    auto on = [weak](std::function<void(VQShareVC&)> f) {
        return [weak, f](uikit::Control&) {
            if (auto s = weak.lock()) f(*s);
        };
    };
    // Asks for the outlet both as a label and as a button, so the calls below need not know which
    // it is; one found as neither is passed over.
    auto text = [this](const char* outletName, const char* key) {
        if (auto l = outletAs<Label>(outletName)) l->setText(localizedText(key));
        if (auto b = outletAs<Button>(outletName)) b->setTitle(localizedText(key));
    };

    // 1. Texts and flags.
    text("emailTitle", "Alert_Emailme");
    text("cancelBtn", "Button_Cancel");
    text("emailCancelBtn", "Button_Cancel");
    text("optionsCancelBtn", "Button_Cancel");
    text("optionsTitle", "title_Options");
    text("emailOptionsTitle", "title_Options");
    text("optionsPanelTitle", "title_Options");
    text("compressTitle", "title_Compression");
    text("emailCompressTitle", "title_Compression");
    text("formatTitle", "title_Format");
    text("optionsDoneBtn", "Button_Done");
    text("pageStyleTitle", "title_PdfStyle");
    text("sizeTitle", "title_size");
    text("sendBtn", "Button_Send");
    text("emailBtn", "title_Email");
    text("printBtn", "title_Print");
    text("faxBtn", "title_Fax");
    text("saveBtn", "title_Save");
    text("moreBtn", "Button_More");
    for (int i = 0; i < 3; ++i) {
        sizeRows[i]->setTitle(shareSizeStyleTitle(i));
        sizeRows[i]->accessibilityLabel = shareSizeStyleTitle(i);
        sizeRows[i]->contentHorizontalAlignment = uikit::ContentHorizontalAlignment::Left;
        sizeRows[i]->titleEdgeInsets = {0, 16, 0, 0};
        sizeRows[i]->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control& c) {
            if (auto s = weak.lock()) s->sizeAction(c.tag);
        });
    }
    // viewWillAppear starts the first estimate, so the selection counts as unchanged until a tile
    // is tapped.
    estimate.stop();
    hadChangeSelect = false;

    // Actions of the layout's controls.
    for (auto& b : {emailBtn, printBtn, faxBtn, moreBtn, saveBtn})
        b->addAction(uikit::ControlEventTouchUpInside, [weak](uikit::Control& c) {
            if (auto s = weak.lock()) s->btnActions(c.tag);
        });
    for (const char* name : {"cancelBtn", "emailCancelBtn"})
        if (auto b = outletAs<Button>(name))
            b->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.cancelAction(); }));
    for (const char* name : {"optionsBtn", "emailOptionsBtn"})
        if (auto b = outletAs<Button>(name))
            b->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.optionsAction(); }));
    if (auto b = outletAs<Button>("optionsDoneBtn"))
        b->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.doneBtnAction(); }));
    if (auto b = outletAs<Button>("optionsCancelBtn"))
        b->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.optionsCancelAction(); }));
    sendBtn->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.sendBtnAction(); }));
    pdfBtn->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.formatAction(0); }));
    jpegBtn->addAction(uikit::ControlEventTouchUpInside, on([](VQShareVC& s) { s.formatAction(1); }));
    for (auto& sw : {compressSwitchBtn, emailcompressSwitchBtn})
        sw->addAction(uikit::ControlEventValueChanged, on([](VQShareVC& s) { s.compressSwitchBtnAction(); }));

    // The cover over the chips while JPEG is chosen.
    chipCover = std::make_shared<View>();
    chipCover->tag = 5000;
    chipCover->setBackgroundColor(Color::white(1, 0.7));

    // 2. Choices.
    if (auto setting = VQUserClass::Setting()) {
        // A stored size outside 0 to 5 falls back to 1; without a setting the style keeps the
        // value it had.
        auto p = setting->defaultPdfSize();
        selectPageStyle = (p >= 0 && p < 6) ? static_cast<std::uint64_t>(p) : 1;
    }
    // Both styles must be set before doneBtnAction below writes them into the options line. That
    // call also runs the button rules, but before the default ticks are filled in, which is why
    // step 6 runs them again.
    selectSizeStyle = 0;
    selectFormatStyle = 0;
    // 3. Done of the options panel: the options line, the panel removed.
    doneBtnAction();
    // 4. Nothing given as ticked: everything is.
    if (selectArray.empty()) selectArray = shareArray;

    // 5. Collections, background, the panel of the mode.
    auto me = std::static_pointer_cast<VQShareVC>(shared_from_this());
    registerShareCellClasses();
    for (auto& cv : {collectionView, emailCollectionView}) {
        // Both identifiers are registered on both strips; cellForItem picks one by isPage.
        cv->registerCell("VQShareCell", [] { return VQShareCell::make("VQShareCell"); });
        cv->registerCell("VQSharePageCell", [] { return VQShareCell::make("VQSharePageCell"); });
        cv->layout.scrollDirection = uikit::ScrollDirection::Horizontal;
        cv->layout.sectionInset = {0, 12, 0, 12};
        cv->layout.minimumLineSpacing = 10;
        cv->layout.minimumInteritemSpacing = 10;
        cv->showsHorizontalScrollIndicator = false;
    }
    chipCollectionView->registerCell("VQPageStyleCell", [] { return VQPageStyleCell::make(); });
    // layOutChips counts columns and rows from these insets and the line spacing, so they have to
    // be in place before the first layout pass.
    chipCollectionView->layout.sectionInset = {0, 13, 0, 13};
    chipCollectionView->layout.minimumLineSpacing = 10;
    chipCollectionView->scrollEnabled = false;
    for (auto& cv : {collectionView, emailCollectionView, chipCollectionView}) {
        cv->dataSource = me;
        cv->setDelegate(me);
    }
    view()->setBackgroundColor(isPad() ? Color::white() : Color::clear());
    (isEmail ? containView : emailView)->removeFromSuperview();
    const double w = view()->bounds().width();
    // Only the width is corrected here; position and height keep the layout's values until the
    // panel is placed for its slide or by a layout pass.
    modePanel()->setFrame({0, modePanel()->frame().y(), w, modePanel()->frame().height()});
    itemCollection()->reloadData();
    chipCollectionView->reloadData();

    // 6. Button rules.
    setUpButtonType();
}

void VQShareVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (isPad())
        if (auto* nav = navigationController()) {
            nav->setNavigationBarHidden(true, true);
            if (auto g = nav->interactivePopGestureRecognizer()) g->setEnabled(false);
        }
    // Only before the first slide: when the sheet appears again later, its panel must stay up.
    if (!isPad() && !animatedIn_ && modePanel()) {
        // Waits below the screen until it slides in.
        const Rect b = view()->bounds();
        modePanel()->setFrame({0, b.height(), b.width(), panelHeight() + bottomInset()});
        view()->setBackgroundColor(Color::clear());
    }
    // Starts afresh at each appearance, because viewWillDisappear stops a running estimate.
    CalculateSize();
}

void VQShareVC::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (!modePanel()) return;
    if (!isPad() && !animatedIn_) {
        // Set before the slide, since layout passes hold the panel at the bottom edge only from
        // here on.
        animatedIn_ = true;
        for (auto& panel : {containView, emailView, optionsView}) VQView::cornerRadius(*panel, 12, 3);
        const Rect b = view()->bounds();
        const double h = panelHeight() + bottomInset();
        auto panel = modePanel();
        // For a mail of documents on a screen 812 high with a bottom inset of 34, h is 413 + 34 =
        // 447, and the panel slides from y = 812 up to y = 365.
        panel->setFrame({0, b.height(), b.width(), h});
        auto root = view();
        View::animate(kSlide, [panel, root, b, h] {
            panel->setFrame({0, b.height() - h, b.width(), h});
            root->setBackgroundColor(dimmedBackground());
        });
    }
    if (isPage) {
        auto weak = weakSelf();
        foundation::dispatch_after(0.1, foundation::mainQueue(), [weak] {
            auto s = weak.lock();
            // Tested when the timer fires, as the sheet may be gone by then. The count is cast to
            // a signed type so that a negative index is compared as negative; an index outside the
            // strip leaves it unscrolled.
            if (!s || s->currentIndex < 0 || s->currentIndex >= std::int64_t(s->shareArray.size())) return;
            s->itemCollection()->scrollToItem(uikit::IndexPath::forItem(int(s->currentIndex), 0),
                                              uikit::ScrollPosition::CenteredHorizontally, true);
        });
    }
}

void VQShareVC::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    estimate.stop();
}

void VQShareVC::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (!modePanel()) return;
    const Rect b = view()->bounds();
    // Work that needs the real width, which viewDidLoad cannot rely on yet. It is done once; later
    // passes only place the panels and the cover.
    if (!firstLayoutDone_) {
        firstLayoutDone_ = true;
        layOutChips(b.width());
        if (isPad()) {
            auto panel = modePanel();
            panel->setFrame(b);
            panel->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
            if (!panel->superview()) view()->addSubview(panel);
        }
        // The item strip: page tiles are larger on a phone.
        const uikit::Size tile = isPage ? (isPad() ? uikit::Size{90, 120} : uikit::Size{114, 147})
                                        : (isPad() ? uikit::Size{90, 140} : uikit::Size{96, 150});
        for (auto& cv : {collectionView, emailCollectionView}) cv->layout.itemSize = tile;
        for (const char* name : {"collectionHeight", "emailCollectionHeight"})
            if (auto c = constraintOutlet(name)) c->setConstant(tile.height);
        for (auto& bt : {emailBtn, printBtn, faxBtn, moreBtn, saveBtn}) VQButton::imagePositionStyle(*bt, 2, 1);
        for (auto& bt : {pdfBtn, jpegBtn}) VQButton::imagePositionStyle(*bt, 2, 6);
        itemCollection()->reloadData();
        chipCollectionView->reloadData();
        setUpButtonType();
    }
    if (!isPad()) {
        // The panels keep to the bottom of the screen at the screen's width.
        if (animatedIn_ && !closing_) {
            const double h = panelHeight() + bottomInset();
            modePanel()->setFrame({0, b.height() - h, b.width(), h});
        }
        // Uses the panel's real height, chip growth included, in place of the 500 that
        // optionsAction starts with.
        if (optionsOpen_ && !closing_) {
            const double h = optionsPanelHeight() + bottomInset();
            optionsView->setFrame({0, b.height() - h, b.width(), h});
        }
    } else if (optionsOpen_) {
        optionsView->setFrame(b);
    }
    // The cover has no constraints of its own, so it is moved along with the chips by hand.
    if (chipCover->superview()) chipCover->setFrame(chipCollectionView->frame());
}

// ---- collections ----

int VQShareVC::numberOfItems(uikit::CollectionView& cv, int) {
    // The same six stands in the row count of layOutChips and as the limit of 5 in chooseChip;
    // change them together.
    if (&cv == chipCollectionView.get()) return 6;
    return int(shareArray.size());
}

uikit::CollectionViewCellPtr VQShareVC::cellForItem(uikit::CollectionView& cv, const uikit::IndexPath& ip) {
    const size_t i = size_t(ip.item());
    if (&cv == chipCollectionView.get()) {
        auto chip = std::dynamic_pointer_cast<VQPageStyleCell>(cv.dequeueReusableCell("VQPageStyleCell", ip));
        if (!chip) return std::make_shared<uikit::CollectionViewCell>();
        chip->setPageStyle(i);
        // Under JPEG no chip shows as chosen, yet selectPageStyle is kept, so going back to PDF
        // brings the earlier choice back.
        chip->setChosen(selectFormatStyle == 0 && i == selectPageStyle);
        return chip;
    }
    auto tile = std::dynamic_pointer_cast<VQShareCell>(cv.dequeueReusableCell(isPage ? "VQSharePageCell" : "VQShareCell", ip));
    // An empty cell stands in when the index is past the items or the dequeued cell is of another
    // type.
    if (!tile || i >= shareArray.size()) return std::make_shared<uikit::CollectionViewCell>();
    tile->accessibilityIdentifier = "tile_" + std::to_string(i);
    tile->setObject(shareArray[i]);
    if (isPage) {
        auto& layer = tile->imageView->layer();
        layer.cornerRadius = 0;
        tile->imageView->setClipsToBounds(true);
        layer.borderWidth = 0.5;
        layer.borderColor = Color::rgb255(208, 208, 208);
    }
    // Set at each call because a reused tile may still show the tick of the item it held before.
    tile->setTicked(isTicked(shareArray[i]));
    return tile;
}

void VQShareVC::didSelectItem(uikit::CollectionView& cv, const uikit::IndexPath& ip) {
    // The collection view's own selection is dropped at once: ticks live in selectArray and the
    // chosen chip in selectPageStyle.
    cv.deselectItem(ip, false);
    if (&cv == chipCollectionView.get()) chooseChip(std::uint64_t(ip.item()));
    else tileTapped(size_t(ip.item()));
}

uikit::Size VQShareVC::sizeForItem(uikit::CollectionView& cv, const uikit::IndexPath&) { return cv.layout.itemSize; }

std::shared_ptr<VQShareCell> VQShareVC::tileAt(size_t index) {
    auto cv = itemCollection();
    if (!cv) return nullptr;
    cv->layoutIfNeeded();
    return std::dynamic_pointer_cast<VQShareCell>(cv->cellForItem(uikit::IndexPath::forItem(int(index), 0)));
}

// Finishes pending layout first so that cells from a recent reload can be found. The result may
// still be null, so callers have to test it.
std::shared_ptr<VQPageStyleCell> VQShareVC::chipAt(size_t index) {
    if (!chipCollectionView) return nullptr;
    chipCollectionView->layoutIfNeeded();
    return std::dynamic_pointer_cast<VQPageStyleCell>(chipCollectionView->cellForItem(uikit::IndexPath::forItem(int(index), 0)));
}

// ---- ticks, rules, estimate ----

void VQShareVC::tileTapped(size_t index) {
    if (index >= shareArray.size()) return;
    const auto& item = shareArray[index];
    // Unticking removes the item and ticking appends it, which keeps selectArray in ticking order,
    // the order staging follows. With A, B and C ticked, tapping A twice leaves B, C, A.
    auto it = std::find(selectArray.begin(), selectArray.end(), item);
    if (it != selectArray.end()) selectArray.erase(it);
    else selectArray.push_back(item);
    if (auto cell = std::dynamic_pointer_cast<VQShareCell>(itemCollection()->cellForItem(uikit::IndexPath::forItem(int(index), 0))))
        cell->setTicked(isTicked(item));
    // The estimate is not run again for each tap; optionsAction does it when the panel with the
    // sizes is next opened.
    hadChangeSelect = true;
    setUpButtonType();
}

// Derives everything from the current ticks, switches and choices, so it can be called after any
// change and as often as needed. It returns at once while the outlets are unbound.
void VQShareVC::setUpButtonType() {
    if (!emailBtn) return;
    ShareRuleInput in;
    // Counts by runtime type; an item of another kind adds to no count and so does not enable a
    // button.
    for (auto& item : selectArray) {
        if (std::dynamic_pointer_cast<VqFile>(item)) ++in.pages;
        else if (std::dynamic_pointer_cast<VqDoc>(item)) ++in.docs;
        else if (std::dynamic_pointer_cast<VqFolder>(item)) ++in.folders;
    }
    in.zipOn = compressSwitchBtn->isOn();
    in.isEmail = isEmail;
    in.isPage = isPage;
    in.format = selectFormatStyle;
    in.systemMajorVersion = gSystemMajor;
    auto s = shareButtonRules(in);
    dim(emailBtn, s.email);
    dim(printBtn, s.print);
    dim(faxBtn, s.fax);
    dim(moreBtn, s.more);
    dim(saveBtn, s.save);
    if (isEmail) dim(sendBtn, s.send);
    (isEmail ? emailSelectCount : selectCount)->setText(shareSummary(in.pages, in.docs, in.folders));
    auto zip = isEmail ? emailcompressSwitchBtn : compressSwitchBtn;
    // Only switches on: when the last folder is unticked the switch is unlocked again but keeps
    // its position.
    if (s.zipForcedOn) zip->setOn(true);
    dim(zip, s.zipEnabled);
    layoutButtonStrip();
}

// 75 points a button: wider than the screen, the strip scrolls.
void VQShareVC::layoutButtonStrip() {
    if (!btnScrollView || !btnContentView) return;
    const std::vector<std::shared_ptr<Button>> strip{emailBtn, printBtn, faxBtn, moreBtn, saveBtn};
    // Five buttons need 5 * 75 + 1 = 376 points. A screen of 375 is too narrow, so the strip
    // starts at 0 and scrolls; a screen of 430 centres it with floor(54 / 2) = 27 on the left.
    const double needed = 75.0 * double(strip.size()) + 1;
    const double screen = view()->bounds().width();
    const double width = std::max(needed, screen);
    const double left = needed > screen ? 0 : std::floor((screen - needed) / 2);
    btnContentView->setFrame({0, 0, width, 72});
    for (size_t i = 0; i < strip.size(); ++i) strip[i]->setFrame({left + 75.0 * double(i), 0, 75, 72});
    btnScrollView->setContentSize({width, 72});
    btnScrollView->scrollEnabled = needed > screen;
}

void VQShareVC::compressSwitchBtnAction() { setUpButtonType(); }

void VQShareVC::showSizes(const std::string& origin, const std::string& medium, const std::string& small) {
    const std::string texts[] = {origin, medium, small};
    // An empty text leaves the row with its plain name, without empty brackets.
    for (int i = 0; i < 3; ++i)
        if (sizeRows[i])
            sizeRows[i]->setTitle(texts[i].empty() ? shareSizeStyleTitle(i) : shareSizeStyleTitle(i) + " (" + texts[i] + ")");
}

void VQShareVC::CalculateSize() {
    // Both flags are reset before the start, so a hint noted for the former selection cannot come
    // up and none is shown until the new sums are in.
    shouldShowCompress = false;
    estimateFinished_ = false;
    auto weak = weakSelf();
    estimate.start(VQShareEstimate::snapshot(selectArray), [weak](const ShareEstimateSums& sums) {
        auto s = weak.lock();
        if (!s) return;
        // The sums are stored before showHintIfDue is called, since it decides by originSize.
        s->originSize = sums.originSize;
        s->mediumSize = sums.mediumSize;
        s->smallSize = sums.smallSize;
        s->estimateFinished_ = true;
        s->showSizes(VQString::sizeFormat(sums.originSize), VQString::sizeFormat(sums.mediumSize),
                     VQString::sizeFormat(sums.smallSize));
        s->showHintIfDue(false);
    });
}

// ---- the large-mail hint ----

void VQShareVC::showHintIfDue(bool fromPanelClose) {
    if (!isEmail || !estimateFinished_ || originSize < 10000000 || !emailcompressSwitchBtn->isUserInteractionEnabled())
        return;
    if (fromPanelClose) {
        // If the estimate ended while the panel was open, the hint was only noted and is shown
        // now. Using up the note keeps later closings from showing it again for the same estimate.
        if (!shouldShowCompress) return;
        shouldShowCompress = false;
    } else if (optionsOpen_) {
        shouldShowCompress = true;
        return;
    }
    showCompressHint();
}

void VQShareVC::showCompressHint() {
    // Presents only while the sheet is in a window and nothing else is presented over it.
    if (!view()->window() || presentedViewController()) return;
    auto hint = std::make_shared<VQCompressVC>();
    hint->modalPresentationStyle = uikit::ModalPresentationStyle::Popover;
    hint->popoverSourceView = emailcompressSwitchBtn;
    hint->popoverSourceRect = emailcompressSwitchBtn->bounds();
    hint->permittedArrowDirections = uikit::PopoverArrowDirectionUp;
    // Touches on these panels reach them while the pop-over is up, so the hint does not block the
    // sheet.
    hint->passthroughViews = {emailView, optionsView};
    // A pop-over stays a pop-over on a phone.
    hint->adaptivePresentationStyle = [] { return uikit::ModalPresentationStyle::None; };
    compressHint = hint;
    present(hint, true);
    // The timer holds the hint weakly and compares it with compressHint, so after three seconds it
    // closes just the hint it was set for, not one shown later.
    std::weak_ptr<VQCompressVC> weakHint = hint;
    auto weak = weakSelf();
    foundation::dispatch_after(3, foundation::mainQueue(), [weak, weakHint] {
        auto s = weak.lock();
        auto h = weakHint.lock();
        if (!s || !h || s->compressHint != h) return;
        s->dismissCompressHint();
    });
}

void VQShareVC::dismissCompressHint() {
    // The local copy keeps the hint alive while the member is cleared. If it is no longer the
    // presented controller there is nothing to dismiss, and another controller on screen is left
    // alone.
    auto hint = compressHint;
    compressHint.reset();
    if (hint && presentedViewController() == hint) hint->dismiss(true);
}

// ---- options panel ----

void VQShareVC::applyChoicesToViews() {
    for (int i = 0; i < 3; ++i) {
        const bool chosen = static_cast<std::uint64_t>(i) == selectSizeStyle;
        sizeRows[i]->setSelected(chosen);
        sizeRows[i]->setTitleColor(chosen ? VQColor::VQMainColor() : VQColor::VQTextColor());
        if (sizeChecks[i]) sizeChecks[i]->setHidden(!chosen);
    }
    pdfBtn->setSelected(selectFormatStyle == 0);
    jpegBtn->setSelected(selectFormatStyle == 1);
    pdfBtn->setTitleColor(selectFormatStyle == 0 ? VQColor::VQMainColor() : VQColor::VQTextColor());
    jpegBtn->setTitleColor(selectFormatStyle == 1 ? VQColor::VQMainColor() : VQColor::VQTextColor());
    for (auto& b : {pdfBtn, jpegBtn}) {
        b->layer().borderWidth = b->isSelected() ? 1 : 0;
        b->layer().borderColor = VQColor::VQMainColor();
    }
    if (selectFormatStyle == 1) {
        // The cover lies beside the chips in optionsView, so it takes their frame, not their
        // bounds. It hides them behind a light veil, and chooseChip refuses a choice under JPEG as
        // well.
        chipCover->setFrame(chipCollectionView->frame());
        if (!chipCover->superview()) optionsView->addSubview(chipCover);
    } else {
        chipCover->removeFromSuperview();
    }
    chipCollectionView->reloadData();
}

void VQShareVC::optionsAction() {
    // Sizes are estimated again only after a tick has changed; otherwise the rows still show the
    // sums of this selection.
    if (hadChangeSelect) {
        CalculateSize();
        hadChangeSelect = false;
    }
    // Rows and chips change the live styles at once, so the values from before the panel opened
    // are kept for optionsCancelAction.
    savedFormat_ = selectFormatStyle;
    savedPage_ = selectPageStyle;
    savedSize_ = selectSizeStyle;
    optionsOpen_ = true;
    const Rect b = view()->bounds();
    if (isPad()) {
        // On iPad the panel fills the whole view, the zip switch the hint points at included.
        dismissCompressHint();
        optionsView->setFrame(b);
        optionsView->autoresizingMask = uikit::AutoresizingFlexibleWidth | uikit::AutoresizingFlexibleHeight;
        view()->addSubview(optionsView);
    } else {
        optionsView->setFrame({0, b.height(), b.width(), 500});
        view()->addSubview(optionsView);
        // With a chip growth of 20 and a bottom inset of 34 the height is 487 + 20 + 34 = 541, so
        // on a screen 812 high the panel stops at y = 271.
        const double h = optionsPanelHeight() + bottomInset();
        auto panel = optionsView;
        View::animate(kSlide, [panel, b, h] { panel->setFrame({0, b.height() - h, b.width(), h}); });
    }
    applyChoicesToViews();
    view()->setNeedsLayout();
}

void VQShareVC::formatAction(std::uint64_t format) {
    selectFormatStyle = format > 1 ? 0 : format;
    applyChoicesToViews();
}

void VQShareVC::sizeAction(int tag) {
    // The size rows carry the tags 2000 to 2002. A tag below 2000 turns negative, becomes a huge
    // unsigned number and is refused by the same test as one that is too high.
    const auto size = static_cast<std::uint64_t>(tag - 2000);
    if (size > 2 || size == selectSizeStyle) return;
    selectSizeStyle = size;
    applyChoicesToViews();
}

void VQShareVC::chooseChip(std::uint64_t index) {
    if (index > 5 || selectFormatStyle != 0 || index == selectPageStyle) return;
    // The former index is kept so that just the two chips concerned are redrawn, without a reload.
    // A chip that has no cell now gets its state from cellForItem later.
    const auto previous = selectPageStyle;
    selectPageStyle = index;
    if (auto old = chipAt(previous)) old->setChosen(false);
    if (auto now = chipAt(index)) now->setChosen(true);
}

// Closes the options panel: on a phone it slides down and goes; on iPad (and
// before the sheet is on screen) it goes at once.
static void closeOptionsPanel(const std::shared_ptr<View>& panel, const std::shared_ptr<View>& root, bool slide) {
    if (!panel->superview()) return;
    if (!slide || !root->window()) {
        panel->removeFromSuperview();
        return;
    }
    const Rect b = root->bounds();
    // Both closures share ownership of the panel, so it lives until the slide has ended and it has
    // left its parent.
    View::animate(kSlide, [panel, b] { panel->setFrame({0, b.height(), b.width(), 500}); },
                  [panel](bool) { panel->removeFromSuperview(); });
}

void VQShareVC::doneBtnAction() {
    (isEmail ? emailoptionsValue : optionsValue)->setText(shareOptionsLine(selectFormatStyle, selectPageStyle, selectSizeStyle));
    // Must be false before the slide starts; otherwise a layout pass would put the panel back up,
    // and an estimate ending meanwhile would hold its hint for a closing already past.
    optionsOpen_ = false;
    closeOptionsPanel(optionsView, view(), !isPad());
    showHintIfDue(true);
    setUpButtonType();
}

// The options line is written only by doneBtnAction, so it still fits the restored styles. The
// rows and chips are redrawn by applyChoicesToViews when the panel is next opened.
void VQShareVC::optionsCancelAction() {
    selectFormatStyle = savedFormat_;
    selectPageStyle = savedPage_;
    selectSizeStyle = savedSize_;
    optionsOpen_ = false;
    closeOptionsPanel(optionsView, view(), !isPad());
    showHintIfDue(true);
}

void VQShareVC::cancelAction() {
    if (isPad()) {
        estimate.stop();
        if (auto* nav = navigationController()) nav->pop(false);
        else dismiss(true);
        return;
    }
    // The options panel open (its top above the screen's bottom): Cancel is its Cancel.
    if (optionsOpen_ && optionsView->superview() && optionsView->frame().minY() < view()->bounds().height()) {
        optionsCancelAction();
        return;
    }
    if (closing_) return;
    // Keeps a second tap during the slide from starting another one, and stops layout passes from
    // lifting the panels.
    closing_ = true;
    std::error_code ec;
    // Removes the archive of an earlier delivery. With the error code a missing file or a failed
    // removal throws nothing, and closing goes on.
    std::filesystem::remove(VQUserClass::shareZIPPath(), ec);
    estimate.stop();
    auto root = view();
    const Rect b = root->bounds();
    std::vector<std::shared_ptr<View>> panels{containView, emailView, optionsView};
    auto weak = weakSelf();
    View::animate(
        kSlide,
        [root, panels, b] {
            root->setBackgroundColor(Color::clear());
            // Each panel keeps its own height and only drops below the screen, the options panel
            // included if it is still sliding out.
            for (auto& p : panels) p->setFrame({0, b.height(), b.width(), p->frame().height()});
        },
        [weak](bool) {
            // Without animation, as the slide has already taken the panels off the screen.
            if (auto s = weak.lock()) s->dismiss(false);
        });
}

// An open options panel is closed first on iPad too, where cancelAction would leave the whole
// sheet. The key counts as handled in either case.
bool VQShareVC::cancelKey() {
    if (optionsOpen_) optionsCancelAction();
    else cancelAction();
    return true;
}

// The name is followed directly by the date and the suffix, as in name, yyyy/MM/dd, "-PDF". Any
// format other than 1 counts as PDF.
std::string VQShareVC::mailSubject() const {
    return localizedText("app_Name") + VQString::stringFromDate(foundation::Clock::now(), "yyyy/MM/dd") +
           (selectFormatStyle == 1 ? "-JPEG" : "-PDF");
}

namespace {

uikit::ViewControllerPtr makeShare(const VQScreenMakers::Args& args) {
    // A missing key gives an empty Value, so the reads below need no test for absent arguments.
    auto get = [&](const char* key) {
        auto it = args.find(key);
        return it == args.end() ? foundation::Value() : it->second;
    };
    auto items = [](const foundation::Value& v) {
        std::vector<std::shared_ptr<coredata::ManagedObject>> out;
        // Entries that are not managed objects are dropped without notice, so the list can come
        // out shorter than the one passed in.
        for (auto& item : v.array())
            if (auto o = std::dynamic_pointer_cast<coredata::ManagedObject>(item.object())) out.push_back(o);
        return out;
    };
    auto layout = get("layout").asString();
    // A missing or unknown layout name is replaced by the one for the device.
    if (layout != "VQShareVC" && layout != "VQShareVC_iPad") layout = onPad() ? "VQShareVC_iPad" : "VQShareVC";
    auto vc = std::make_shared<VQShareVC>(layout);
    // The fields are filled before the view loads, since viewDidLoad reads them: isEmail decides
    // which panel stays, and an empty selectArray means that everything is ticked.
    vc->shareArray = items(get("shareArray"));
    vc->selectArray = items(get("selectArray"));
    vc->isEmail = get("isEmail").asBool();
    vc->isPage = get("isPage").asBool();
    if (get("currentIndex").isNumber()) vc->currentIndex = get("currentIndex").asInt();
    if (vc->isPad()) {
        const auto screen = uikit::DeviceProfile::current().screenSize;
        vc->modalPresentationStyle = uikit::ModalPresentationStyle::FormSheet;
        // Measured on the longer side so that the width is the same in both orientations: a longer
        // side of 1080 gives a sheet 563 wide.
        vc->preferredContentSize = {0.5212962962962963 * std::max(screen.width, screen.height), 500};
    } else {
        // Keeps the screen behind in view, which shows through the clear and later dimmed
        // background.
        vc->modalPresentationStyle = uikit::ModalPresentationStyle::OverFullScreen;
    }
    return vc;
}

}  // namespace

// Has to run before the sheet is asked for by its name. The cell classes are registered here and
// again in viewDidLoad, so that call must bear repetition.
void installExportScreens() {
    registerShareCellClasses();
    VQScreenMakers::set("VQShareVC", makeShare);
}
