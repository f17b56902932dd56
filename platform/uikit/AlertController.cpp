#include "platform/uikit/AlertController.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {
// What Return in an alert's last text field runs: the preferred action, else
// the last action that is not a cancel (the confirming button).
AlertActionPtr confirmingAction(const AlertController& alert) {
    if (alert.preferredAction) return alert.preferredAction;
    const auto& actions = alert.actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->style != AlertAction::Style::Cancel) return *it;
    return nullptr;
}
}  // namespace

AlertController::AlertController(std::string title, std::string message, Style style)
    : alertTitle(std::move(title)), message(std::move(message)), style_(style) {
    modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
}

void AlertController::addAction(AlertActionPtr action) {
    if (!action) return;
    actions_.push_back(std::move(action));
    if (isViewLoaded()) layoutBox();
}

AlertActionPtr AlertController::addAction(const std::string& title, AlertAction::Style style,
                                          std::function<void(AlertAction&)> handler) {
    auto a = std::make_shared<AlertAction>(title, style, std::move(handler));
    addAction(a);
    return a;
}

void AlertController::addTextField(std::function<void(TextField&)> configure) {
    if (style_ != Style::Alert) return;  // only alerts take text fields
    auto tf = std::make_shared<TextField>();
    tf->borderStyle = TextBorderStyle::RoundedRect;
    tf->font = Font::system(13);
    if (configure) configure(*tf);
    // Return in a field goes on to the next field; in the last it confirms,
    // as a tap on the confirming button does.
    std::weak_ptr<TextField> weakField = tf;
    tf->addTarget(weak_from_this(), ControlEventEditingDidEndOnExit, [this, weakField](Control&) {
        auto field = weakField.lock();
        if (!field) return;
        auto it = std::find(textFields_.begin(), textFields_.end(), field);
        if (it != textFields_.end() && std::next(it) != textFields_.end()) (*std::next(it))->becomeFirstResponder();
        else performAction(confirmingAction(*this));
    });
    textFields_.push_back(tf);
    if (isViewLoaded()) layoutBox();
}

std::shared_ptr<Button> AlertController::buttonForAction(const AlertAction* action) const {
    for (auto& [a, b] : buttons_)
        if (a == action) return b;
    return nullptr;
}

void AlertController::actionDidChange(const AlertAction& action) {
    auto btn = buttonForAction(&action);
    if (!btn) return;
    btn->setEnabled(action.enabled);
    btn->setTitleColor(action.titleColor.value_or(action.style == AlertAction::Style::Destructive
                                                      ? Color::rgb255(255, 59, 48)
                                                      : Color::systemBlue()));
}

void AlertController::loadView() {
    auto v = std::make_shared<View>(DeviceProfile::current().screenBounds());
    setView(v);
    dim_ = std::make_shared<View>();
    dim_->setBackgroundColor(Color::black().withAlpha(0.2));
    v->addSubview(dim_);
    std::weak_ptr<ViewController> weak = self();
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        auto me = std::static_pointer_cast<AlertController>(weak.lock());
        if (me && me->dismissOnTapOutside && !me->acting_) me->dismiss(true);
    });
    dim_->addGestureRecognizer(tap);
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97, 0.98));
    box_->layer().cornerRadius = 13;
    box_->setClipsToBounds(true);
    v->addSubview(box_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemWeight(style_ == Style::Alert ? 17 : 13, 600));
    titleLabel_->textAlignment = TextAlignment::Center;
    titleLabel_->numberOfLines = 0;
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::system(13));
    messageLabel_->textAlignment = TextAlignment::Center;
    messageLabel_->numberOfLines = 0;
    box_->addSubview(titleLabel_);
    box_->addSubview(messageLabel_);
    layoutBox();
    auto& nc = foundation::NotificationCenter::defaultCenter();
    for (const char* name : {KeyboardDidShowNotification, KeyboardDidHideNotification})
        nc.addObserver(self(), name, [weak](const foundation::Notification&) {
            if (auto me = std::static_pointer_cast<AlertController>(weak.lock()))
                me->style_ == Style::Alert ? me->placeAlertBox() : me->layoutBox();
        });
}

