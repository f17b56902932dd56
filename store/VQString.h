#pragma once
// Small text operations: validation of typed texts, dates as text, file sizes,
// the first letter of a name for alphabetical sections, network addresses.
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

class VQString {
public:
    // Nothing left after trimming blanks (spaces, tabs, other space separators; not line breaks).
    static bool isBlank(const std::string& s);
    static bool isValidateEmail(const std::string& s);
    static bool isDigital(const std::string& s);  // not empty, ASCII digits only
    static bool isNumber(const std::string& s);   // exactly one ASCII digit
    static bool isLetter(const std::string& s);   // ASCII letters only, not empty
    static bool valid(const std::string* s);      // exists and is not empty
    static bool firstCharacterIsChinese(const std::string& s);
    // Upper-case initial of the pinyin of a Chinese name, or of a Latin name.
    static std::string firstCharactor(const std::string& s);

    static std::string stringFromDate(foundation::Date date, const std::string& pattern);
    // The pattern's 24-hour "HH:mm" (or "hh:mm") becomes a 12-hour time with
    // the AM/PM marker when the device uses a 12-hour clock.
    static std::string APMstringFromDate(foundation::Date date, const std::string& pattern);
    static std::string sizeFormat(double bytes);  // "999K", "1.50M" (decimal units)

    // "en0/ipv4" -> address for every interface that is up; nothing when none.
    static std::optional<std::map<std::string, std::string>> getIPAddresses();
    static bool isValidatIP(const std::string& s);
};
