#pragma once
// The speech-bubble menu: a dark translucent rounded body with a triangular
// arrow on one side, holding a grid of buttons (an icon above a title). As a
// menu it places itself around a point inside its container, choosing the
// arrow side so that it fits; as a hint it is drawn at a point with the arrow
// side the caller chose. Any tap in the app window dismisses it.
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Window.h"

class VQArrowView;

class VQArrowViewDelegate {
public:
    virtual ~VQArrowViewDelegate() = default;
    virtual void DidSelectedIndex(int index, VQArrowView& view) = 0;
};

class VQArrowView : public uikit::View {
public:
    static constexpr int kViewTag = 1230012300;
    static constexpr int kButtonTagBase = 1230012301;
    enum ArrowDirection : unsigned { Top = 0, Left = 1, Bottom = 2, Right = 3 };

    // Frame x, width and height with the point's y; radius 3; a tap
    // recogniser on the app window that dismisses the view. The caller adds
    // the view to a superview (usually the container).
    static std::shared_ptr<VQArrowView> initWithFrame(const uikit::Rect& frame, uikit::Point point,
                                                      std::vector<std::string> imageArray,
                                                      std::vector<std::string> titleArray,
                                                      const std::shared_ptr<uikit::View>& superView);
    ~VQArrowView() override;
    std::string className() const override { return "VQArrowView"; }
    // Any tap dismisses the menu, so Escape does too.
    bool closedByTapAround() const override { return true; }
    bool cancelKey() override {
        DismissArrow();
        return true;
    }

    std::vector<std::string> titleArray;
    std::vector<std::string> imageArray;
    uikit::Point point;
    uikit::Size BtnSize;
    unsigned BtnType = 0;  // 0 hint buttons, 1 menu buttons
    double arrowHeight = 0;
    double radius = 3;
    unsigned arrowdirection = Top;
    std::weak_ptr<uikit::View> superView;  // the container; held weakly
    std::weak_ptr<VQArrowViewDelegate> delegate;

    int MaxCount() const { return maxCount_; }
    // More than the number of titles stores the number of titles.
    void setMaxCount(int count);

    void DrawArrow();  // a menu around the point
    void DrawPoint();  // a hint at the point
    void DismissArrow();
    void btnAction(uikit::Button& button);

    // The body colour, RGB 97, 97, 97 at alpha 0.85.
    static uikit::Color bodyColor() { return uikit::Color::rgb255(97, 97, 97, 0.85); }
    // The bubble outline for a size, arrow side, radius and arrow height.
    static uikit::Path outline(uikit::Size size, unsigned direction, double radius, double arrowHeight);
    // The window tap recogniser while the view lives (tests).
    std::shared_ptr<uikit::TapGestureRecognizer> windowTap() const { return tap_; }

private:
    VQArrowView() = default;
    void buildButtons(bool menu);
    void scheduleOutline();
    void detachFromWindow();
    int columns() const { return maxCount_ < 1 ? 1 : maxCount_; }
    int rows() const;

    int maxCount_ = 1;
    std::shared_ptr<uikit::TapGestureRecognizer> tap_;
    std::weak_ptr<uikit::Window> window_;
};

// A tap beside a presented alert or action sheet closes it without running
// an action (call in the completion of presenting it).
class VQAlertController {
public:
    static void tapGesAlert(uikit::AlertController& alert);
    static void tap(uikit::AlertController& alert);
};
