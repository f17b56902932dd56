/*
 * Turns a data source's sections and items into a flow layout and keeps live views for the part in
 * sight. computeLayout asks the data source and delegate for counts and sizes and stores the
 * frames in sections_; layoutVisible compares those frames with the bounds, sends views that left
 * to the reuse pools and asks the data source for those that entered. Scrolling runs just the
 * second step, while reloads, a finished move and a changed cross size run both. No cell is
 * requested until reloadData has run once. Selection and the interactive move are kept as index
 * paths and applied to cells during layoutVisible.
 */
#include "platform/uikit/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/uikit/Layouts.h"

namespace uikit {

// The header's extern declarations give these constants external linkage; a namespace-scope const
// would otherwise be local to this file.
const char* const CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
const char* const CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

namespace {
// A function-local static is built on first use, so a hook can be installed during the start-up of
// another file without depending on initialisation order.
CollectionView::ReloadHook& reloadHook() {
    static CollectionView::ReloadHook h;
    return h;
}
}  // namespace

// The content view is created here and not replaced afterwards, so layoutSubviews can use it
// without a null check.
CollectionViewCell::CollectionViewCell() {
    contentView_ = std::make_shared<View>();
    addSubview(contentView_);
}

// Updates the flag and, if there is one, the selected background. A selectedBackgroundView
// assigned later gets its hidden state from layoutSubviews, which reads the same flag.
void CollectionViewCell::setSelected(bool on) {
    selected_ = on;
    if (selectedBackgroundView) selectedBackgroundView->setHidden(!on);
    markDisplayDirty();
}

void CollectionViewCell::layoutSubviews() {
    View::layoutSubviews();
    contentView_->setFrame(bounds());
    if (backgroundView) {
        // The background fields are public and can be assigned at any time, so each view is
        // adopted here on the first layout after assignment. Index 0 puts the plain background
        // beneath everything else.
        if (backgroundView->superviewRaw() != this) insertSubview(backgroundView, 0);
        backgroundView->setFrame(bounds());
    }
    if (selectedBackgroundView) {
        // Inserting directly below the content view places the selected background above the plain
        // one, so it covers that one while the cell is selected.
        if (selectedBackgroundView->superviewRaw() != this) insertSubviewBelow(selectedBackgroundView, contentView_.get());
        selectedBackgroundView->setFrame(bounds());
        selectedBackgroundView->setHidden(!selected_);
    }
}

CollectionView::CollectionView() { setupCollection(); }
CollectionView::CollectionView(const Rect& frame, CollectionViewFlowLayout l) : ScrollView(frame), layout(l) {
    setupCollection();
}

void CollectionView::setupCollection() {
    setBackgroundColor(Color::black());
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) { handleTap(g); });
    // Touches still reach the views inside a cell, so a control there can work alongside tap
    // selection.
    tap->cancelsTouchesInView = false;
    addGestureRecognizer(tap);
}

// The delegate is stored twice: collectionDelegate_ keeps the full type for layout and selection
// questions, and the inherited delegate field serves scrolling. Assigning the inherited field
// alone would leave the collection questions unanswered.
void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
    collectionDelegate_ = d;
    delegate = d;
}

// One hook serves every collection view in the process. Passing an empty function removes it,
// since reloadData tests the hook before calling it.
void CollectionView::setReloadHook(ReloadHook hook) { reloadHook() = std::move(hook); }

void CollectionView::setBackgroundView(ViewPtr v) {
    if (backgroundView_ == v) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) {
        // The background stays at index 0; layoutVisible counts on that when it inserts cells at
        // index 1.
        insertSubview(backgroundView_, 0);
        backgroundView_->setFrame(bounds());
    }
}

void CollectionView::registerCell(const std::string& id, CellFactory f) { cellFactories_[id] = std::move(f); }

// Registers a factory that loads the named layout for each new cell. A root that is already a cell
// is used directly, and any other root is wrapped in a plain cell's content view. If loading fails
// the factory returns null, which dequeueReusableCell passes on. The name is captured by value
// because the factory outlives this call.
void CollectionView::registerCellLayout(const std::string& id, const std::string& layoutName) {
    cellFactories_[id] = [layoutName]() -> CollectionViewCellPtr {
        auto r = Layouts::load(layoutName);
        if (!r) return nullptr;
        if (auto c = std::dynamic_pointer_cast<CollectionViewCell>(r->root)) return c;
        auto cell = std::make_shared<CollectionViewCell>();
        cell->contentView()->addSubview(r->root);
        return cell;
    };
}

