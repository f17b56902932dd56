#pragma once
// What the device tells about its user: preferred languages, locale and time
// zone. Read from the environment; tests set them by hand.
#include <string>
#include <vector>

namespace foundation {

class Environment {
public:
    // The preferred languages as BCP 47 tags, first the most preferred:
    // LANGUAGE (a colon list), else LC_ALL, else LANG ("zh_CN.UTF-8" gives "zh-CN").
    static std::vector<std::string> preferredLanguages();
    static void setPreferredLanguages(std::vector<std::string> languages);  // tests
    // The device's region format as an ICU locale id ("en_US", "zh_CN").
    static std::string localeIdentifier();
    static void setLocaleIdentifier(std::string id);  // tests
    // The device's time zone (an Olson id); also ICU's default.
    static std::string timeZoneIdentifier();
    static void setTimeZone(const std::string& olsonId);
    // Back to what the environment says.
    static void reset();
};

// "zh_CN.UTF-8" -> "zh-CN"; "C" and "POSIX" -> "en-US".
std::string languageTagFromPosixLocale(const std::string& posix);

}  // namespace foundation
