/*
 * Builds the rows of the settings tables and a bottom sheet that offers two choices and Cancel. A
 * layout name given to a cell's constructor only decides which subviews are hidden; the layout
 * code then goes by those hidden flags, not by the name. The switch row's height and its text
 * frames come from the same measuring helpers, so the two have to change together. A switch
 * reports to its cell's delegate, while the sheet's buttons store the camera mode where that
 * applies and then pass a small number to clickBlock.
 */
#include "settings/VQSettingsCells.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Image.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"
#include "store/DataManager.h"
#include "store/Localization.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"

using uikit::Color;
using uikit::Font;
using uikit::Rect;

namespace {
Color titleGrey() { return Color{0.2, 0.2, 0.2, 1}; }

// Text up to 40 points high fits the standard row, since 40 + 2 * 6 = 52; anything taller makes
// the row grow.
constexpr double kRowHeight = 52, kRowMargin = 6;  // the margin above and below two lines of text
Font switchTitleFont() { return Font::named("SFProText-Regular", 17); }
Font switchSubtitleFont() { return Font::named("SFProText-Regular", 12); }
// With an icon the text starts at 56: the 16 margin, the 28 wide icon and a gap of 12.
double switchTextLeft(bool withLogo) { return withLogo ? 56 : 16; }
// Takes off the right margin of 16, the switch's 51 and a gap of 8, then the text's left edge. A
// row 375 wide leaves 284 without an icon and 244 with one.
double switchTextWidth(double rowWidth, bool withLogo) { return rowWidth - 16 - 51 - 8 - switchTextLeft(withLogo); }

// The heights of the title's line and of the subtitle's lines (two at most).
std::pair<double, double> switchTextHeights(const std::string& title, const std::string& subtitle, double width) {
    // Fractions are rounded up so that a frame of this height does not cut the text.
    return {std::ceil(uikit::boundingRect(title, switchTitleFont(), {width, 0}, 1).height),
            std::ceil(uikit::boundingRect(subtitle, switchSubtitleFont(), {width, 0}, 2).height)};
}

}  // namespace

// All the subviews are made for every layout, so callers can set any of them without a null check.
// A name that matches none of the layouts leaves only the title showing.
VQDefaultCell_Style::VQDefaultCell_Style(const std::string& layout) : uikit::TableViewCell(layout), layout_(layout) {
    auto& content = *contentView();
    content.setBackgroundColor(Color::white());
    textLabel()->setHidden(true);
    logo = std::make_shared<uikit::ImageView>();
    logo->setContentMode(uikit::ContentMode::ScaleAspectFit);
    MainTitle = std::make_shared<uikit::Label>();
    MainTitle->setFont(Font::named("SFProText-Regular", 17));
    MainTitle->setTextColor(titleGrey());
    SubTitle = std::make_shared<uikit::Label>();
    SubTitle->setFont(Font::named("SFProText-Regular", 15));
    SubTitle->setTextColor(Color::rgb255(153, 153, 153));
    SubTitle->textAlignment = uikit::TextAlignment::Right;
    // A title and a value too long to share the row wrap onto a second line.
    MainTitle->numberOfLines = 2;
    SubTitle->numberOfLines = 2;
    SelectImage = std::make_shared<uikit::ImageView>(uikit::Image::named("setting_icon_check"));
    SelectImage->setContentMode(uikit::ContentMode::ScaleAspectFit);
    SelectImage->setHidden(true);
    SelectImage->accessibilityIdentifier = "SelectImage";
    signImage = std::make_shared<uikit::ImageView>();
    signImage->setContentMode(uikit::ContentMode::ScaleAspectFit);
    intoImage = std::make_shared<uikit::ImageView>(uikit::Image::named("setting_icon_arrow"));
    intoImage->setContentMode(uikit::ContentMode::ScaleAspectFit);
    const bool withIcon = layout == "VQDefaultCell_Style";
    logo->setHidden(!withIcon);
    intoImage->setHidden(!(withIcon || layout == "VQDefaultCell_Style2" || layout == "VQDefaultCell_Style4"));
    SubTitle->setHidden(layout != "VQDefaultCell_Style2");
    signImage->setHidden(layout != "VQDefaultCell_Style4");
    for (auto v : std::initializer_list<uikit::ViewPtr>{logo, MainTitle, SubTitle, SelectImage, signImage, intoImage})
        content.addSubview(v);
}

