#pragma once
// Windows and the application object: the key window, the root view
// controller (swappable at run time), window levels, input routing, the
// layout pass at the end of each run-loop turn, the first responder and the
// keyboard stand-in.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Device.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/View.h"

namespace uikit {

class ViewController;

class Window : public View {
public:
    static constexpr double LevelNormal = 0, LevelStatusBar = 1000, LevelAlert = 2000;

    Window();
    explicit Window(const Rect& frame);
    ~Window() override;
    std::string className() const override { return "UIWindow"; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> vc);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_ && !isHidden(); }
    double windowLevel = LevelNormal;
    EdgeInsets windowSafeAreaInsets() const;
    const DeviceProfile& screen() const { return DeviceProfile::current(); }

    // The area the host gives the window (a desktop window's size, or the
    // size a script sets), in points. The window takes the size the
    // application's orientations allow in it (fitScreenInHost), and the host
    // draws it letterboxed when that is not the host's own size. Until a host
    // size is set, the host is the window's own size.
    void setHostSize(Size host);
    Size hostSize() const;
    HostFit hostFit() const;
    // The allowed orientations changed (a screen that turns shows or goes):
    // the window turns as far as the host's shape and the mask allow.
    void attemptRotationToDeviceOrientation();

    // The controller shown on top: the root or the last one presented over it.
    ViewController* topPresentedViewController() const;
    // The pop-up on top of everything in the window, which the desktop keys
    // go to: a pop-up view's mask or a presented controller, whichever came
    // last; `area` is the view it covers the window with. Null without one.
    Responder* popUpOnTop(View*& area) const;

    // Input in window coordinates (points).
    void sendTouch(TouchPhase phase, Point p);
    void tap(Point p);
    void drag(Point from, Point to, int steps = 8, double seconds = 0.25);
    void longPress(Point p, double seconds = 0.8);
    void scrollWheel(Point p, double dx, double dy);
    void pinch(Point p, double scale, TouchPhase phase);

    // Lays out every view that needs it.
    void layoutTree();

private:
    void fitInHost();
    std::shared_ptr<ViewController> root_;
    bool visible_ = false;
    bool hostSet_ = false;
    Size host_;
    HostFit fit_;
};

class Application {
public:
    static Application& shared();

    // Windows in front-to-back order of level, then of making visible (last is front).
    std::vector<std::shared_ptr<Window>> windows() const;
    Window* keyWindow() const;
    std::shared_ptr<Window> keyWindowPtr() const;
    void setKeyWindow(Window* w);
    void registerWindow(const std::shared_ptr<Window>& w);
    void unregisterWindow(const Window* w);

    Responder* firstResponder() const { return firstResponder_; }
    void setFirstResponder(Responder* r);

    // The orientations the app allows in a window (the application delegate's
    // answer); unset, the device's own.
    std::function<unsigned(const Window&)> supportedInterfaceOrientationsForWindow;
    unsigned supportedOrientations(const Window& w) const;

    // Recorded only.
    StatusBarStyle statusBarStyle = StatusBarStyle::Default;
    bool statusBarHidden = false;
    int statusBarAppearanceUpdates = 0;

    // The keyboard stand-in: shown while a text field is first responder.
    bool isKeyboardVisible() const { return keyboardVisible_; }
    Rect keyboardFrame() const;
    // The keyboard-avoidance manager: while it is on, the scroll view around
    // the text being edited takes the part the keyboard covers as bottom
    // inset (ScrollView::keyboardInset) and scrolls the text up above the
    // keys, each time the keyboard comes or the editing moves to another text.
    bool keyboardAvoidance = true;
    void sendText(const std::string& text);
    void sendBackspace();
    void sendReturn();
    void sendEditingKey(EditingKey key);
    // Escape: the pop-up on top of the key window cancels (an alert runs its
    // cancel action); false when nothing took it.
    bool sendEscape();
    // Who gets typing and the caret's keys: the first responder, unless a
    // pop-up on top (an alert, a card, a presented screen) lies over it;
    // `popUp` is set to that pop-up.
    Responder* keyTarget(Responder** popUp = nullptr) const;

    // The layout pass at the end of the run-loop turn.
    void scheduleLayout();
    void layoutAll();

    // Tests: forget windows, responders and gesture state.
    void reset();

private:
    Application() = default;
    void showKeyboard(bool show);
    // The keyboard came or went, or another text took it: the screens of the
    // texts concerned lay out again, and (next turn, once laid out) the text
    // being edited is scrolled up above the keys.
    void keyboardChanged(Responder* before);
    void keepResponderAboveKeyboard();
    // Lists scrolled further than the keyboard's going leaves them room for
    // come back to their end.
    void fitListsAfterKeyboard(View* edited);
    std::vector<std::weak_ptr<Window>> windows_;
    Window* keyWindow_ = nullptr;
    Responder* firstResponder_ = nullptr;  // cleared by the responder when it goes away
    bool keyboardVisible_ = false;
    bool layoutScheduled_ = false;
    bool inLayout_ = false;
};

// How far up the keyboard reaches into `view` now: the height of the view's
// lower part that it covers, in the view's points; 0 while the keyboard is
// down or the view is in no window.
double keyboardOverlap(const View& view);

// Draws the keyboard stand-in in `frame`: rows of keys as the device's
// keyboard in its language has them (letters, shift and delete, the numbers
// key, space and return with their names in that language).
void drawKeyboard(GraphicsContext& ctx, const Rect& frame);

// Notification names the keyboard stand-in posts.
extern const char* const KeyboardWillShowNotification;
extern const char* const KeyboardDidShowNotification;
extern const char* const KeyboardWillHideNotification;
extern const char* const KeyboardDidHideNotification;

}  // namespace uikit
