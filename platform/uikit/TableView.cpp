/*
 * Turns a data source's sections and rows into a column of cells inside a scroll view, with cell
 * objects only for the rows on screen. computeLayout asks the data source and delegate for counts
 * and heights and stores the position of each row, header and footer. layoutVisible then compares
 * those positions with the bounds, queues the cells that left and asks for the ones that came in.
 * A reload runs both in that order; a scroll runs only layoutVisible. Nothing is placed until the
 * first reloadData sets loaded_.
 */
#include "platform/uikit/TableView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/uikit/Layouts.h"

namespace uikit {

namespace {
TableView::ReloadHook& reloadHook() {
    // A function-local static is built on first use, so a hook can be set even while other files'
    // globals are still being constructed.
    static TableView::ReloadHook h;
    return h;
}
}  // namespace

// ---- TableViewCell ----

TableViewCell::TableViewCell(std::string reuseIdentifier) : reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<View>();
    textLabel_ = std::make_shared<Label>();
    textLabel_->setHidden(true);
    contentView_->addSubview(textLabel_);
    addSubview(contentView_);
}

// The animation flag is ignored here: the state changes at once and the cell is redrawn.
// Subclasses can override to animate.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    markDisplayDirty();
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    contentView_->setFrame(bounds());
    if (backgroundView) {
        // backgroundView is a plain public field with no setter, so it is attached here, at the
        // next layout after it is assigned. Index 0 puts it behind the content view.
        if (backgroundView->superviewRaw() != this) insertSubview(backgroundView, 0);
        backgroundView->setFrame(bounds());
    }
    // Visibility follows the text at layout time, so an empty label stays hidden over a cell with
    // custom content.
    textLabel_->setHidden(textLabel_->text().empty());
    textLabel_->setFrame(bounds().insetBy(15, 0));
}

// ---- TableView ----

TableView::TableView(Style style) : style_(style) { setupTable(); }
TableView::TableView(const Rect& frame, Style style) : ScrollView(frame), style_(style) { setupTable(); }

void TableView::setupTable() {
    setBackgroundColor(style_ == Style::Grouped ? Color::rgb255(242, 242, 247) : Color::white());
    alwaysBounceVertical = true;
    if (style_ == Style::Grouped) sectionHeaderHeight = sectionFooterHeight = 18;
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) { handleTap(g); });
    tap->cancelsTouchesInView = false;
    addGestureRecognizer(tap);
}

// The delegate is stored twice: tableDelegate_ serves the row, header and footer calls in this
// class, and the base class's field serves scrolling. Assigning the base field directly would
// leave the table's own calls without a delegate.
void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    tableDelegate_ = d;
    delegate = d;
}

void TableView::setReloadHook(ReloadHook hook) { reloadHook() = std::move(hook); }

void TableView::setBackgroundView(ViewPtr v) {
    if (backgroundView_ == v) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    if (backgroundView_) {
        // Index 0 keeps the background behind everything; layoutVisible relies on this when it
        // inserts cells at index 1.
        insertSubview(backgroundView_, 0);
        backgroundView_->setFrame(bounds());
    }
}

// The view keeps its own height and is stretched to the table's width by computeLayout. Its height
// pushes every section down, so a loaded table is measured and laid out again.
void TableView::setTableHeaderView(ViewPtr v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    if (loaded_) computeLayout(), layoutVisible();
}

void TableView::setTableFooterView(ViewPtr v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) computeLayout(), layoutVisible();
}

// Registering an identifier again replaces its factory, but cells already made by the old one
// remain in the queue and are handed out first.
void TableView::registerCell(const std::string& id, CellFactory factory) { cellFactories_[id] = std::move(factory); }

void TableView::registerCellLayout(const std::string& id, const std::string& layoutName) {
    cellFactories_[id] = [layoutName](const std::string& rid) -> TableViewCellPtr {
        // The layout is loaded anew on each call, so each cell gets its own views. A failed load
        // gives null, which dequeueReusableCell passes on.
        auto r = Layouts::load(layoutName);
        if (!r) return nullptr;
        auto cell = std::dynamic_pointer_cast<TableViewCell>(r->root);
        if (!cell) {
            // A plain view in the layout becomes the content of a cell.
            cell = std::make_shared<TableViewCell>(rid);
            cell->contentView()->addSubview(r->root);
        }
        return cell;
    };
}

