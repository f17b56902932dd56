/*
 * Answers which languages, locale and time zone the user has. Languages and locale come from
 * values set by hand, kept under gMutex, or else from environment variables read at each call. The
 * time zone is held by ICU as its process-wide default, so setting it affects other users of ICU
 * too.
 */
#include "platform/foundation/Environment.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace foundation {
namespace {

std::mutex gMutex;
std::optional<std::vector<std::string>> gLanguages;
std::optional<std::string> gLocale;

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string posixLocaleFromEnvironment() {
    // LC_ALL overrides the rest, then the category for dates, then the general default; an empty
    // variable counts as unset.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        std::string v = envOr(name);
        if (!v.empty()) return v;
    }
    return "en_US";
}

}  // namespace

std::string languageTagFromPosixLocale(const std::string& posix) {
    std::string s = posix;
    // Cuts off the encoding and the modifier: "de_DE.UTF-8@euro" becomes "de_DE" and then "de-DE",
    // while "C.UTF-8" becomes "C" and gives "en-US".
    if (auto dot = s.find_first_of(".@"); dot != std::string::npos) s.resize(dot);
    if (s.empty() || s == "C" || s == "POSIX") return "en-US";
    for (auto& c : s)
        if (c == '_') c = '-';
    return s;
}

std::vector<std::string> Environment::preferredLanguages() {
    std::lock_guard lock(gMutex);
    // A list set by hand is returned as it is, even an empty one; the fallbacks below apply to the
    // environment only.
    if (gLanguages) return *gLanguages;
    std::vector<std::string> out;
    std::string list = envOr("LANGUAGE");
    size_t start = 0;
    // "zh_CN::en" gives "zh-CN" and "en": the empty item between the colons is skipped.
    while (!list.empty() && start <= list.size()) {
        size_t end = list.find(':', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty()) out.push_back(languageTagFromPosixLocale(item));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (out.empty()) {
        for (const char* name : {"LC_ALL", "LANG"}) {
            std::string v = envOr(name);
            if (!v.empty()) {
                out.push_back(languageTagFromPosixLocale(v));
                break;
            }
        }
    }
    if (out.empty()) out.push_back("en-US");
    return out;
}

void Environment::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(gMutex);
    gLanguages = std::move(languages);
}

std::string Environment::localeIdentifier() {
    std::lock_guard lock(gMutex);
    if (gLocale) return *gLocale;
    std::string s = posixLocaleFromEnvironment();
    if (auto dot = s.find_first_of(".@"); dot != std::string::npos) s.resize(dot);
    if (s.empty() || s == "C" || s == "POSIX") s = "en_US";
    return s;
}

void Environment::setLocaleIdentifier(std::string id) {
    std::lock_guard lock(gMutex);
    gLocale = std::move(id);
}

std::string Environment::timeZoneIdentifier() {
    // createDefault returns a copy the caller owns, hence the unique_ptr.
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    tz->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

void Environment::setTimeZone(const std::string& olsonId) {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(olsonId)));
}

void Environment::reset() {
    {
        std::lock_guard lock(gMutex);
        gLanguages.reset();
        gLocale.reset();
    }
    // ICU keeps a default it was given until another replaces it, so the host's zone has to be
    // detected and set again.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}

}  // namespace foundation
