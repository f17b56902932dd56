/*
 * Tests the text helpers: validation, section letters, size texts, clock style and network
 * addresses. Most are tables of inputs and expected results for static calls that need no
 * preparation. The clock test is different: its results depend on the process-wide zone, locale
 * and language, which it sets step by step and resets at the end.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Environment.h"
#include "platform/foundation/Log.h"
#include "store/VQString.h"

using foundation::Environment;

// Some rules are narrower than the names suggest. isNumber accepts a single digit only, so "7"
// passes but "10" does not, while isDigital takes both. Blank covers the empty text, tabs and the
// ideographic space, but not a newline. In an address the part after the last dot may have one
// letter, but five are too many.
TEST(VQString, ValidationTable) {
    struct Case {
        std::string text;
        bool blank, email, digital, number, letter;
    } cases[] = {
        {"  ", true, false, false, false, false},
        {"\t \u3000", true, false, false, false, false},
        {"\n", false, false, false, false, false},
        {"", true, false, false, false, false},
        {"007", false, false, true, false, false},
        {"7", false, false, true, true, false},
        {"10", false, false, true, false, false},
        {"Abc", false, false, false, false, true},
        {"Ab c", false, false, false, false, false},
        {"me@example.co", false, true, false, false, false},
        {"first.last+tag@mail.example.com", false, true, false, false, false},
        {"me@example.abcde", false, false, false, false, false},
        {"a@b.c", false, true, false, false, false},
        {"a@b", false, false, false, false, false},
        {"me@localhost", false, false, false, false, false},
        {"me@@x.com", false, false, false, false, false},
        {"张三", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VQString::isBlank(c.text), c.blank) << c.text;
        EXPECT_EQ(VQString::isValidateEmail(c.text), c.email) << c.text;
        EXPECT_EQ(VQString::isDigital(c.text), c.digital) << c.text;
        EXPECT_EQ(VQString::isNumber(c.text), c.number) << c.text;
        EXPECT_EQ(VQString::isLetter(c.text), c.letter) << c.text;
    }
}

// Chinese characters go under the first letter of their pinyin, 张 under Z and 文 under W, and
// accents are dropped, so Ö goes under O. Digits stay as they are, and an empty text has no
// letter.
TEST(VQString, FirstLetterForAlphabeticalSections) {
    struct Case {
        std::string text, first;
        bool chinese;
    } cases[] = {{"张三", "Z", true}, {"文档", "W", true}, {"apple", "A", false}, {"Öl", "O", false},
                 {"123 scan", "1", false}, {"", "", false}, {"㐀x", "Q", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(VQString::firstCharactor(c.text), c.first) << c.text;
        EXPECT_EQ(VQString::firstCharacterIsChinese(c.text), c.chinese) << c.text;
    }
    std::string s = "x";
    EXPECT_TRUE(VQString::valid(&s));
    EXPECT_FALSE(VQString::valid(nullptr));
}

// One K is 1000 bytes. Exactly 1000000 still reads "1000K", while 1500000 is already shown in M
// with two decimals; 400 bytes round down to "0K".
TEST(VQString, SizeTextUsesDecimalUnits) {
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {{999499, "999K"}, {1000000, "1000K"}, {1500000, "1.50M"}, {2345678, "2.35M"}, {0, "0K"}, {400, "0K"}};
    for (const auto& c : cases) EXPECT_EQ(VQString::sizeFormat(c.bytes), c.text) << c.bytes;
}

// Locale and language play separate parts. The locale decides between the 12-hour and the 24-hour
// clock, and the language decides the marker and its place: "02:00 PM" in English, "下午 02:00" in
// Chinese.
TEST(VQString, ClockStyleFollowsTheDevice) {
    Environment::setTimeZone("UTC");
    Environment::setPreferredLanguages({"en-US"});
    foundation::Date d{1710338400};  // 2024-03-13 14:00 UTC
    Environment::setLocaleIdentifier("en_US");
    EXPECT_EQ(VQString::APMstringFromDate(d, "yyyy-MM-dd HH:mm"), "2024-03-13 02:00 PM");
    // A pattern that already has a marker does not get a second one.
    EXPECT_EQ(VQString::APMstringFromDate(d, "hh:mm a"), "02:00 PM");
    Environment::setPreferredLanguages({"zh-Hans"});
    EXPECT_EQ(VQString::APMstringFromDate(d, "HH:mm"), "下午 02:00");
    Environment::setLocaleIdentifier("en_GB");
    EXPECT_EQ(VQString::APMstringFromDate(d, "yyyy-MM-dd HH:mm"), "2024-03-13 14:00");
    EXPECT_EQ(VQString::stringFromDate(d, "yyyyMMddHHmmss"), "20240313140000");
    Environment::reset();
}

TEST(VQString, NetworkAddresses) {
    // Has to exist before the calls, as the check for the logged address below looks at what it
    // captured.
    foundation::LogCapture log;
    struct Case {
        const char* ip;
        bool ok;
    } cases[] = {{"192.168.1.20", true}, {"255.255.255.255", true}, {"256.1.1.1", false},
                 {"", false},            {"1.2.3", false},          {"01.2.3.4", true}};
    for (const auto& c : cases) EXPECT_EQ(VQString::isValidatIP(c.ip), c.ok) << c.ip;
    EXPECT_TRUE(log.contains("192.168.1.20"));

    auto addresses = VQString::getIPAddresses();
    ASSERT_TRUE(addresses);
    // Entries are keyed by interface name and address family; "lo" is the loopback interface on
    // Linux.
    EXPECT_EQ(addresses->at("lo/ipv4"), "127.0.0.1");
}
