/*
 * Lays out the views the library lists share and keeps a list's count line clear of the tab bar's
 * raised button. For that, countFooterHeight hands out the footer's height, fitCountFooter
 * measures the laid-out footer against the button, and a changed result makes the list reload so
 * the new height is used; placeCountLine then moves the line inside the footer. The headers and
 * the cell compute their frames in layoutSubviews from their bounds and public size fields. The
 * cell passes its taps to a weakly held delegate.
 */
#include "library/lists/VQListViews.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/TabBarController.h"
#include "platform/uikit/ViewController.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"

using namespace uikit;

namespace {
std::shared_ptr<SearchBar> clearSearchBar() {
    auto bar = std::make_shared<SearchBar>();
    bar->setBackgroundColor(Color::clear());
    // A clear background image leaves only the field, in its own colour, visible over the header.
    bar->setBackgroundImage(Image::fromColor(Color::clear(), {1, 1}));
    bar->setPlaceholder(localizedText("title_Search"));
    bar->searchFieldColor = VQColor::VQSearchBarColor();
    return bar;
}
}  // namespace

// ---- MMJCollectionView ----

MMJCollectionView::MMJCollectionView(const Rect& frame, CollectionViewFlowLayout layout)
    : CollectionView(frame, std::move(layout)) {
    setBackgroundColor(Color::rgb255(241, 241, 241));
    // With no automatic safe-area inset, contentInset is the whole inset, which fitCountFooter
    // relies on to find where the footer rests.
    contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
}

// The first reload gives fitCountFooter a current layout to measure; the second is needed only
// when the footer's growth changed. Both call the base class, as calling this override again would
// recurse.
void MMJCollectionView::reloadData() {
    CollectionView::reloadData();
    if (fitCountFooter()) CollectionView::reloadData();
    placeCountLine();
    if (!placeHolderView) return;
    bool empty = true;
    // Stops at the first section with an item. A list without sections counts as empty too.
    for (int s = 0; s < numberOfSections() && empty; ++s) empty = numberOfItems(s) == 0;
    if (empty) {
        if (!placeHolderView->superviewRaw()) addSubview(placeHolderView);
    } else {
        placeHolderView->removeFromSuperview();
    }
}

// The tab bar or the list's size can change without a reload, so the footer is measured again
// here. Reloading only on a change lets this settle; an unconditional reload would ask for layout
// again and again.
void MMJCollectionView::layoutSubviews() {
    CollectionView::layoutSubviews();
    if (fitCountFooter()) CollectionView::reloadData();
    placeCountLine();
}

MMJCollectionView::Cover MMJCollectionView::raisedCover() const {
    const double height = bounds().height();
    const ViewController* vc = viewController();
    const TabBarController* tabs = vc ? vc->tabBarController() : nullptr;
    const View* up = superviewRaw();
    // A bar that is missing or hidden covers nothing, and the list is visible to its full height.
    if (!tabs || !up || tabs->tabBarHiddenByPush() || !tabs->tabBarPtr() || tabs->tabBarPtr()->isHidden())
        return {0, height};
    const TabBar& bar = *tabs->tabBarPtr();
    // Both positions are taken in the superview, so the result is a place in the list's frame that
    // scrolling does not move.
    const double barTop = bar.convertRect(bar.bounds(), up).minY() - frame().minY();
    const double bottom = std::clamp(barTop, 0.0, height);
    // With a height of 800, a bar top of 750 and an overhang of 20, the visible bottom is 750 and
    // the button covers 20 points. A list only 720 high ends above the button, and the negative
    // result becomes 0.
    return {std::max(0.0, bottom - (barTop - bar.overhang())), bottom};
}

