/*
 * Builds the sort sheet's controls, loads the stored choice into them and writes the edited one
 * back on Save. loadView makes the controls and has buildPhone or buildPad place them; viewDidLoad
 * then fills in texts and stored state, and on a phone viewWillAppear slides the panel in. While
 * the sheet is open, sortBtn and adType hold the edit; the settings are written in saveAction. The
 * tags tie it together: 10 to 13 are the sort keys, and on a phone a key's tag plus 10 is the
 * direction button of its row.
 */
#include "library/lists/VQLayoutandSortVC.h"

#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "store/VQUserDefaults.h"

using namespace uikit;

namespace {
const Color kTeal = Color::rgb255(0, 196, 180);
const Color kGrey = Color(0.2, 0.2, 0.2, 1);

// Before there is a window the device profile's insets stand in, so callers get a usable value
// either way.
EdgeInsets windowInsets() {
    auto windows = Application::shared().windows();
    return windows.empty() ? DeviceProfile::current().safeAreaInsets : windows.front()->windowSafeAreaInsets();
}

// Null when there is no image of that name, so the result must be checked before it is used as an
// image.
ImagePtr teal(const std::string& name) {
    auto image = Image::named(name);
    return image ? image->tinted(kTeal) : nullptr;
}

// The stored value of each sort-key button tag, in both key sets.
std::string sortValue(int tag, bool search) {
    // The order follows the tags from 10 up: tag 12 takes names[2], which gives
    // "SearchSortByModify" or "AllScannerSortByModify". Reordering it would change the meaning of
    // values already stored.
    const char* names[] = {"Name", "Create", "Modify", "Kind"};
    // Keeps the index inside the array. saveAction takes the empty result as "no key to write".
    if (tag < 10 || tag > 13) return "";
    return std::string(search ? "SearchSortBy" : "AllScannerSortBy") + names[tag - 10];
}
}  // namespace

bool VQLayoutandSortVC::pad() const { return DeviceProfile::current().idiom == Idiom::Pad; }

// The tag given here is what sortValue turns into a stored value and, on a phone, what
// sortKindAction finds the direction button by.
std::shared_ptr<Button> VQLayoutandSortVC::sortButton(int tag, const std::string& key) {
    auto b = std::make_shared<Button>();
    b->tag = tag;
    b->setTitle(localizedText(key));
    b->setImage(Image::fromColor(Color::clear(), {24, 24}));  // keeps the titles in line with the chosen one
    b->setImage(Image::named("sort_sel"), ControlStateSelected);
    b->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    // The button keeps its own action, so a shared pointer to itself in there would keep it alive
    // for good.
    std::weak_ptr<Button> weak = b;
    b->addAction(ControlEventTouchUpInside, [this, weak](Control&) {
        if (auto me = weak.lock()) sortKindAction(me);
    });
    return b;
}

// Both cancel buttons and all labels are made on either device, though each layout places only
// some of them, because viewDidLoad sets their texts without asking which layout is in use.
void VQLayoutandSortVC::loadView() {
    // On a phone the view covers the whole screen, so it can dim what lies around the panel.
    setView(std::make_shared<View>(pad() ? Rect{0, 0, kPadWidth, kPadHeight} : DeviceProfile::current().screenBounds()));
    view()->setBackgroundColor(Color::white());
    nameBtn = sortButton(10, "Sort_Name");
    createBtn = sortButton(11, "Sort_CTime");
    modifyBtn = sortButton(12, "Sort_MTime");
    kindBtn = sortButton(13, "Sort_Kind");
    sortSortbyTitle = std::make_shared<Label>();
    showsubtitleLbl = std::make_shared<Label>();
    sequenceLbl = std::make_shared<Label>();
    switchBtn = std::make_shared<Switch>();
    switchBtn->onTintColor = VQColor::VQMainColor();
    switchBtn->accessibilityIdentifier = "switchBtn";
    saveBtn = std::make_shared<Button>();
    saveBtn->setTitleColor(kTeal);
    saveBtn->addAction(ControlEventTouchUpInside, [this](Control&) { saveAction(); });
    CancelBtn = std::make_shared<Button>();
    CancelBtn->setTitleColor(kGrey);
    CancelBtn->addAction(ControlEventTouchUpInside, [this](Control&) { cancelAction(); });
    ipadCancelBtn = std::make_shared<Button>();
    ipadCancelBtn->setTitleColor(kGrey);
    ipadCancelBtn->addAction(ControlEventTouchUpInside, [this](Control&) { cancelAction(); });
    if (pad()) buildPad();
    else buildPhone();
}