void AlertController::performAction(const AlertActionPtr& action) {
    if (!action || !action->enabled || acting_) return;
    acting_ = true;
    // The alert goes first; the handler runs once it is off screen.
    auto keep = std::static_pointer_cast<AlertController>(self());
    dismiss(true, [keep, action] {
        keep->acting_ = false;
        if (action->handler) action->handler(*action);
    });
}

bool AlertController::cancelKey() {
    auto cancel = cancelAction;
    for (auto it = actions_.begin(); !cancel && it != actions_.end(); ++it)
        if ((*it)->style == AlertAction::Style::Cancel) cancel = *it;
    if (cancel) {
        performAction(cancel);
        return true;
    }
    if (acting_) return false;
    if (!dismissOnTapOutside) return ViewController::cancelKey();  // a menu closed by a tap outside
    dismiss(true);
    return true;
}

bool AlertController::confirmKey() {
    if (style_ == Style::ActionSheet && !preferredAction) return false;
    auto action = confirmingAction(*this);
    // An alert whose one button is its cancel (an "OK" that only closes it)
    // takes Return on that button.
    if (!action && style_ == Style::Alert && actions_.size() == 1) action = actions_.front();
    if (!action || !action->enabled || acting_) return false;
    performAction(action);
    return true;
}

void AlertController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (!(view()->bounds().size == laidOutFor_)) layoutBox();
}