void CollectionView::registerSupplementary(const std::string& kind, const std::string& id, SupplementaryFactory f) {
    suppFactories_[kind + "/" + id] = std::move(f);
}

// Takes the most recently recycled cell if the pool has one, otherwise runs the registered
// factory. prepareForReuse is called on pooled cells only, not on new ones. The result is null
// when nothing is registered or the factory fails.
CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& id, const IndexPath&) {
    auto& pool = reusePool_[id];
    if (!pool.empty()) {
        auto c = pool.back();
        pool.pop_back();
        c->prepareForReuse();
        return c;
    }
    auto it = cellFactories_.find(id);
    if (it == cellFactories_.end()) {
        foundation::Log("could not dequeue a cell with identifier " + id + " - no class or layout registered");
        return nullptr;
    }
    auto c = it->second();
    // Recycling files a cell under this identifier, so it must match the pool that is searched
    // here.
    if (c) c->reuseIdentifier = id;
    return c;
}

// Works like dequeueReusableCell, except that pools and factories are keyed by kind and identifier
// joined with a slash, and an unregistered key gives null without a log line. The joined key also
// becomes the view's reuseIdentifier, so recycling finds the same pool.
std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& id,
                                                                                         const IndexPath&) {
    std::string key = kind + "/" + id;
    auto& pool = suppPool_[key];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto it = suppFactories_.find(key);
    if (it == suppFactories_.end()) return nullptr;
    auto v = it->second();
    if (v) v->reuseIdentifier = key;
    return v;
}

size_t CollectionView::reuseQueueSize(const std::string& id) const {
    // A lookup with find keeps this method const and adds no empty pool for an unknown identifier.
    auto it = reusePool_.find(id);
    return it == reusePool_.end() ? 0 : it->second.size();
}

// Empties the screen into the pools. Callers run it before computeLayout, because cells are
// matched by index path and a path may mean a different item after the data changes.
void CollectionView::recycleAll() {
    for (auto& [ip, c] : visible_) {
        c->removeFromSuperview();
        c->setSelected(false);
        reusePool_[c->reuseIdentifier].push_back(c);
    }
    visible_.clear();
    for (auto& [k, v] : visibleSupp_) {
        v->removeFromSuperview();
        suppPool_[v->reuseIdentifier].push_back(v);
    }
    visibleSupp_.clear();
}

void CollectionView::reloadData() {
    // The hook runs before anything is recycled, so it still sees the old cells, selection and
    // frames.
    if (auto& h = reloadHook()) h(*this);
    recycleAll();
    selected_.clear();
    moving_.reset();
    // From here on layoutVisible and layoutSubviews do their work; before the first reload
    // layoutVisible returns at once.
    loaded_ = true;
    computeLayout();
    layoutVisible();
}

// Rebuilds every section whatever list is passed. Unlike reloadData it keeps the selection and
// does not call the hook.
void CollectionView::reloadSections(const std::vector<int>&) {
    recycleAll();
    computeLayout();
    layoutVisible();
}

void CollectionView::reloadItems(const std::vector<IndexPath>&) { reloadSections({}); }

int CollectionView::numberOfItems(int section) const {
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[section].items.size());
}

