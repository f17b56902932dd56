/*
 * Collects the machine's model, the system release and the app version into a mail body and
 * presents a composer with it. present() is the entry for the screens; it calls body(), which
 * calls the lookups. Each lookup falls back to a simpler value when its source is missing, so the
 * mail can still be written.
 */
#include "settings/VQFeedbackMail.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "settings/SettingsCommon.h"
#include "store/Localization.h"

namespace feedback {
namespace {

// Strips line ends only at the back, but blanks and tabs at both ends: "  Box 1 \n" becomes "Box
// 1". Blank text becomes empty, which callers take as no value.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    return s.substr(b);
}

// A file that can't be opened reads as an empty string. Binary mode keeps the property list's
// bytes unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string machineIdentifier() {
    auto product = trim(readFile("/sys/class/dmi/id/product_name"));
    if (!product.empty()) return product;
    struct utsname u {};
    if (uname(&u) == 0) return u.machine;
    return "unknown";
}

std::string currentModel(const std::string& identifier) {
    auto path = foundation::Bundle::main().pathForResource("iOSVersion", "plist");
    if (!path) return identifier;
    auto plist = foundation::propertyListFromBytes(readFile(path->string()));
    if (!plist) return identifier;
    // The name is used only if it is a non-empty string, so an unlisted identifier comes back as
    // it was given.
    const auto& name = (*plist)[identifier];
    return name.isString() && !name.asString().empty() ? name.asString() : identifier;
}

std::string systemVersion() {
    std::istringstream in(readFile("/etc/os-release"));
    std::string line;
    while (std::getline(in, line)) {
        // Looking for the prefix at position 0 only makes this a starts-with test. The prefix is
        // 12 characters long, hence substr(12) below.
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        auto v = line.substr(12);
        // One character comes off each end when the value opens with a quote: "Foo 1" with its
        // quotes has 7 characters and leaves 5. An empty result lets the search go on.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
        if (!v.empty()) return v;
    }
    struct utsname u {};
    if (uname(&u) == 0) return u.release;
    return "";
}

std::string body() {
    auto version = foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString").asString();
    return "\n\n\nModel : " + currentModel(machineIdentifier()) + "\nRelease : " + systemVersion() +
           "\nApp : " + localizedText("app_Name") + " V " + version;
}

bool present(uikit::ViewController& from, std::function<void(mail::MailComposeResult)> finished) {
    if (!mail::MailComposeViewController::canSendMail()) {
        settings::showError(localizedText("title_LoginEmail"));
        return false;
    }
    auto composer = mail::MailComposeViewController::make();
    auto address = foundation::Bundle::main().objectForInfoDictionaryKey("FeedbackEmail").asString();
    composer->setSubject(localizedText("Setting_Feedback"));
    composer->setToRecipients({address});
    composer->setMessageBody(body(), false);
    // The result message comes before the dismissal, and `finished` after it. Other results, such
    // as a cancelled mail, show no message but still run `finished`. It is captured by value
    // because it runs long after this call has returned.
    composer->onFinish = [finished](mail::MailComposeViewController& c, mail::MailComposeResult result,
                                    const std::string&) {
        if (result == mail::MailComposeResult::Failed) settings::showError("Failed to send Email.");
        else if (result == mail::MailComposeResult::Sent) settings::showSuccess("Email sent successfully.");
        c.dismiss(true, [finished, result] {
            if (finished) finished(result);
        });
    };
    from.present(composer, true);
    return true;
}

}  // namespace feedback
