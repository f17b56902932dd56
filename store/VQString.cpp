/*
 * Checks, converts and formats strings, and lists the addresses of the network interfaces. Most
 * pattern checks go through matchesWhole(), which counts a failing pattern as no match. Text is
 * UTF-8 outside and is turned into ICU's UTF-16 where single characters matter. Dates go to
 * VQDate, after APMstringFromDate() has fitted the pattern to the device's clock style.
 */
#include "store/VQString.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/foundation/Log.h"
#include "store/VQDate.h"
#include "store/VQPublic.h"

namespace {

bool matchesWhole(const std::string& pattern, const std::string& text) {
    UErrorCode st = U_ZERO_ERROR;
    auto input = icu::UnicodeString::fromUTF8(text);  // the matcher keeps a reference to it
    icu::RegexMatcher m(icu::UnicodeString::fromUTF8(pattern), input, 0, st);
    if (U_FAILURE(st)) return false;
    bool ok = m.matches(st);
    return U_SUCCESS(st) && ok;
}

// The separator category covers the no-break and the ideographic space as well. A tab is a control
// character and has to be named; a line break is not blank here.
bool isBlankChar(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

void replaceFirst(std::string& s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
}

}  // namespace

bool VQString::isBlank(const std::string& s) {
    auto u = icu::UnicodeString::fromUTF8(s);
    // Steps by whole code points, so a surrogate pair is not split. An empty string counts as
    // blank.
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        if (!isBlankChar(c)) return false;
        i = u.moveIndex32(i, 1);
    }
    return true;
}

// A name, "@", a domain and a dot-separated ending of one to four letters
// ("a@b.c" passes; "a@b" and endings of five letters or more do not).
bool VQString::isValidateEmail(const std::string& s) {
    return matchesWhole("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{1,4}", s);
}

// The pattern also matches nothing at all, so the empty string is ruled out first.
bool VQString::isDigital(const std::string& s) { return !s.empty() && matchesWhole("^[0-9]*$", s); }
// The whole text has to match, so this accepts exactly one digit: "7" passes, "42" does not.
bool VQString::isNumber(const std::string& s) { return matchesWhole("^[0-9]", s); }
bool VQString::isLetter(const std::string& s) { return matchesWhole("^[A-Za-z]+$", s); }
bool VQString::valid(const std::string* s) { return s && !s->empty(); }

bool VQString::firstCharacterIsChinese(const std::string& s) {
    if (!valid(&s)) return false;
    auto u = icu::UnicodeString::fromUTF8(s);
    char16_t c = u.charAt(0);
    // One UTF-16 unit is tested. Characters beyond the first plane begin with a surrogate, which
    // lies above this range, and give false.
    return c >= 0x3400 && c <= 0x9FFF;
}

std::string VQString::firstCharactor(const std::string& s) {
    if (s.empty()) return "";
    static std::mutex mutex;
    // Made once and shared, with its use guarded by the mutex. If it cannot be made, the text goes
    // on without transliteration.
    static icu::Transliterator* latin = [] {
        UErrorCode st = U_ZERO_ERROR;
        return icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, st);
    }();
    auto u = icu::UnicodeString::fromUTF8(s);
    if (latin) {
        std::lock_guard lock(mutex);
        latin->transliterate(u);
    }
    // Title case comes after the conversion to Latin letters: "中文" turns into "zhong wen", then
    // "Zhong Wen", and the result is "Z". A text starting with "apple" gives "A".
    u.toTitle(nullptr);
    if (u.isEmpty()) return "";
    icu::UnicodeString first(u.char32At(0));
    std::string out;
    first.toUTF8String(out);
    return out;
}

std::string VQString::stringFromDate(foundation::Date date, const std::string& pattern) {
    return VQDate::format(date, pattern);
}

std::string VQString::APMstringFromDate(foundation::Date date, const std::string& pattern) {
    std::string p = pattern;
    bool hasHH = p.find("HH") != std::string::npos;
    if ((hasHH || p.find("hh") != std::string::npos) && VQDate::hasAMPM()) {
        // The marker stands before the time in Chinese and after it otherwise: "yyyy/MM/dd HH:mm"
        // becomes "yyyy/MM/dd hh:mm a" in English. On a 24-hour device the pattern is passed on as
        // it came.
        std::string twelve = VQPublic::appLanguage() == 1 ? "a hh:mm" : "hh:mm a";
        if (hasHH) replaceFirst(p, "HH:mm", twelve);
        else if (p.find('a') == std::string::npos) replaceFirst(p, "hh:mm", twelve);
    }
    return stringFromDate(date, p);
}

std::string VQString::sizeFormat(double bytes) {
    double k = bytes / 1000.0;
    char buf[64];
    // Units are decimal and the limit is exclusive: 1,000,000 bytes read "1000K", 2,500,000 read
    // "2.50M".
    if (k > 1000) std::snprintf(buf, sizeof buf, "%.2fM", k / 1000.0);
    else std::snprintf(buf, sizeof buf, "%.fK", k);
    return buf;
}

std::optional<std::map<std::string, std::string>> VQString::getIPAddresses() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::map<std::string, std::string> out;
    for (auto* a = list; a; a = a->ifa_next) {
        // An interface may be listed without an address, which has to be ruled out before its
        // family is read. Interfaces that are down are left out.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP)) continue;
        char buf[INET6_ADDRSTRLEN] = {};
        std::string kind;
        if (a->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, buf, sizeof buf);
            kind = "ipv4";
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, buf, sizeof buf);
            kind = "ipv6";
        } else {
            continue;
        }
        // Keys look like "en0/ipv4". A further address of the same kind on one interface replaces
        // the one before.
        out[std::string(a->ifa_name) + "/" + kind] = buf;
    }
    freeifaddrs(list);
    // Having no address gives the same empty result as a failed query.
    if (out.empty()) return std::nullopt;
    return out;
}

bool VQString::isValidatIP(const std::string& s) {
    if (s.empty()) return false;
    const char* octet = "([01]?\\d\\d?|2[0-4]\\d|25[0-5])";
    std::string pattern = std::string("^") + octet + "\\." + octet + "\\." + octet + "\\." + octet + "$";
    UErrorCode st = U_ZERO_ERROR;
    auto input = icu::UnicodeString::fromUTF8(s);  // the matcher keeps a reference to it
    icu::RegexMatcher m(icu::UnicodeString::fromUTF8(pattern), input, 0, st);
    if (U_FAILURE(st) || !m.find(st)) return false;
    icu::UnicodeString g = m.group(st);
    std::string matched;
    g.toUTF8String(matched);
    foundation::Log(matched);
    return true;
}
