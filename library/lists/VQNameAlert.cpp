/*
 * Builds an alert with one text field and ties its OK action to what the field holds. A shared
 * refresh closure runs on text and selection changes and sets OK's enabled state and colour; OK's
 * handler tests the text once more before it passes it to the caller. The closures reach the alert
 * through weak pointers, because the alert holds the field and actions that store them and a
 * strong pointer would form a cycle.
 */
#include "library/lists/VQNameAlert.h"

#include "library/model/VQFolderRename.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/VQColor.h"
#include "store/Localization.h"
#include "store/VQString.h"

using namespace uikit;

namespace VQNameAlert {

AlertActionPtr present(ViewController& host, const std::string& title, const std::string& proposed,
                       const Style& style, std::function<void(const std::string&)> onOK) {
    auto alert = std::make_shared<AlertController>(title, "", AlertController::Style::Alert);
    std::weak_ptr<AlertController> weakAlert = alert;
    // The field's callbacks are made before the OK action exists, so they share this slot, filled
    // once OK has been added. Until then refresh returns at once.
    auto okSlot = std::make_shared<std::weak_ptr<AlertAction>>();
    auto refresh = [weakAlert, okSlot, grey = style.disabledColor](TextField& field) {
        auto a = weakAlert.lock();
        auto ok = okSlot->lock();
        if (!a || !ok) return;
        bool enabled = !field.text().empty() && !VQString::isBlank(field.text());
        ok->enabled = enabled;
        ok->titleColor = enabled ? VQColor::VQMainColor() : grey;
        a->actionDidChange(*ok);
    };
    alert->addTextField([&](TextField& tf) {
        tf.setText(proposed);
        tf.font = Font::named("SFProText-Regular", 14);
        tf.selectsAllOnBeginEditing = true;
        // A key past the limit changes nothing; the name stays as typed.
        if (style.capsWhileTyping) tf.maxBytes = VQFolderRename::kNameLimit;
        tf.textDidChange = refresh;
        tf.selectionDidChange = refresh;
    });
    auto cancel = alert->addAction(localizedText("Button_Cancel"), AlertAction::Style::Default);
    cancel->titleColor = Color::rgb255(51, 51, 51);
    alert->cancelAction = cancel;  // Escape
    auto ok = alert->addAction(style.okTitle, AlertAction::Style::Default, [weakAlert, onOK = std::move(onOK)](AlertAction&) {
        auto a = weakAlert.lock();
        if (!a || a->textFields().empty()) return;
        std::string text = a->textFields().front()->text();
        // Tested again because the enabled state follows field events alone: an empty or blank
        // name ends here and onOK is not called.
        if (text.empty() || VQString::isBlank(text)) return;
        if (onOK) onOK(text);
    });
    if (style.okTintedFromStart) ok->titleColor = VQColor::VQMainColor();
    *okSlot = ok;
    auto focus = [weakAlert] {
        if (auto a = weakAlert.lock(); a && !a->textFields().empty()) a->textFields().front()->becomeFirstResponder();
    };
    auto* nav = style.presentedByHost ? nullptr : host.navigationController();
    if (nav) nav->present(alert, true, focus);
    else host.present(alert, true, focus);
    return ok;
}

// Fields of Style other than the title keep their defaults, so typing is capped and OK is tinted
// from the start.
AlertActionPtr present(ViewController& host, const std::string& title, const std::string& proposed,
                       const std::string& okTitle, std::function<void(const std::string&)> onOK) {
    return present(host, title, proposed, Style{okTitle}, std::move(onOK));
}

}  // namespace VQNameAlert
