// Journals of other devices are outside data: rows with unsafe keys or of
// the wrong shape are refused alone, journals that cannot be read are read
// once, never hang or throw, and a large journal goes in by slices.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>

#include "platform/cloud/JournalRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/RecordsModel.h"
#include "tests/sync/SyncFixture.h"

namespace files = foundation::files;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

class JournalReaderTest : public SyncFixture {
protected:
    JournalReaderTest() {
        setICloud();
        dm()->context();  // attaches the exchange to the container
    }
    void setICloud() { VQUserDefaults::SaveData(foundation::Value("1"), "iCloudIsOn"); }

    fs::path journal(int seq) {
        auto dir = container.path() / ".mirror" / "DEVICE-X";
        files::createDirectories(dir);
        char name[32];
        std::snprintf(name, sizeof name, "%012d.json", seq);
        return dir / name;
    }
    void write(int seq, const std::string& text) { ASSERT_TRUE(files::atomicWrite(journal(seq), text)); }
    static std::string records(const json& list) { return json{{"device", "DEVICE-X"}, {"records", list}}.dump(); }

    static json docRecord(const std::string& rid, const std::string& docPk, const std::string& name) {
        return {{"op", "put"}, {"entity", "VqDoc"}, {"rid", rid}, {"stamp", 100.0}, {"device", "DEVICE-X"},
                {"values", {{"docPk", docPk}, {"name", name}, {"isSave", true}, {"isDelete", "0"}}},
                {"relations", {{"doc_folder", nullptr}}}};
    }
    static json pageRecord(const std::string& rid, const std::string& name, const std::string& docRid) {
        return {{"op", "put"}, {"entity", "VqFile"}, {"rid", rid}, {"stamp", 100.0}, {"device", "DEVICE-X"},
                {"values", {{"filePk", rid + "-PK"}, {"name", name}, {"isSave", true}}},
                {"relations", {{"file_doc", docRid}}}};
    }

    std::set<std::string> docKeys() {
        std::set<std::string> out;
        for (auto& d : cloudRows<VqDoc>()) out.insert(d->docPk());
        return out;
    }
};

TEST_F(JournalReaderTest, RowsOfTheWrongShapeOrWithUnsafeNamesAreRefusedAloneAndBadJournalsAreReadOnce) {
    json first = json::array({
        docRecord("X:1", "SAFE-KEY", "Fine"),
        docRecord("X:2", "../../x", "Escape"),
        docRecord("X:3", "..", "Dots"),
        42,
        json{{"op", "put"}, {"entity", 7}, {"rid", "X:4"}},
        json{{"op", "put"}, {"entity", "VqDoc"}, {"rid", json::object()}},
        json{{"op", "put"}, {"entity", "VqDoc"}, {"rid", "X:5"}, {"values", {{"name", 12}}}},
        json{{"op", "put"}, {"entity", "VqDoc"}, {"rid", "X:6"}, {"values", 3}},
        pageRecord("X:7", "a/b.jpg", "X:1"),
        pageRecord("X:8", "page.jpg", "X:1"),
    });
    write(1, records(first));
    write(2, "{\"records\": [" + std::string(100000, '[') + std::string(100000, ']') + "]}");
    ASSERT_EQ(mkfifo(journal(3).c_str(), 0600), 0);  // would block a plain read for ever
    write(4, "{\"records\": 5}");
    write(5, "[1, 2, 3]");
    write(6, records(json::array({docRecord("X:9", "AFTER-KEY", "After")})));

    cloud::MirroredStoreJournal::importNow();
    EXPECT_EQ(docKeys(), (std::set<std::string>{"SAFE-KEY", "AFTER-KEY"}));
    auto pages = cloudRows<VqFile>();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->name(), "page.jpg");
    ASSERT_TRUE(pages[0]->file_doc());
    EXPECT_EQ(pages[0]->file_doc()->docPk(), "SAFE-KEY");
    size_t refusals = 0, unreadable = 0;
    for (const auto& line : log.lines()) {
        if (line.find("refused record") != std::string::npos) ++refusals;
        if (line.find("iCloud journal: unreadable") != std::string::npos) ++unreadable;
    }
    EXPECT_EQ(refusals, 8u);
    EXPECT_EQ(unreadable, 4u);

    // Read once: the next reading tries none of them again.
    EXPECT_EQ(cloud::MirroredStoreJournal::importNow(), 0);
    size_t again = 0;
    for (const auto& line : log.lines())
        if (line.find("iCloud journal: unreadable") != std::string::npos) ++again;
    EXPECT_EQ(again, unreadable);
}