// A hidden icon gives its room to the title, so hiding or showing a subview after construction
// needs a new layout pass to take effect.
void VQDefaultCell_Style::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    double x = 16;
    if (!logo->isHidden()) {
        logo->setFrame({16, (h - 28) / 2, 28, 28});
        x = 56;
    }
    intoImage->setFrame({w - 16 - 8, (h - 14) / 2, 8, 14});
    SelectImage->setFrame({w - 16 - 20, (h - 20) / 2, 20, 20});
    // Without an arrow, 44 points stay free on the right (16 margin, 20 check mark, 8 gap) even
    // while the check mark is hidden, so the title does not shift when the row is selected. With
    // an arrow it is 16 + 8 + 8 = 32.
    const double right = intoImage->isHidden() ? w - 44 : w - 32;
    if (!SubTitle->isHidden()) {
        // Title and value each on one line when the row holds both whole;
        // otherwise the value takes what it needs up to half the row and the
        // title the rest, and what does not fit wraps (a value broken at half
        // the row for no need left a piece of a word alone on its second line).
        const double room = right - 4 - 8 - x, half = (right - x) * 0.5 - 4;
        auto oneLine = [h](const uikit::Label& l) {
            return std::ceil(uikit::boundingRect(l.text(), l.font(), {0, h}, 1).width);
        };
        const double need = oneLine(*SubTitle);
        // In a row 375 wide with no icon but an arrow, room is 315 and half is 159.5. A value of
        // 200 beside a title of 100 keeps its 200. Beside a title of 150 the sum is 350, so the
        // value is cut to 159.5 and the title gets 155.5. A value of 80 beside a title of 300
        // keeps 80, and the title wraps in 235.
        const double valueWidth = need + oneLine(*MainTitle) <= room ? need : std::min(half, need);
        SubTitle->setFrame({right - 4 - valueWidth, 0, valueWidth, h});
        MainTitle->setFrame({x, 0, right - 4 - valueWidth - 8 - x, h});
    } else if (!signImage->isHidden()) {
        MainTitle->setFrame({x, 0, (right - x) * 0.5, h});
        signImage->setFrame({right - 100, 6, 96, h - 12});
    } else {
        MainTitle->setFrame({x, 0, right - x, h});
    }
}

// Selecting leaves the title's colour to the caller; deselecting puts the grey back, which also
// clears a colour left on a reused cell.
void VQDefaultCell_Style::setIsSelect(bool on) {
    isSelect_ = on;
    SelectImage->setHidden(!on);
    if (!on) MainTitle->setTextColor(titleGrey());
}

// Independent of the check mark: this only tints the background, and a row can be chosen,
// selected, both or neither.
void VQDefaultCell_Style::setIsChoose(bool on) {
    isChoose_ = on;
    contentView()->setBackgroundColor(on ? Color::rgb255(0, 196, 180).withAlpha(0.07) : Color::white());
}

VQSwitchCell_Style::VQSwitchCell_Style(const std::string& layout) : uikit::TableViewCell(layout), layout_(layout) {
    auto& content = *contentView();
    content.setBackgroundColor(Color::white());
    textLabel()->setHidden(true);
    logo = std::make_shared<uikit::ImageView>();
    logo->setContentMode(uikit::ContentMode::ScaleAspectFit);
    logo->setHidden(layout != "VQSwitchCell_Style2");
    MainTitle = std::make_shared<uikit::Label>();
    MainTitle->setFont(switchTitleFont());
    MainTitle->setTextColor(titleGrey());
    SubTitle = std::make_shared<uikit::Label>();
    SubTitle->setFont(switchSubtitleFont());
    SubTitle->setTextColor(Color::rgb255(153, 153, 153));
    SubTitle->numberOfLines = 2;
    SubTitle->setHidden(layout == "VQSwitchCell_Style");
    SwitchBtn = std::make_shared<uikit::Switch>();
    SwitchBtn->onTintColor = VQColor::VQMainColor();
    SwitchBtn->accessibilityIdentifier = "SwitchBtn";
    // The action holds a plain pointer because the cell owns the switch, and a shared one would
    // keep both alive for good. The switch must therefore not send its action after the cell is
    // gone.
    auto* raw = this;
    SwitchBtn->addAction(uikit::ControlEventValueChanged, [raw](uikit::Control&) { raw->SwitchAction(); });
    for (auto v : std::initializer_list<uikit::ViewPtr>{logo, MainTitle, SubTitle, SwitchBtn}) content.addSubview(v);
}

