// The import of one large iCloud journal of another device, as the app runs
// it: the store opens with iCloud on, the journal is applied a slice at a
// time on the main loop, and the import event runs the merge pass and the
// page downloads. The journal holds folders (some nested), documents (half
// of them in folders) and their pages, in the proportions of a real library;
// a third run imports 42,433 top-level folders alone.
//
// Measured: the time until the merge pass after the import is done, and the
// longest stretch the main loop was busy without a break (a window draws
// its frames between the loop's turns, so that stretch is the longest
// frame the window misses).
//
// Goals: 40,000 rows in at most 10 s, at most 9 times the 5,000 rows (the
// import grows linearly), and no stretch of the main loop above 250 ms.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserDefaults.h"
#include "store/VQiCloudDrive.h"
#include "store/VqFile.h"
#include "sync/VQiCloudContainerDrive.h"
#include "sync/VQiCloudSync.h"
#include "tests/support/TempHome.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// One journal of another device with `rows` records: about one folder in
// ten (three in ten of them inside another), a quarter documents (half in a
// folder) and the rest pages, most of them of the latest document.
// With foldersOnly, every record is a top-level folder (the journal of a
// library of folders alone).
std::string makeJournal(int rows, bool foldersOnly) {
    std::mt19937_64 random(7);
    auto uuid = [&] {
        char text[40];
        std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        return std::string(text);
    };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)]; };
    const std::string device = "OTHER-DEVICE";
    struct Made {
        std::string rid, pk;
    };
    std::vector<Made> folders, docs;
    json records = json::array();
    const double t0 = 1.7e9;
    for (int i = 0; i < rows; ++i) {
        const double kind = std::uniform_real_distribution<double>(0, 1)(random);
        const json when = {{"$date", t0 + i}};
        json record = {{"op", "put"}, {"rid", device + ":" + uuid()}, {"stamp", t0 + i}, {"device", device}};
        if (foldersOnly || folders.empty() || kind < 0.1) {
            const Made* parent = !foldersOnly && !folders.empty() && chance(0.3) ? &folders[random() % folders.size()] : nullptr;
            Made made{record["rid"], uuid()};
            record["entity"] = "VqFolder";
            record["values"] = {{"folderPk", made.pk}, {"folderFk", parent ? parent->pk : ""},
                                {"name", "Folder " + std::to_string(i)}, {"createDate", when}, {"modifyDate", when},
                                {"isDelete", "0"}, {"isSave", true}, {"userID", ""}};
            record["relations"] = {{"father_folder", parent ? json(parent->rid) : json(nullptr)}};
            folders.push_back(made);
        } else if (docs.empty() || kind < 0.35) {
            const Made* parent = chance(0.5) ? &folders[random() % folders.size()] : nullptr;
            Made made{record["rid"], uuid()};
            record["entity"] = "VqDoc";
            record["values"] = {{"docPk", made.pk}, {"docFk", parent ? parent->pk : ""},
                                {"name", "Scan " + std::to_string(i)}, {"createDate", when}, {"modifyDate", when},
                                {"isDelete", "0"}, {"isSave", true}, {"isStar", false}, {"userID", ""}};
            record["relations"] = {{"doc_folder", parent ? json(parent->rid) : json(nullptr)}};
            docs.push_back(made);
        } else {
            const Made doc = chance(0.8) ? docs.back() : pick(docs);
            const std::string pk = uuid();
            record["entity"] = "VqFile";
            record["values"] = {{"filePk", pk}, {"fileFk", doc.pk}, {"name", pk + ".jpg"},
                                {"fileOriginImageName", pk + "_origin.jpg"},
                                {"filePlaceholderName", pk + "_placeholder.jpg"}, {"fileOrder", i},
                                {"fileSize", 123456.0}, {"createDate", when}, {"modifyDate", when},
                                {"isDelete", "0"}, {"isSave", true}, {"fileType", "0"}, {"userID", ""}};
            record["relations"] = {{"file_doc", doc.rid}};
        }
        records.push_back(std::move(record));
    }
    return json{{"device", device}, {"seq", 1}, {"records", records}}.dump();
}

// The app's merge pass, with a flag raised when it is done (the page
// downloads start after the last of its steps).
class WatchedSync : public VQiCloudSync {
public:
    bool merged = false;
    void downloadFils() override {
        VQiCloudSync::downloadFils();
        merged = true;
    }
};

struct Result {
    double seconds = 0;
    double longestTurn = 0;
    int turns = 0;
};

Result importOnce(const std::string& journal) {
    testsupport::TempDir home, container;
    foundation::AppPaths::setHome(home.path());
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    VQUserDefaults::SaveData(foundation::Value("BENCH-DEVICE"), "MUUIDStr");
    VQUserDefaults::SaveData(foundation::Value("1"), "iCloudIsOn");
    VQiCloudDrive::install(std::make_shared<VQiCloudContainerDrive>());
    auto sync = std::make_shared<WatchedSync>();
    VQiCloudSync::install(sync);
    cloud::ICloudContainer::setContainerPath(container.path());
    DataManager::setICloudContainerPath(container.path().string());
    auto dir = container.path() / ".mirror" / "OTHER-DEVICE";
    foundation::files::createDirectories(dir);
    foundation::files::atomicWrite(dir / "000000000001.json", journal);
    // What both shells do with the store's events.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        cloud::kMirroredStoreEventNotification,
        [](const foundation::Notification& n) { VQiCloudSync::handleMirroringEvent(n); });

    Result r;
    const auto start = Clock::now();
    auto turn = [&](auto&& work) {
        const auto before = Clock::now();
        work();
        const double took = std::chrono::duration<double>(Clock::now() - before).count();
        if (took > 0.08 && std::getenv("TRACE_TURNS")) std::fprintf(stderr, "turn %d: %.0f ms%s\n", r.turns, took * 1000, sync->merged ? " (merge)" : "");
        r.longestTurn = std::max(r.longestTurn, took);
        ++r.turns;
    };
    // The launch opens the mirrored store, which reads the journal.
    turn([] { DataManager::shareInstance()->context(); });
    // Done when the downloads have their list of page files (it is made a
    // piece per turn after the merge).
    while (!sync->merged || loop.hasPendingTasks()) {
        turn([&] { loop.runUntilIdle(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the window's frame
        if (Clock::now() - start > std::chrono::minutes(20)) break;
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The next run starts from a new home: the stores, the exchange and the drive go.
    cloud::MirroredStoreJournal::detach();
    foundation::drainForTests();
    VQiCloudSync::install(nullptr);
    VQiCloudDrive::install(nullptr);
    DataManager::resetSharedInstance();
    loop.reset();
    return r;
}

void BM_ImportJournal(benchmark::State& state) {
    const auto journal = makeJournal(int(state.range(0)), state.range(1) != 0);
    Result r;
    for (auto _ : state) {
        r = importOnce(journal);
        state.SetIterationTime(r.seconds);
    }
    state.counters["rows"] = double(state.range(0));
    state.counters["journal_MB"] = double(journal.size()) / 1e6;
    state.counters["longest_turn_ms"] = r.longestTurn * 1000;
    state.counters["turns"] = r.turns;
}
// Rows, and whether they are all folders.
BENCHMARK(BM_ImportJournal)
    ->Args({5000, 0})
    ->Args({40000, 0})
    ->Args({42433, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
