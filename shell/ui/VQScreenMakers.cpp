/*
 * Keeps one process-wide map from class name to maker, which set() changes and make() looks up for
 * each new screen.
 */
#include "shell/ui/VQScreenMakers.h"

#include <map>

namespace {
std::map<std::string, VQScreenMakers::Maker>& makers() {
    // Built at first use, so registration works even during static initialisation.
    static std::map<std::string, VQScreenMakers::Maker> m;
    return m;
}
}  // namespace

void VQScreenMakers::set(const std::string& className, Maker maker) {
    if (maker)
        makers()[className] = std::move(maker);
    else
        makers().erase(className);
}

bool VQScreenMakers::has(const std::string& className) { return makers().count(className) > 0; }

uikit::ViewControllerPtr VQScreenMakers::make(const std::string& className, const Args& args) {
    auto it = makers().find(className);
    if (it == makers().end()) return nullptr;
    return it->second(args);
}
