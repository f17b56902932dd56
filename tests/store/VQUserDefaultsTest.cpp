/*
 * Checks the settings functions of VQUserDefaults against the file they work on, DefaultSet.plist
 * in the documents directory of a TempHome. The functions take no path, so a test that touches the
 * file creates its TempHome first, and files planted by hand go in before the call that is to meet
 * them. Results are read back through VQUserDefaults and, where the file itself matters, from disk
 * with fileContents(), readText() or its inode.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "store/VQUserDefaults.h"
#include "tests/support/TempHome.h"

namespace files = foundation::files;
using foundation::Value;

namespace {
// Parses the file itself, going round VQUserDefaults, so a check sees what was really written. A
// missing file gives an empty dictionary; one that is present must be a readable property list,
// since the parse result is dereferenced at once.
foundation::Dictionary fileContents(const testsupport::TempHome& home) {
    auto text = files::readText(home.documents() / "DefaultSet.plist", 1 << 30);
    if (!text) return {};
    return foundation::propertyListFromBytes(*text)->dictionary();
}
}  // namespace

TEST(VQUserDefaults, EveryCallReadsAndWritesTheFile) {
    testsupport::TempHome home;
    foundation::LogCapture log;
    EXPECT_TRUE(VQUserDefaults::GetDataforKey("iCloudIsOn").isNil());
    EXPECT_FALSE(files::exists(home.documents() / "DefaultSet.plist"));

    VQUserDefaults::SaveData(Value("1"), "iCloudIsOn");
    VQUserDefaults::SaveData(Value(true), "AllScannerSortByAD");
    VQUserDefaults::SaveData(Value(3), "NewDocsCount");
    VQUserDefaults::SaveData(Value(""), "cameraDetailsFrom");
    EXPECT_TRUE(log.contains("配置保存成功"));
    EXPECT_EQ(VQUserDefaults::GetDataforKey("iCloudIsOn").asString(), "1");
    EXPECT_TRUE(VQUserDefaults::GetDataforKey("AllScannerSortByAD").asBool());
    EXPECT_EQ(VQUserDefaults::GetDataforKey("NewDocsCount").asInt(), 3);
    EXPECT_TRUE(VQUserDefaults::HasDataforkey("cameraDetailsFrom"));  // an empty text still counts

    // Another writer changes the file: the next read sees it (nothing is cached).
    auto d = fileContents(home);
    d["iCloudIsOn"] = Value("0");
    files::atomicWrite(home.documents() / "DefaultSet.plist", *foundation::xmlPropertyList(Value(d)));
    EXPECT_EQ(VQUserDefaults::GetDataforKey("iCloudIsOn").asString(), "0");

    VQUserDefaults::SaveData(Value(), "NewDocsCount");  // saving nothing removes the key
    EXPECT_FALSE(VQUserDefaults::HasDataforkey("NewDocsCount"));
    VQUserDefaults::SetNilForKey("AllScannerSortByAD");
    VQUserDefaults::SetNilForKey("neverThere");
    // Four keys were saved and two removed, which leaves iCloudIsOn and cameraDetailsFrom;
    // removing neverThere changes nothing.
    EXPECT_EQ(fileContents(home).size(), 2u);

    // The file deleted between two calls: reads are empty, the next write makes a one-key file.
    files::removeFile(home.documents() / "DefaultSet.plist");
    EXPECT_TRUE(VQUserDefaults::GetDataforKey("iCloudIsOn").isNil());
    VQUserDefaults::SaveData(Value("1"), "WiFiDrive");
    // A count of 1 shows that the save did not bring iCloudIsOn or cameraDetailsFrom back from
    // memory.
    EXPECT_EQ(fileContents(home).size(), 1u);
}

// Writes go through a temporary file renamed over the old one: a file left
// as it was keeps its inode.
TEST(VQUserDefaults, WritesOnlyWhatChangesTheFile) {
    testsupport::TempHome home;
    const auto path = home.documents() / "DefaultSet.plist";
    // Gives 0 when stat fails. Two failed calls would compare equal, so the ASSERT_NE below has to
    // rule out 0 before equal inodes can mean an untouched file.
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    VQUserDefaults::SetNilForKey("neverThere");
    EXPECT_FALSE(files::exists(path));  // removing nothing makes no file
    VQUserDefaults::SaveData(Value("2.1"), "App_version");
    VQUserDefaults::SaveData(Value(true), "backupIsShow");
    const auto written = inode();
    ASSERT_NE(written, ino_t(0));

    // Two of these four calls save the value already there, two remove a key that is absent.
    VQUserDefaults::SaveData(Value("2.1"), "App_version");
    VQUserDefaults::SaveData(Value(true), "backupIsShow");
    VQUserDefaults::SetNilForKey("SaveOriginFileImagePK");
    VQUserDefaults::SaveData(Value(), "neverThere");
    EXPECT_EQ(inode(), written);

    // The same text under another type is a change: old readers read the type.
    struct Change {
        Value value;
        const char* key;
    };
    // The rows depend on their order: backupIsShow goes from true to the text 1, App_version from
    // 2.1 to 2.2, and then saving nil removes App_version, leaving one key.
    for (const auto& [value, key] : {Change{Value("1"), "backupIsShow"}, Change{Value("2.2"), "App_version"},
                                     Change{Value(), "App_version"}}) {
        // Taken afresh in each round, because each write puts a new file in place. The temporary
        // file exists beside the old one until the rename, so the two cannot share an inode
        // number.
        const auto before = inode();
        VQUserDefaults::SaveData(value, key);
        EXPECT_NE(inode(), before) << key;
        EXPECT_EQ(VQUserDefaults::GetDataforKey(key), value) << key;
    }
    EXPECT_EQ(fileContents(home).size(), 1u);
}

TEST(VQUserDefaults, ReadsLooseTypesOldWritersLeft) {
    testsupport::TempHome home;
    // A text, an integer and a real boolean, all meaning yes; asBool() has to accept each as it
    // comes from the file.
    const char* xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>ShowSubtitle</key><string>1</string><key>AllScannerSortByAD</key><integer>1</integer>"
        "<key>backupIsShow</key><true/></dict></plist>";
    ASSERT_TRUE(files::atomicWrite(home.documents() / "DefaultSet.plist", std::string_view(xml)));
    for (const char* key : {"ShowSubtitle", "AllScannerSortByAD", "backupIsShow"})
        EXPECT_TRUE(VQUserDefaults::GetDataforKey(key).asBool()) << key;
}

TEST(VQUserDefaults, MovesAValueFromTheStandardDefaultsOnFirstRead) {
    testsupport::TempHome home;
    auto& standard = foundation::UserDefaults::standard();
    standard.setObject(Value("RecentShowList"), "RecentShowType");
    standard.setObject(Value(true), "rateisEnd");
    // Asking whether the key exists is enough to move it: rateisEnd is not fetched with
    // GetDataforKey, yet it must be gone from the standard defaults below.
    EXPECT_TRUE(VQUserDefaults::HasDataforkey("rateisEnd"));
    EXPECT_EQ(VQUserDefaults::GetDataforKey("RecentShowType").asString(), "RecentShowList");
    EXPECT_TRUE(standard.objectForKey("RecentShowType").isNil());
    EXPECT_TRUE(standard.objectForKey("rateisEnd").isNil());
    EXPECT_EQ(fileContents(home).at("RecentShowType").asString(), "RecentShowList");
}

TEST(VQUserDefaults, CorruptFileIsKeptAsideAndNeverOverwritten) {
    testsupport::TempHome home;
    auto path = home.documents() / "DefaultSet.plist";
    ASSERT_TRUE(files::atomicWrite(path, std::string_view("<plist><dict><key>iCloudIsOn</key><str")));
    foundation::LogCapture log;
    EXPECT_TRUE(VQUserDefaults::GetDataforKey("iCloudIsOn").isNil());
    VQUserDefaults::SaveData(Value("1"), "WiFiDrive");
    EXPECT_EQ(*files::readText(home.documents() / "DefaultSet.plist.corrupt", 1 << 30),
              "<plist><dict><key>iCloudIsOn</key><str");
    EXPECT_TRUE(log.contains("DefaultSet.plist.corrupt"));
    // Only WiFiDrive: nothing of the broken file is carried over into the fresh one.
    EXPECT_EQ(fileContents(home).size(), 1u);

    // A second corrupt file does not replace the first one kept aside.
    ASSERT_TRUE(files::atomicWrite(path, std::string_view("garbage")));
    // This time a save is the first call to meet the damage, with no read before it.
    VQUserDefaults::SaveData(Value("0"), "WiFiDrive");
    EXPECT_TRUE(files::exists(home.documents() / "DefaultSet.plist.corrupt"));
    EXPECT_EQ(*files::readText(home.documents() / "DefaultSet.plist.corrupt.1", 1 << 30), "garbage");
}

namespace {
// Arrays nested `depth` deep, as XML.
std::string deepXml(int depth) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
}

// The same as a binary property list: object i is an array holding object
// i + 1, the last one is empty; two-byte references and offsets.
std::string deepBinary(int depth) {
    std::string s = "bplist00";
    std::vector<std::size_t> offsets;
    for (int i = 0; i < depth; ++i) {
        // Offsets count from the start of the file, so object 0 lies at 8, just after the header.
        offsets.push_back(s.size());
        if (i + 1 < depth) {
            // 0xA1 marks an array of one element; its reference follows, high byte first. For i =
            // 299 the target is 300, written as 01 2C.
            s += char(0xA1);
            s += char((i + 1) >> 8);
            s += char((i + 1) & 0xFF);
        } else {
            s += char(0xA0);
        }
    }
    const std::size_t table = s.size();
    for (auto o : offsets) {
        // Each offset takes three bytes: at depth 30000 the objects end at 8 + 29999 * 4 + 1 =
        // 120005, more than two bytes can hold.
        s += char(o >> 16 & 0xFF);
        s += char(o >> 8 & 0xFF);
        s += char(o & 0xFF);
    }
    std::string trailer(32, '\0');
    trailer[6] = 3;  // offset size
    trailer[7] = 2;  // reference size
    auto put = [&](std::size_t at, std::uint64_t v) {
        for (int i = 7; i >= 0; --i, v >>= 8) trailer[at + std::size_t(i)] = char(v & 0xFF);
    };
    // The trailer closes with the number of objects, the index of the top object (0, the outermost
    // array) and the position of the offset table, each as eight bytes, high byte first.
    put(8, std::uint64_t(depth));
    put(16, 0);
    put(24, table);
    return s + trailer;
}
}  // namespace

// Settings files no writer of ours makes: each reads as empty, is kept aside
// under another name, and the next change writes a fresh file.
TEST(VQUserDefaults, HostileFilesAreKeptAsideAndTheAppCarriesOn) {
    // Both builders must give a readable list at depth 60; otherwise the deep cases could be
    // refused for malformed bytes and not for their depth.
    EXPECT_TRUE(foundation::propertyListFromBytes(deepXml(60)));
    EXPECT_TRUE(foundation::propertyListFromBytes(deepBinary(60)));
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"XML 30,000 deep", [](auto& p) { files::atomicWrite(p, deepXml(30000)); }},
        {"XML 300,000 deep", [](auto& p) { files::atomicWrite(p, deepXml(300000)); }},
        {"binary 30,000 deep", [](auto& p) { files::atomicWrite(p, deepBinary(30000)); }},
        {"binary, a key holding a NUL",
         [](auto& p) {
             using namespace std::string_literals;
             // bplist00 {"é\0": "x"}: libplist asserts when it hands out that key.
             files::atomicWrite(p, "bplist00\xD1\x01\x02\x62\x00\xE9\x00\x00\x51x\x08\x0B\x10"s +
                                       std::string(6, '\0') + "\x01\x01"s + std::string(7, '\0') + "\x03"s +
                                       std::string(15, '\0') + "\x12"s);
         }},
        {"a directory", [](auto& p) { files::createDirectories(p / "inside"); }},
        {"a FIFO", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case: a .corrupt file left by the case before would push the next
        // one to another name, like .corrupt.1 above.
        testsupport::TempHome home;
        auto path = home.documents() / "DefaultSet.plist";
        c.make(path);
        // For the FIFO this also checks that the read returns at all, since a blocking open for
        // reading waits until a writer comes.
        EXPECT_TRUE(VQUserDefaults::GetDataforKey("WiFiDrive").isNil());
        VQUserDefaults::SaveData(Value("1"), "WiFiDrive");
        EXPECT_EQ(VQUserDefaults::GetDataforKey("WiFiDrive").asString(), "1");
        EXPECT_TRUE(files::exists(home.documents() / "DefaultSet.plist.corrupt"));
    }
}

TEST(VQUserDefaults, ConcurrentWritersLoseNoKey) {
    testsupport::TempHome home;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread has ten keys of its own: thread 3 writes k30 to k39. All keys share one
            // file, so two saves starting from the same old content would lose one of them; the
            // count of 40 rules that out.
            for (int i = 0; i < 10; ++i) VQUserDefaults::SaveData(Value(i), "k" + std::to_string(t * 10 + i));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(fileContents(home).size(), 40u);
}

TEST(VQUserDefaults, CreateUUIDHasThePlatformForm) {
    auto a = VQUserDefaults::createUUID(), b = VQUserDefaults::createUUID();
    EXPECT_NE(a, b);
    // 32 hex digits and 4 dashes; positions 8 and 23 are the first and last dash of the 8-4-4-4-12
    // grouping. Letters must be capitals.
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[23], '-');
    for (char c : a) EXPECT_TRUE(c == '-' || isdigit(c) || (c >= 'A' && c <= 'F')) << a;
}