// Reads the footer's frame from the last layout, so it must run after one. Growth starts at zero
// and is worked out afresh, never added to the earlier growth.
bool MMJCollectionView::fitCountFooter() {
    // The count line keeps this far from what covers it.
    constexpr double kClearance = 8;
    const int last = numberOfSections() - 1;
    const Rect footer = last >= 0 ? frameForSupplementary(CollectionElementKindSectionFooter, last) : Rect{};
    double above = 0, below = 0;
    // Only a footer sized by countFooterHeight (the last may be a plain gap).
    const double base = countBase_;
    // The comparison includes the current growth, as that is what the footer was laid out with.
    // Passing the same base again changes nothing.
    if (base > 0 && std::abs(footer.height() - countFooterHeight(base)) < 0.01) {
        const Cover cover = raisedCover();
        if (cover.height > 0) {
            // At the end of the scroll the footer's bottom is the list's.
            const double gapBelow = base - VQSectionFooterView::kCountTop - VQSectionFooterView::kCountHeight;
            // A base of 60 leaves 60 - 16 - 20 = 24 points under the line; a cover of 40 needs 48,
            // so 24 are added below.
            below = std::max(0.0, cover.height + kClearance - gapBelow);
            // At rest, where the line would lie on screen.
            const double top = footer.minY() + VQSectionFooterView::kCountTop + contentInset.top;
            const double coverTop = cover.visibleBottom - cover.height;
            // The test uses the line's ungrown position, so earlier growth cannot make the answer
            // flip back and forth. With a visible bottom of 750 and a cover of 20, a line at 716
            // ends at 744 with its clearance, past 730, and is pushed down 34 points to 750, out
            // of sight. A line at 676 stays, and one at 750 or lower is already hidden.
            if (top + VQSectionFooterView::kCountHeight + kClearance > coverTop && top < cover.visibleBottom)
                above = std::ceil(cover.visibleBottom - top);
        }
    }
    const bool changed = above != footerAbove_ || below != footerBelow_;
    footerAbove_ = above;
    footerBelow_ = below;
    return changed;
}

void MMJCollectionView::placeCountLine() {
    const int last = numberOfSections() - 1;
    if (last < 0) return;
    auto footer = std::dynamic_pointer_cast<VQSectionFooterView>(supplementaryView(CollectionElementKindSectionFooter, last));
    // Only the growth above moves the line; the growth below is just room under it.
    const double top = VQSectionFooterView::kCountTop + footerAbove_;
    // Asking for layout only on a change keeps this from setting off a new pass each time the list
    // lays out.
    if (footer && footer->countTop != top) {
        footer->countTop = top;
        footer->setNeedsLayout();
    }
}

// ---- VQFolderHeaderView ----

VQFolderHeaderView::VQFolderHeaderView() {
    // topView groups the large title and the search field, so hiding it takes both away;
    // bottomView holds the strip and the section title.
    topView = std::make_shared<View>();
    bottomView = std::make_shared<View>();
    segView = std::make_shared<View>();
    segView->setBackgroundColor(VQColor::VQTableBgColor());
    titleLbl = std::make_shared<Label>();
    titleLbl->setFont(Font::boldSystem(32));
    titleLbl->setTextColor(VQColor::VQTitleColor());
    searchBar = clearSearchBar();
    sectionTitleLbl = std::make_shared<Label>();
    sectionTitleLbl->setFont(Font::named("SFProText-Medium", 13));
    sectionTitleLbl->setTextColor(Color::rgb255(69, 69, 69).withAlpha(0.5));
    addSubview(topView);
    topView->addSubview(titleLbl);
    topView->addSubview(searchBar);
    addSubview(bottomView);
    bottomView->addSubview(segView);
    bottomView->addSubview(sectionTitleLbl);
}

void VQFolderHeaderView::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    double w = bounds().width();
    topView->setFrame({0, 0, w, topViewHeight});
    titleLbl->setFrame({16, 0, w - 32, 44});
    searchBar->setFrame({8, 44, w - 16, searchBarHeight});
    // A hidden top part gives up its space, and the bottom part moves to the header's upper edge.
    double top = topView->isHidden() ? 0 : topViewHeight;
    bottomView->setFrame({0, top, w, bottomViewHeight});
    segView->setFrame({0, 0, w, segView->isHidden() ? 0 : segViewHeight});
    double segH = segView->isHidden() ? 0 : segViewHeight;
    // Takes what the strip leaves: a bottom part of 40 with a strip of 12 gives a title 28 high
    // that starts at 12.
    sectionTitleLbl->setFrame({sectionTitleLblLeft, segH, w - sectionTitleLblLeft - 16, bottomViewHeight - segH});
}

// ---- VQSectionFooterView ----

VQSectionFooterView::VQSectionFooterView() {
    countLbl = std::make_shared<Label>();
    countLbl->setFont(Font::named("SFProText-Regular", 13));
    countLbl->setTextColor(Color::rgb255(153, 153, 153));
    countLbl->textAlignment = TextAlignment::Center;
    addSubview(countLbl);
}

void VQSectionFooterView::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    // countTop is set by the list's placeCountLine, which then asks for this layout.
    countLbl->setFrame({0, countTop, bounds().width(), kCountHeight});
}