void VQSwitchCell_Style::layoutSubviews() {
    uikit::TableViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    const double x = switchTextLeft(!logo->isHidden());
    if (!logo->isHidden()) logo->setFrame({16, (h - 28) / 2, 28, 28});
    SwitchBtn->setFrame({w - 16 - 51, (h - 31) / 2, 51, 31});
    // This has to be the width rowHeight measures with, or the subtitle could wrap to more lines
    // here than the row has room for.
    const double tw = switchTextWidth(w, !logo->isHidden());
    if (SubTitle->isHidden()) {
        MainTitle->setFrame({x, 0, tw, h});
    } else {
        // The title's line over the subtitle's lines, the pair centred in the
        // row (rowHeight gives it the room).
        const auto [titleH, subH] = switchTextHeights(MainTitle->text(), SubTitle->text(), tw);
        // With a title of 21 and a subtitle of 15 in a row of 52, the text starts at 8. A row too
        // low for its text starts it at 0 rather than above the row.
        const double top = std::max(0.0, (h - titleH - subH) / 2);
        MainTitle->setFrame({x, top, tw, titleH});
        SubTitle->setFrame({x, top + titleH, tw, subH});
    }
}

// Measures the texts the cell holds now, so title and subtitle must be set before the height is
// asked for.
double VQSwitchCell_Style::rowHeight(double width) const {
    if (SubTitle->isHidden() || SubTitle->text().empty()) return kRowHeight;
    const auto [titleH, subH] =
        switchTextHeights(MainTitle->text(), SubTitle->text(), switchTextWidth(width, !logo->isHidden()));
    // A title of 21 with a subtitle of 15 needs 48 and stays at 52; with a subtitle of 30 it needs
    // 63.
    return std::max(kRowHeight, titleH + subH + 2 * kRowMargin);
}

// General rows, and a null cell, fail the cast and get the standard height.
double settingsRowHeight(const uikit::TableViewCellPtr& cell, double width) {
    auto* row = dynamic_cast<const VQSwitchCell_Style*>(cell.get());
    return row ? row->rowHeight(width) : kRowHeight;
}

void VQSwitchCell_Style::SwitchAction() {
    // The delegate is held weakly; once it is gone the change is dropped, though the switch keeps
    // its new position.
    if (auto d = delegte.lock()) d->SwitchValueHasChanged(*SwitchBtn, *this);
}

void removeRowSeparators(uikit::TableViewCell& cell) {
    // Collected first, because removing a view changes the list being walked.
    std::vector<uikit::ViewPtr> old;
    for (const auto& v : cell.contentView()->subviews())
        if (v->tag == VQView::kSeparatorTag) old.push_back(v);
    for (auto& v : old) v->removeFromSuperview();
}

// Does not clear earlier lines, so a reused cell needs removeRowSeparators first or its lines pile
// up.
void addRowSeparator(uikit::TableViewCell& cell, double width, double height) {
    // The title starts after the icon when the row has one.
    double x = 16;
    if (auto* d = dynamic_cast<VQDefaultCell_Style*>(&cell); d && !d->logo->isHidden()) x = 56;
    if (auto* s = dynamic_cast<VQSwitchCell_Style*>(&cell); s && !s->logo->isHidden()) x = 56;
    auto line = VQView::kAddSeparatorFrame(*cell.contentView(), {x, height - 1, width - x, 1}, VQColor::VQSegColor());
    line->autoresizingMask = uikit::AutoresizingFlexibleWidth;
}

void registerSettingsCells(uikit::TableView& table) {
    // The identifier doubles as the layout name here. The list's own identifier below is not a
    // layout name, so its maker passes the real one; otherwise the icon and arrow would stay
    // hidden.
    for (const char* name : {"VQDefaultCell_Style", "VQDefaultCell_Style2", "VQDefaultCell_Style3", "VQDefaultCell_Style4"})
        table.registerCell(name, [](const std::string& id) { return std::make_shared<VQDefaultCell_Style>(id); });
    // The list's own identifier for the plain icon rows.
    table.registerCell("VQDefaultCell_StyleID",
                       [](const std::string&) { return std::make_shared<VQDefaultCell_Style>("VQDefaultCell_Style"); });
    for (const char* name : {"VQSwitchCell_Style", "VQSwitchCell_Style1", "VQSwitchCell_Style2"})
        table.registerCell(name, [](const std::string& id) { return std::make_shared<VQSwitchCell_Style>(id); });
}

// ---- the bottom sheet ----

std::shared_ptr<VQSettingAlertView> VQSettingAlertView::make(const Rect& frame, const std::string& nibName) {
    std::shared_ptr<VQSettingAlertView> v(new VQSettingAlertView());
    // The frame must be set before build, which reads the width once and places everything at
    // fixed positions.
    v->setFrame(frame);
    v->build();
    if (nibName == "VQCameraModeView") v->setupCameraMode();
    return v;
}

