#pragma once
// The pop-up presenter: a custom view shown centred over the window on a
// dimmed mask, with entry and exit styles (none, fade, scale, slides),
// durations, optional dragging with dismissal by a quick swipe, optional
// dismissal by a tap outside, and a callback on taps outside. While it is
// the pop-up on top, Escape taps its cancel control (else acts as a tap
// outside) and Return its default control.
#include <functional>
#include <memory>

#include "platform/uikit/Gesture.h"
#include "platform/uikit/KeyControls.h"
#include "platform/uikit/View.h"

namespace uikit {

enum class PopupPopStyle { Fade = 0, None = 1, Scale = 2, SlideFromTop = 3, SlideFromLeft = 4, SlideFromBottom = 5, SlideFromRight = 6 };
enum class PopupDismissStyle { Fade = 0, None = 1, Scale = 2, SlideToTop = 3, SlideToLeft = 4, SlideToBottom = 5, SlideToRight = 6 };
enum PopupDirection : unsigned { PopupDirectionUp = 1, PopupDirectionDown = 2, PopupDirectionLeft = 4, PopupDirectionRight = 8, PopupDirectionAll = 15 };

class PopupPresenter;

// The dimmed mask a pop-up view is shown on: it passes the desktop keys to
// its presenter.
class PopupMask : public View {
public:
    PopupMask(const Rect& frame, std::weak_ptr<PopupPresenter> presenter);
    bool cancelKey() override;
    bool confirmKey() override;

private:
    std::weak_ptr<PopupPresenter> presenter_;
};

class PopupPresenter : public std::enable_shared_from_this<PopupPresenter> {
public:
    explicit PopupPresenter(ViewPtr content);
    ~PopupPresenter();

    PopupPopStyle popStyle = PopupPopStyle::Fade;
    PopupDismissStyle dismissStyle = PopupDismissStyle::Fade;
    double popDuration = 0.25, dismissDuration = 0.25;
    bool dismissOnMaskTouched = false;
    unsigned dragDirections = 0;    // PopupDirection bits the view may be dragged in
    unsigned sweepDirections = 0;   // a quick swipe in these dismisses
    PopupDismissStyle sweepDismissStyle = PopupDismissStyle::Fade;
    Color maskColor = Color::black().withAlpha(0.25);
    Offset offsetFromCenter;

    std::function<void(PopupPresenter&)> maskTouched;  // every tap outside the view
    KeyControls keyControls;
    std::function<void(PopupPresenter&)> willPresent, didPresent, willDismiss, didDismiss;

    // Shows over `host` (the key window when none).
    void show(ViewPtr host = nullptr, std::function<void()> completion = nullptr);
    void dismiss(std::function<void()> completion = nullptr);
    void dismissWithStyle(PopupDismissStyle style, double duration, std::function<void()> completion);
    bool isPresenting() const { return presenting_; }
    const ViewPtr& contentView() const { return content_; }
    const ViewPtr& maskView() const { return mask_; }
    // The view's resting frame, centred in the host.
    Rect restingFrame() const;
    // Escape and Return while the pop-up shows: true when taken.
    bool cancelKey();
    bool confirmKey();

private:
    void handleMaskTap(GestureRecognizer& g);
    void tappedOutside();
    void handlePan(PanGestureRecognizer& g);
    ViewPtr content_, mask_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    bool presenting_ = false, dismissing_ = false;
    std::shared_ptr<PopupPresenter> keepAlive_;  // held while shown
};

}  // namespace uikit