// Rebuilds all section frames from nothing. `pos` advances along the scroll axis through header,
// leading inset, lines, trailing inset and footer. In a vertical layout, a header of 30, insets of
// 10, two lines of 50 with spacing 10 and no footer add up to 30 + 10 + 50 + 10 + 50 + 10 = 160. A
// section without items still takes up its header, insets and footer.
void CollectionView::computeLayout() {
    sections_.clear();
    indexTitles_.clear();
    auto ds = dataSource.lock();
    auto d = collectionDelegate_.lock();
    bool vertical = layout.scrollDirection == ScrollDirection::Vertical;
    double W = bounds().width(), H = bounds().height();
    double pos = 0;  // along the scroll axis
    // Without a data source there are zero sections, so the loop body can use ds unchecked. A
    // negative count is treated as zero.
    int ns = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    double cross = vertical ? W : H;
    for (int s = 0; s < ns; ++s) {
        SectionLayout L;
        Size hs = d ? d->referenceSizeForHeader(*this, s) : Size{-1, -1};
        // A negative width alone selects the layout's size, so a delegate that wants no header
        // must answer zero rather than a negative value.
        if (hs.width < 0) hs = layout.headerReferenceSize;
        Size fs = d ? d->referenceSizeForFooter(*this, s) : Size{-1, -1};
        if (fs.width < 0) fs = layout.footerReferenceSize;
        EdgeInsets in = layout.sectionInset;
        if (d)
            if (auto i = d->insetForSection(*this, s)) in = *i;
        double line = d ? d->minimumLineSpacingForSection(*this, s) : -1;
        if (line < 0) line = layout.minimumLineSpacing;
        double inter = d ? d->minimumInteritemSpacingForSection(*this, s) : -1;
        if (inter < 0) inter = layout.minimumInteritemSpacing;
        double headerLen = vertical ? hs.height : hs.width;
        L.header = vertical ? Rect{0, pos, W, headerLen} : Rect{pos, 0, headerLen, H};
        pos += headerLen;
        pos += vertical ? in.top : in.left;
        double lead = vertical ? in.left : in.top, trail = vertical ? in.right : in.bottom;
        double avail = cross - lead - trail;
        int n = std::max(0, ds->numberOfItems(*this, s));
        std::vector<Size> sizes;
        for (int i = 0; i < n; ++i) {
            Size sz = d ? d->sizeForItem(*this, {s, i}) : Size{-1, -1};
            // One negative dimension is enough to drop the delegate's whole answer; the two sizes
            // are not mixed.
            if (sz.width < 0 || sz.height < 0) sz = layout.itemSize;
            sizes.push_back(sz);
        }
        L.items.resize(n);
        int i = 0;
        while (i < n) {
            // Fill one line.
            int start = i;
            double used = 0;
            double lineLen = 0;
            while (i < n) {
                double c = vertical ? sizes[i].width : sizes[i].height;
                double need = used + (i > start ? inter : 0) + c;
                // The first item of a line is accepted even when it is wider than the line;
                // otherwise `i` would not advance and the loop would never end. The small
                // tolerance keeps rounding in fractional widths from pushing the last fitting item
                // to the next line.
                if (i > start && need > avail + 1e-6) break;
                used = need;
                lineLen = std::max(lineLen, vertical ? sizes[i].height : sizes[i].width);
                ++i;
            }
            int count = i - start;
            double sum = 0;
            for (int k = start; k < i; ++k) sum += vertical ? sizes[k].width : sizes[k].height;
            // Lines of several items spread them across the width, as the platform's flow layout does.
            double gap = count > 1 ? (avail - sum) / (count - 1) : inter;
            // The section's last line, short of a full one, keeps the columns
            // of full lines of its items' size rather than spreading its few
            // items to the edges.
            if (i == n && count > 1) {
                // Take 340 available, items of 100 and spacing 10. A full line holds floor(350 /
                // 110) = 3 items with a gap of (340 - 300) / 2 = 20. A last line of two would
                // otherwise get a gap of 140; here it also gets 20 and lines up with the columns
                // above. Items of mixed sizes have no common columns and stay spread.
                const double size = vertical ? sizes[start].width : sizes[start].height;
                bool oneSize = true;
                for (int k = start; k < i; ++k) oneSize = oneSize && (vertical ? sizes[k].width : sizes[k].height) == size;
                const int full = size > 0 ? int(std::floor((avail + inter + 1e-6) / (size + inter))) : 0;
                // `full` exceeds `count`, which is at least 2 here, so the divisor cannot be zero.
                if (oneSize && full > count) gap = (avail - full * size) / (full - 1);
            }
            double c = lead;
            for (int k = start; k < i; ++k) {
                double cl = vertical ? sizes[k].width : sizes[k].height;
                double al = vertical ? sizes[k].height : sizes[k].width;
                double off = (lineLen - al) / 2;  // items centred across the line
                L.items[k] = vertical ? Rect{c, pos + off, cl, al} : Rect{pos + off, c, al, cl};
                c += cl + gap;
            }
            pos += lineLen;
            // Line spacing goes between lines only; after the last one the section inset follows
            // directly.
            if (i < n) pos += line;
        }
        L.reach.resize(n);
        L.nearest.resize(n);
        for (int k = 0; k < n; ++k) {
            double end = vertical ? L.items[k].maxY() : L.items[k].maxX();
            // Centring means item ends need not rise with the index, so a running maximum is
            // stored. It never decreases, which the binary search in itemsIn requires.
            L.reach[k] = k ? std::max(L.reach[k - 1], end) : end;
        }
        for (int k = n - 1; k >= 0; --k) {
            double start = vertical ? L.items[k].minY() : L.items[k].minX();
            // This is the matching minimum taken from the back. Once it reaches the far edge of
            // the view, no later item can start before that edge.
            L.nearest[k] = k + 1 < n ? std::min(L.nearest[k + 1], start) : start;
        }
        pos += vertical ? in.bottom : in.right;
        double footerLen = vertical ? fs.height : fs.width;
        L.footer = vertical ? Rect{0, pos, W, footerLen} : Rect{pos, 0, footerLen, H};
        pos += footerLen;
        sections_.push_back(std::move(L));
    }
    if (ds) indexTitles_ = ds->indexTitles(*this);
    // The content's cross size is the bounds' own, and layoutSubviews later compares the two to
    // notice a resize.
    setContentSize(vertical ? Size{W, pos} : Size{pos, H});
}

