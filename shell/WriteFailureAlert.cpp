#include "shell/WriteFailureAlert.h"

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertController.h"
#include "store/Localization.h"
#include "store/VQNotification.h"

namespace WriteFailureAlert {

namespace {

// The screen on top of the window; null while a screen over the root is
// still coming or going (an action sheet whose action reported the failure).
uikit::ViewControllerPtr settledTop(const uikit::Window& window) {
    auto top = window.rootViewController();
    while (top) {
        auto next = top->presentedViewController();
        if (!next) break;
        if (next->isBeingDismissed() || next->isBeingPresented()) return nullptr;
        top = next;
    }
    return top;
}

// The alert stays until the user has read it: when the screen it was shown
// over goes away first (a sheet closing after the action that failed), it is
// shown again over the screen then on top.
class NotSavedAlert : public uikit::AlertController {
public:
    using AlertController::AlertController;
    bool read = false;
    std::function<void()> lostScreen;
    void viewDidDisappear(bool animated) override {
        AlertController::viewDidDisappear(animated);
        // Got It's handler runs once the alert is off screen: asked on the next turn.
        auto me = std::static_pointer_cast<NotSavedAlert>(self());
        foundation::RunLoop::main().post([me] {
            if (!me->read && me->lostScreen) me->lostScreen();
        });
    }
};

struct Presenter {
    std::weak_ptr<uikit::Window> window;
    std::weak_ptr<uikit::AlertController> shown;  // alive while it waits or is on screen

    static void show(const std::shared_ptr<Presenter>& me, int tries) {
        auto w = me->window.lock();
        if (!w || !me->shown.expired()) return;
        auto top = settledTop(*w);
        if (!top) {
            // Shown once the transition under way has ended.
            if (tries > 0)
                foundation::RunLoop::main().postDelayed(uikit::ViewController::kTransitionDuration,
                                                        [me, tries] { show(me, tries - 1); });
            return;
        }
        auto alert = std::make_shared<NotSavedAlert>(localizedText("Alert_NotSaved_Title"),
                                                     localizedText("Alert_NotSaved"), uikit::AlertController::Style::Alert);
        std::weak_ptr<NotSavedAlert> weak = alert;
        alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default, [weak](uikit::AlertAction&) {
            if (auto a = weak.lock()) a->read = true;
        });
        std::weak_ptr<Presenter> presenter = me;
        alert->lostScreen = [presenter] {
            if (auto p = presenter.lock()) {
                p->shown.reset();
                show(p, 8);
            }
        };
        me->shown = alert;
        top->present(alert, true);
    }
};

}  // namespace

void install(const std::shared_ptr<const void>& owner, std::weak_ptr<uikit::Window> window) {
    auto presenter = std::make_shared<Presenter>();
    presenter->window = std::move(window);
    VQNotification::addObserver(
        owner,
        [presenter](const foundation::Notification&) { Presenter::show(presenter, 8); },
        "VQNotiWriteFailed");
}

}  // namespace WriteFailureAlert
