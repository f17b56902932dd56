// Journals of other devices are outside data: rows with unsafe keys or of
// the wrong shape are refused alone, journals that cannot be read are read
// once, never hang or throw, and a large journal goes in by slices.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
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

// What two other devices wrote, read in any order, some journals twice:
// every field ends as its latest write made it, whatever came when.
TEST_F(JournalReaderTest, JournalsReadInAnyOrderGiveOneLibraryFieldByField) {
    auto put = [](const char* device, const std::string& entity, const std::string& rid, double stamp, json values,
                  json relations = json::object()) {
        return json{{"op", "put"}, {"entity", entity}, {"rid", rid}, {"stamp", stamp}, {"device", device},
                    {"values", std::move(values)}, {"relations", std::move(relations)}};
    };
    auto del = [](const char* device, const std::string& entity, const std::string& rid, double stamp) {
        return json{{"op", "del"}, {"entity", entity}, {"rid", rid}, {"stamp", stamp}, {"device", device}};
    };
    struct Journal {
        const char* device;
        int seq;
        json records;
    };
    const std::vector<Journal> journals = {
        // X: a folder, a document in it and two pages (whole rows).
        {"DEVICE-X", 1, json::array({put("DEVICE-X", "VqFolder", "F", 100, {{"folderPk", "FOLDER"}, {"name", "Bills"}, {"isSave", true}}),
                                     put("DEVICE-X", "VqDoc", "D", 100, {{"docPk", "DOC"}, {"name", "Scan"}, {"isSave", true}, {"isStar", false}},
                                         {{"doc_folder", "F"}})})},
        {"DEVICE-X", 2, json::array({put("DEVICE-X", "VqFile", "P1", 101, {{"filePk", "P1-PK"}, {"name", "a.jpg"}, {"fileOrder", 1}, {"isSave", true}},
                                         {{"file_doc", "D"}}),
                                     put("DEVICE-X", "VqFile", "P2", 101, {{"filePk", "P2-PK"}, {"name", "b.jpg"}, {"fileOrder", 2}, {"isSave", true}},
                                         {{"file_doc", "D"}})})},
        // X renames the document, then rotates the first page (a new file).
        {"DEVICE-X", 3, json::array({put("DEVICE-X", "VqDoc", "D", 200, {{"name", "Renamed"}})})},
        {"DEVICE-X", 4, json::array({put("DEVICE-X", "VqFile", "P1", 300, {{"name", "a-rotated.jpg"}})})},
        // Y, not told of the rotation, swaps the pages' order: the rotation stays.
        {"DEVICE-Y", 1, json::array({put("DEVICE-Y", "VqFile", "P1", 250, {{"fileOrder", 2}}),
                                     put("DEVICE-Y", "VqFile", "P2", 250, {{"fileOrder", 1}})})},
        // Y stars the document later. A stale whole row of it (the old form,
        // every field) wins only the fields nobody wrote after it: its
        // folder, not its name.
        {"DEVICE-Y", 2, json::array({put("DEVICE-Y", "VqDoc", "D", 150, {{"docPk", "DOC"}, {"name", "Stale"}, {"isSave", true}, {"isStar", false}},
                                         {{"doc_folder", nullptr}}),
                                     put("DEVICE-Y", "VqDoc", "D", 350, {{"isStar", true}})})},
        // Y removes the second page; X's earlier write of it, read later, does not bring it back.
        {"DEVICE-Y", 3, json::array({del("DEVICE-Y", "VqFile", "P2", 400)})},
        {"DEVICE-X", 5, json::array({put("DEVICE-X", "VqFile", "P2", 380, {{"name", "b-filtered.jpg"}})})},
    };
    struct Library {
        std::map<std::string, std::string> docs;   // docPk: name, star, folder name
        std::map<std::string, std::string> pages;  // filePk: name, order, document
        bool operator==(const Library&) const = default;
    };
    auto readLibrary = [&] {
        Library out;
        for (auto& d : cloudRows<VqDoc>())
            out.docs[d->docPk()] = d->name() + "|" + (d->isStar() ? "star" : "-") + "|" +
                                   (d->doc_folder() ? d->doc_folder()->name() : std::string("top"));
        for (auto& p : cloudRows<VqFile>())
            out.pages[p->filePk()] = p->name() + "|" + std::to_string(p->fileOrder()) + "|" +
                                     (p->file_doc() ? p->file_doc()->docPk() : std::string("none"));
        return out;
    };
    // One device, fresh, receiving the journals in this order (an index twice: read twice).
    auto receive = [&](const std::vector<size_t>& order) {
        cloud::MirroredStoreJournal::detach();
        testsupport::TempDir home, box;
        DataManager::resetSharedInstance();
        foundation::AppPaths::setHome(home.path());
        VQUserDefaults::SaveData(foundation::Value("DEVICE-A"), "MUUIDStr");
        cloud::ICloudContainer::setContainerPath(box.path());
        DataManager::setICloudContainerPath(box.path().string());
        setICloud();
        dm()->context();
        for (size_t i : order) {
            const auto& j = journals[i];
            auto dir = box.path() / ".mirror" / j.device;
            files::createDirectories(dir);
            char name[32];
            std::snprintf(name, sizeof name, "%012d.json", j.seq);
            EXPECT_TRUE(files::atomicWrite(dir / name, json{{"device", j.device}, {"seq", j.seq}, {"records", j.records}}.dump()));
            cloud::MirroredStoreJournal::importNow();
            foundation::drainForTests();
        }
        auto out = readLibrary();
        cloud::MirroredStoreJournal::detach();
        DataManager::resetSharedInstance();
        return out;
    };
    const Library expected{{{"DOC", "Renamed|star|top"}}, {{"P1-PK", "a-rotated.jpg|2|DOC"}}};
    const std::vector<std::pair<const char*, std::vector<size_t>>> orders = {
        {"as written", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"reversed", {7, 6, 5, 4, 3, 2, 1, 0}},
        {"the pages before their document", {1, 3, 4, 0, 2, 7, 6, 5}},
        {"a later journal of X first, then the earlier ones", {3, 7, 0, 1, 2, 4, 5, 6}},
        {"the removal before the write it undoes, some read twice", {6, 7, 0, 1, 6, 2, 3, 4, 5, 3}},
    };
    for (const auto& [what, order] : orders) {
        auto got = receive(order);
        EXPECT_EQ(got.docs, expected.docs) << what;
        EXPECT_EQ(got.pages, expected.pages) << what;
    }
}

