/*
 * Finds texts and resources in the bundle's per-language folders. bundleLocalizedString walks the
 * platform's preferred languages, while the other lookups follow the app's own language setting;
 * both routes share languageFolder and, for texts, the parsed tables that tableAt keeps behind one
 * mutex. A miss yields a fallback value, not an error.
 */
#include "store/Localization.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/StringsFile.h"
#include "store/VQPublic.h"

namespace {

// Tables are resources that never change while the app runs: parsed once per path.
std::optional<foundation::StringsTable> tableAt(const std::filesystem::path& path) {
    static std::mutex mutex;
    // Never deleted, so it stays usable while statics are destroyed at exit. A load that gave
    // nothing is cached too and is not tried again.
    static auto* cache = new std::map<std::string, std::optional<foundation::StringsTable>>();
    std::lock_guard lock(mutex);
    auto it = cache->find(path.string());
    if (it == cache->end()) it = cache->emplace(path.string(), foundation::loadStringsFile(path)).first;
    return it->second;
}

std::optional<std::filesystem::path> languageFolder(const std::string& code) {
    auto& bundle = foundation::Bundle::main();
    auto dir = bundle.resourcePath() / (code + ".lproj");
    if (!foundation::files::isDirectory(dir)) return std::nullopt;
    return dir;
}

}  // namespace

std::string localizedText(const std::string& key) {
    auto code = VQPublic::twoLettersLanguageTitleWithValue(VQPublic::appLanguage());
    if (!code) return "";
    auto dir = languageFolder(*code);
    if (!dir) return "";
    auto table = tableAt(*dir / "Localizable.strings");
    if (!table) return key;
    auto it = table->find(key);
    return it == table->end() ? key : it->second;
}

std::string localizedCountText(const std::string& key, const std::string& count) {
    std::string text = localizedText(key);
    if (VQPublic::appLanguage() == 0) {
        const char* noun = key == "count_folder" ? " Folder" : key == "count_doc" ? " Doc" : key == "count_page" ? " Page" : nullptr;
        // Counts below 2 take the singular: "0" gives "0 Page", "1" gives "1 Page" and "2" gives
        // "2 Pages".
        if (noun) return count + noun + (foundation::Value(count).asInt() < 2 ? "" : "s");
    }
    std::string out;
    // Only the looked-up text is scanned, so a "?" inside count is copied as it is.
    for (char c : text) {
        if (c == '?') out += count;
        else out += c;
    }
    return out;
}

std::string bundleLocalizedString(const std::string& key, const std::string& value) {
    // The platform picks the first preferred language the bundle has, else English.
    std::vector<std::string> codes;
    // A tag starting with "zh" becomes "zh-Hans", even "zh-Hant-TW"; others keep what precedes the
    // first hyphen, so "en-GB" gives "en".
    for (const auto& lang : foundation::Environment::preferredLanguages())
        codes.push_back(lang.compare(0, 2, "zh") == 0 ? "zh-Hans" : lang.substr(0, lang.find('-')));
    codes.push_back("en");
    for (const auto& code : codes) {
        auto dir = languageFolder(code);
        if (!dir) continue;
        auto table = tableAt(*dir / "Localizable.strings");
        if (!table) continue;
        auto it = table->find(key);
        // The first language whose table loads decides: a key it lacks gives value, not a later
        // language's text.
        return it == table->end() ? value : it->second;
    }
    return value;
}

std::filesystem::path localizedResourcePath(const std::string& name) {
    auto& bundle = foundation::Bundle::main();
    if (auto code = VQPublic::twoLettersLanguageTitleWithValue(VQPublic::appLanguage()))
        if (auto dir = languageFolder(*code))
            if (auto local = foundation::files::checkedJoin(*dir, name); local && foundation::files::isRegularFile(*local))
                return *local;
    // Reached when the language code, its folder or a regular file of that name is missing;
    // whether this path exists is not checked.
    return bundle.resourcePath() / name;
}
