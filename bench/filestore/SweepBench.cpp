// The launch sweep over a library of 1,000 documents of 3 or 5 pages each.
#include <benchmark/benchmark.h>

#include <fstream>

#include "platform/foundation/Files.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "tests/support/TempHome.h"

namespace {

// Fills the current store and document folder with rows marked as saved, and three files for each
// page: 1,000 documents of 5 pages make 5,000 page rows and 15,000 page files. Callers set up the
// temporary home and reset the store first.
void buildLibrary(int documents, int pages) {
    auto dm = DataManager::shareInstance();
    VQUserDefaults::SaveData(foundation::Value("BENCH"), "MUUIDStr");
    std::string root = VQUserClass::DocumentPath();
    for (int d = 0; d < documents; ++d) {
        auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        doc->setDocPk(VQUserClass::getUniqueUUID());
        doc->setName("Doc " + std::to_string(d));
        doc->setIsSave(true);
        std::string dir = root + "/" + doc->docPk();
        foundation::files::createDirectories(dir);
        for (int p = 1; p <= pages; ++p) {
            auto page = std::dynamic_pointer_cast<VqFile>(dm->insertObjectByTableName("VqFile"));
            // Names differ only by page number and repeat in every document; the folder named
            // after the document's key keeps them apart.
            std::string name = "20240315093012100" + std::to_string(p) + ".jpg";
            page->setFilePk(VQUserClass::getUniqueUUID());
            page->setFileFk(doc->docPk());
            page->setFile_doc(doc);
            page->setName(name);
            page->setFileOriginImageName(".original_" + name);
            page->setFilePlaceholderName(".placeholder_" + name);
            page->setIsSave(true);
            page->setFileOrder(p);
            // The empty prefix gives the page file itself. The content is four bytes of text, not
            // an image.
            for (const char* prefix : {"", ".original_", ".placeholder_"})
                std::ofstream(dir + "/" + prefix + name, std::ios::binary) << "jpeg";
        }
    }
    // One save, after the loops, covers all the rows.
    dm->save();
}

// The rows already loaded in memory, as when the sweep runs again in one process.
void BM_LaunchSweep(benchmark::State& state) {
    // Declared first, so it outlives the store instance dropped at the end.
    testsupport::TempHome home;
    DataManager::resetSharedInstance();
    buildLibrary(1000, static_cast<int>(state.range(0)));
    for (auto _ : state) VQUserClass::ClearUnSaveDoc();
    DataManager::resetSharedInstance();
}
BENCHMARK(BM_LaunchSweep)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(5);

// As at launch: the store is open but no row of the tree has been read yet.
void BM_LaunchSweepFromStore(benchmark::State& state) {
    testsupport::TempHome home;
    DataManager::resetSharedInstance();
    buildLibrary(1000, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Drops the instance along with its loaded rows, so each iteration starts cold; the timer
        // is paused meanwhile.
        DataManager::resetSharedInstance();
        // Reading another table opens the store before the clock starts again, which keeps the
        // opening out of the measured sweep.
        DataManager::shareInstance()->dataArrayFromTableName("Setting");
        state.ResumeTiming();
        VQUserClass::ClearUnSaveDoc();
    }
    DataManager::resetSharedInstance();
}
BENCHMARK(BM_LaunchSweepFromStore)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