// The most recently queued cell is handed out first, and prepareForReuse runs only for such a
// cell, not for one fresh from the factory. The result is null if the queue is empty and no
// factory is registered, or if the factory itself returns null.
TableViewCellPtr TableView::dequeueReusableCell(const std::string& id) {
    auto& pool = reusePool_[id];
    if (!pool.empty()) {
        auto c = pool.back();
        pool.pop_back();
        c->prepareForReuse();
        return c;
    }
    auto it = cellFactories_.find(id);
    if (it == cellFactories_.end()) return nullptr;
    auto c = it->second(id);
    return c;
}

// The index path plays no part in choosing the cell; this form only adds a log line when no cell
// comes back.
TableViewCellPtr TableView::dequeueReusableCell(const std::string& id, const IndexPath& ip) {
    auto c = dequeueReusableCell(id);
    if (!c) foundation::Log("unable to dequeue a cell with identifier " + id + " - no class or layout registered");
    return c;
}

void TableView::registerHeaderFooter(const std::string& id, ViewFactory factory) { headerFactories_[id] = std::move(factory); }

ViewPtr TableView::dequeueReusableHeaderFooterView(const std::string& id) {
    auto& pool = headerPool_[id];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        return v;
    }
    auto it = headerFactories_.find(id);
    if (it == headerFactories_.end()) return nullptr;
    auto v = it->second();
    // An identifier set by the factory wins; otherwise the view takes the reuse identifier.
    if (v) v->accessibilityIdentifier = v->accessibilityIdentifier.empty() ? id : v->accessibilityIdentifier;
    return v;
}

size_t TableView::reuseQueueSize(const std::string& id) const {
    auto it = reusePool_.find(id);
    return it == reusePool_.end() ? 0 : it->second.size();
}

void TableView::reloadData() {
    // The hook runs before anything is cleared, so it still sees the previous rows and selection.
    // A hook that calls reloadData on the same table without a guard would recurse endlessly.
    if (auto& h = reloadHook()) h(*this);
    // Every visible cell goes back to its reuse queue.
    for (auto& [ip, cell] : visible_) {
        cell->removeFromSuperview();
        cell->setSelected(false);
        reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    for (auto& [s, v] : visibleHeaders_) v->removeFromSuperview();
    for (auto& [s, v] : visibleFooters_) v->removeFromSuperview();
    visibleHeaders_.clear();
    visibleFooters_.clear();
    // The selection must be empty before layoutVisible runs, because that marks new cells from
    // this list.
    selected_.clear();
    loaded_ = true;
    computeLayout();
    layoutVisible();
}

// The section list is not consulted: every visible cell is queued and every height is asked for
// again. Unlike reloadData, the selection is kept, and layoutVisible marks the replacement cells
// from it.
void TableView::reloadSections(const std::vector<int>&) {
    for (auto& [ip, cell] : visible_) {
        cell->removeFromSuperview();
        reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    computeLayout();
    layoutVisible();
}

void TableView::reloadRows(const std::vector<IndexPath>& rows) {
    for (auto& ip : rows) {
        auto it = visible_.find(ip);
        // Rows off screen have no cell to replace, and a row listed twice is not found the second
        // time. Their new heights still count, since computeLayout measures the whole table.
        if (it == visible_.end()) continue;
        it->second->removeFromSuperview();
        reusePool_[it->second->reuseIdentifier()].push_back(it->second);
        visible_.erase(it);
    }
    computeLayout();
    layoutVisible();
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[section].rowY.size());
}

// Walks the table from top to bottom with y as the running edge. For a grouped table with no table
// header, default heights and two rows in section 0, the header is at 0, the rows at 18 and 62,
// the footer at 106, and section 1 starts at 124.
void TableView::computeLayout() {
    sections_.clear();
    indexTitles_.clear();
    auto ds = dataSource.lock();
    auto d = tableDelegate_.lock();
    double y = 0;
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame({0, 0, bounds().width(), f.height()});
        y += f.height();
    }
    // Without a data source the table has no sections; negative counts are treated as zero, here
    // and for rows.
    int ns = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < ns; ++s) {
        SectionLayout L;
        double hh = d ? d->heightForHeader(*this, s) : -1;
        // Only a negative answer falls back to the table's value, so a delegate can return 0 to
        // remove one section's header.
        if (hh < 0) hh = sectionHeaderHeight;
        if (hh < 0) hh = 0;
        L.headerY = y;
        L.headerH = hh;
        y += hh;
        int rows = std::max(0, ds->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = d ? d->heightForRow(*this, {s, r}) : -1;
            if (h < 0) h = rowHeight;
            L.rowY.push_back(y);
            L.rowH.push_back(h);
            y += h;
        }
        double fh = d ? d->heightForFooter(*this, s) : -1;
        if (fh < 0) fh = sectionFooterHeight;
        if (fh < 0) fh = 0;
        L.footerY = y;
        L.footerH = fh;
        y += fh;
        // A section is stored only once complete, so a delegate that calls numberOfRows or
        // rectForRow from a height callback sees just the sections before the current one.
        sections_.push_back(std::move(L));
    }
    if (ds) indexTitles_ = ds->sectionIndexTitles(*this);
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        tableFooterView_->setFrame({0, y, bounds().width(), f.height()});
        y += f.height();
    }
    // The content width is set to the current bounds width; layoutSubviews compares the two to
    // tell whether the layout is out of date.
    setContentSize({bounds().width(), y});
}