// An index path out of range gives a default Rect, which scrollToItem takes as a reason to do
// nothing.
Rect CollectionView::frameForItem(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= int(sections_.size())) return {};
    auto& items = sections_[ip.section].items;
    if (ip.row < 0 || ip.row >= int(items.size())) return {};
    return items[ip.row];
}

Rect CollectionView::frameForSupplementary(const std::string& kind, int section) const {
    if (section < 0 || section >= int(sections_.size())) return {};
    // Any kind other than the header's is answered with the footer's frame.
    return kind == CollectionElementKindSectionHeader ? sections_[section].header : sections_[section].footer;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind, int section) const {
    auto it = visibleSupp_.find({kind, section});
    return it == visibleSupp_.end() ? nullptr : it->second;
}

// Lists a section's index paths in the order in which they fill the slots. With four items and
// item 0 moved to slot 2, erasing leaves 1, 2, 3 and inserting gives 1, 2, 0, 3. Outside a move,
// or for another section, the order is unchanged.
std::vector<IndexPath> CollectionView::displayOrder(int section) const {
    // During a move the moving item takes the target's slot and the others close up.
    std::vector<IndexPath> order;
    int n = numberOfItems(section);
    for (int i = 0; i < n; ++i) order.push_back({section, i});
    if (moving_ && moveTarget_ && moving_->section == section && moveTarget_->section == section) {
        order.erase(order.begin() + moving_->row);
        order.insert(order.begin() + std::min<int>(moveTarget_->row, int(order.size())), *moving_);
    }
    return order;
}

std::vector<std::pair<IndexPath, Rect>> CollectionView::itemsIn(const Rect& visible) const {
    const bool vertical = layout.scrollDirection == ScrollDirection::Vertical;
    const double from = vertical ? visible.minY() : visible.minX(), to = vertical ? visible.maxY() : visible.maxX();
    std::vector<std::pair<IndexPath, Rect>> out;
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& L = sections_[s];
        // Every item before `k` ends at or before the view's start.
        auto k = std::upper_bound(L.reach.begin(), L.reach.end(), from) - L.reach.begin();
        for (; k < std::ptrdiff_t(L.items.size()) && L.nearest[size_t(k)] < to; ++k)
            if (L.items[size_t(k)].intersects(visible)) out.push_back({{s, int(k)}, L.items[size_t(k)]});
    }
    return out;
}

