/*
 * Implements an endless paging carousel, a table with an empty-state view and an error panel. The
 * carousel has just five slots and rests with the middle one in view; after a page of scrolling it
 * changes index, jumps back to the middle and refills the slots through its delegate. Cells move
 * between userViewAry, those in slots, and reuseViewAry, those free to be dequeued. The geometry
 * from setDefault must be in place before setSubView builds the slots, and upConfig comes last.
 */
#include "shell/ui/VQScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"

using namespace uikit;

// ---- VQSubView ----

VQSubView::VQSubView(const Rect& frame, std::string id) : View(frame), identifier(std::move(id)) {}

void VQSubView::touchesBegan(const Touch& t) { began_ = t.windowLocation; }

void VQSubView::touchesEnded(const Touch& t) {
    // Only a touch that ends exactly where it began selects the cell, so a drag does not.
    if (t.windowLocation == began_)
        if (auto d = delegate.lock()) d->didSelectedRespond(*this);
}

// ---- VQScrollView ----

std::shared_ptr<VQScrollView> VQScrollView::initWithFrame(const Rect& frame) {
    // The view must be owned by a shared_ptr before setSubView runs, because scrollView() calls
    // shared_from_this to make it the scroller's delegate.
    std::shared_ptr<VQScrollView> v(new VQScrollView());
    v->setFrame(frame);
    v->setDefault();
    v->setSubView();
    return v;
}

const std::shared_ptr<ScrollView>& VQScrollView::scrollView() {
    if (!scrollView_) {
        scrollView_ = std::make_shared<ScrollView>();
        scrollView_->delegate = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this());
        addSubview(scrollView_);
    }
    return scrollView_;
}

void VQScrollView::setDefault() {
    const double W = bounds().width(), H = bounds().height();
    // With a width of 300 and a scale of 0.8 a page is 240 wide and the resting offset is 480, the
    // start of the third slot. A marginX of 10 then gives cells 220 wide at x = 10 in their slot.
    subViewWith = W * scale;
    point = {2 * subViewWith, 0};
    subFrame = {marginX, 0, subViewWith - 2 * marginX, H};
}

void VQScrollView::setSubView() {
    const double s = subViewWith, W = bounds().width(), H = bounds().height();
    auto& sv = *scrollView();
    // The scroller is one page wide, so paging stops slot by slot, and it doesn't clip, so the
    // neighbouring slots show at both sides.
    sv.setFrame({(W - s) / 2, 0, s, H});
    sv.pagingEnabled = true;
    sv.setClipsToBounds(false);
    sv.showsHorizontalScrollIndicator = false;
    sv.showsVerticalScrollIndicator = false;
    sv.bounces = false;
    sv.decelerationRate = 0.1;
    sv.contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
    sv.setContentSize({5 * s, H});
    for (auto& slot : subViewAry) {
        // Cells of the old slots go back to the free list.
        auto old = slot->subviews();
        // The list is a copy, since removing a cell changes the slot's own subviews.
        for (auto& v : old)
            if (auto cell = std::dynamic_pointer_cast<VQSubView>(v)) {
                cell->isUser = false;
                userViewAry.erase(std::remove(userViewAry.begin(), userViewAry.end(), cell), userViewAry.end());
                if (std::find(reuseViewAry.begin(), reuseViewAry.end(), cell) == reuseViewAry.end())
                    reuseViewAry.push_back(cell);
                cell->removeFromSuperview();
            }
        slot->removeFromSuperview();
    }
    subViewAry.clear();
    for (int i = 0; i < 5; ++i) {
        auto slot = std::make_shared<View>(Rect{s * i, 0, s, H});
        if (isAnimation) {
            double k = i == 2 ? maxAnimationScale : minAnimationScale;
            slot->setTransform(AffineTransform::makeScale(k, k));
        }
        sv.addSubview(slot);
        subViewAry.push_back(slot);
    }
    sv.setContentOffset(point);
}

void VQScrollView::starRender() {
    // Needed after a change of frame, scale, margin or animation setting, as page width and slots
    // are computed just here and at creation.
    setDefault();
    setSubView();
    upConfig();
}

void VQScrollView::upConfig() {
    auto& sv = *scrollView();
    // Returning to the middle slot while the cells are refilled for the new index hides the jump:
    // the page that was scrolled to now sits in the middle.
    sv.setContentOffset(point);
    if (isAnimation)
        for (size_t i = 0; i < subViewAry.size(); ++i) {
            double k = i == 2 ? maxAnimationScale : minAnimationScale;
            subViewAry[i]->setTransform(AffineTransform::makeScale(k, k));
        }
    auto d = delegate.lock();
    // The count is asked again at each page turn, so the delegate may change it between turns.
    cellNum = d ? d->numOfContentViewScrollView(*this) : 0;
    if (cellNum <= 0) return;  // no cells: nothing to show or report
    refreshCell();
    // Reported after refreshCell, which has brought index back into 0 to cellNum - 1.
    if (d) d->didCurrentCellAtIndex(*this, index);
}

