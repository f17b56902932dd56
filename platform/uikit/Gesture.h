#pragma once
// Gesture recognisers with the platform's precedence rules: every recogniser
// on the touched view and its ancestors watches the touch; the first to
// recognise wins and the others fail (unless their delegate lets them run
// together); a recogniser can wait for another to fail; a control's own tap
// wins over a single-tap recogniser on an ancestor; recognition cancels the
// touch in the view.
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/View.h"

namespace uikit {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
constexpr GestureState GestureRecognized = GestureState::Ended;

class GestureRecognizer;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

class GestureRecognizer : public foundation::Object, public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action = nullptr);
    ~GestureRecognizer() override;
    std::string className() const override { return "UIGestureRecognizer"; }

    void addAction(Action action);
    // The action runs only while the target lives (a target held weakly).
    void addTarget(const std::weak_ptr<const void>& target, Action action);
    void removeAllActions() { actions_.clear(); }

    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool cancelsTouchesInView = true;
    View* view() const { return view_; }
    std::weak_ptr<GestureRecognizerDelegate> delegate;
    // This recogniser recognises only after `other` failed.
    void requireToFail(const std::shared_ptr<GestureRecognizer>& other) { requiredToFail_.push_back(other); }

    Point locationInView(const View* view) const;  // the last touch location
    int numberOfTouches() const { return tracking_ ? 1 : 0; }

    // Driven by the window.
    virtual void touchesBegan(const Touch& t);
    virtual void touchesMoved(const Touch& t);
    virtual void touchesEnded(const Touch& t);
    virtual void touchesCancelled(const Touch& t);
    virtual void reset();
    virtual bool isDiscrete() const { return true; }
    // Can this recogniser stay possible across touch sequences (a double tap)?
    virtual bool waitsAcrossTouches() const { return false; }
    // Checked before the delegate when the recogniser would begin.
    virtual bool canBegin() { return true; }
    // Called by the window: the control rule (a control's own tap wins).
    virtual bool yieldsToControls() const { return false; }

    // The recogniser changes state; recognition passes through the arbiter.
    void setState(GestureState s);
    bool isTerminal() const {
        return state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed;
    }

    void attach(View* view);
    bool waitingForOthers() const { return pending_ != GestureState::Possible; }

protected:
    Point location_;      // window coordinates
    bool tracking_ = false;
    friend class Window;
    friend class GestureArbiter;
    void fire();

private:
    struct TargetAction {
        bool weak = false;
        std::weak_ptr<const void> target;
        Action action;
    };
    std::vector<TargetAction> actions_;
    GestureState state_ = GestureState::Possible;
    GestureState pending_ = GestureState::Possible;  // recognition waiting for others to fail
    bool enabled_ = true;
    View* view_ = nullptr;  // back link; the view owns its recognisers
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UITapGestureRecognizer"; }
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    static constexpr double kMaxTapInterval = 0.35;  // between taps of a multiple tap
    static constexpr double kAllowableMovement = 10;

    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void reset() override;
    bool waitsAcrossTouches() const override { return numberOfTapsRequired > 1 && taps_ > 0; }
    bool yieldsToControls() const override { return numberOfTapsRequired == 1 && numberOfTouchesRequired == 1; }

private:
    int taps_ = 0;
    Point start_;
    foundation::RunLoop::TimerId timer_ = 0;
    void cancelTimer();
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UILongPressGestureRecognizer"; }
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    bool isDiscrete() const override { return false; }
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;
    void reset() override;

private:
    Point start_;
    foundation::RunLoop::TimerId timer_ = 0;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UIPanGestureRecognizer"; }
    static constexpr double kHysteresis = 10;
    bool isDiscrete() const override { return false; }
    Point translationInView(const View* view) const;
    void setTranslation(Point t, const View* view);
    Point velocityInView(const View* view) const;  // points per second
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;
    void reset() override;

protected:
    // May the pan begin with this movement (window coordinates)?
    virtual bool canBeginWith(Point start, Point now) const;
    Point start_, last_;
    double lastTime_ = 0;
    Point velocity_;
};

// The navigation controller's swipe from the left edge.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    std::string className() const override { return "UIScreenEdgePanGestureRecognizer"; }
    double edgeWidth = 20;
    void touchesBegan(const Touch& t) override;

protected:
    bool canBeginWith(Point start, Point now) const override;

private:
    bool fromEdge_ = false;
};

// Two-finger pinch; the window drives it from ctrl-wheel or tests.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "UIPinchGestureRecognizer"; }
    bool isDiscrete() const override { return false; }
    double scale = 1;
    double velocity = 0;
    // A pinch step at a window point: phase Began/Moved/Ended.
    void pinch(TouchPhase phase, Point windowPoint, double scale);
    void reset() override;
};

}  // namespace uikit