// Brings the live views in line with the bounds: work out the slots, recycle what left, then
// create and place what entered. Recycling comes first so that the data source can dequeue the
// cells just released.
void CollectionView::layoutVisible() {
    if (!loaded_) return;
    auto ds = dataSource.lock();
    auto d = collectionDelegate_.lock();
    Rect vis = bounds();
    // Each item's slot: its own frame, or another one while an item is being
    // moved. Without a move only the items in view are looked at.
    std::map<IndexPath, Rect> slot;
    if (moving_) {
        for (int s = 0; s < int(sections_.size()); ++s) {
            auto order = displayOrder(s);
            for (int k = 0; k < int(order.size()); ++k) slot[order[k]] = sections_[s].items[k];
        }
        Rect f = frameForItem(*moving_);
        // The moving item keeps its size and is centred on the touch point: a 50 by 50 item at
        // (100, 80) has its origin at (75, 55). This overrides the slot it was given in the loop
        // above, which stays open as the gap.
        slot[*moving_] = {movePoint_.x - f.width() / 2, movePoint_.y - f.height() / 2, f.width(), f.height()};
    } else {
        for (auto& [ip, r] : itemsIn(vis)) slot.emplace_hint(slot.end(), ip, r);
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        auto sl = slot.find(it->first);
        if (sl == slot.end() || !sl->second.intersects(vis)) {
            it->second->removeFromSuperview();
            reusePool_[it->second->reuseIdentifier].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = visibleSupp_.begin(); it != visibleSupp_.end();) {
        Rect r = frameForSupplementary(it->first.first, it->first.second);
        if (r.isEmpty() || !r.intersects(vis)) {
            it->second->removeFromSuperview();
            suppPool_[it->second->reuseIdentifier].push_back(it->second);
            it = visibleSupp_.erase(it);
        } else {
            ++it;
        }
    }
    // Views out of sight have been released by now, but without a data source no new ones can be
    // made.
    if (!ds) return;
    for (int s = 0; s < int(sections_.size()); ++s) {
        for (const char* kind : {CollectionElementKindSectionHeader, CollectionElementKindSectionFooter}) {
            Rect r = frameForSupplementary(kind, s);
            if (r.isEmpty() || !r.intersects(vis)) continue;
            auto key = std::make_pair(std::string(kind), s);
            if (!visibleSupp_.count(key)) {
                auto v = ds->viewForSupplementaryElement(*this, kind, {s, 0});
                // Nothing is recorded for a null view, so the data source is asked again on the
                // next pass while the frame is in sight.
                if (!v) continue;
                visibleSupp_[key] = v;
                addSubview(v);
            }
            visibleSupp_[key]->setFrame(r);
        }
    }
    for (auto& [ip, r] : slot) {
        if (!r.intersects(vis)) continue;
        auto it = visible_.find(ip);
        if (it == visible_.end()) {
            auto cell = ds->cellForItem(*this, ip);
            if (!cell) continue;
            // A pooled cell may still carry the state of its former item, so the flag is set to
            // true or false and not just switched on.
            cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
            visible_[ip] = cell;
            // Inserting low in the subview order puts new cells above the background but beneath
            // the headers and footers already present.
            insertSubview(cell, backgroundView_ ? 1 : 0);
            if (d) d->willDisplayCell(*this, *cell, ip);
            it = visible_.find(ip);
        }
        it->second->setFrame(r);
    }
    // The dragged cell may have been created in this pass at the bottom of the order, so it is
    // raised after all the others are placed.
    if (moving_)
        if (auto c = cellForItem(*moving_)) bringSubviewToFront(c);
}

void CollectionView::layoutSubviews() {
    // The items are laid out for the new size before the offset is kept
    // within the content.
    View::layoutSubviews();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (loaded_) {
        Size cs = contentSize();
        bool vertical = layout.scrollDirection == ScrollDirection::Vertical;
        // The lines were filled for the old cross size, so a different one makes every frame
        // stale. A change along the scroll axis alone needs no new layout.
        if ((vertical && cs.width != bounds().width()) || (!vertical && cs.height != bounds().height())) computeLayout();
    }
    keepOffsetWithinContent();
    layoutVisible();
}

void CollectionView::didScroll() {
    ScrollView::didScroll();
    // The bounds' origin follows the scroll offset, so setting the frame again keeps the
    // background still behind the moving content.
    if (backgroundView_) backgroundView_->setFrame(bounds());
    layoutVisible();
}

CollectionViewCellPtr CollectionView::cellForItem(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
    std::vector<CollectionViewCellPtr> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Tests the stored frames, so items without a live cell are found too. Points in headers, insets
// or gaps give no result.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    for (int s = 0; s < int(sections_.size()); ++s)
        for (int i = 0; i < int(sections_[s].items.size()); ++i)
            if (sections_[s].items[i].contains(p)) return IndexPath{s, i};
    return std::nullopt;
}

void CollectionView::scrollToIndexTitle(int index) {
    auto ds = dataSource.lock();
    if (!ds || index < 0 || index >= int(indexTitles_.size())) return;
    auto ip = ds->indexPathForIndexTitle(*this, indexTitles_[index], index);
    scrollToItem(ip, ScrollPosition::Top, false);
}

// Updates the selection and the live cells without calling the delegate's selection methods;
// handleTap does that. In single selection the old entries are cleared first, and the duplicate
// check keeps each path in selected_ once.
void CollectionView::selectItem(const IndexPath& ip, bool, ScrollPosition position) {
    if (!allowsMultipleSelection) {
        for (auto& old : selected_)
            if (auto c = cellForItem(old)) c->setSelected(false);
        selected_.clear();
    }
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    if (auto c = cellForItem(ip)) c->setSelected(true);
    if (position != ScrollPosition::None) scrollToItem(ip, position, false);
}

void CollectionView::deselectItem(const IndexPath& ip, bool) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto c = cellForItem(ip)) c->setSelected(false);
}

