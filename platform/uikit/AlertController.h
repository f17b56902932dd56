#pragma once
// Alerts and action sheets: a title, a message, actions (default, cancel,
// destructive), text fields, and an option to dismiss on a tap outside
// without running any action.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/ViewController.h"

namespace uikit {

class AlertController;

class AlertAction {
public:
    enum class Style { Default, Cancel, Destructive };
    AlertAction(std::string title, Style style, std::function<void(AlertAction&)> handler)
        : title(std::move(title)), style(style), handler(std::move(handler)) {}
    std::string title;
    Style style;
    std::function<void(AlertAction&)> handler;
    bool enabled = true;
    std::optional<Color> titleColor;
};
using AlertActionPtr = std::shared_ptr<AlertAction>;

class AlertController : public ViewController {
public:
    enum class Style { ActionSheet, Alert };
    AlertController(std::string title, std::string message, Style style);
    std::string className() const override { return "UIAlertController"; }

    std::string alertTitle, message;
    // The user's data in the message (a name it quotes).
    std::vector<std::string> messageUserParts;
    // The title drawn in another font or colour than the alert's own (an
    // attributed title of the same words).
    std::optional<Font> titleFont;
    std::optional<Color> titleColor;
    Style preferredStyle() const { return style_; }
    void addAction(AlertActionPtr action);
    AlertActionPtr addAction(const std::string& title, AlertAction::Style style,
                             std::function<void(AlertAction&)> handler = nullptr);
    const std::vector<AlertActionPtr>& actions() const { return actions_; }
    void addTextField(std::function<void(TextField&)> configure = nullptr);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }
    AlertActionPtr preferredAction;
    // What Escape runs: this action when set (a cancel drawn in another
    // style), else the action of the Cancel style. Without either, Escape
    // dismisses an alert a tap outside dismisses, and else does nothing.
    AlertActionPtr cancelAction;
    bool cancelKey() override;
    // What Return runs: an alert's confirming action (the preferred one, else
    // the last that is not a cancel, else its only action); an action
    // sheet's preferred action.
    bool confirmKey() override;

    // A tap on the dimmed area outside the box dismisses without running an action.
    bool dismissOnTapOutside = false;

    // The button of an action (tests and scripted taps).
    std::shared_ptr<Button> buttonForAction(const AlertAction* action) const;
    // Shows an action's enabled state and title colour, changed while the
    // alert is on screen, on its button.
    void actionDidChange(const AlertAction& action);
    const ViewPtr& contentBox() const { return box_; }

    void loadView() override;
    // Lays the box out again when the screen turned or the window was resized.
    void viewDidLayoutSubviews() override;
    // Runs an action as a tap on its button does: dismiss, then the handler.
    void performAction(const AlertActionPtr& action);

private:
    void layoutBox();
    void placeAlertBox();
    Style style_;
    std::vector<AlertActionPtr> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::vector<std::pair<AlertAction*, std::shared_ptr<Button>>> buttons_;
    ViewPtr dim_, box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    bool acting_ = false;
    Size laidOutFor_;  // the view's size the box was laid out for
};

}  // namespace uikit
