// A library of 50,000 documents and 5,000 folders (500 at the top level with
// nine inside each), as the largest a user keeps, at iPhone size, scale 3:
// - search: a text typed into the search screen over the whole library, to
//   its list of results drawn (goal: <= 100 ms an answer);
// - All Scans: the screen opened to its first frame, and scrolled one
//   screen a frame (goal: 60 frames a second, <= 16.7 ms a frame);
// - moving 1,000 selected documents to a folder and back, and deleting
//   1,000, as the move picker and the select screen do (a slice per turn of
//   the main loop), with the longest turn meanwhile (goal: the window keeps
//   drawing, no turn over 50 ms).
// A third of the documents lie in folders. Each document has one page whose
// three files (page, original, thumbnail) are hard links to one JPEG.
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "library/InstallLibraryScreens.h"
#include "library/model/VQInTurns.h"
#include "library/model/VQMoveCopy.h"
#include "library/screens/AllScanVC.h"
#include "library/screens/VQSearchVC.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/SearchBar.h"
#include "platform/uikit/Window.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

using namespace uikit;

namespace {

namespace fs = std::filesystem;

constexpr int kDocs = 50000, kTopFolders = 500, kInside = 9;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::vector<std::shared_ptr<VqFolder>> gFolders;
std::vector<std::shared_ptr<VqDoc>> gDocs;

// Seeded once per run of the program, through the store's own objects.
void seed() {
    static bool done = false;
    if (done) return;
    done = true;
    foundation::RunLoop::main().bindToCurrentThread();
    if (!std::getenv("LUMADOC_BUNDLE")) foundation::Bundle::setMainPath(LUMADOC_SOURCE_DIR "/resources");
    foundation::Environment::setPreferredLanguages({"en-US"});
    DeviceProfile::setCurrent(DeviceProfile::iphone());
    const fs::path home = fs::temp_directory_path() / "lumadoc-bench-large";
    std::error_code ec;
    fs::remove_all(home, ec);
    foundation::AppPaths::setHome(home);
    DataManager::resetSharedInstance();
    installLibraryScreens();

    cv::Mat page(1320, 917, CV_8UC3, cv::Scalar(245, 245, 240));
    for (int y = 120; y < 1200; y += 40) cv::line(page, {80, y}, {837, y}, cv::Scalar(60, 60, 60), 6);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", page, jpeg);
    const fs::path picture = home / "page.jpg";
    fs::create_directories(home, ec);
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));

    auto dm = DataManager::shareInstance();
    const double stamp = foundation::Clock::now().secondsSince1970;
    const char* words[] = {"Invoice", "receipt", "Letter", "中文合同", "2024 tax", "Bank", "zebra", "Lease", "报告", "Data"};
    auto folder = [&](const std::string& name, const std::shared_ptr<VqFolder>& parent, double date) {
        auto f = std::dynamic_pointer_cast<VqFolder>(dm->insertObjectByTableName("VqFolder"));
        f->setFolderPk(VQUserClass::getUniqueUUID());
        f->setName(name);
        f->setIsSave(true);
        f->setCreateDate(foundation::Date{date});
        f->setModifyDate(foundation::Date{date});
        if (parent) {
            f->setFolderFk(parent->folderPk());
            f->setFather_folder(parent);
        }
        gFolders.push_back(f);
        return f;
    };
    for (int i = 0; i < kTopFolders; ++i) {
        auto top = folder(std::string(words[i % 10]) + " folder " + std::to_string(i), nullptr, stamp - 3600.0 * i);
        for (int j = 0; j < kInside; ++j) folder("Inside " + std::to_string(j), top, stamp - 3600.0 * i - j);
    }
    dm->save();
    VQUserClass::TreeRootsScope roots;
    for (int i = 0; i < kDocs; ++i) {
        auto d = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        d->setDocPk(VQUserClass::getUniqueUUID());
        d->setName(std::string(words[(i * 7) % 10]) + " " + std::to_string(i));
        d->setCreateDate(foundation::Date{stamp - 600.0 * i});
        d->setModifyDate(foundation::Date{stamp - 400.0 * i});
        d->setIsSave(true);
        d->setIsStar(i % 50 == 0);
        if (i % 3 == 2) {
            auto& f = gFolders[size_t(i) % gFolders.size()];
            d->setDocFk(f->folderPk());
            d->setDoc_folder(f);
        }
        auto p = std::dynamic_pointer_cast<VqFile>(dm->insertObjectByTableName("VqFile"));
        const std::string name = "20261216" + std::to_string(100000 + i) + ".jpg";
        p->setFilePk(VQUserClass::getUniqueUUID());
        p->setFileFk(d->docPk());
        p->setFile_doc(d);
        p->setName(name);
        p->setFileOriginImageName(".original_" + name);
        p->setFilePlaceholderName(".placeholder_" + name);
        p->setFileOrder(1);
        p->setIsCover(true);
        p->setIsSave(true);
        gDocs.push_back(d);
    }
    dm->save();
    for (auto& d : gDocs) {
        const fs::path dir = d->docAbsolutePath();
        fs::create_directories(dir, ec);
        for (auto& p : d->doc_file())
            for (auto& path : {p->fileImagePath(), p->fileOriginImagePath(), p->filePlaceholderImagePath()})
                fs::create_hard_link(picture, path, ec);
    }
}

struct Shown {
    std::shared_ptr<Window> window;
    render::Renderer renderer;
    render::Canvas canvas{390 * 3, 844 * 3, 3};
    void draw() {
        Application::shared().layoutAll();
        renderer.renderInto(canvas, *window);
        benchmark::DoNotOptimize(canvas.data());
    }
};