std::vector<long> VQScrollView::slotIndices() const {
    std::vector<long> out;
    if (cellNum <= 0) return out;
    // The second cellNum keeps the remainder from being negative. With 3 cells and index 0 the
    // slots get 1, 2, 0, 1, 2, so a short list repeats.
    for (long k = -2; k <= 2; ++k) out.push_back(((index + k) % cellNum + cellNum) % cellNum);
    return out;
}

void VQScrollView::refreshCell() {
    if (cellNum <= 0) return;
    // Paging moves index one step past either end: with 5 cells, 5 becomes 0 and -1 becomes 4.
    if (index >= cellNum) index = 0;
    if (index < 0) index = index + cellNum;
    auto d = delegate.lock();
    auto indices = slotIndices();
    auto self = std::static_pointer_cast<VQScrollView>(shared_from_this());
    for (size_t i = 0; i < subViewAry.size(); ++i) {
        auto& slot = subViewAry[i];
        if (!d) continue;
        // The slot's old cells go back to the free list.
        auto old = slot->subviews();
        for (auto& v : old) {
            auto cell = std::dynamic_pointer_cast<VQSubView>(v);
            if (!cell) continue;
            // Old cells are freed before the delegate is asked for a new one, so it can dequeue
            // the cell that just left this slot. The search before the push keeps a cell from
            // being listed twice.
            cell->isUser = false;
            userViewAry.erase(std::remove(userViewAry.begin(), userViewAry.end(), cell), userViewAry.end());
            if (std::find(reuseViewAry.begin(), reuseViewAry.end(), cell) == reuseViewAry.end())
                reuseViewAry.push_back(cell);
            cell->removeFromSuperview();
        }
        auto cell = d->cellAtIndex(*this, subFrame, indices[i]);
        if (!cell) continue;
        cell->delegate = std::static_pointer_cast<VQSubViewDelegate>(self);
        cell->isUser = true;
        userViewAry.push_back(cell);
        slot->addSubview(cell);
        slot->setHidden(false);
    }
    // Hides the slots that would wrap round the ends. With 2 cells and index 0, slots 0, 1 and 4
    // are hidden, which leaves the two real cells.
    if (isEnableMargin) {
        if (index == 0) subViewAry[0]->setHidden(true), subViewAry[1]->setHidden(true);
        if (index == 1) subViewAry[0]->setHidden(true);
        if (index == cellNum - 1) subViewAry[3]->setHidden(true), subViewAry[4]->setHidden(true);
        if (index == cellNum - 2) subViewAry[4]->setHidden(true);
    }
}

std::shared_ptr<VQSubView> VQScrollView::dequeueReuseCellWithIdentifier(const std::string& id) {
    for (auto& cell : reuseViewAry) {
        if (cell->identifier != id || cell->isUser) continue;
        cell->isUser = true;  // not handed out again, also within this turn
        std::weak_ptr<VQScrollView> weak = std::static_pointer_cast<VQScrollView>(shared_from_this());
        std::weak_ptr<VQSubView> handed = cell;
        // The cell leaves the free list in a later turn of the main run loop; until then isUser
        // alone marks it as taken. Weak references let the block do nothing if the carousel or the
        // cell is gone.
        foundation::RunLoop::main().post([weak, handed] {
            auto me = weak.lock();
            auto c = handed.lock();
            if (!me || !c) return;
            me->reuseViewAry.erase(std::remove(me->reuseViewAry.begin(), me->reuseViewAry.end(), c),
                                   me->reuseViewAry.end());
        });
        return cell;
    }
    return nullptr;
}

ViewPtr VQScrollView::hitTest(Point p) {
    // The carousel itself is hit just where no subview takes the point, such as the bands beside
    // the scroller.
    auto hit = View::hitTest(p);
    // A swipe anywhere in the carousel pages the narrow inner scroller.
    if (hit.get() == this) return scrollView();
    return hit;
}

void VQScrollView::scrollViewDidScroll(ScrollView& sv) {
    if (cellNum <= 0) return;
    const double s = subViewWith;
    if (s <= 0) return;
    double x = sv.contentOffset().x;
    // With margins on, the first cell can't be pulled back nor the last one pushed on: the offset
    // is reset before the paging checks below can change index.
    if (isEnableMargin && ((index == 0 && x < point.x) || (index == cellNum - 1 && x > point.x))) {
        sv.setContentOffset(point);
        return;
    }
    // A page turns after one full slot of travel. For a page of 240 the rest is at 480, the next
    // cell comes at 720 and the previous one at 240.
    if (x >= 3 * s) {
        ++index;
        upConfig();
        return;
    }
    if (x <= s) {
        --index;
        upConfig();
        return;
    }
    if (!isAnimation) return;
    // The middle slot shrinks and the neighbour it moves towards grows.
    double d = std::fabs(x - point.x);
    if (d > s) return;
    // With scales of 1 and 0.8 and a quarter of a page scrolled, k is 0.25, the middle slot is at
    // 0.95 and the neighbour at 0.85. At a full page they have swapped scales, which matches what
    // upConfig then sets.
    double k = d / s, range = maxAnimationScale - minAnimationScale;
    double middle = maxAnimationScale - k * range, neighbour = minAnimationScale + k * range;
    subViewAry[2]->setTransform(AffineTransform::makeScale(middle, middle));
    auto& next = x > point.x ? subViewAry[3] : subViewAry[1];
    next->setTransform(AffineTransform::makeScale(neighbour, neighbour));
}

