#pragma once
// The name alert of the library (new folder, rename, new document): one
// text field with the proposed name selected on first edit, Cancel, and an
// OK action enabled only while the name is neither empty nor blank. Names
// are capped at what one directory name can hold.
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/AlertController.h"
#include "platform/uikit/ViewController.h"

namespace VQNameAlert {
// Presents the alert on the host's navigation controller (else the host)
// and returns its OK action; `onOK` gets the typed text.
uikit::AlertActionPtr present(uikit::ViewController& host, const std::string& title, const std::string& proposed,
                              const std::string& okTitle, std::function<void(const std::string&)> onOK);
}  // namespace VQNameAlert
