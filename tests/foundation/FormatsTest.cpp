// Property lists, .strings tables, the bundle's build config and the environment.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"
#include "tests/support/TempHome.h"

using namespace foundation;

TEST(PropertyList, RoundTripsEveryTypeTheSettingsUse) {
    Dictionary d{{"iCloudIsOn", "1"},
                 {"ShowSubtitle", false},
                 {"NewDocsCount", 12},
                 {"ratio", 0.25},
                 {"iCloudLastTime", Date{1'700'000'000}},  // XML dates keep whole seconds
                 {"Signature", Data{0, 1, 2, 255}},
                 {"iPad_RecentsContentOffset", Dictionary{{"isLandscape", true}, {"contentOffset", "{0, 120}"}}},
                 {"list", Array{"a", 1}},
                 {"text", "中文 & <xml>"}};
    auto xml = xmlPropertyList(Value(d));
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("<!DOCTYPE plist"), std::string::npos);
    EXPECT_NE(xml->find("<false/>"), std::string::npos);
    auto back = propertyListFromBytes(*xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Value(d));
    EXPECT_NE(xml->find("<date>2023-11-14T22:13:20Z</date>"), std::string::npos);
}

TEST(PropertyList, RefusesWhatIsNotAPropertyList) {
    EXPECT_FALSE(propertyListFromBytes(""));
    EXPECT_FALSE(propertyListFromBytes("<plist><dict><key>a</key>"));
    // Nested thousands of levels deep: refused, not a stack overflow.
    auto nested = [](int depth) {
        std::string xml = "<plist version=\"1.0\"><dict><key>k</key>";
        for (int i = 0; i < depth; ++i) xml += "<array>";
        for (int i = 0; i < depth; ++i) xml += "</array>";
        return xml + "</dict></plist>";
    };
    EXPECT_TRUE(propertyListFromBytes(nested(20)));
    EXPECT_FALSE(propertyListFromBytes(nested(30000)));
    EXPECT_FALSE(xmlPropertyList(Value()));
}

namespace {
// A binary property list of one dictionary {key: value}, the objects' bytes
// as given (one-byte offsets and references).
std::string binaryDict(const std::string& keyObject, const std::string& valueObject = "\x51x") {
    std::string s = "bplist00";
    const std::size_t dict = s.size();
    s += "\xD1\x01\x02";
    const std::size_t key = s.size();
    s += keyObject;
    const std::size_t value = s.size();
    s += valueObject;
    const std::size_t table = s.size();
    s += char(dict);
    s += char(key);
    s += char(value);
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 3;  // objects
    trailer[31] = char(table);
    return s + trailer;
}
}  // namespace

// A key holding a NUL aborts libplist when it hands the key out: such a list
// is refused, in either form; a NUL inside a string value is no reason to refuse.
TEST(PropertyList, RefusesKeysHoldingNul) {
    using namespace std::string_literals;
    auto good = propertyListFromBytes(binaryDict("\x62\x00\xE9\x00" "b"s));  // UTF-16 "éb"
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, Value(Dictionary{{"éb", "x"}}));
    const std::string bad[] = {
        binaryDict("\x62\x00\xE9\x00\x00"s),  // UTF-16 "é\0"
        binaryDict("\x6F\x10\x02\x00\x00\x00" "a"s),  // "\0a", its count as an integer
        binaryDict("\x53\x61\x00\x62"s),  // ASCII "a\0b"
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0b</key><string>x</string></dict></plist>"s,
    };
    for (const auto& bytes : bad) EXPECT_FALSE(propertyListFromBytes(bytes)) << testing::PrintToString(bytes);
    EXPECT_TRUE(propertyListFromBytes(binaryDict("\x51k"s, "\x53" "a\x00" "b"s)));
}

TEST(StringsFile, ParsesCommentsEscapesAndBareWords) {
    auto t = parseStrings(
        "\xEF\xBB\xBF/* group */\n\"a\" = \"x \\\"q\\\" \\\\ \\n end\";\n// line\nb = \"\\U4E2D\";\n\"c\"=\"? Pages\";");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("a"), "x \"q\" \\ \n end");
    EXPECT_EQ(t->at("b"), "中");
    EXPECT_EQ(t->at("c"), "? Pages");
    for (const char* bad : {"\"a\" = \"x\"", "\"a\" \"x\";", "/* open", "\"a\" = \"x;"})
        EXPECT_FALSE(parseStrings(bad)) << bad;
}

