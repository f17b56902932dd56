// Search and moves: the name search over 10,000 documents and 500 folders
// for a two-letter text, and moving 100 documents (each with a page, its
// original and thumbnail) between two folders, checked afterwards: every
// page file is where its row says and the launch sweep removes nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "library/model/VQMoveCopy.h"
#include "library/model/VQSearch.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace {

namespace fs = std::filesystem;

// The static part sets up the process once; the rest runs on every call. A benchmark entered again
// with more iterations therefore starts from an empty home and a reset store, and does not add its
// rows to those of the previous entry.
void freshHome(const char* name) {
    static bool once = [] {
        foundation::RunLoop::main().bindToCurrentThread();
        if (!std::getenv("LUMADOC_BUNDLE")) foundation::Bundle::setMainPath(LUMADOC_SOURCE_DIR "/resources");
        foundation::Environment::setPreferredLanguages({"en-US"});
        return true;
    }();
    (void)once;
    auto dir = fs::temp_directory_path() / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    foundation::AppPaths::setHome(dir);
    DataManager::resetSharedInstance();
}

// Inserts the row only: the caller saves the store and, where files are to lie in the folder,
// makes its directory. A null parent leaves the folder at the top level.
std::shared_ptr<VqFolder> newFolder(const std::string& name, const std::shared_ptr<VqFolder>& parent, double stamp) {
    auto f = std::dynamic_pointer_cast<VqFolder>(DataManager::shareInstance()->insertObjectByTableName("VqFolder"));
    f->setFolderPk(VQUserClass::getUniqueUUID());
    f->setName(name);
    f->setIsSave(true);
    f->setModifyDate(foundation::Date{stamp});
    if (parent) {
        // The parent is recorded twice, as its key and as the object itself, and both must name
        // the same folder.
        f->setFolderFk(parent->folderPk());
        f->setFather_folder(parent);
    }
    return f;
}

// 100 top-level folders with 4 sub-folders each; 10,000 documents spread over them and the top level.
void BM_SearchTwoLetters(benchmark::State& state) {
    freshHome("lumadoc-bench-search");
    auto dm = DataManager::shareInstance();
    const double now = foundation::Clock::now().secondsSince1970;
    const char* words[] = {"Invoice", "receipt", "Letter", "中文合同", "2024 tax", "Bank", "zebra", "Lease", "报告", "Data"};
    std::vector<std::shared_ptr<VqFolder>> folders;
    // Each top-level folder is followed by its four sub-folders, 500 entries in all, so indexes 0,
    // 5, 10 and so on are the top-level ones.
    for (int i = 0; i < 100; ++i) {
        auto top = newFolder(std::string(words[i % 10]) + " " + std::to_string(i), nullptr, now - i);
        folders.push_back(top);
        for (int j = 0; j < 4; ++j) folders.push_back(newFolder("Sub " + std::to_string(j), top, now - i - j));
    }
    for (int i = 0; i < 10000; ++i) {
        auto d = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        d->setDocPk(VQUserClass::getUniqueUUID());
        // The searched text "ta" occurs in two of the ten words, "2024 tax" and "Data": that is
        // 2,000 of the document names and 20 of the top-level folder names. Changing the words
        // changes the amount of matching work.
        d->setName(std::string(words[(i * 7) % 10]) + " " + std::to_string(i));
        d->setModifyDate(foundation::Date{now - 60.0 * i});
        d->setIsSave(true);
        // Multiples of 3 stay at the top level, 3,334 documents; the other 6,666 go to folder i %
        // 500. Document 1 lands in index 1, the first sub-folder of "Invoice 0". As 3 does not
        // divide 500, no folder is left out: each gets 13 or 14.
        if (i % 3) {
            auto& f = folders[size_t(i) % folders.size()];
            d->setDocFk(f->folderPk());
            d->setDoc_folder(f);
        }
    }
    dm->save();
    // The registered argument, 0, passes no folder; any other value would pass the first one,
    // "Invoice 0".
    auto within = state.range(0) ? folders.front() : nullptr;
    size_t found = 0;
    for (auto _ : state) {
        auto results = VQSearch::search(within, "ta", VQSearch::Scope::AllFiles);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["results"] = double(found);
}
BENCHMARK(BM_SearchTwoLetters)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Counts regular files at any depth, not directories. The error_code forms keep the walk from
// throwing, and a root that does not exist gives 0.
size_t filesUnder(const fs::path& root) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) ++n;
    return n;
}

// Builds 100 documents in folder A, times moving all of them back and forth, then checks the files
// outside the timed loop.
void BM_Move100Documents(benchmark::State& state) {
    freshHome("lumadoc-bench-move");
    auto dm = DataManager::shareInstance();
    auto a = newFolder("A", nullptr, 0), b = newFolder("B", nullptr, 0);
    dm->save();
    // newFolder makes rows only, so the two directories are made here, after the save and before
    // pages are written.
    foundation::files::createDirectories(a->folderPath());
    foundation::files::createDirectories(b->folderPath());
    // Filler bytes, not a decodable picture: the benchmark moves the files and checks that they
    // exist, but never draws them.
    std::vector<std::uint8_t> jpeg(40000, 0x5a);
    std::vector<std::shared_ptr<VqDoc>> docs;
    for (int i = 0; i < 100; ++i) {
        auto d = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        d->setDocPk(VQUserClass::getUniqueUUID());
        d->setName("Doc " + std::to_string(i));
        d->setIsSave(true);
        // The document is put in A before its page is saved, so that it already has its folder
        // when the page's files are written for it.
        d->setDocFk(a->folderPk());
        d->setDoc_folder(a);
        auto page = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg, d, jpeg, false, 1);
        page->setFilePk(VQUserClass::getUniqueUUID());
        page->setFileFk(d->docPk());
        page->setFile_doc(d);
        page->setIsSave(true);
        docs.push_back(d);
    }
    dm->save();
    const fs::path root = foundation::AppPaths::documents();
    // Counted above both folders, so the number does not depend on whether an odd or even number
    // of moves leaves the documents in B or in A.
    const size_t before = filesUnder(root / "Folders");
    bool toB = true;
    for (auto _ : state) {
        // The target flips after each pass: A to B, then B to A. With a fixed target, every pass
        // after the first would ask to move documents to the folder they are already in.
        auto report = VQMoveCopy::MoveDocs(docs, toB ? b : a);
        if (!report.ok()) state.SkipWithError("a document did not move");
        toB = !toB;
    }
    // Every page file is where its row names it, and the launch sweep removes nothing.
    for (auto& d : docs)
        for (auto& p : d->files())
            if (!foundation::files::exists(p->fileImagePath())) state.SkipWithError("a page file is missing");
    // The sweep runs after the path check, so a file lost by a move is told apart from one removed
    // by the sweep. The count taken before the moves must still hold afterwards.
    VQUserClass::ClearUnSaveDoc();
    size_t after = filesUnder(root / "Folders");
    if (after != before) state.SkipWithError("the sweep removed files");
    state.counters["files"] = double(after);
}
BENCHMARK(BM_Move100Documents)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