// From the top: header 0 to 48, choices 48 to 92 and 92 to 136, a gap of 8, then Cancel 144 to
// 196. With kHeight at 204, 8 points of background remain below.
void VQSettingAlertView::build() {
    const double w = bounds().width();
    setBackgroundColor(VQColor::VQTableBgColor());
    topBgView = std::make_shared<uikit::View>(Rect{0, 0, w, 48});
    topBgView->setBackgroundColor(Color::white());
    titleLbl = std::make_shared<uikit::Label>(Rect{0, 0, w, 48});
    titleLbl->textAlignment = uikit::TextAlignment::Center;
    titleLbl->setFont(Font::named("SFProText-Medium", 15));
    titleLbl->setTextColor(Color::rgb255(153, 153, 153));
    topBgView->addSubview(titleLbl);
    addSubview(topBgView);
    auto choice = [&](double y, int tag, std::shared_ptr<uikit::ImageView>& check) {
        auto b = std::make_shared<uikit::Button>();
        b->setFrame({0, y, w, 44});
        b->setBackgroundColor(Color::white());
        b->tag = tag;
        check = std::make_shared<uikit::ImageView>(uikit::Image::named("setting_icon_check"));
        check->setFrame({w - 40, y + 12, 20, 20});
        check->setHidden(true);
        addSubview(b);
        // Added after the button, as its sibling, so that the check mark is drawn over the
        // button's white background.
        addSubview(check);
        auto* raw = this;
        b->addAction(uikit::ControlEventTouchUpInside, [raw](uikit::Control& c) {
            raw->BtnAction(static_cast<uikit::Button&>(c));
        });
        return b;
    };
    singleBtn = choice(48, 10, singleImage);
    batchBtn = choice(92, 11, batchImage);
    cancelBtn = std::make_shared<uikit::Button>();
    cancelBtn->setFrame({0, 144, w, 52});
    cancelBtn->setBackgroundColor(Color::white());
    cancelBtn->tag = 12;
    cancelBtn->setTitle(localizedText("Button_Cancel"));
    cancelBtn->titleLabel()->setFont(Font::named("SFProText-Medium", 18));
    cancelBtn->setTitleColor(titleGrey());
    auto* raw = this;
    cancelBtn->addAction(uikit::ControlEventTouchUpInside,
                         [raw](uikit::Control& c) { raw->BtnAction(static_cast<uikit::Button&>(c)); });
    addSubview(cancelBtn);
}

void VQSettingAlertView::setupCameraMode() {
    titleLbl->setText(localizedText("Setting_Opencaremawith"));
    singleBtn->setTitle(localizedText("Setting_Singlemode"));
    batchBtn->setTitle(localizedText("Setting_Batchmode"));
    VQView::kAddSeparatorY(*topBgView, 48, VQColor::VQSegColor());
    VQView::kAddSeparatorY(*singleBtn, 44, VQColor::VQSegColor());
    for (auto& b : {singleBtn, batchBtn}) b->titleLabel()->setFont(Font::named("SFProText-Regular", 17));
    auto setting = VQUserClass::Setting();
    // A stored 1 means single mode; any other value, or no settings row, marks batch mode.
    const bool single = setting && setting->openCameraWith() == 1;
    singleBtn->setTitleColor(single ? VQColor::VQMainColor() : titleGrey());
    batchBtn->setTitleColor(single ? titleGrey() : VQColor::VQMainColor());
    singleImage->setHidden(!single);
    batchImage->setHidden(single);
}

// Call it with "backup" after make, since it overwrites the camera texts and marks. The stored
// name also keeps BtnAction from writing the camera mode.
void VQSettingAlertView::setName(const std::string& name) {
    name_ = name;
    if (name != "backup") return;
    titleLbl->setText(localizedText("Alert_Cloud"));
    singleBtn->setTitle(localizedText("bp_Dropbox"));
    batchBtn->setTitle(localizedText("bp_google"));
    singleBtn->setTitleColor(titleGrey());
    batchBtn->setTitleColor(titleGrey());
    singleImage->setHidden(true);
    batchImage->setHidden(true);
}

void VQSettingAlertView::BtnAction(uikit::Button& sender) {
    if (name_ != "backup") {
        if (auto setting = VQUserClass::Setting()) {
            // Cancel has tag 12 and matches neither case, so the mode stays as it was.
            if (sender.tag == 10) setting->setOpenCameraWith(1);
            else if (sender.tag == 11) setting->setOpenCameraWith(0);
        }
        DataManager::shareInstance()->save();
    }
    // Tags 10, 11 and 12 arrive as 0, 1 and 2. In camera mode this differs from the stored value:
    // single mode stores 1 but reports 0. The mode is already set when the block runs, and closing
    // the sheet is left to the block.
    if (clickBlock) clickBlock(sender.tag - 10);
}

void VQSettingAlertView::SaveAction() {
    // build makes no emailField, so nothing happens until both the field and the block have been
    // set from outside.
    if (contentBlock && emailField) contentBlock(emailField->text());
}