void VQScrollView::didSelectedRespond(VQSubView&) {
    // The centred index is reported whichever cell was tapped.
    if (auto d = delegate.lock()) d->didSelectedAtIndex(*this, index);
}

// ---- TLTableView ----

TLTableView::TLTableView(const Rect& frame, Style style) : TableView(frame, style) {
    setBackgroundColor(Color::clear());
    separatorStyle = SeparatorStyle::None;
    contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Never;
}

std::shared_ptr<TLTableView> TLTableView::tableViewWithFrame(const Rect& frame,
                                                             std::shared_ptr<TableViewDelegate> delegate,
                                                             std::shared_ptr<TableViewDataSource> dataSource) {
    auto t = std::make_shared<TLTableView>(frame, Style::Plain);
    // Replaces the Never set by the constructor, so a table made here gets automatic insets while
    // one constructed directly does not.
    t->contentInsetAdjustmentBehavior = ContentInsetAdjustmentBehavior::Automatic;
    t->setDelegate(delegate);
    t->dataSource = dataSource;
    return t;
}

std::shared_ptr<TLTableView> TLTableView::groupTableViewWithFrame(const Rect& frame,
                                                                  std::shared_ptr<TableViewDelegate> delegate,
                                                                  std::shared_ptr<TableViewDataSource> dataSource) {
    auto t = std::make_shared<TLTableView>(frame, Style::Grouped);
    TLAdd::adjustsContentInsets(*t);
    t->setDelegate(delegate);
    t->dataSource = dataSource;
    return t;
}

void TLTableView::reloadData_tl() {
    reloadData();
    if (!placeHolderView) return;
    // Rows are summed over all sections, so empty sections alone still bring up the placeholder. A
    // data source that is gone counts as no rows.
    long rows = 0;
    if (auto ds = dataSource.lock()) {
        int sections = ds->numberOfSections(*this);
        for (int s = 0; s < sections; ++s) rows += ds->numberOfRows(*this, s);
    }
    if (rows > 0) {
        placeHolderView->removeFromSuperview();
        return;
    }
    double headerHeight = tableHeaderView() ? tableHeaderView()->frame().height() : 0;
    // The placeholder starts below the table header: with a header 120 high it moves to y = 120.
    // Differences of up to one point are left alone.
    if (std::fabs(placeHolderView->frame().y() - headerHeight) > 1) {
        Rect f = placeHolderView->frame();
        placeHolderView->setFrame({f.x(), headerHeight, f.width(), f.height()});
    }
    addSubview(placeHolderView);
}

// ---- VQToolsError ----

std::shared_ptr<VQToolsError> VQToolsError::initWithFrame(const Rect& frame, const std::string&) {
    // The second argument is ignored; the panel is laid out in code from the frame alone.
    std::shared_ptr<VQToolsError> v(new VQToolsError());
    v->setFrame(frame);
    v->setBackgroundColor(Color::white());
    const double W = frame.width(), H = frame.height();
    v->imageView = std::make_shared<ImageView>();
    v->imageView->setFrame({(W - 48) / 2, 20, 48, 48});
    v->titleLbl = std::make_shared<Label>(Rect{16, 76, W - 32, 22});
    v->titleLbl->textAlignment = TextAlignment::Center;
    // The text area fills what is left between title and button. At a height of 300 it runs from
    // 102 to 242 and the button starts at 250; the frame must be higher than 160 for any text to
    // fit.
    v->contentLbl = std::make_shared<Label>(Rect{16, 102, W - 32, H - 160});
    v->contentLbl->textAlignment = TextAlignment::Center;
    v->contentLbl->numberOfLines = 0;
    v->donebtn = std::make_shared<Button>(ButtonType::Custom, Rect{0, H - 50, W, 50});
    for (auto& s : std::vector<ViewPtr>{v->imageView, v->titleLbl, v->contentLbl, v->donebtn}) v->addSubview(s);
    // The panel owns the button and the button owns this action, so a strong capture would form a
    // cycle.
    std::weak_ptr<VQToolsError> weak = v;
    v->donebtn->addAction(ControlEventTouchUpInside, [weak](Control&) {
        if (auto me = weak.lock()) me->doneAction();
    });
    return v;
}