TEST_F(JournalReaderTest, ALargeJournalIsReadAwayFromTheWindowAndGoesInBySlicesWithItsRelationsWhole) {
    // Pages first, each naming a document that comes later in the journal.
    const int n = 2600;
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back(pageRecord("P:" + std::to_string(i), "p" + std::to_string(i) + ".jpg", "D:" + std::to_string(i)));
    for (int i = 0; i < n; ++i) list.push_back(docRecord("D:" + std::to_string(i), "DOC-" + std::to_string(i), "Doc " + std::to_string(i)));
    write(1, records(list));
    int events = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        cloud::kMirroredStoreEventNotification, [&](const foundation::Notification&) { ++events; });

    // A journal of this size is read on the global queue; its first slice
    // goes in when the reading is back on the main thread.
    EXPECT_EQ(cloud::MirroredStoreJournal::importNow(), 0);
    EXPECT_TRUE(cloudRows<VqFile>().empty());
    ASSERT_TRUE(foundation::drainForTests());
    const auto first = cloudRows<VqFile>().size();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, size_t(n));  // one slice now
    // The turn of the main loop ends before the next slice: the window draws
    // and takes touches in between.
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(events, 0);
    for (int turn = 0; turn < 20 && events == 0; ++turn) foundation::RunLoop::main().advance(0.1);
    auto pages = cloudRows<VqFile>();
    ASSERT_EQ(pages.size(), size_t(n));
    for (auto& p : pages) {
        ASSERT_TRUE(p->file_doc()) << p->name();
        EXPECT_EQ("p" + p->file_doc()->docPk().substr(4) + ".jpg", p->name());
    }
    EXPECT_EQ(events, 1);  // once, when the whole journal is in
}

TEST(JournalRecords, TheReaderNeverThrowsOnTruncatedOrOddInput) {
    auto model = LumadocModel();
    std::string whole = json{{"records", json::array({{{"op", "put"}, {"entity", "VqDoc"}, {"rid", "r"},
                                                       {"values", {{"createDate", {{"$date", 5}}}}}}})}}
                            .dump();
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        auto reading = cloud::readJournalRecords(std::string_view(whole).substr(0, cut), *model, LumadocPathAttributes());
        EXPECT_EQ(reading.refusal.has_value(), cut < whole.size()) << cut;
    }
    auto dated = cloud::readJournalRecords(whole, *model, LumadocPathAttributes());
    ASSERT_EQ(dated.rows.size(), 1u);
    ASSERT_EQ(dated.rows[0].values.size(), 1u);
    EXPECT_EQ(dated.rows[0].values[0].second.date()->secondsSince1970, 5);
    for (const char* odd : {"{\"records\": [{\"op\": \"put\", \"entity\": \"VqDoc\", \"rid\": \"r\", \"values\": "
                            "{\"createDate\": {\"$date\": \"x\"}}}]}",
                            "{\"records\": [{\"op\": \"put\", \"entity\": \"VqFile\", \"rid\": \"r\", \"values\": "
                            "{\"fileOrder\": 1e400}}]}",
                            "{\"records\": [{\"op\": 1, \"entity\": \"VqDoc\", \"rid\": \"r\"}]}"}) {
        auto reading = cloud::readJournalRecords(odd, *model, LumadocPathAttributes());
        EXPECT_TRUE(reading.rows.empty()) << odd;
    }
}

}  // namespace