// A date read from another device whose clock runs ahead moves this
// device's clock past it, for good: a change made after reading it is later.
TEST_F(JournalReaderTest, ADateReadFromAClockAheadIsNeverBehindTheNextChangeHere) {
    const double ahead = foundation::Clock::now().secondsSince1970 + 90;
    write(1, records(json::array({{{"op", "put"}, {"entity", "VqDoc"}, {"rid", "D"}, {"stamp", ahead}, {"device", "DEVICE-X"},
                                   {"values", {{"docPk", "DOC"}, {"name", "Ahead"}, {"isSave", true}}}}})));
    cloud::MirroredStoreJournal::importNow();
    foundation::drainForTests();
    EXPECT_GT(foundation::Clock::now().secondsSince1970, ahead);
    // Kept with the store: a relaunch (the exchange attached again) still knows it.
    cloud::MirroredStoreJournal::detach();
    EXPECT_LT(foundation::Clock::now().secondsSince1970, ahead);
    DataManager::resetSharedInstance();
    dm()->context();
    EXPECT_GT(foundation::Clock::now().secondsSince1970, ahead);
    // A date a day and more ahead (a clock set wrong, or a made-up file) is not taken.
    write(2, records(json::array({{{"op", "put"}, {"entity", "VqDoc"}, {"rid", "E"}, {"stamp", ahead + 3 * 86400}, {"device", "DEVICE-X"},
                                   {"values", {{"docPk", "DOC2"}, {"name", "Far"}, {"isSave", true}}}}})));
    cloud::MirroredStoreJournal::importNow();
    foundation::drainForTests();
    EXPECT_LT(foundation::Clock::now().secondsSince1970, ahead + 86400);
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
