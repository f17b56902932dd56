// The record store at library size: the folder list's fetch among 10,000
// documents, and 1,000 new pages inserted and saved at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "store/DataManager.h"
#include "store/RecordsModel.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace {

// 100 folders of 100 documents make the 10,000 rows; the fetches below return to the same folder
// after 100 iterations.
constexpr int kFolders = 100;
constexpr int kDocsPerFolder = 100;

// Builds the records once in a temporary home and tears them down again; the benchmarks share it,
// so pages inserted by one run stay for the next.
struct Library {
    std::filesystem::path home;
    std::vector<std::string> folderKeys;
    std::shared_ptr<VqDoc> target;  // receives the inserted pages

    Library() {
        // mkdtemp writes the final name over the X's, so it needs a writable string rather than a
        // temporary path.
        std::string tmpl = (std::filesystem::temp_directory_path() / "lumadoc-bench-XXXXXX").string();
        home = ::mkdtemp(tmpl.data());
        // Set before the manager is first asked for, so that the records belong to the temporary
        // home.
        foundation::AppPaths::setHome(home);
        foundation::LogCapture quiet;
        auto dm = DataManager::shareInstance();
        double t = 1.7e9;
        for (int f = 0; f < kFolders; ++f) {
            auto folder = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
            folder->setFolderPk(foundation::makeUUIDString());
            folder->setName("Folder " + std::to_string(f));
            folder->setIsSave(true);
            folderKeys.push_back(folder->folderPk());
            for (int d = 0; d < kDocsPerFolder; ++d) {
                auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
                doc->setDocPk(foundation::makeUUIDString());
                // Key and relationship are both set: the fetches filter on docFk, not on
                // doc_folder.
                doc->setDocFk(folder->folderPk());
                doc->setDoc_folder(folder);
                doc->setName("Scan " + std::to_string(d));
                // With the next line this leaves 86 live documents a folder: 10 are unsaved (0,
                // 10, ... 90), 4 are deleted (1, 26, 51, 76), and none is both.
                doc->setIsSave(d % 10 != 0);            // a few unsaved
                doc->setIsDelete(d % 25 == 1 ? "1" : "0");  // and a few tombstones
                doc->setCreateDate(foundation::Date{t});
                // The step of 37 seconds gives each document its own modifyDate, so the sort has
                // no ties; the creation date above must read t first.
                doc->setModifyDate(foundation::Date{t += 37});
                // The very first document, which has d = 0 and so is unsaved: the fetches never
                // return it, however many pages it gains.
                if (!target) target = doc;
            }
        }
        // One save for all the records, which the cold fetch needs because it reads through a
        // context of its own.
        dm->save();
    }
    ~Library() {
        // The record is let go before the manager is reset, and the files are removed last.
        target.reset();
        DataManager::resetSharedInstance();
        foundation::files::removeAll(home);
    }
};

Library& library() {
    static Library lib;
    return lib;
}

void BM_FetchLiveDocsOfOneFolder(benchmark::State& state) {
    // Called before shareInstance(), since the first call sets the home; it also keeps the
    // building out of the timed loop.
    auto& lib = library();
    auto dm = DataManager::shareInstance();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& key = lib.folderKeys[i++ % lib.folderKeys.size()];
        auto rows = dm->dataArrayFromTableName(
            "VqDoc", coredata::Predicate::withFormat("docFk == %@ && isSave = %d && isDelete != %@", {key, 1, "1"}),
            {{"modifyDate", false}});
        // Holds the last iteration's count, 86 for any folder, or 0 when the fetch returns null.
        found = rows ? rows->size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(found);
}
BENCHMARK(BM_FetchLiveDocsOfOneFolder)->Unit(benchmark::kMicrosecond);

// The same fetch in a context that has loaded none of the rows yet.
void BM_FetchLiveDocsOfOneFolderCold(benchmark::State& state) {
    auto& lib = library();
    auto store = DataManager::shareInstance()->persistentStoreCoordinator();
    size_t i = 0;
    for (auto _ : state) {
        // A new context each time over the same store, so its creation is part of the measured
        // time.
        auto ctx = coredata::ManagedObjectContext::make(LumadocModel(), store);
        const std::string& key = lib.folderKeys[i++ % lib.folderKeys.size()];
        auto rows = ctx->execute({"VqDoc",
                                  coredata::Predicate::withFormat("docFk == %@ && isSave = %d && isDelete != %@",
                                                                  {key, 1, "1"}),
                                  {{"modifyDate", false}}});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FetchLiveDocsOfOneFolderCold)->Unit(benchmark::kMicrosecond);

void BM_Insert1000PagesAndSave(benchmark::State& state) {
    auto& lib = library();
    auto dm = DataManager::shareInstance();
    foundation::LogCapture quiet;
    int batch = 0;
    for (auto _ : state) {
        for (int p = 0; p < 1000; ++p) {
            auto page = std::dynamic_pointer_cast<VqFile>(dm->insertObjectByTableName("VqFile"));
            page->setFilePk(foundation::makeUUIDString());
            page->setFileFk(lib.target->docPk());
            page->setFile_doc(lib.target);
            page->setName("20240315093012100" + std::to_string(p % 10) + ".jpg");
            page->setFileOriginImageName(".original_" + page->name());
            page->setFilePlaceholderName(".placeholder_" + page->name());
            // Continues across batches: batch 0 gives 1 to 1000, batch 1 gives 1001 to 2000.
            page->setFileOrder(batch * 1000 + p + 1);
            page->setFileSize(250000);
            page->setFileType("jpg");
            page->setIsSave(true);
            page->setCreateDate(foundation::Date{1.7e9});
            page->setModifyDate(foundation::Date{1.7e9});
        }
        if (!dm->save()) state.SkipWithError("save failed");
        ++batch;
    }
}
BENCHMARK(BM_Insert1000PagesAndSave)->Unit(benchmark::kMillisecond);

}  // namespace
