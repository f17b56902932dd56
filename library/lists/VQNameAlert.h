#pragma once
// The library's name alert (new folder, rename, new document), on iPhone and
// iPad: one text field with the proposed name selected on first edit,
// Cancel, and an OK action enabled only while the name is neither empty nor
// blank. What differs from screen to screen is in its Style.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/ViewController.h"

namespace VQNameAlert {

struct Style {
    std::string okTitle;
    // OK's title colour while the name is empty or blank.
    uikit::Color disabledColor = uikit::Color::rgb255(153, 153, 153);
    // The name holds no more than one directory name does: text typed or
    // pasted past it goes in as far as it fits, a key that does not fit
    // changes nothing.
    bool capsWhileTyping = true;
    // OK shows the main colour from the start, not only from the first edit.
    bool okTintedFromStart = true;
    // Presented by the host itself, not by its navigation controller.
    bool presentedByHost = false;
};

// Presents the alert (on the host's navigation controller, else the host,
// unless the style says the host) and returns its OK action; `onOK` gets the
// typed text.
uikit::AlertActionPtr present(uikit::ViewController& host, const std::string& title, const std::string& proposed,
                              const Style& style, std::function<void(const std::string&)> onOK);

// The same with the default style and that OK title.
uikit::AlertActionPtr present(uikit::ViewController& host, const std::string& title, const std::string& proposed,
                              const std::string& okTitle, std::function<void(const std::string&)> onOK);

}  // namespace VQNameAlert