void AlertController::layoutBox() {
    if (!box_) return;
    auto v = view();
    Rect b = v->bounds();
    laidOutFor_ = b.size;
    // An action sheet shown as a pop-over (iPad) is a menu beside its source:
    // no dimming, its box is the pop-over's whole content, and the cancel
    // action is a tap outside.
    const bool menu = style_ == Style::ActionSheet && presentsAsPopover();
    dim_->setHidden(menu);
    dim_->setFrame(b);
    for (auto& [a, btn] : buttons_) btn->removeFromSuperview();
    buttons_.clear();
    for (auto& tf : textFields_)
        if (tf->superviewRaw() != box_.get()) box_->addSubview(tf);
    const auto& d = DeviceProfile::current();
    bool sheet = style_ == Style::ActionSheet;
    double width = menu ? 300 : sheet ? std::min(b.width() - 16, 400.0) : 270;
    double y = 16;
    titleLabel_->setText(alertTitle);
    if (titleFont) titleLabel_->setFont(*titleFont);
    if (titleColor) titleLabel_->setTextColor(*titleColor);
    messageLabel_->setText(message, messageUserParts);
    double inner = width - 32;
    auto place = [&](const std::shared_ptr<Label>& l) {
        if (l->text().empty()) {
            l->setHidden(true);
            return;
        }
        l->setHidden(false);
        Size s = l->sizeThatFits({inner, 1e6});
        l->setFrame({16, y, inner, s.height});
        y += s.height + 4;
    };
    place(titleLabel_);
    place(messageLabel_);
    for (auto& tf : textFields_) {
        y += 6;
        tf->setFrame({16, y, inner, 28});
        y += 28;
    }
    // Without a title, a message or a field the buttons start at the top:
    // no empty header above them.
    if (alertTitle.empty() && message.empty() && textFields_.empty()) y = 0;
    else y += 12;
    // Alerts with two actions put them side by side when both titles fit
    // their half; everything else stacks.
    std::vector<AlertActionPtr> ordered = actions_;
    if (menu)
        ordered.erase(std::remove_if(ordered.begin(), ordered.end(),
                                     [](auto& a) { return a->style == AlertAction::Style::Cancel; }),
                      ordered.end());
    if (sheet) {
        std::stable_partition(ordered.begin(), ordered.end(),
                              [](auto& a) { return a->style != AlertAction::Style::Cancel; });
    }
    auto fontFor = [sheet](const AlertAction& a) {
        return Font::systemWeight(sheet ? 20 : 17, a.style == AlertAction::Style::Cancel ? 600 : 400);
    };
    bool sideBySide = !sheet && ordered.size() == 2 && std::all_of(ordered.begin(), ordered.end(), [&](auto& a) {
        return TextMeasurer::current().measure(a->title, fontFor(*a), {}).width <= width / 2 - 16;
    });
    double rowH = sheet ? 57 : 44;
    double cancelGap = 0;
    for (size_t i = 0; i < ordered.size(); ++i) {
        auto& a = ordered[i];
        auto btn = std::make_shared<Button>(ButtonType::System);
        btn->setTitle(a->title);
        btn->titleLabel()->setFont(fontFor(*a));
        btn->setBackgroundColor(Color::white(0.97, 0.98));
        btn->accessibilityLabel = a->title;
        std::weak_ptr<AlertAction> wa = a;
        std::weak_ptr<ViewController> wself = self();
        btn->addAction(ControlEventTouchUpInside, [wa, wself](Control&) {
            auto me = std::static_pointer_cast<AlertController>(wself.lock());
            auto act = wa.lock();
            if (me && act) me->performAction(act);
        });
        if (sideBySide) {
            btn->setFrame({i * width / 2, y, width / 2, rowH});
        } else {
            if (sheet && a->style == AlertAction::Style::Cancel) cancelGap = 8;
            btn->setFrame({0, y + i * rowH, width, rowH});
        }
        buttons_.push_back({a.get(), btn});
        actionDidChange(*a);
    }
    double buttonsH = ordered.empty() ? 0 : (sideBySide ? rowH : rowH * ordered.size());
    double h = y + buttonsH;
    if (menu) {
        // Title and message (when any) above the rows; the pop-over takes the box's size.
        if (titleLabel_->isHidden() && messageLabel_->isHidden()) {
            for (auto& [a, btn] : buttons_) btn->setFrame(btn->frame().offsetBy(0, -y));
            h -= y;
        }
        box_->layer().cornerRadius = 0;
        box_->setFrame({0, 0, width, h});
        for (auto& [a, btn] : buttons_) box_->addSubview(btn);
        preferredContentSize = {width, h};
        return;
    }
    if (sheet) {
        // The cancel action sits in its own box below the others.
        double bottom = b.height() - std::max(8.0, d.safeAreaInsets.bottom);
        // Over text being edited, above the keyboard, which stays.
        if (auto& app = Application::shared(); app.isKeyboardVisible())
            bottom = std::min(bottom, app.keyboardFrame().minY() - 8);
        double boxH = h - (cancelGap > 0 ? rowH : 0);
        double top = bottom - h - cancelGap;
        box_->setFrame({(b.width() - width) / 2, top, width, boxH});
        for (auto& [a, btn] : buttons_) {
            if (a->style == AlertAction::Style::Cancel) {
                btn->setFrame({(b.width() - width) / 2, bottom - rowH, width, rowH});
                btn->layer().cornerRadius = 13;
                btn->setClipsToBounds(true);
                btn->setBackgroundColor(Color::white());
                v->addSubview(btn);
            } else {
                box_->addSubview(btn);
            }
        }
    } else {
        box_->setFrame({(b.width() - width) / 2, 0, width, h});
        placeAlertBox();
        for (auto& [a, btn] : buttons_) box_->addSubview(btn);
    }
}

void AlertController::placeAlertBox() {
    if (!box_ || style_ != Style::Alert) return;
    // Centred on the screen; while the keyboard shows, centred in the room
    // above it (below the status bar), so the field being typed into and
    // the actions stay in view.
    const Rect b = view()->bounds();
    Rect f = box_->frame();
    double top = 0, bottom = b.height();
    auto& app = Application::shared();
    if (app.isKeyboardVisible()) {
        if (auto* w = view()->window()) top = w->windowSafeAreaInsets().top;
        bottom = std::min(bottom, app.keyboardFrame().minY() - 8);  // the alert covers the screen
    }
    f.origin.y = std::max(top, top + (bottom - top - f.height()) / 2);
    box_->setFrame(f);
}

}  // namespace uikit
