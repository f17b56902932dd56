#pragma once
// Views: the tree of rectangles every screen is built from, with the
// platform's geometry, hit testing, layout and responder chain.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Layer.h"

namespace uikit {

class View;
class Window;
class ViewController;
class GestureRecognizer;
class Constraint;
class ConstraintMaker;
using ViewPtr = std::shared_ptr<View>;

enum class ContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
    TopLeft, TopRight, BottomLeft, BottomRight
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    Point windowLocation;
    Point previousWindowLocation;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
    double timestamp = 0;     // monotonic seconds
    std::weak_ptr<View> view; // the view hit when the touch began
    Window* window = nullptr;
    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
};

// The keys of a desktop keyboard that move the caret or delete forward in
// the text being edited.
enum class EditingKey { Left, Right, Home, End, DeleteForward, Up, Down };

// Something that can take part in the responder chain.
class Responder : public foundation::Object, public std::enable_shared_from_this<Responder> {
public:
    virtual Responder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Takes the first responder back when what took it has gone (the field
    // of an alert shown over this one): for a text, editing goes on as it
    // was left rather than beginning afresh.
    virtual bool resumeFirstResponder() { return becomeFirstResponder(); }

    // Unhandled touches travel up the responder chain.
    virtual void touchesBegan(const Touch& t);
    virtual void touchesMoved(const Touch& t);
    virtual void touchesEnded(const Touch& t);
    virtual void touchesCancelled(const Touch& t);

    // Text inputs bring up the keyboard while first responder.
    virtual bool wantsKeyboard() const { return false; }
    // Keyboard input for the first responder.
    virtual void insertText(const std::string& text) {}
    virtual void deleteBackward() {}
    virtual void returnKey() {}
    virtual void editingKey(EditingKey key) {}
    // The Escape key, sent to the pop-up shown on top (a presented
    // controller or a pop-up view): true when it took it (an alert runs its
    // cancel action).
    virtual bool cancelKey() { return false; }
    // A pop-up view that a tap around it closes (a menu, the backdrop of a
    // sheet): a screen asked for Escape sends it cancelKey first, which
    // closes it as that tap does.
    virtual bool closedByTapAround() const { return false; }
    // The Return key, sent to the pop-up shown on top unless text being
    // edited in it takes it: true when it took it (an alert runs its
    // confirming action).
    virtual bool confirmKey() { return false; }
};

// Bumped by every change that shows; the window redraws when it moved.
unsigned long long displayGeneration();
void markDisplayDirty();

class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    std::string className() const override { return "UIView"; }
    std::shared_ptr<View> self() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Geometry. frame is derived from center, bounds and transform.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point c);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    int tag = 0;
    ViewPtr viewWithTag(int tag);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& c);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool on);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m);
    std::optional<Color> tintColor() const;  // inherited from the superviews when unset
    void setTintColor(std::optional<Color> c);
    bool isOpaque = false;

    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }

    std::string accessibilityIdentifier;
    std::string accessibilityLabel;
    bool isAccessibilityElement = false;

    // The tree.
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    void addSubview(ViewPtr view);
    void insertSubview(ViewPtr view, size_t index);
    void insertSubviewAbove(ViewPtr view, const View* sibling);
    void insertSubviewBelow(ViewPtr view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const ViewPtr& view);
    void sendSubviewToBack(const ViewPtr& view);
    ViewPtr superview() const;
    View* superviewRaw() const { return superview_; }
    Window* window() const;
    bool isDescendantOf(const View* ancestor) const;
    // Depth-first, in order: the first subview whose className() is name.
    ViewPtr subviewOfClassName(const std::string& name);

    Point convertPoint(Point p, const View* to) const;    // to nullptr: window coordinates
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;

    // Hit testing, the platform's rules: hidden views, views with alpha <= 0.01
    // and views without interaction are skipped; a view answers only for points
    // inside it; subviews are asked front to back first. clipsToBounds plays no part.
    virtual ViewPtr hitTest(Point p);
    virtual bool pointInside(Point p) const;
    // Can this view take touches at all (interaction, visibility, enabled)?
    virtual bool acceptsTouches() const;
    // A control whose own action is a single tap (it wins over an ancestor's tap recogniser).
    virtual bool hasDefaultTapAction() const { return false; }

    // Layout.
    virtual void layoutSubviews();
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    unsigned autoresizingMask = AutoresizingNone;
    bool autoresizesSubviews = true;
    static constexpr double kNoIntrinsicMetric = -1;
    virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    EdgeInsets safeAreaInsets() const;

    // Constraints (see Constraints.h).
    void makeConstraints(const std::function<void(ConstraintMaker&)>& fn);
    void remakeConstraints(const std::function<void(ConstraintMaker&)>& fn);
    void updateConstraints(const std::function<void(ConstraintMaker&)>& fn);
    void removeAllConstraints();
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return constraints_; }
    bool hasConstraints() const { return !constraints_.empty(); }

    // Drawing: describe custom content on the context, in bounds coordinates.
    virtual void draw(GraphicsContext& ctx, const Rect& rect) {}
    void setNeedsDisplay();
    unsigned long long displayCount() const { return displayRequests_; }

    // Gesture recognisers attached to this view.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // The responder chain: a view controller's root view answers to it.
    Responder* nextResponder() const override;
    // The first view controller up the responder chain.
    ViewController* viewController() const;
    ViewController* owningViewController() const { return owner_; }

    // Hooks.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}
    // The tint this view draws with changed: its own, an ancestor's, or a new superview's.
    virtual void tintColorDidChange() {}

    // Animations: apply changes at once; completion(true) after duration on the run loop.
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = nullptr);
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& changes,
                        std::function<void(bool)> completion = nullptr);
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Spring animation: same model.
    static void animateSpring(double duration, double delay, double damping, double velocity, unsigned options,
                              const std::function<void()>& changes, std::function<void(bool)> completion = nullptr);
    struct AnimationRecord {
        double duration = 0, delay = 0;
        unsigned options = 0;
    };
    static const std::vector<AnimationRecord>& recordedAnimations();
    static void clearRecordedAnimations();
    static bool isAnimating();  // inside an animation block

protected:
    friend class ViewController;
    friend class Constraint;
    friend class ConstraintResolver;
    friend class ConstraintMaker;
    void applyConstraintsToSubviews();
    virtual void superviewBoundsSizeChanged(Size oldSize, Size newSize);
    void notifyWindowChange(Window* oldWindow, Window* newWindow);
    void boundsSizeDidChange(Size oldSize);

private:
    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clear();
    bool userInteractionEnabled_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tintColor_;
    void notifyTintChange();
    std::shared_ptr<Layer> layer_;
    std::vector<ViewPtr> subviews_;
    View* superview_ = nullptr;        // back link kept by the superview, cleared when it lets go
    ViewController* owner_ = nullptr;  // back link kept by the owning view controller
    bool needsLayout_ = true;
    unsigned long long displayRequests_ = 0;
    std::vector<std::shared_ptr<Constraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
};

}  // namespace uikit
