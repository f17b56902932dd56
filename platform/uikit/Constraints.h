#pragma once
// The constraint builder the screens use: each edge, centre or size of a view
// equals an anchor of its superview or a sibling (or a constant), plus an
// offset. A stored constraint's constant may change later; the next layout
// pass applies it. Constraints win over frames at each layout pass. No
// inequalities or priorities: every axis is solved from the anchors it has,
// with the intrinsic size filling in a missing length.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/Geometry.h"

namespace uikit {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

struct LayoutAnchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute;
};

LayoutAnchor anchor(const std::shared_ptr<View>& view, LayoutAttribute a);

class Constraint {
public:
    LayoutAttribute attribute = LayoutAttribute::Left;
    bool toSuperview = false;        // the item's superview, whichever it is at layout time
    std::weak_ptr<View> target;      // otherwise a sibling (or any view of the tree)
    bool hasTarget = false;          // false: a constant length
    LayoutAttribute targetAttribute = LayoutAttribute::Left;
    double multiplier = 1;

    double constant() const { return constant_; }
    void setConstant(double c);      // lays out again at the next pass
    View* item() const { return item_; }
    void uninstall();

private:
    friend class ConstraintMaker;
    friend class ConstraintBuilder;
    friend class View;
    double constant_ = 0;
    View* item_ = nullptr;  // back link; the item owns its constraints
};

using ConstraintPtr = std::shared_ptr<Constraint>;

// One line of the builder: make.left().equalToSuperview().offset(10).
class ConstraintBuilder {
public:
    ConstraintBuilder& equalToSuperview();
    ConstraintBuilder& equalTo(const std::shared_ptr<View>& view);  // same attributes of that view
    ConstraintBuilder& equalTo(const LayoutAnchor& anchor);
    ConstraintBuilder& equalTo(double constant);
    ConstraintBuilder& equalTo(Size size);
    ConstraintBuilder& offset(double value);
    // Edges inset: left/top + inset, right/bottom - inset.
    ConstraintBuilder& inset(double value);
    ConstraintBuilder& insets(EdgeInsets insets);
    ConstraintBuilder& multipliedBy(double m);
    // The first constraint of this line (to keep and change its constant).
    ConstraintPtr constraint() const { return items_.empty() ? nullptr : items_.front(); }

private:
    friend class ConstraintMaker;
    std::vector<ConstraintPtr> items_;
};

class ConstraintMaker {
public:
    enum class Mode { Make, Update };
    ConstraintMaker(View& view, Mode mode) : view_(view), mode_(mode) {}

    ConstraintBuilder& left() { return add({LayoutAttribute::Left}); }
    ConstraintBuilder& right() { return add({LayoutAttribute::Right}); }
    ConstraintBuilder& top() { return add({LayoutAttribute::Top}); }
    ConstraintBuilder& bottom() { return add({LayoutAttribute::Bottom}); }
    ConstraintBuilder& leading() { return left(); }
    ConstraintBuilder& trailing() { return right(); }
    ConstraintBuilder& width() { return add({LayoutAttribute::Width}); }
    ConstraintBuilder& height() { return add({LayoutAttribute::Height}); }
    ConstraintBuilder& centerX() { return add({LayoutAttribute::CenterX}); }
    ConstraintBuilder& centerY() { return add({LayoutAttribute::CenterY}); }
    ConstraintBuilder& edges() {
        return add({LayoutAttribute::Top, LayoutAttribute::Left, LayoutAttribute::Bottom, LayoutAttribute::Right});
    }
    ConstraintBuilder& size() { return add({LayoutAttribute::Width, LayoutAttribute::Height}); }
    ConstraintBuilder& center() { return add({LayoutAttribute::CenterX, LayoutAttribute::CenterY}); }

    void install();

private:
    ConstraintBuilder& add(std::vector<LayoutAttribute> attrs);
    View& view_;
    Mode mode_;
    std::vector<std::unique_ptr<ConstraintBuilder>> lines_;
};

// Solves the constraints of a view's subviews (used by View::layoutSubviews).
class ConstraintResolver {
public:
    explicit ConstraintResolver(View& superview) : superview_(superview) {}
    void resolveAll();

private:
    void resolve(View& item);
    Rect targetRect(const Constraint& c, View& item);
    View& superview_;
    std::vector<View*> done_, inProgress_;
};

}  // namespace uikit
