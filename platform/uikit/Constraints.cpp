/*
 * Collects layout rules for a view line by line and turns them into its bounds and centre at
 * layout time. A maker call such as left() starts a line, the chained calls fill in target,
 * multiplier and constant, and install() then puts the results in the view's own list. Later
 * changes mark the superview for layout, because it is the superview's pass that solves its
 * children. The resolver goes through the constrained subviews and solves a sibling first when
 * another one refers to it, so the order of the subviews doesn't matter.
 */
#include "platform/uikit/Constraints.h"

#include <algorithm>

#include "platform/uikit/View.h"

namespace uikit {

LayoutAnchor anchor(const std::shared_ptr<View>& view, LayoutAttribute a) { return {view, a}; }

// Before install() there is no item, so the value is just stored. Afterwards the superview is
// marked, not the item, since a view's position is solved by its parent.
void Constraint::setConstant(double c) {
    constant_ = c;
    if (item_) {
        if (auto* sv = item_->superviewRaw()) sv->setNeedsLayout();
    }
}

void Constraint::uninstall() {
    if (!item_) return;
    View* item = item_;
    auto& list = item->constraints_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; }), list.end());
    item_ = nullptr;
    if (auto* sv = item->superviewRaw()) sv->setNeedsLayout();
}

// Each constraint is paired with the same attribute of the superview, so one edges() line ties top
// to top, left to left and so on.
ConstraintBuilder& ConstraintBuilder::equalToSuperview() {
    for (auto& c : items_) {
        c->toSuperview = true;
        c->hasTarget = true;
        c->targetAttribute = c->attribute;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(const std::shared_ptr<View>& view) {
    for (auto& c : items_) {
        c->target = view;
        c->hasTarget = true;
        c->targetAttribute = c->attribute;
    }
    return *this;
}

// The whole line takes the anchor's attribute, which may differ from its own: left equal to
// another view's Right puts this view beside it.
ConstraintBuilder& ConstraintBuilder::equalTo(const LayoutAnchor& a) {
    for (auto& c : items_) {
        c->target = a.view;
        c->hasTarget = true;
        c->targetAttribute = a.attribute;
    }
    return *this;
}

// Without a target the constant is the whole value; the resolver doesn't apply the multiplier to
// it.
ConstraintBuilder& ConstraintBuilder::equalTo(double constant) {
    for (auto& c : items_) {
        c->hasTarget = false;
        c->constant_ = constant;
    }
    return *this;
}

// Height takes the height and any other attribute the width, which fits the pair made by size().
ConstraintBuilder& ConstraintBuilder::equalTo(Size size) {
    for (auto& c : items_) {
        c->hasTarget = false;
        c->constant_ = c->attribute == LayoutAttribute::Height ? size.height : size.width;
    }
    return *this;
}

// With a target the value replaces the constant, so offset(10).offset(5) leaves 5. Without one it
// adds to the length: equalTo(100).offset(10) gives 110. Call it after equalTo(constant), which
// overwrites the constant.
ConstraintBuilder& ConstraintBuilder::offset(double value) {
    for (auto& c : items_) c->constant_ = c->hasTarget ? value : c->constant_ + value;
    return *this;
}

ConstraintBuilder& ConstraintBuilder::inset(double value) { return insets({value, value, value, value}); }

// Right and bottom are negated because offsets grow rightwards and downwards: an inset of 10 in a
// superview 100 wide gives edges at 10 and 90. This replaces an earlier offset; sizes and centres
// are left alone.
ConstraintBuilder& ConstraintBuilder::insets(EdgeInsets e) {
    for (auto& c : items_) {
        switch (c->attribute) {
            case LayoutAttribute::Left: c->constant_ = e.left; break;
            case LayoutAttribute::Top: c->constant_ = e.top; break;
            case LayoutAttribute::Right: c->constant_ = -e.right; break;
            case LayoutAttribute::Bottom: c->constant_ = -e.bottom; break;
            default: break;
        }
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::multipliedBy(double m) {
    for (auto& c : items_) c->multiplier = m;
    return *this;
}

ConstraintBuilder& ConstraintMaker::add(std::vector<LayoutAttribute> attrs) {
    auto line = std::make_unique<ConstraintBuilder>();
    for (auto a : attrs) {
        auto c = std::make_shared<Constraint>();
        c->attribute = a;
        line->items_.push_back(c);
    }
    // Lines are held by pointer so that the reference returned here stays valid when the vector
    // grows.
    lines_.push_back(std::move(line));
    return *lines_.back();
}

void ConstraintMaker::install() {
    for (auto& line : lines_) {
        for (auto& c : line->items_) {
            auto& list = view_.constraints_;
            if (mode_ == Mode::Update) {
                // Update: an existing constraint on the same attribute and target takes the new constant.
                auto it = std::find_if(list.begin(), list.end(), [&](auto& e) {
                    // Constants have no target and share the default target attribute, so a new
                    // width constant matches the old one.
                    return e->attribute == c->attribute && e->hasTarget == c->hasTarget &&
                           e->toSuperview == c->toSuperview && e->targetAttribute == c->targetAttribute &&
                           e->target.lock() == c->target.lock();
                });
                // The stored object is kept, so a pointer held since the first install still
                // controls the layout. Without a match the new constraint is added below.
                if (it != list.end()) {
                    (*it)->constant_ = c->constant_;
                    (*it)->multiplier = c->multiplier;
                    continue;
                }
            } else {
                // A second constraint on the same attribute replaces the first (no conflicts to solve).
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](auto& e) { return e->attribute == c->attribute; }),
                           list.end());
            }
            c->item_ = &view_;
            list.push_back(c);
        }
    }
    if (auto* sv = view_.superviewRaw()) sv->setNeedsLayout();
}

namespace {
double valueOf(const Rect& r, LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left: return r.minX();
        case LayoutAttribute::Right: return r.maxX();
        case LayoutAttribute::Top: return r.minY();
        case LayoutAttribute::Bottom: return r.maxY();
        case LayoutAttribute::Width: return r.width();
        case LayoutAttribute::Height: return r.height();
        case LayoutAttribute::CenterX: return r.midX();
        case LayoutAttribute::CenterY: return r.midY();
    }
    return 0;
}
}  // namespace

