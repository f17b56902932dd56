#pragma once
// The platform's own texts (the photo library's album names, the mail
// composer's bar, the keyboard's keys), looked up by key in the "System"
// table of the first preferred language the bundle has (en.lproj,
// zh-Hans.lproj), as the system would show them in the device's language.
#include <string>

namespace foundation {

// The text of the key; the English text when the language's table lacks it;
// the key itself when no table has it.
std::string systemText(const std::string& key);
// The bundle's folder name for a language tag: "zh-Hans" for any Chinese, "en"...
std::string lprojCode(const std::string& languageTag);

}  // namespace foundation