// Moves the offset along one axis according to the position. In a view 600 tall, Bottom for an
// item ending at 900 gives offset 300. None scrolls vertically by the least amount, and not at all
// if the item is already within view.
void CollectionView::scrollToItem(const IndexPath& ip, ScrollPosition position, bool animated) {
    Rect r = frameForItem(ip);
    if (r.width() <= 0 && r.height() <= 0) return;
    Rect b = bounds();
    Point o = b.origin;
    switch (position) {
        case ScrollPosition::Top: o.y = r.minY(); break;
        case ScrollPosition::Middle: o.y = r.midY() - b.height() / 2; break;
        case ScrollPosition::Bottom: o.y = r.maxY() - b.height(); break;
        case ScrollPosition::Left: o.x = r.minX(); break;
        case ScrollPosition::CenteredHorizontally: o.x = r.midX() - b.width() / 2; break;
        case ScrollPosition::Right: o.x = r.maxX() - b.width(); break;
        case ScrollPosition::None:
            if (r.minY() < b.minY()) o.y = r.minY();
            else if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
            break;
    }
    if (layout.scrollDirection == ScrollDirection::Vertical && position == ScrollPosition::Top) {
        // A sticky header is not modelled; the item goes to the top edge.
    }
    // The computed offset can lie outside the content, for example when centring the first item,
    // so it is clamped.
    setContentOffset(clampOffset(o), animated);
}

// Starts a move if there is a data source that allows it and no other move is running. Target and
// touch point begin at the item's own slot and centre, so nothing shifts until the first update.
bool CollectionView::beginInteractiveMovement(const IndexPath& ip) {
    auto ds = dataSource.lock();
    if (!ds || moving_) return false;
    if (ip.section >= numberOfSections() || ip.row >= numberOfItems(ip.section)) return false;
    if (!ds->canMoveItem(*this, ip)) return false;
    moving_ = ip;
    moveTarget_ = ip;
    movePoint_ = frameForItem(ip).center();
    layoutVisible();
    return true;
}

void CollectionView::updateInteractiveMovementTargetPosition(Point p) {
    if (!moving_) return;
    movePoint_ = p;
    // The slot under the point, in the moving item's section.
    std::optional<IndexPath> target;
    auto& items = sections_[moving_->section].items;
    double best = 1e18;
    for (int i = 0; i < int(items.size()); ++i) {
        Point c = items[i].center();
        double dd = std::hypot(c.x - p.x, c.y - p.y);
        // The strict comparison keeps the lower index when two centres are equally near. Distances
        // are measured to the resting frames, not to the shifted cells, so the target does not
        // depend on earlier updates.
        if (dd < best) best = dd, target = IndexPath{moving_->section, i};
    }
    if (target) moveTarget_ = target;
    layoutVisible();
}

// Clears the move state before telling the data source, so a layout triggered from moveItem
// already uses the normal frames. moveItem is called only when the target differs from the start.
void CollectionView::endInteractiveMovement() {
    if (!moving_) return;
    IndexPath from = *moving_, to = moveTarget_.value_or(from);
    moving_.reset();
    moveTarget_.reset();
    if (!(from == to))
        if (auto ds = dataSource.lock()) ds->moveItem(*this, from, to);
    // The cells change places: visible cells are matched to their new index paths.
    recycleAll();
    computeLayout();
    layoutVisible();
}

// Drops the move without informing the data source; the next layout returns the cells to their own
// frames.
void CollectionView::cancelInteractiveMovement() {
    if (!moving_) return;
    moving_.reset();
    moveTarget_.reset();
    layoutVisible();
}

// Handles taps outside a move and is the place where the delegate's selection methods are called.
// shouldSelectItem can also block a tap that would deselect. In single selection a tap on the
// selected item selects it again and reports it again.
void CollectionView::handleTap(GestureRecognizer& g) {
    if (!allowsSelection || moving_) return;
    auto ip = indexPathForItemAtPoint(g.locationInView(this));
    if (!ip) return;
    auto d = collectionDelegate_.lock();
    if (d && !d->shouldSelectItem(*this, *ip)) return;
    bool was = std::find(selected_.begin(), selected_.end(), *ip) != selected_.end();
    if (allowsMultipleSelection && was) {
        deselectItem(*ip, false);
        if (d) d->didDeselectItem(*this, *ip);
        return;
    }
    selectItem(*ip, false);
    if (d) d->didSelectItem(*this, *ip);
}

}  // namespace uikit