// Fills sortView but does not add it to the root view; viewWillAppear does that once the panel
// stands at its starting place.
void VQLayoutandSortVC::buildPhone() {
    double w = DeviceProfile::current().screenSize.width;
    sortView = std::make_shared<View>(Rect{0, 0, w, kPanelHeight});
    sortView->setBackgroundColor(Color::white());
    CancelBtn->setFrame({8, 6, 80, 44});
    saveBtn->setFrame({w - 88, 6, 80, 44});
    sortSortbyTitle->setFrame({88, 6, w - 176, 44});
    sortSortbyTitle->textAlignment = TextAlignment::Center;
    sortSortbyTitle->setFont(Font::named("SFProText-Medium", 17));
    for (auto v : std::initializer_list<ViewPtr>{CancelBtn, saveBtn, sortSortbyTitle}) sortView->addSubview(v);
    int row = 0;
    for (auto* pair : {&nameBtn, &createBtn, &modifyBtn, &kindBtn}) {
        auto& b = *pair;
        // The rows start at 56, 104, 152 and 200; the last ends at 248, where the row of the
        // switch begins.
        double y = 56 + 48 * row++;
        b->setFrame({16, y, w / 2, 48});
        VQButton::imagePositionStyle(*b, 0, 10);
        b->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
        b->setTitleColor(kGrey);
        b->setTitleColor(kTeal, ControlStateSelected);
        sortView->addSubview(b);
        auto ad = std::make_shared<Button>();
        // The name key, 10, gets direction button 20, and so on to 23. sortKindAction looks the
        // button up by this sum.
        ad->tag = b->tag + 10;
        ad->setFrame({w - 16 - 140, y, 140, 48});
        ad->contentHorizontalAlignment = ContentHorizontalAlignment::Right;
        ad->setTitleColor(kTeal);
        ad->titleLabel()->setFont(Font::named("SFProText-Regular", 15));
        // Only the chosen key shows its direction: viewDidLoad uncovers the first one,
        // sortKindAction moves it on.
        ad->setHidden(true);
        std::weak_ptr<Button> weak = ad;
        ad->addAction(ControlEventTouchUpInside, [this, weak](Control&) {
            if (auto me = weak.lock()) sortADAction(me);
        });
        sortView->addSubview(ad);
        (b == nameBtn ? nameAD : b == createBtn ? createAD : b == modifyBtn ? modifyAD : kindAD) = ad;
    }
    showsubtitleLbl->setFrame({16, 248, w - 100, 48});
    showsubtitleLbl->setFont(Font::named("SFProText-Regular", 17));
    showsubtitleLbl->setTextColor(kGrey);
    switchBtn->setFrame({w - 16 - 51, 256, 51, 31});
    sortView->addSubview(showsubtitleLbl);
    sortView->addSubview(switchBtn);
}

// One pair of direction buttons serves all four keys here, so nameAD and the other row buttons
// stay null on iPad.
void VQLayoutandSortVC::buildPad() {
    auto root = view();
    sortView = root;
    sortSortbyTitle->setFrame({16, 8, 222, 28});
    int row = 0;
    for (auto* pair : {&nameBtn, &createBtn, &modifyBtn, &kindBtn}) {
        auto& b = *pair;
        // The rows start at 40, 80, 120 and 160; the last ends at 196, above the sequence label at
        // 208.
        b->setFrame({16, 40 + 40.0 * row++, 222, 36});
        // The check mark of the chosen key stands clear of its title.
        b->titleEdgeInsets = {0, 6, 0, -6};
        b->setTitleColor(kGrey);
        b->setTitleColor(kTeal, ControlStateSelected);
        root->addSubview(b);
    }
    sequenceLbl->setFrame({16, 208, 222, 24});
    ascendingBtn = std::make_shared<Button>();
    desecndingBtn = std::make_shared<Button>();
    // The two buttons fill the 222 points between the margins: 16 to 124, a gap of 6, then 130 to
    // 238.
    ascendingBtn->setFrame({16, 234, 108, 32});
    desecndingBtn->setFrame({130, 234, 108, 32});
    for (auto& b : {ascendingBtn, desecndingBtn}) {
        b->titleEdgeInsets = {0, 4, 0, -4};  // the arrow of the chosen direction stands clear of its title
        std::weak_ptr<Button> weak = b;
        b->addAction(ControlEventTouchUpInside, [this, weak](Control&) {
            if (auto me = weak.lock()) sortADActioniPad(me);
        });
        root->addSubview(b);
    }
    // The switch's title may take two lines beside the switch; the buttons
    // below move down by what the second line needs (the sheet is kPadHeight high).
    showsubtitleLbl->setFrame({16, 266, 165, 42});
    showsubtitleLbl->numberOfLines = 2;
    // At the pop-over's text size the title fits beside the switch on one line.
    showsubtitleLbl->setFont(Font::named("SFProText-Regular", 15));
    switchBtn->setFrame({187, 271, 51, 31});
    // The switch's title ends at 266 + 42 = 308, and the buttons at 309 + 32 = 341, which leaves 4
    // points of the sheet's 345. A taller row above needs a larger kPadHeight.
    ipadCancelBtn->setFrame({16, 309, 100, 32});
    saveBtn->setFrame({138, 309, 100, 32});
    for (auto v : std::initializer_list<ViewPtr>{sortSortbyTitle, sequenceLbl, showsubtitleLbl, switchBtn,
                                                 ipadCancelBtn, saveBtn})
        root->addSubview(v);
}

void VQLayoutandSortVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The All Scans value; the iPad branch replaces it when the sheet edits the Search key set.
    switchBtn->setOn(VQUserDefaults::GetDataforKey("ShowSubtitle").asBool());
    showsubtitleLbl->setText(localizedText("Sort_ShowSub"));
    sortSortbyTitle->setText(localizedText("Alert_SortBy"));
    saveBtn->setTitle(localizedText("Button_Save"));
    CancelBtn->setTitle(localizedText("Button_Cancel"));
    ipadCancelBtn->setTitle(localizedText("Button_Cancel"));
    sequenceLbl->setText(localizedText("title_Sequence"));
    std::string stored;
    if (pad()) {
        for (auto& b : {nameBtn, createBtn, modifyBtn, kindBtn}) VQView::cornerRadius(*b, 8);
        ascendingBtn->setTitle(localizedText("Sort_Ascend"));
        desecndingBtn->setTitle(localizedText("Sort_Descending"));
        if (search()) {
            switchBtn->setOn(VQUserDefaults::GetDataforKey("SearchShowSubtitle").asBool());
            stored = VQUserDefaults::GetDataforKey("SearchSortBy").asString();
            adType = VQUserDefaults::GetDataforKey("SearchSortByAD").asBool();
        } else {
            stored = VQUserDefaults::GetDataforKey("AllScannerSortBy").asString();
            adType = VQUserDefaults::GetDataforKey("AllScannerSortByAD").asBool();
        }
        // A stored value that matches no button leaves sortBtn null and no row selected;
        // saveAction then leaves the stored key alone.
        for (auto& b : {nameBtn, createBtn, modifyBtn, kindBtn})
            if (stored == sortValue(b->tag, search())) {
                b->setSelected(true);
                sortBtn = b;
            }
        // adType true means ascending, and the two buttons are always set as opposites.
        ascendingBtn->setSelected(adType);
        desecndingBtn->setSelected(!adType);
        for (auto& [b, icon] : {std::pair{ascendingBtn, "icon_sort_ascending"}, {desecndingBtn, "icon_sort_descending"}}) {
            b->setTitleColor(kGrey);
            b->setTitleColor(kTeal, ControlStateSelected);
            // Set for the selected state alone, so the arrow goes with the chosen direction.
            b->setImage(teal(icon), ControlStateSelected);
        }
        // The rest deals with the phone's panel and its row buttons, which are null on iPad.
        return;
    }
    VQView::cornerRadius(*sortView, 12, RectCornerTopLeft | RectCornerTopRight);
    // The position comes to 248 + 48 + 12 = 308, below the switch's row and inside the 336 points
    // of the panel.
    VQView::kAddSeparatorY(*sortView, showsubtitleLbl->frame().maxY() + 12, VQColor::VQTableBgColor(), 12);
    stored = VQUserDefaults::GetDataforKey("AllScannerSortBy").asString();
    // sortBtn and ADBtn are set as a pair, so the direction button shown belongs to the selected
    // row.
    for (auto& [b, ad] : {std::pair{nameBtn, nameAD}, {createBtn, createAD}, {modifyBtn, modifyAD}, {kindBtn, kindAD}})
        if (stored == sortValue(b->tag, false)) {
            sortBtn = b;
            ADBtn = ad;
        }
    adType = VQUserDefaults::GetDataforKey("AllScannerSortByAD").asBool();
    // Dresses the hidden buttons too, so whichever row is chosen later already shows the current
    // direction.
    ADBtnType(adType);
    if (sortBtn) sortBtn->setSelected(true);
    if (ADBtn) ADBtn->setHidden(false);
    if (layoutBtn) layoutBtn->setSelected(true);
    // The starting colour for the dimming that viewWillAppear animates.
    view()->setBackgroundColor(Color::clear());
}