// ---- VQSectionHeaderView ----

VQSectionHeaderView::VQSectionHeaderView() {
    titleLbl = std::make_shared<Label>();
    titleLbl->setFont(Font::boldSystem(32));
    titleLbl->setTextColor(VQColor::VQTitleColor());
    searchBar = clearSearchBar();
    sectionTitleLbl = std::make_shared<Label>();
    sectionTitleLbl->setFont(Font::named("SFProText-Medium", 13));
    sectionTitleLbl->setTextColor(Color::rgb255(69, 69, 69).withAlpha(0.5));
    addSubview(titleLbl);
    addSubview(searchBar);
    addSubview(sectionTitleLbl);
}

void VQSectionHeaderView::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    double w = bounds().width();
    titleLbl->setFrame({16, 0, w - 32, 44});
    searchBar->setFrame({8, 44, w - 16, 44});
    // Tied to the lower edge, so the line keeps its place at the bottom whatever height the header
    // is given.
    sectionTitleLbl->setFrame({16, bounds().height() - 28, w - 32, 28});
}

// ---- VQiCloudCell ----

VQiCloudCell::VQiCloudCell() {
    bgView = std::make_shared<View>();
    bgView->setBackgroundColor(Color::white());
    titleLbl = std::make_shared<Label>();
    titleLbl->setFont(Font::named("SFProText-Medium", 16));
    desLbl = std::make_shared<Label>();
    desLbl->setFont(Font::named("SFProText-Regular", 13));
    desLbl->setTextColor(Color::rgb255(120, 120, 120));
    desLbl->numberOfLines = 2;
    desLbl->lineBreakMode = LineBreakMode::WordWrap;
    switchBtn = std::make_shared<Switch>();
    switchBtn->onTintColor = VQColor::VQMainColor();
    switchBtn->accessibilityIdentifier = "iCloudSwitch";
    // The cell owns the switch, so a shared pointer to the cell in this action would form a cycle;
    // the same goes for the close button.
    switchBtn->addAction(ControlEventValueChanged, [this](Control&) { switchBtnAction(); });
    closeBtn = std::make_shared<Button>();
    closeBtn->setTitle("\xC3\x97");  // ×
    closeBtn->setTitleColor(Color::rgb255(153, 153, 153));
    closeBtn->titleLabel()->setFont(Font::system(22));
    closeBtn->accessibilityIdentifier = "iCloudCloseBtn";
    closeBtn->addAction(ControlEventTouchUpInside, [this](Control&) { closeBtnAction(); });
    contentView()->addSubview(bgView);
    for (auto v : std::initializer_list<ViewPtr>{titleLbl, desLbl, switchBtn, closeBtn}) bgView->addSubview(v);
}

void VQiCloudCell::closeBtnAction() {
    // With the delegate gone the tap does nothing.
    if (auto d = delegate.lock()) d->iCloudCellBtnAction(closeBtn.get(), nullptr);
}

void VQiCloudCell::switchBtnAction() {
    if (auto d = delegate.lock()) d->iCloudCellBtnAction(nullptr, switchBtn.get());
}

void VQiCloudCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    Rect b = contentView()->bounds();
    // A cell of 375 by 100 gives, with the default margins, a card at (8, 8) of 343 by 92.
    Rect card{leftCon, topCon, b.width() - leftCon - rightCon, b.height() - topCon - bottomCon};
    bgView->setFrame(card);
    double w = card.width();
    closeBtn->setFrame({w - 36, 4, 32, 32});
    // On a card 343 wide the title ends at 244, the switch runs from 252 to 303 and the close
    // button from 307 to 339. The three widths depend on each other, so change them together.
    titleLbl->setFrame({16, 12, w - 16 - 51 - 48, 22});
    switchBtn->setFrame({w - 36 - 51 - 4, 10, 51, 31});
    desLbl->setFrame({16, 40, w - 32, card.height() - 48});
}

bool VQFolderHeaderView::titleUnder(const uikit::View& bar) const {
    // A header that has left the window has no position to compare and counts as scrolled away.
    if (!titleLbl->window() || titleLbl->isHidden()) return true;
    const uikit::Rect title = titleLbl->convertRect(titleLbl->bounds(), nullptr);
    const uikit::Rect under = bar.convertRect(bar.bounds(), nullptr);
    // Both edges are in window coordinates; the half point absorbs rounding.
    return title.maxY() <= under.maxY() + 0.5;
}
