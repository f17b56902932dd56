#pragma once
// The feedback mail of the settings list and the rating prompt: the composer
// filled with the feedback address, the subject and a body naming the
// machine's model, the system release and the app's version.
#include <functional>
#include <memory>
#include <string>

#include "platform/mail/MailComposeViewController.h"

namespace feedback {

// The machine identifier: the DMI product name, else the processor architecture.
std::string machineIdentifier();
// The model name of an identifier from the bundle's "iOSVersion.plist"; the identifier itself when none.
std::string currentModel(const std::string& identifier);
// The system release (os-release's PRETTY_NAME, else the kernel release).
std::string systemVersion();
// "\n\n\nModel : %@\nRelease : %@\nApp : %@".
std::string body();

// Presents the composer from the screen. When no mail account is set up, shows
// the "title_LoginEmail" error instead and returns false. `finished` runs after
// the composer was dismissed (failure and success are reported first).
bool present(uikit::ViewController& from, std::function<void(mail::MailComposeResult)> finished = nullptr);

}  // namespace feedback
