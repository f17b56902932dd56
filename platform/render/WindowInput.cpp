#include "platform/render/WindowInput.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AppLifecycle.h"

namespace render {

using namespace uikit;

WindowInput::WindowInput(std::shared_ptr<Window> window, double scale) : window_(std::move(window)), scale_(scale) {}

Point WindowInput::toPoint(int x, int y) const { return window_->hostFit().toScreen({x / scale_, y / scale_}); }

void WindowInput::visibility(WindowEvent::Type type) {
    using Type = WindowEvent::Type;
    if (type == Type::Exposed) {
        exposed_ = true;
        return;
    }
    // Only once the window was on screen is a hide the user leaving; each
    // step runs once, however many events say the same.
    if (!exposed_) return;
    if (type == Type::Hidden) AppLifecycle::enterBackground();
    if (type == Type::Shown) AppLifecycle::enterForeground();
}

void WindowInput::key(WindowEvent::Key k) {
    using Key = WindowEvent::Key;
    auto& app = Application::shared();
    switch (k) {
        case Key::Left: app.sendEditingKey(EditingKey::Left); break;
        case Key::Right: app.sendEditingKey(EditingKey::Right); break;
        case Key::Up: app.sendEditingKey(EditingKey::Up); break;
        case Key::Down: app.sendEditingKey(EditingKey::Down); break;
        case Key::Home: app.sendEditingKey(EditingKey::Home); break;
        case Key::End: app.sendEditingKey(EditingKey::End); break;
        case Key::Delete: app.sendEditingKey(EditingKey::DeleteForward); break;
        case Key::Escape: app.sendEscape(); break;
        case Key::None: break;
    }
}

bool WindowInput::handle(const WindowEvent& e) {
    using Type = WindowEvent::Type;
    auto& app = Application::shared();
    switch (e.type) {
        case Type::Quit: quit_ = true; break;
        case Type::MouseDown: {
            // A press on the letterbox's bands touches nothing.
            const Point p = toPoint(e.x, e.y);
            if (!window_->bounds().contains(p)) break;
            mouseDown_ = true;
            window_->sendTouch(TouchPhase::Began, p);
            break;
        }
        case Type::MouseMove:
            if (mouseDown_) window_->sendTouch(TouchPhase::Moved, toPoint(e.x, e.y));
            break;
        case Type::MouseUp:
            if (mouseDown_) {
                mouseDown_ = false;
                window_->sendTouch(TouchPhase::Ended, toPoint(e.x, e.y));
            }
            break;
        case Type::Wheel: {
            const Point p = toPoint(e.x, e.y);
            if (e.ctrl) {
                if (!pinching_) {
                    pinching_ = true;
                    pinchScale_ = 1;
                    pinchAt_ = p;
                    window_->pinch(p, 1, TouchPhase::Began);
                }
                pinchScale_ *= std::pow(1.1, e.wheelY);
                window_->pinch(pinchAt_, pinchScale_, TouchPhase::Moved);
                lastWheel_ = foundation::Clock::monotonic();
            } else {
                // A turn to the right brings in what lies to the right; a turn
                // away from the user (positive) brings in what lies above.
                window_->scrollWheel(p, e.wheelX * 40.0, -e.wheelY * 40.0);
            }
            break;
        }
        case Type::Text: app.sendText(e.text); break;
        case Type::Backspace: app.sendBackspace(); break;
        case Type::Return: app.sendReturn(); break;
        case Type::Key: key(e.key); break;
        case Type::Resized:
            // The screen follows the window's new size as far as the
            // orientations allow; the frame is drawn anew at it.
            if (e.x > 0 && e.y > 0) window_->setHostSize({e.x / scale_, e.y / scale_});
            break;
        case Type::Hidden:
        case Type::Shown:
        case Type::Exposed: visibility(e.type); break;
        case Type::WindowChanged:
        case Type::None: break;
    }
    return e.type != Type::None;
}

bool WindowInput::endIdlePinch(double now) {
    if (!pinching_ || now - lastWheel_ <= 0.3) return false;
    pinching_ = false;
    window_->pinch(pinchAt_, pinchScale_, TouchPhase::Ended);
    return true;
}

}  // namespace render