TEST(Bundle, ReadsTheBuildConfigOfTheShippedResources) {
    auto& b = Bundle::main();
    EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleDisplayName").asString(), "Lumadoc");
    EXPECT_FALSE(b.objectForInfoDictionaryKey("CFBundleShortVersionString").asString().empty());
    EXPECT_TRUE(b.pathForResource("Localizable", "strings", "en.lproj"));
    EXPECT_FALSE(b.pathForResource("..", "json"));
    EXPECT_FALSE(b.pathForResource("nothing", "here"));
}

TEST(Environment, PreferredLanguagesComeFromTheEnvironment) {
    EXPECT_EQ(languageTagFromPosixLocale("zh_CN.UTF-8"), "zh-CN");
    EXPECT_EQ(languageTagFromPosixLocale("C"), "en-US");
    EXPECT_EQ(languageTagFromPosixLocale("fr_FR@euro"), "fr-FR");
    ::setenv("LANGUAGE", "zh_TW:en_US", 1);
    Environment::reset();
    EXPECT_EQ(Environment::preferredLanguages(), (std::vector<std::string>{"zh-TW", "en-US"}));
    ::unsetenv("LANGUAGE");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::unsetenv("LC_ALL");
    EXPECT_EQ(Environment::preferredLanguages().front(), "de-DE");
    Environment::setPreferredLanguages({"en-CN"});
    EXPECT_EQ(Environment::preferredLanguages().front(), "en-CN");
    Environment::reset();
}

TEST(PropertyListFile, SeesEveryChangeOfTheFile) {
    testsupport::TempDir dir;
    auto path = dir.path() / "DefaultSet.plist";
    PropertyListFile file;
    using State = PropertyListFile::State;
    EXPECT_EQ(file.read(path).state, State::Missing);

    auto write = [&](const Value& v) {
        std::ofstream(path, std::ios::trunc) << *xmlPropertyList(v);  // in place, same size
    };
    write(Dictionary{{"a", "1"}});
    auto first = file.read(path);
    ASSERT_EQ(first.state, State::Read);
    EXPECT_EQ(first.value, Value(Dictionary{{"a", "1"}}));
    EXPECT_EQ(file.read(path).value, first.value);  // the kept parse
    // Rewritten in place at once with a value of the same length: no
    // timestamp or size tells the two apart, the bytes do.
    write(Dictionary{{"a", "2"}});
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "2"}}));

    std::ofstream(path, std::ios::trunc) << "<plist><dict><key>a</key>";
    EXPECT_EQ(file.read(path).state, State::Unreadable);
    write(Dictionary{{"a", "2"}});
    ASSERT_EQ(file.read(path).state, State::Read);
    std::filesystem::remove(path);
    EXPECT_EQ(file.read(path).state, State::Missing);
}

TEST(PropertyListFile, WhatItWroteItKnowsAndOthersChangesStillShow) {
    testsupport::TempDir dir;
    auto path = dir.path() / "Preferences" / "standard.plist";  // the folder is made
    PropertyListFile file;
    ASSERT_TRUE(file.write(path, Value(Dictionary{{"a", "1"}})));
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "1"}}));
    EXPECT_EQ(PropertyListFile().read(path).value, Value(Dictionary{{"a", "1"}}));  // on disk, whole
    auto other = dir.path() / "other.plist";
    std::ofstream(other) << *xmlPropertyList(Value(Dictionary{{"a", "2"}}));
    std::filesystem::rename(other, path);
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "2"}}));
    // A folder that cannot be made: nothing written, nothing kept.
    std::ofstream(dir.path() / "blocker") << "x";
    EXPECT_FALSE(file.write(dir.path() / "blocker" / "x.plist", Value(Dictionary{})));
}

TEST(PropertyListFile, ASettledFileReadFromItsStampStillShowsEveryChange) {
    testsupport::TempDir dir;
    auto path = dir.path() / "DefaultSet.plist";
    PropertyListFile file;
    auto write = [&](const Value& v) { std::ofstream(path, std::ios::trunc) << *xmlPropertyList(v); };
    write(Dictionary{{"a", "1"}});
    // Older than a file-time tick by far: from now on the stamp alone tells.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "1"}}));
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "1"}}));
    write(Dictionary{{"a", "2"}});  // in place, same size
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "2"}}));
    auto other = dir.path() / "other.plist";
    std::ofstream(other) << *xmlPropertyList(Value(Dictionary{{"a", "3"}}));
    std::filesystem::rename(other, path);  // replaced whole
    EXPECT_EQ(file.read(path).value, Value(Dictionary{{"a", "3"}}));
    std::filesystem::remove(path);
    EXPECT_EQ(file.read(path).state, PropertyListFile::State::Missing);
}
