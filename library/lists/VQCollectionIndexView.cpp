/*
 * Draws a column of section titles down the right edge of a collection view and keeps the two in
 * step. A touch on a title highlights it, shows a bubble with its text and scrolls the list to the
 * section of the same index; scrolling the list highlights the title of the first section in
 * sight. Titles and sections are matched by index alone, so both must have the same order. The
 * titles come from one static array, which should be filled before the first layout, since that
 * pass builds the layers and later ones only move them.
 */
#include "library/lists/VQCollectionIndexView.h"

#include <cmath>
#include <numbers>

using namespace uikit;

void VQImpactFeedbackGenerator::impactOccurred() {
    // Counted before the hook runs, so the hook already sees the new total; an empty hook is
    // skipped.
    ++impacts;
    if (hook) hook();
}

std::vector<std::string>& VQCollectionIndexView::dataSource() {
    // One array serves every index view, so changing it also shifts the geometry that freeSpace()
    // gives each of them.
    static std::vector<std::string> titles;
    return titles;
}

VQCollectionIndexView::VQCollectionIndexView(const std::shared_ptr<CollectionView>& list,
                                             std::shared_ptr<VQCollectionIndexViewConfiguration> config)
    : View(list ? list->frame() : Rect{}), collectionView(list), config_(std::move(config)) {
    // With this default, and setConfig() ignoring null, config_ can be dereferenced elsewhere
    // without a check.
    if (!config_) config_ = std::make_shared<VQCollectionIndexViewConfiguration>();
    setBackgroundColor(Color::clear());
}

std::shared_ptr<VQCollectionIndexView> VQCollectionIndexView::make(
    const std::shared_ptr<CollectionView>& list, std::shared_ptr<VQCollectionIndexViewConfiguration> config) {
    auto bar = std::make_shared<VQCollectionIndexView>(list, std::move(config));
    if (list) {
        // The observer is added here because the constructor has no shared_ptr to itself yet. The
        // weak capture keeps the callback from owning the bar.
        std::weak_ptr<VQCollectionIndexView> weak = bar;
        list->addContentOffsetObserver(bar, [weak](ScrollView&) {
            if (auto b = weak.lock()) b->contentOffsetChanged();
        });
    }
    return bar;
}

VQCollectionIndexView::~VQCollectionIndexView() {
    if (auto list = collectionView.lock()) list->removeContentOffsetObserver(this);
}

void VQCollectionIndexView::setConfig(std::shared_ptr<VQCollectionIndexViewConfiguration> config) {
    if (!config || config == config_) return;
    config_ = std::move(config);
    auto layers = layer().sublayers();
    // An empty layer is what makes layoutSubviews() build the titles again, now with the new
    // configuration.
    for (auto& l : layers) l->removeFromSuperlayer();
    textLayerArray.clear();
    setNeedsLayout();
}

// Height left over once the titles and the gaps between them are placed; it turns negative when
// they don't fit. With 10 titles of height 20, spacing 5 and bounds of 400, it is 400 - 200 - 45 =
// 155.
double VQCollectionIndexView::freeSpace() const {
    double n = double(dataSource().size());
    double h = config_->itemSize.height, s = config_->itemSpacing;
    return std::floor(bounds().height() - n * h - std::max(0.0, n - 1) * s);
}

Rect VQCollectionIndexView::titleFrame(long i) const {
    double w = config_->itemSize.width, h = config_->itemSize.height, s = config_->itemSpacing;
    // Half the free space goes above the first title, which centres the column: with 155 free,
    // height 20 and spacing 5, title 2 starts at 77.5 + 40 + 10 = 127.5.
    return {bounds().width() - w, freeSpace() * 0.5 + double(i) * h + double(i) * s, w, h};
}

const std::shared_ptr<View>& VQCollectionIndexView::indicator() {
    if (indicator_) return indicator_;
    double r = config_->indicatorRadius;
    indicator_ = std::make_shared<View>(Rect{0, 0, 3 * r, 2 * r});
    indicator_->setBackgroundColor(config_->indicatorBackgroundColor);
    indicator_->setAlpha(0);
    indicator_->addSubview(bigTextLabel());
    // A round bubble whose point faces the titles.
    auto shape = std::make_shared<ShapeLayer>();
    // The tip lies where the circle's tangents at 45 and 315 degrees meet, 1.414 r right of the
    // centre (r, r). The arc runs between those two points round the left side, so the outline has
    // no corner but the tip.
    shape->path.moveTo({2.414 * r, r});
    shape->path.lineTo({1.707 * r, 1.707 * r});
    shape->path.addArc({r, r}, r, std::numbers::pi / 4, 7 * std::numbers::pi / 4, true);
    shape->path.close();
    indicator_->layer().mask = shape;
    return indicator_;
}

const std::shared_ptr<Label>& VQCollectionIndexView::bigTextLabel() {
    if (bigTextLabel_) return bigTextLabel_;
    double r = config_->indicatorRadius;
    bigTextLabel_ = std::make_shared<Label>(Rect{0, 0, 2 * r, 2 * r});
    bigTextLabel_->setBackgroundColor(config_->indicatorBackgroundColor);
    bigTextLabel_->setTextColor(config_->indicatorTextColor);
    bigTextLabel_->textAlignment = TextAlignment::Center;
    // 1.414 r is the side of the square that fits inside the circle; a radius of 25 gives a font
    // size of 36.
    bigTextLabel_->setFont(Font::system(std::ceil(r * 1.414)));
    bigTextLabel_->layer().cornerRadius = r;
    bigTextLabel_->setClipsToBounds(true);
    return bigTextLabel_;
}