// Puts the panel just below the screen and animates it up. With a screen 812 high and a bottom
// inset of 34 the panel is 370 high and moves from y 812 to 442.
void VQLayoutandSortVC::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    if (pad()) return;
    Size screen = DeviceProfile::current().screenSize;
    // The controls are laid out from the panel's top, so the added inset is blank space that keeps
    // them above the screen's unsafe bottom edge.
    double height = kPanelHeight + windowInsets().bottom;
    sortView->setFrame({0, screen.height, screen.width, height});
    // This method can run more than once for the same view; the panel is added the first time
    // only.
    if (!sortView->superviewRaw()) view()->addSubview(sortView);
    auto panel = sortView;
    auto root = view();
    View::animate(0.3, [=] {
        root->setBackgroundColor(Color::black().withAlpha(0.2));
        panel->setFrame({0, screen.height - height, screen.width, height});
    });
}

// Sets arrow and title of all row buttons, not just the visible one, so they cannot disagree about
// the one shared adType.
void VQLayoutandSortVC::ADBtnType(bool ascending) {
    for (auto& b : {nameAD, createAD, modifyAD, kindAD}) {
        if (!b) continue;
        b->setImage(teal(ascending ? "icon_sort_ascending" : "icon_sort_descending"));
        b->setTitle(localizedText(ascending ? "Sort_Ascend" : "Sort_Descending"));
        VQButton::imagePositionStyle(*b, 1, 5);
    }
}

// Moves the choice to the tapped key. A tap on the key already chosen is ignored, so a choice
// cannot be taken back to none.
void VQLayoutandSortVC::sortKindAction(const std::shared_ptr<Button>& sender) {
    if (!sender || sender == sortBtn) return;
    // Flipping is enough here: the sender is known not to be the chosen button, and the old
    // sortBtn is known to be selected.
    sender->setSelected(!sender->isSelected());
    if (sortBtn) sortBtn->setSelected(!sortBtn->isSelected());
    sortBtn = sender;
    // Tag 11 leads to button 21. On iPad there is no such button and the work is done, since the
    // direction there does not hang on the row.
    auto next = pad() ? nullptr : std::dynamic_pointer_cast<Button>(sortView->viewWithTag(sender->tag + 10));
    if (!next) return;
    next->setSelected(ADBtn && ADBtn->isSelected());
    next->setHidden(false);
    // The old row's button goes out of sight; adType stays, so the new key keeps the direction.
    if (ADBtn && ADBtn != next) ADBtn->setHidden(true);
    ADBtn = next;
}

void VQLayoutandSortVC::sortADAction(const std::shared_ptr<Button>& sender) {
    ADBtn = sender;
    adType = !adType;
    ADBtnType(adType);
}

// The sender is not looked at: a tap on either button flips adType, and both are then set from it
// so that exactly one is selected.
void VQLayoutandSortVC::sortADActioniPad(const std::shared_ptr<Button>&) {
    adType = !adType;
    ascendingBtn->setSelected(adType);
    desecndingBtn->setSelected(!adType);
}

// The old button is cleared before the new one is set, so a second tap on the same button leaves
// it selected. A null sender leaves none chosen.
void VQLayoutandSortVC::sortClick(const std::shared_ptr<Button>& sender) {
    if (layoutBtn) layoutBtn->setSelected(false);
    layoutBtn = sender;
    if (sender) sender->setSelected(true);
}

void VQLayoutandSortVC::saveAction() {
    // With no key chosen (a stored value none of the four) the stored value
    // stays as it was: an empty one would empty the library's lists.
    std::string value = sortBtn ? sortValue(sortBtn->tag, search()) : "";
    const char* sortKey = search() ? "SearchSortBy" : "AllScannerSortBy";
    if (!value.empty()) VQUserDefaults::SaveData(value, sortKey);
    // Direction and switch are written even when no key is chosen.
    VQUserDefaults::SaveData(adType, search() ? "SearchSortByAD" : "AllScannerSortByAD");
    VQUserDefaults::SaveData(switchBtn->isOn(), search() ? "SearchShowSubtitle" : "ShowSubtitle");
    // Posted after the writes, so an observer that reads the settings on this notice finds the new
    // values.
    VQNotification::PostNotificationWithName("SortHadChange", foundation::Dictionary{{"isiPad", pad() ? 1 : 0}});
    if (!pad()) slideOut();
}

void VQLayoutandSortVC::cancelAction() {
    if (pad()) dismiss(true);
    else slideOut();
}

// The reverse of viewWillAppear, for the phone only. The controller is dismissed without animation
// at the end, since the slide has already taken the panel off the screen.
void VQLayoutandSortVC::slideOut() {
    Size screen = DeviceProfile::current().screenSize;
    auto panel = sortView;
    auto root = view();
    // Held by the completion block, so the controller lives until the slide has ended.
    auto me = self();
    View::animate(
        0.3,
        [=] {
            root->setBackgroundColor(Color::clear());
            panel->setFrame({0, screen.height, screen.width, kPanelHeight});
        },
        [me](bool) { me->dismiss(false); });
}
