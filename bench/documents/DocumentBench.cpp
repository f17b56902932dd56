// The document screen on a document of 500 pages: opening it (records to the
// first drawn frame) and scrolling its pages one screen per frame, at iPhone
// size, scale 3, in the list form (argument 0) and the grid (argument 1). Page
// images are decoded at cell size by the image loader, the next screen's ahead
// of the scroll. The counters split a frame into the scroll's layout, the
// decoding its shown cells waited for, and the drawing,
// and give the main thread's own processor time a frame (what a loaded
// machine changes least).
//
// Goal: <= 8 ms a frame in the grid (a 120 Hz frame; 17.0 ms before).
//
// The same grid on 500 camera pages scrolled for the first time, nothing
// cached: BM_ScrollCameraPagesFirstTime below (its own goal there).
#include <benchmark/benchmark.h>
#include <time.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "bench/support/FixturePhotos.h"
#include "bench/support/SeededHome.h"
#include "documents/VQDocDetailsVC.h"
#include "library/lists/VQImageLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VQUserDefaults.h"
#include "store/VqDoc.h"

using namespace uikit;

namespace {

std::shared_ptr<VqDoc> seeded() {
    static std::shared_ptr<VqDoc> doc = [] {
        auto d = benchfixtures::seededDocument("lumadoc-bench-document", {{"Long", 500}}, "Long");
        VQUserDefaults::SaveData(false, "DocdetailsShowType");
        return d;
    }();
    return doc;
}

struct Shown {
    std::shared_ptr<VQDocDetailsVC> screen;
    std::shared_ptr<Window> window;
};

Shown show(const std::shared_ptr<VqDoc>& doc) {
    Shown s;
    s.screen = std::make_shared<VQDocDetailsVC>();
    s.screen->vqDoc = doc;
    auto nav = std::make_shared<NavigationController>(s.screen);
    s.window = std::make_shared<Window>();
    s.window->setRootViewController(nav);
    s.window->makeKeyAndVisible();
    Application::shared().layoutAll();
    return s;
}

void BM_OpenDocument500(benchmark::State& state) {
    auto doc = seeded();
    benchfixtures::timeFirstFrame(state, [&] { return show(doc).window; });
    state.counters["pages"] = double(doc ? doc->files().size() : 0);
}
BENCHMARK(BM_OpenDocument500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScrollOneScreenPerFrame(benchmark::State& state) {
    auto doc = seeded();
    VQUserDefaults::SaveData(state.range(0) == 1, "DocdetailsShowType");
    auto s = show(doc);
    foundation::drainForTests();
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    auto& cv = *s.screen->collectionView;
    const double screen = cv.bounds().height();
    double y = 0;
    double layout = 0, decode = 0, draw = 0, waiting = 0;
    auto now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    auto threadTime = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double mainStart = threadTime();
    auto& loader = VQImageLoader::shared();
    for (auto _ : state) {
        y += screen;
        if (y > cv.contentSize().height - screen) y = 0;
        double t0 = now();
        foundation::RunLoop::main().runUntilIdle();  // what the workers handed back since the last frame
        cv.setContentOffset({0, y});
        Application::shared().layoutAll();
        double t1 = now();
        waiting += double(loader.waitingCount());
        // The newly shown pages, decoded at cell size: the frame waits for
        // those its cells still lack, not for pages decoded ahead of the
        // scroll, which go on while it draws.
        while (true) {
            foundation::RunLoop::main().runUntilIdle();
            if (loader.waitingCount() == 0) break;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        double t2 = now();
        renderer.renderInto(canvas, *s.window);
        benchmark::DoNotOptimize(canvas.data());
        draw += now() - t2;
        decode += t2 - t1;
        layout += t1 - t0;
    }
    state.counters["main_cpu_ms"] = benchmark::Counter((threadTime() - mainStart) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["layout_ms"] = benchmark::Counter(layout * 1000, benchmark::Counter::kAvgIterations);
    state.counters["decode_ms"] = benchmark::Counter(decode * 1000, benchmark::Counter::kAvgIterations);
    state.counters["cells_waiting"] = benchmark::Counter(waiting, benchmark::Counter::kAvgIterations);
    state.counters["draw_ms"] = benchmark::Counter(draw * 1000, benchmark::Counter::kAvgIterations);
    s.window->setRootViewController(nullptr);
    foundation::drainForTests();
}
BENCHMARK(BM_ScrollOneScreenPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A document of 500 camera pages: the fixture photos (real phone photos)
// enlarged to 12 MP, in turn.
std::shared_ptr<VqDoc> cameraDocument() {
    static std::shared_ptr<VqDoc> doc = [] {
        const auto photos = benchfixtures::cameraPhotoFolder("lumadoc-bench-grid-camera-photos");
        if (photos.empty()) return std::shared_ptr<VqDoc>();
        return benchfixtures::seededDocument("lumadoc-bench-document-camera", {{"Camera500", 500}}, "Camera500", photos);
    }();
    return doc;
}

// Drops the files under `dir` from the page cache, as after a reboot.
void dropFromPageCache(const std::filesystem::path& dir) {
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!e.is_regular_file(ec)) continue;
        int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The first scroll through a document of 500 camera pages in the grid, top
// to bottom at `screens a second` (argument), with nothing cached: the
// thumbnails' memory and disk caches emptied and the page files dropped
// from the page cache. The window is drawn at up to 120 frames a second,
// the scroll position following the time, and no frame waits for a
// picture: a cell shows its page's placeholder until its thumbnail comes.
// Counters: the main thread's time a frame (its average, 95th percentile
// and worst: handing back what the workers did, layout, drawing), the
// main thread's processor time in the worst frame (the rest it waited),
// the frames in which the main thread read from the disk, the frames
// drawn, how many times a shown cell was drawn blank (no picture at all)
// and the longest any cell stayed blank, how many times a shown cell showed
// the paper fill (its small thumbnail not yet read) and the longest run,
// and the longest any cell waited for its thumbnail (placeholder or fill),
// in frames.
//
// Goal: <= 8 ms a frame on average, <= 16 ms at the 95th percentile, no
// cell blank for more than a few frames.
void BM_ScrollCameraPagesFirstTime(benchmark::State& state) {
    auto doc = cameraDocument();
    if (!doc) return state.SkipWithError("no fixture photos");
    VQUserDefaults::SaveData(true, "DocdetailsShowType");
    const double screensPerSecond = double(state.range(0));
    auto& loader = VQImageLoader::shared();
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(8333);
    std::vector<double> frameMs;
    std::size_t blankCellFrames = 0, shownCellFrames = 0, fillCellFrames = 0, readingFrames = 0;
    int longestBlank = 0, longestPlaceholder = 0, longestFill = 0;
    double worstMs = 0, worstCpuMs = 0, handBackMs = 0, layoutMs = 0, drawMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loader.clearMemory();
        loader.clearDisk();
        dropFromPageCache(doc->docAbsolutePath());
        auto s = show(doc);
        foundation::RunLoop::main().runUntilIdle();
        renderer.renderInto(canvas, *s.window);
        auto& cv = *s.screen->collectionView;
        const double screen = cv.bounds().height(), end = cv.contentSize().height - screen;
        std::map<const VqFile*, int> blankRun, placeholderRun, fillRun;
        state.ResumeTiming();
        const auto start = Clock::now();
        for (double y = 0; y < end;) {
            const auto frameStart = Clock::now();
            rusage ru0{};
            getrusage(RUSAGE_THREAD, &ru0);
            y = std::min(end, screensPerSecond * screen * std::chrono::duration<double>(frameStart - start).count());
            foundation::RunLoop::main().runUntilIdle();  // what the workers handed back since the last frame
            const auto handedBack = Clock::now();
            cv.setContentOffset({0, y});
            Application::shared().layoutAll();
            const auto laidOut = Clock::now();
            renderer.renderInto(canvas, *s.window);
            benchmark::DoNotOptimize(canvas.data());
            handBackMs += std::chrono::duration<double, std::milli>(handedBack - frameStart).count();
            layoutMs += std::chrono::duration<double, std::milli>(laidOut - handedBack).count();
            drawMs += std::chrono::duration<double, std::milli>(Clock::now() - laidOut).count();
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count());
            rusage ru1{};
            getrusage(RUSAGE_THREAD, &ru1);
            if (ru1.ru_inblock > ru0.ru_inblock) ++readingFrames;
            if (frameMs.back() > worstMs) {
                worstMs = frameMs.back();
                auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
                worstCpuMs = ms(ru1.ru_utime) - ms(ru0.ru_utime) + ms(ru1.ru_stime) - ms(ru0.ru_stime);
            }
            // What the frame showed in each cell on screen.
            std::map<const VqFile*, int> blank, placeholder, fill;
            for (auto& c : cv.visibleCells()) {
                auto* cell = dynamic_cast<VQDocDetailsCell*>(c.get());
                if (!cell || !cell->vqfile || !cell->frame().intersects(cv.bounds())) continue;
                const VqFile* page = cell->vqfile.get();
                ++shownCellFrames;
                if (!cell->imageView->image()) {
                    ++blankCellFrames;
                    longestBlank = std::max(longestBlank, blank[page] = blankRun[page] + 1);
                }
                if (cell->imageView->image() && cell->imageView->image() == loader.paperFill(cell->imageView->bounds().size)) {
                    ++fillCellFrames;
                    longestFill = std::max(longestFill, fill[page] = fillRun[page] + 1);
                }
                if (loader.isWaiting(cell->imageView.get()))
                    longestPlaceholder = std::max(longestPlaceholder, placeholder[page] = placeholderRun[page] + 1);
            }
            blankRun.swap(blank);
            placeholderRun.swap(placeholder);
            fillRun.swap(fill);
            std::this_thread::sleep_until(frameStart + period);
        }
        state.PauseTiming();
        s.window->setRootViewController(nullptr);
        foundation::drainForTests();
        state.ResumeTiming();
    }
    std::sort(frameMs.begin(), frameMs.end());
    double sum = 0;
    for (double f : frameMs) sum += f;
    const std::size_t n = frameMs.size();
    state.counters["frame_ms"] = n ? sum / double(n) : 0;
    state.counters["p95_frame_ms"] = n ? frameMs[std::min(n - 1, std::size_t(double(n) * 0.95))] : 0;
    state.counters["worst_frame_ms"] = n ? frameMs.back() : 0;
    // Where a frame's time goes on average: taking what the workers handed
    // back, the scroll's layout, the drawing.
    state.counters["hand_back_ms"] = n ? handBackMs / double(n) : 0;
    state.counters["layout_ms"] = n ? layoutMs / double(n) : 0;
    state.counters["draw_ms"] = n ? drawMs / double(n) : 0;
    state.counters["worst_frame_cpu_ms"] = worstCpuMs;
    state.counters["frames_reading_disk"] = double(readingFrames) / double(state.iterations());
    state.counters["frames"] = double(n) / double(state.iterations());
    state.counters["blank_cell_frames"] = double(blankCellFrames) / double(state.iterations());
    state.counters["longest_blank_frames"] = longestBlank;
    state.counters["longest_placeholder_frames"] = longestPlaceholder;
    state.counters["fill_cell_frames"] = double(fillCellFrames) / double(state.iterations());
    state.counters["longest_fill_frames"] = longestFill;
    state.counters["shown_cell_frames"] = double(shownCellFrames) / double(state.iterations());
}
// Five screens a second (about 26 pages a second: a fast scroll), and one
// screen a frame (120 a second, the pace of BM_ScrollOneScreenPerFrame).
BENCHMARK(BM_ScrollCameraPagesFirstTime)->Arg(5)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