std::shared_ptr<Window> show(const std::shared_ptr<ViewController>& screen) {
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().translucent = false;
    auto window = std::make_shared<Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    return window;
}

void close(Shown& s) {
    s.window->setRootViewController(nullptr);
    foundation::drainForTests();
}

// Each iteration types one more letter or starts a new word, as a user does.
void BM_LargeSearchAnswer(benchmark::State& state) {
    seed();
    auto screen = std::make_shared<VQSearchVC>();
    Shown s;
    s.window = show(screen);
    foundation::drainForTests();
    s.draw();
    const std::vector<std::string> typed{"i", "in", "inv", "r", "re", "rec", "2", "20", "报", "报告", "z", "ze"};
    size_t at = 0, results = 0;
    for (auto _ : state) {
        const std::string& text = typed[at++ % typed.size()];
        screen->searchBar->setText(text);
        screen->searchBarTextDidChange(*screen->searchBar, text);
        s.draw();
        results += screen->dataArray.size();
        state.PauseTiming();
        foundation::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["results"] = benchmark::Counter(double(results), benchmark::Counter::kAvgIterations);
    close(s);
}
BENCHMARK(BM_LargeSearchAnswer)->Unit(benchmark::kMillisecond)->Iterations(24);

void BM_LargeAllScansOpen(benchmark::State& state) {
    seed();
    VQUserDefaults::SaveData("AllScannerSortByCreate", "AllScannerSortBy");
    for (auto _ : state) {
        Shown s;
        s.window = show(std::make_shared<AllScanVC>());
        s.draw();
        state.PauseTiming();
        close(s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeAllScansOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// One screen a frame from the top, covers decoded meanwhile on the loader's
// threads; each frame takes what they handed back, lays out and draws.
void BM_LargeAllScansScroll(benchmark::State& state) {
    seed();
    auto screen = std::make_shared<AllScanVC>();
    Shown s;
    s.window = show(screen);
    s.draw();
    auto& cv = *screen->collectionView();
    const double screenHeight = cv.bounds().height(), end = cv.contentSize().height - screenHeight;
    std::vector<double> frames;
    double y = 0;
    for (auto _ : state) {
        const double start = now();
        foundation::RunLoop::main().runUntilIdle();
        y = y + screenHeight > end ? 0 : y + screenHeight;
        cv.setContentOffset({0, y});
        s.draw();
        frames.push_back(now() - start);
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) state.counters["p95_ms"] = frames[frames.size() * 95 / 100] * 1000;
    state.counters["cells"] = double(cv.visibleCells().size());
    close(s);
}
BENCHMARK(BM_LargeAllScansScroll)->Unit(benchmark::kMillisecond)->Iterations(300);

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The longest turn of the main loop in wall time, and the most CPU time one turn took.
struct Turns {
    double longest = 0, longestCpu = 0;
    size_t count = 0;
    void report(benchmark::State& state) const {
        state.counters["longest_turn_ms"] = longest * 1000;
        state.counters["longest_turn_cpu_ms"] = longestCpu * 1000;
        state.counters["turns"] = benchmark::Counter(double(count), benchmark::Counter::kAvgIterations);
    }
};

// Runs the main loop a turn at a time until `finished`.
void turnsUntil(const bool& finished, Turns& turns) {
    while (!finished) {
        const double start = now(), cpu = threadCpu();
        foundation::RunLoop::main().runUntilIdle();
        turns.longest = std::max(turns.longest, now() - start);
        turns.longestCpu = std::max(turns.longestCpu, threadCpu() - cpu);
        ++turns.count;
    }
}

// As the move picker does: the move a slice per turn of the main loop.
void BM_LargeMove1000Documents(benchmark::State& state) {
    seed();
    std::vector<std::shared_ptr<VqDoc>> selected(gDocs.begin(), gDocs.begin() + 1000);
    bool toFolder = true;
    size_t moved = 0;
    Turns turns;
    for (auto _ : state) {
        bool finished = false;
        inturns::moveDocs(selected, toFolder ? gFolders[7] : nullptr, [&](VQMoveCopy::Report report) {
            moved += report.done;
            if (!report.ok()) state.SkipWithError("a document did not move");
            finished = true;
        });
        turnsUntil(finished, turns);
        toFolder = !toFolder;
    }
    state.counters["moved"] = double(moved);
    turns.report(state);
}
BENCHMARK(BM_LargeMove1000Documents)->Unit(benchmark::kMillisecond)->Iterations(2);

// As the select screen does: the delete a slice per turn of the main loop.
void BM_LargeDelete1000Documents(benchmark::State& state) {
    seed();
    size_t next = 1000, gone = 0;
    Turns turns;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> directories;
        for (size_t i = next; i < next + 1000; ++i) directories.push_back(gDocs[i]->docAbsolutePath());
        VQListItems items(gDocs.begin() + long(next), gDocs.begin() + long(next + 1000));
        state.ResumeTiming();
        bool finished = false;
        inturns::deleteItems(std::move(items), [&] { finished = true; });
        turnsUntil(finished, turns);
        // The files leave the library in the delete's turns and are freed
        // on the global queue: the delete is done when they are.
        foundation::drainForTests();
        state.PauseTiming();
        for (size_t i = 0; i < directories.size(); ++i)
            gone += gDocs[next + i]->isDelete() == "1" && !fs::exists(directories[i]);
        next += 1000;
        state.ResumeTiming();
    }
    state.counters["deleted"] = double(gone);
    turns.report(state);
}
BENCHMARK(BM_LargeDelete1000Documents)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
