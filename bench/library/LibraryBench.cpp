// The library's lists: building All Scans' sections for 10,000 documents and
// 200 folders (the builder and the section titles, Name and Create orders),
// and drawing one screen of All Scans' grid cells at iPhone size, scale 3.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "scripts/tools/SeedLibrary.h"
#include "library/InstallLibraryScreens.h"
#include "library/model/VQPublicLists.h"
#include "library/screens/AllScanVC.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

// Leaves an empty, not yet created directory as the home: whatever an earlier benchmark left there
// is deleted, the home is pointed at it, and the store's shared instance is reset last, when the
// new home is already set. A directory that does not exist is no error to remove_all.
std::filesystem::path freshHome(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    foundation::AppPaths::setHome(dir);
    DataManager::resetSharedInstance();
    return dir;
}

// Process-wide setup, run by whichever benchmark comes first: the initialiser of a function-local
// static runs once however often the function is called. A LUMADOC_BUNDLE in the environment wins
// over the source tree's resources.
void common() {
    static bool once = [] {
        foundation::RunLoop::main().bindToCurrentThread();
        if (!std::getenv("LUMADOC_BUNDLE")) foundation::Bundle::setMainPath(LUMADOC_SOURCE_DIR "/resources");
        foundation::Environment::setPreferredLanguages({"en-US"});
        DeviceProfile::setCurrent(DeviceProfile::iphone());
        return true;
    }();
    (void)once;
}

// 200 folders and 10,000 documents at the top level, dated over two years,
// with Latin, digit and Chinese names.
void seedLarge() {
    // Two benchmarks share this library, and with MinTime the benchmark library may enter each
    // function several times with growing iteration counts, so the flag keeps the seeding to one
    // run. It stays set after BM_AllScansGridFrame has moved the home elsewhere, so the list
    // benchmarks rely on being registered, and so run, before that one.
    static bool done = false;
    if (done) return;
    done = true;
    freshHome("lumadoc-bench-lists");
    auto dm = DataManager::shareInstance();
    const double now = foundation::Clock::now().secondsSince1970;
    const char* words[] = {"Invoice", "receipt", "Letter", "中文合同", "2024 tax", "Bank", "zebra", "Lease", "报告", "#notes"};
    for (int i = 0; i < 200; ++i) {
        auto f = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
        f->setFolderPk(VQUserClass::getUniqueUUID());
        f->setName(std::string(words[i % 10]) + " folder " + std::to_string(i));
        // The two dates step at different rates, so the rows spread differently under each: the
        // last folder is about 58 days old by creation and 41 by modification, the last document
        // about 729 and 474.
        f->setCreateDate(foundation::Date{now - 3600.0 * 7 * i});
        f->setModifyDate(foundation::Date{now - 3600.0 * 5 * i});
        f->setIsSave(true);
    }
    for (int i = 0; i < 10000; ++i) {
        auto d = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        d->setDocPk(VQUserClass::getUniqueUUID());
        // 7 and 10 share no factor, so ten documents in a row take all ten words, out of order:
        // Invoice 0, Lease 1, 2024 tax 2, receipt 3. Date order is thus not name order, and the
        // number keeps each document's name distinct.
        d->setName(std::string(words[(i * 7) % 10]) + " " + std::to_string(i));
        d->setCreateDate(foundation::Date{now - 6300.0 * i});
        d->setModifyDate(foundation::Date{now - 4100.0 * i});
        d->setIsSave(true);
        d->setIsStar(i % 50 == 0);
    }
    dm->save();
}

// Seeding and settings stay outside the timed loop, which covers the builder and the title of each
// section. The settings are written on every call because the benchmarks share one process, where
// the order chosen by the other would still be in force.
void buildSections(benchmark::State& state, const char* sortBy) {
    common();
    seedLarge();
    VQUserDefaults::SaveData(sortBy, "AllScannerSortBy");
    VQUserDefaults::SaveData(true, "AllScannerSortByAD");
    VQUserDefaults::SaveData(true, "ShowSubtitle");
    size_t items = 0, sections = 0;
    for (auto _ : state) {
        // The titles are built as a list would show them and then thrown away; DoNotOptimize keeps
        // the compiler from dropping that work. The two counts are overwritten on each pass, so
        // the counters give the size of one result, not a sum.
        VQPublicLists::GetFolderByFolder(nullptr, "", [&](auto& titles, auto& dic, auto& all, auto& count) {
            std::vector<std::string> shown;
            for (auto& t : titles) shown.push_back(VQPublicLists::sectionTitle(t));
            benchmark::DoNotOptimize(shown.data());
            items = all.size();
            sections = dic.size();
        });
    }
    state.counters["items"] = double(items);
    state.counters["sections"] = double(sections);
}

void BM_AllScansSections_Name(benchmark::State& state) { buildSections(state, "AllScannerSortByName"); }
void BM_AllScansSections_Create(benchmark::State& state) { buildSections(state, "AllScannerSortByCreate"); }
BENCHMARK(BM_AllScansSections_Name)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AllScansSections_Create)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Times drawing alone: the home, the screen, its layout and its covers are all made ready before
// the loop, which renders the same unchanged window again and again.
void BM_AllScansGridFrame(benchmark::State& state) {
    common();
    auto home = freshHome("lumadoc-bench-grid");
    seedtool::Options o;
    o.home = home;
    o.steps.push_back({seedtool::Step::Kind::Folder, "Work", "", 0, false, 0});
    for (int i = 0; i < 14; ++i) o.steps.push_back({seedtool::Step::Kind::Doc, "Scan " + std::to_string(i), "", 1 + i % 3, i % 4 == 0, 0});
    std::ostringstream quiet;
    // Both of the tool's output streams go to a string, so that its messages do not mix with the
    // benchmark's report.
    seedtool::run(o, quiet, quiet);
    installLibraryScreens();
    auto screen = std::make_shared<AllScanVC>();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().translucent = false;
    auto window = std::make_shared<Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    foundation::drainForTests();
    // The loop never lays out, so the cells must exist before it. Layout also has to come before
    // the second drain, which is there for the covers of those cells.
    Application::shared().layoutAll();
    foundation::drainForTests();  // the covers, decoded in the background
    state.counters["cells"] = double(screen->collectionView()->visibleCells().size());
    render::Renderer renderer;
    // One canvas of 1170 by 2532 serves all the frames, so its allocation is not timed.
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    for (auto _ : state) {
        renderer.renderInto(canvas, *window);
        benchmark::DoNotOptimize(canvas.data());
    }
    // Takes the screen off the window before the locals go, as the function may be entered again
    // with a new home and a new screen.
    window->setRootViewController(nullptr);
}
BENCHMARK(BM_AllScansGridFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
