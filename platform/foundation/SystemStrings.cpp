/*
 * Looks a key up in the first preferred language that has a table, then in English, then falls
 * back to the key itself. A key missing from the chosen table goes straight to English, not to the
 * next preferred language.
 */
#include "platform/foundation/SystemStrings.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/StringsFile.h"

namespace foundation {

namespace {

// Failed loads are cached too, so each path is tried once. The returned pointer stays good after
// the lock is released, because map nodes do not move and nothing is erased.
const StringsTable* systemTable(const std::string& code) {
    static std::mutex mutex;
    static auto* cache = new std::map<std::string, std::optional<StringsTable>>();
    std::lock_guard lock(mutex);
    auto path = Bundle::main().resourcePath() / (code + ".lproj") / "System.strings";
    auto it = cache->find(path.string());
    if (it == cache->end()) it = cache->emplace(path.string(), loadStringsFile(path)).first;
    return it->second ? &*it->second : nullptr;
}

}  // namespace

// "en-GB" gives "en" and "pt_BR" gives "pt"; a tag without a separator is returned whole.
std::string lprojCode(const std::string& languageTag) {
    if (languageTag.compare(0, 2, "zh") == 0) return "zh-Hans";
    return languageTag.substr(0, languageTag.find_first_of("-_"));
}

std::string systemText(const std::string& key) {
    for (const auto& lang : Environment::preferredLanguages()) {
        if (const StringsTable* table = systemTable(lprojCode(lang))) {
            if (auto it = table->find(key); it != table->end()) return it->second;
            break;  // the first language the bundle has decides
        }
    }
    if (const StringsTable* table = systemTable("en"))
        if (auto it = table->find(key); it != table->end()) return it->second;
    return key;
}

}  // namespace foundation