void VQCollectionIndexView::layoutSubviews() {
    View::layoutSubviews();
    auto list = collectionView.lock();
    if (!list) return;
    // Must precede any titleFrame() call, which works from the bounds.
    setFrame({0, 0, list->frame().width(), list->frame().height()});
    if (!layer().sublayers().empty()) {
        for (auto& t : textLayerArray) t->frame = titleFrame(t->index);
        return;
    }
    textLayerArray.clear();
    const auto& titles = dataSource();
    for (size_t i = 0; i < titles.size(); ++i) {
        auto t = std::make_shared<VQTextLayer>();
        t->index = long(i);
        t->font = Font::system(12);
        t->alignmentMode = TextAlignment::Center;
        t->string = titles[i];
        t->frame = titleFrame(long(i));
        t->cornerRadius = config_->itemSize.width * 0.5;
        t->masksToBounds = true;
        layer().addSublayer(t);
        textLayerArray.push_back(t);
    }
    selectTitle(0);
    addSubview(indicator());
}

// Repaints every title, so an index without a title leaves none highlighted.
void VQCollectionIndexView::selectTitle(long index) {
    for (auto& t : textLayerArray) {
        bool on = t->index == index;
        t->backgroundColor = on ? config_->itemSelectedBackgroundColor : config_->itemBackgroundColor;
        t->foregroundColor = on ? config_->itemSelectedTextColor : config_->itemTextColor;
    }
    setNeedsDisplay();
}

void VQCollectionIndexView::touched(const Touch& touch) {
    // Set before scrollToSection() moves the list, so that contentOffsetChanged() doesn't replace
    // the touched title with one of its own choice.
    isTouched = true;
    Point p = touch.locationIn(this);
    // The strip spans the full width, so only the finger's height counts and a drag may stray
    // sideways off the column. In a gap between titles nothing matches and the last choice stays.
    Rect line{0, p.y, bounds().width(), 1};
    for (auto& t : textLayerArray) {
        if (!t->frame.intersects(line)) continue;
        // Moves within one title stop here, which avoids a repeated impact and scroll.
        if (t->index == touchedIndex) return;
        selectTitle(t->index);
        touchedIndex = t->index;
        impact_.impactOccurred();
        auto& bubble = indicator();
        double w = bounds().width();
        // Puts the bubble's right edge against the column: with width 400, a bubble of 75 and
        // titles of 20, the centre is 342.5 and the bubble spans 305 to 380.
        bubble->setCenter({w - bubble->frame().width() * 0.5 - config_->itemSize.width, t->frame.midY()});
        bigTextLabel()->setText(t->string);
        bubble->setAlpha(1);
        scrollToSection(t->index);
        return;
    }
}

void VQCollectionIndexView::touchesBegan(const Touch& t) { touched(t); }
void VQCollectionIndexView::touchesMoved(const Touch& t) { touched(t); }

void VQCollectionIndexView::touchesEnded(const Touch&) {
    indicator()->setAlpha(0);
    // From here on, scrolling drives the highlight again.
    isTouched = false;
}

void VQCollectionIndexView::touchesCancelled(const Touch& t) { touchesEnded(t); }

void VQCollectionIndexView::scrollToSection(long section) {
    auto list = collectionView.lock();
    if (!list || section < 0 || section >= list->numberOfSections()) return;
    int k = int(section);
    // An empty section has no first item to take a frame from, so the list stays where it is.
    if (list->numberOfItems(k) == 0) return;
    Rect item = list->frameForItem({k, 0});
    Rect header = list->frameForSupplementary(CollectionElementKindSectionHeader, k);
    // Stops a header's height short of the item so the header stays visible: an item at 540 under
    // a header of 40 gives an offset of 500.
    if (header.height() > 0) list->setContentOffset({item.x(), item.y() - header.height()});
    else list->scrollToItem({k, 0}, ScrollPosition::Top, false);
}

void VQCollectionIndexView::contentOffsetChanged() {
    if (isTouched) return;
    auto list = collectionView.lock();
    if (!list) return;
    // The first section with an item in sight (worked out from the layout, as
    // the visible cells may not have followed the offset yet).
    Rect shown{list->contentOffset(), list->bounds().size};
    // Sections are tried in order and the first hit wins; if no item is in sight, the highlight is
    // left alone.
    for (int k = 0; k < list->numberOfSections(); ++k)
        for (int i = 0; i < list->numberOfItems(k); ++i)
            if (list->frameForItem({k, i}).intersects(shown)) return selectTitle(k);
}

ViewPtr VQCollectionIndexView::hitTest(Point p) {
    auto hit = View::hitTest(p);
    // The view covers the whole list, so touches on it outside the title column are given up with
    // null to let the list beneath receive them. Hits on a subview pass through unchanged.
    if (hit.get() != this) return hit;
    double w = config_->itemSize.width, free = freeSpace();
    Rect column{bounds().width() - w, free * 0.5, w, bounds().height() - free};
    return column.contains(p) ? hit : nullptr;
}