// Gives the target's rectangle in the superview's coordinates. A target that is gone gives a zero
// rectangle, which leaves the constraint with just its constant.
Rect ConstraintResolver::targetRect(const Constraint& c, View& item) {
    View* target = c.toSuperview ? &superview_ : c.target.lock().get();
    if (!target) return {};
    if (target == &superview_) {
        // The superview's own space (a scroll view's content edges: independent of its offset).
        Rect b = superview_.bounds();
        return {0, 0, b.width(), b.height()};
    }
    // The sibling is solved first so that its frame is from this pass. In a cycle the call returns
    // at once and the frame it has now is used.
    if (target->superviewRaw() == &superview_) resolve(*target);
    return target->superviewRaw() == &superview_ ? target->frame()
                                                  : target->convertRect(target->bounds(), &superview_);
}

void ConstraintResolver::resolveAll() {
    auto subs = superview_.subviews();
    for (auto& s : subs)
        if (s->hasConstraints()) resolve(*s);
}

void ConstraintResolver::resolve(View& item) {
    if (std::find(done_.begin(), done_.end(), &item) != done_.end()) return;
    if (std::find(inProgress_.begin(), inProgress_.end(), &item) != inProgress_.end()) return;  // a cycle
    // An unconstrained sibling keeps the frame it was given.
    if (!item.hasConstraints()) return;
    inProgress_.push_back(&item);

    std::optional<double> left, right, top, bottom, width, height, cx, cy;
    for (auto& c : item.constraints()) {
        double v;
        if (!c->hasTarget) {
            v = c->constant();
        } else {
            Rect r = targetRect(*c, item);
            // With a sibling spanning 20 to 120, left equal to its Right with offset 8 gives 120 *
            // 1 + 8 = 128.
            v = valueOf(r, c->targetAttribute) * c->multiplier + c->constant();
        }
        switch (c->attribute) {
            case LayoutAttribute::Left: left = v; break;
            case LayoutAttribute::Right: right = v; break;
            case LayoutAttribute::Top: top = v; break;
            case LayoutAttribute::Bottom: bottom = v; break;
            case LayoutAttribute::Width: width = v; break;
            case LayoutAttribute::Height: height = v; break;
            case LayoutAttribute::CenterX: cx = v; break;
            case LayoutAttribute::CenterY: cy = v; break;
        }
    }
    Size intrinsic = item.intrinsicContentSize();
    Size current = item.bounds().size;
    // Solves one axis. A set length wins, then two edges, then the centre with one edge, then the
    // intrinsic length, then the present one. Edges 10 and 110 give length 100 and centre 60;
    // centre 50 with left edge 20 gives length 60.
    auto solve = [](std::optional<double> lo, std::optional<double> hi, std::optional<double> mid,
                    std::optional<double> len, double intrinsicLen, double currentLen, double currentCenter,
                    double& outCenter, double& outLen) {
        double l;
        if (len) l = *len;
        else if (lo && hi) l = *hi - *lo;
        else if (mid && lo) l = 2 * (*mid - *lo);
        else if (mid && hi) l = 2 * (*hi - *mid);
        else if (intrinsicLen >= 0) l = intrinsicLen;
        else l = currentLen;
        // Crossed edges give an empty view, not a negative size.
        l = std::max(0.0, l);
        double c;
        // The left or top edge decides the position first. With edges 10 and 110 and a width of
        // 50, the centre is 35 and the right edge has no effect.
        if (lo) c = *lo + l / 2;
        else if (hi) c = *hi - l / 2;
        else if (mid) c = *mid;
        else c = currentCenter;
        outCenter = c, outLen = l;
    };
    double ccx, w, ccy, h;
    Point center = item.center();
    solve(left, right, cx, width, intrinsic.width, current.width, center.x, ccx, w);
    solve(top, bottom, cy, height, intrinsic.height, current.height, center.y, ccy, h);
    // Constraints set the untransformed size and the centre, as the platform's layout engine does.
    Rect b = item.bounds();
    // The bounds origin is passed on unchanged, so resizing doesn't reset a scroll position.
    if (!(b.size == Size{w, h})) item.setBounds({b.origin, {w, h}});
    item.setCenter({ccx, ccy});

    inProgress_.pop_back();
    done_.push_back(&item);
}

}  // namespace uikit