Rect TableView::rectForRow(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= int(sections_.size())) return {};
    auto& L = sections_[ip.section];
    if (ip.row < 0 || ip.row >= int(L.rowY.size())) return {};
    return {0, L.rowY[ip.row], bounds().width(), L.rowH[ip.row]};
}

Rect TableView::rectForHeader(int section) const {
    if (section < 0 || section >= int(sections_.size())) return {};
    return {0, sections_[section].headerY, bounds().width(), sections_[section].headerH};
}

// Works in content coordinates: the bounds origin is the scroll offset. Cells are recycled before
// new ones are requested, so a row scrolling in can take the cell of a row that scrolled out in
// the same pass.
void TableView::layoutVisible() {
    if (!loaded_) return;
    auto ds = dataSource.lock();
    auto d = tableDelegate_.lock();
    Rect vis = bounds();
    // Cells that left the visible area go back to their queues.
    for (auto it = visible_.begin(); it != visible_.end();) {
        // A row that no longer exists after a reload gives an empty rectangle, so its cell is
        // queued as well.
        Rect r = rectForRow(it->first);
        if (r.isEmpty() || !r.intersects(vis)) {
            it->second->removeFromSuperview();
            reusePool_[it->second->reuseIdentifier()].push_back(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    if (!ds) return;
    for (int s = 0; s < int(sections_.size()); ++s) {
        auto& L = sections_[s];
        Rect hr{0, L.headerY, vis.width(), L.headerH};
        // The delegate is asked for a view only if none is held for the section, so a header is
        // not rebuilt on each scroll step. A null answer is not remembered and the question is
        // repeated on the next pass.
        if (L.headerH > 0 && hr.intersects(vis) && !visibleHeaders_.count(s) && d) {
            if (auto hv = d->viewForHeader(*this, s)) {
                visibleHeaders_[s] = hv;
                addSubview(hv);
            }
        }
        if (auto it = visibleHeaders_.find(s); it != visibleHeaders_.end()) it->second->setFrame(hr);
        Rect fr{0, L.footerY, vis.width(), L.footerH};
        if (L.footerH > 0 && fr.intersects(vis) && !visibleFooters_.count(s) && d) {
            if (auto fv = d->viewForFooter(*this, s)) {
                visibleFooters_[s] = fv;
                addSubview(fv);
            }
        }
        if (auto it = visibleFooters_.find(s); it != visibleFooters_.end()) it->second->setFrame(fr);
        // Rows: binary search would do; lists here are short.
        for (int r = 0; r < int(L.rowY.size()); ++r) {
            Rect rr{0, L.rowY[r], vis.width(), L.rowH[r]};
            // With the visible part from 100 to 300 and 44-point rows starting at 0, row 1 ends at
            // 88 and is skipped, rows 2 to 6 are shown, and row 7 starts at 308 and ends the loop.
            if (rr.maxY() <= vis.minY()) continue;
            if (rr.minY() >= vis.maxY()) break;
            IndexPath ip{s, r};
            auto it = visible_.find(ip);
            if (it == visible_.end()) {
                auto cell = ds->cellForRow(*this, ip);
                if (!cell) continue;
                // A reused cell may carry another row's state, so the mark is set either way from
                // the selection list.
                cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
                // The cell is recorded before willDisplayCell so that the delegate can already
                // find it through cellForRow or indexPathForCell.
                visible_[ip] = cell;
                // Cells go just above the background view, or to the very back without one, which
                // keeps them beneath headers and footers added with addSubview.
                insertSubview(cell, backgroundView_ ? 1 : 0);
                if (d) d->willDisplayCell(*this, *cell, ip);
                it = visible_.find(ip);
            }
            it->second->setFrame(rr);
        }
    }
}

void TableView::layoutSubviews() {
    // The rows are laid out for the new width before the offset is kept
    // within the content.
    View::layoutSubviews();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    // Only a change of width forces new measurements; a change of height merely alters which rows
    // are visible.
    if (loaded_ && contentSize().width != bounds().width()) computeLayout();
    keepOffsetWithinContent();
    layoutVisible();
}

void TableView::didScroll() {
    ScrollView::didScroll();
    // The bounds move with the offset, so the background is moved along with them and appears to
    // stand still.
    if (backgroundView_) backgroundView_->setFrame(bounds());
    layoutVisible();
}

void TableView::draw(GraphicsContext& ctx, const Rect&) {
    if (separatorStyle == SeparatorStyle::None) return;
    // One device pixel in points: at scale 3 this is a third of a point, drawn just inside the
    // row's bottom edge.
    double px = 1 / DeviceProfile::current().scale;
    for (auto& [ip, cell] : visible_) {
        Rect r = rectForRow(ip);
        ctx.fillRect({separatorInset.left, r.maxY() - px, r.width() - separatorInset.left - separatorInset.right, px},
                     separatorColor);
    }
}

TableViewCellPtr TableView::cellForRow(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

// The map is ordered by index path, so the cells come out from top to bottom.
std::vector<TableViewCellPtr> TableView::visibleCells() const {
    std::vector<TableViewCellPtr> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Each row owns its top edge but not its bottom one: with 44-point rows from 0, y = 44 belongs to
// row 1. Points on headers, footers or beyond the rows give no result.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < int(sections_.size()); ++s) {
        auto& L = sections_[s];
        for (int r = 0; r < int(L.rowY.size()); ++r)
            if (p.y >= L.rowY[r] && p.y < L.rowY[r] + L.rowH[r] && p.x >= 0 && p.x < bounds().width())
                return IndexPath{s, r};
    }
    return std::nullopt;
}

void TableView::scrollToSectionIndexTitle(int index) {
    auto ds = dataSource.lock();
    if (!ds || index < 0 || index >= int(indexTitles_.size())) return;
    // Titles need not match sections one to one, so the data source translates; an answer outside
    // the known sections is ignored.
    int s = ds->sectionForSectionIndexTitle(*this, indexTitles_[index], index);
    if (s < 0 || s >= int(sections_.size())) return;
    Rect hr = rectForHeader(s);
    setContentOffset(clampOffset({contentOffset().x, hr.minY()}), false);
}

// Selecting from code does not notify the delegate; handleTap does that itself. The row is added
// only once, even if it is already selected.
void TableView::selectRow(const IndexPath& ip, bool animated, ScrollPosition position) {
    if (!allowsMultipleSelection) {
        for (auto& old : selected_)
            if (auto c = cellForRow(old)) c->setSelected(false);
        selected_.clear();
    }
    if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
    if (auto c = cellForRow(ip)) c->setSelected(true, animated);
    if (position != ScrollPosition::None) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // This is the row selected earliest, not the topmost one.
    return selected_.front();
}
std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return selected_; }

void TableView::scrollToRow(const IndexPath& ip, ScrollPosition position, bool animated) {
    Rect r = rectForRow(ip);
    // Unknown rows come back from rectForRow with no height and are ignored.
    if (r.isEmpty() && r.height() <= 0) return;
    Rect b = bounds();
    double y = b.y();
    // For a row from 880 to 924 in a view 400 high, Top gives 880, Middle 702 and Bottom 524. The
    // remaining positions move as little as possible and leave a fully visible row where it is.
    // The result is then clamped to the scrollable range.
    switch (position) {
        case ScrollPosition::Top: y = r.minY(); break;
        case ScrollPosition::Middle: y = r.midY() - b.height() / 2; break;
        case ScrollPosition::Bottom: y = r.maxY() - b.height(); break;
        default:
            if (r.minY() < b.minY()) y = r.minY();
            else if (r.maxY() > b.maxY()) y = r.maxY() - b.height();
            break;
    }
    setContentOffset(clampOffset({b.x(), y}), animated);
}

void TableView::handleTap(GestureRecognizer& g) {
    if (!allowsSelection) return;
    Point p = g.locationInView(this);
    auto ip = indexPathForRowAtPoint(p);
    if (!ip) return;
    auto d = tableDelegate_.lock();
    // A refusal here ends the tap before any selection changes or is reported.
    if (d && !d->shouldHighlightRow(*this, *ip)) return;
    bool was = std::find(selected_.begin(), selected_.end(), *ip) != selected_.end();
    if (allowsMultipleSelection && was) {
        deselectRow(*ip, false);
        if (d) d->didDeselectRow(*this, *ip);
        return;
    }
    if (!allowsMultipleSelection)
        if (auto old = indexPathForSelectedRow(); old && !(*old == *ip)) {
            deselectRow(*old, false);
            if (d) d->didDeselectRow(*this, *old);
        }
    selectRow(*ip, false);
    if (d) d->didSelectRow(*this, *ip);
}

}  // namespace uikit
