// Importing twelve camera photos through the photo picker, as the user does:
// the picker opened from a screen on a fresh home, twelve pictures chosen,
// Done, and the main loop run, a frame of the window drawn at every turn,
// until the review of the saved pages is on screen (at most 60 frames a
// second). The photos are real
// phone photos enlarged to 12 MP JPEGs (distinct files, read cold: their
// pages are dropped from the page cache before each import), so reading and
// decoding the photo files are timed with the saving.
// Counters: per_photo_ms (Done to the review, over twelve), the processor
// time of all threads a photo (cpu_ms_per_photo) and of the main thread
// (main_cpu_ms_per_photo, drawing included), the memory pages first touched
// a photo (page_faults_per_photo), frames drawn meanwhile and the longest
// time between two frames (longest_gap_ms).
// Goal: <= 150 ms a photo, the window drawing meanwhile.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/support/FixturePhotos.h"
#include "bench/support/SeededHome.h"
#include "capture/VQCameraDetailsVC.h"
#include "capture/VQCaptureInstall.h"
#include "capture/VQPhotoPickerVC.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/render/Renderer.h"
#include "platform/uikit/Window.h"
#include "shell/VQPlaceholderScreens.h"
#include "shell/ui/BaseNavigationController.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPhotos = 12;

// The photos, written once into the seeded home's photo library.
fs::path photoLibrary() {
    static const fs::path dir = []() -> fs::path {
        const auto sources = benchfixtures::phonePhotos();
        if (sources.empty()) return {};
        benchfixtures::seededDocument("lumadoc-bench-picker", {{"First", 1}}, "First");
        const fs::path root = foundation::AppPaths::home() / "Photos";
        std::error_code ec;
        fs::create_directories(root, ec);
        for (int i = 0; i < kPhotos; ++i) {
            cv::Mat m;
            cv::resize(cv::imread(sources[std::size_t(i) % sources.size()].string()), m, {3000, 4000}, 0, 0,
                       cv::INTER_CUBIC);
            if (i >= int(sources.size())) cv::flip(m, m, 1);
            if (!cv::imwrite((root / ("IMG_" + std::to_string(1000 + i) + ".jpg")).string(), m,
                             {cv::IMWRITE_JPEG_QUALITY, 92}))
                return {};
        }
        ::sync();
        return root;
    }();
    return dir;
}

// Drops the photos' pages from the page cache, as after a reboot or a while.
void coldPhotos(const fs::path& dir) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void settle() {
    foundation::RunLoop::main().advance(1);
    uikit::Application::shared().layoutAll();
    foundation::RunLoop::main().runUntilIdle();
}

void BM_PickerImportTwelveCameraPhotos(benchmark::State& state) {
    const auto dir = photoLibrary();
    if (dir.empty()) return state.SkipWithError("no phone photos in tests/fixtures/phone-photos");
    installCaptureScreens();
    photos::PhotoLibrary::setRoot(dir);
    photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
    render::Renderer renderer;
    render::Canvas canvas(390 * 3, 844 * 3, 3);
    using Clock = std::chrono::steady_clock;
    double totalMs = 0, longestGap = 0, cpuMs = 0, mainCpuMs = 0, faults = 0;
    auto minorFaults = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_minflt);
    };
    auto cpuTime = [](clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::size_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto opener = std::make_shared<VQPlaceholderVC>();
        auto nav = std::make_shared<BaseNavigationController>(opener);
        auto window = std::make_shared<uikit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
        opener->chooseFromAlbum();
        settle();
        auto container = std::dynamic_pointer_cast<VQPhotoPickerNavigationController>(nav->presentedViewController());
        auto picker = container ? std::dynamic_pointer_cast<VQPhotoPickerVC>(container->viewControllers().front())
                                : nullptr;
        if (!picker || picker->pictures.size() < std::size_t(kPhotos)) {
            state.SkipWithError("the picker did not open on the photos");
            return;
        }
        for (std::size_t i = 0; i < std::size_t(kPhotos); ++i) picker->selectPicture(i);
        renderer.renderInto(canvas, *window);
        coldPhotos(dir);
        state.ResumeTiming();

        auto start = Clock::now(), lastFrame = start;
        const double cpuStart = cpuTime(CLOCK_PROCESS_CPUTIME_ID), mainStart = cpuTime(CLOCK_THREAD_CPUTIME_ID);
        const double faultsStart = minorFaults();
        picker->doneAction();
        std::shared_ptr<VQCameraDetailsVC> review;
        // The window draws at most 60 frames a second, as the display asks for them.
        while (!review) {
            foundation::RunLoop::main().runUntilIdle();
            auto now = Clock::now();
            if (now - lastFrame >= std::chrono::microseconds(16667)) {
                uikit::Application::shared().layoutAll();
                renderer.renderInto(canvas, *window);
                now = Clock::now();
                longestGap = std::max(longestGap, std::chrono::duration<double, std::milli>(now - lastFrame).count());
                lastFrame = now;
                ++frames;
            }
            review = std::dynamic_pointer_cast<VQCameraDetailsVC>(nav->topViewController());
            if (!review) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        cpuMs += cpuTime(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        mainCpuMs += cpuTime(CLOCK_THREAD_CPUTIME_ID) - mainStart;
        faults += minorFaults() - faultsStart;
        state.PauseTiming();
        if (review->imageArray.size() != std::size_t(kPhotos)) state.SkipWithError("not every photo was saved");
        window->setRootViewController(nullptr);
        foundation::drainForTests();
        state.ResumeTiming();
    }
    state.counters["per_photo_ms"] = totalMs / double(state.iterations() * kPhotos);
    state.counters["cpu_ms_per_photo"] = cpuMs / double(state.iterations() * kPhotos);
    state.counters["main_cpu_ms_per_photo"] = mainCpuMs / double(state.iterations() * kPhotos);
    state.counters["page_faults_per_photo"] = faults / double(state.iterations() * kPhotos);
    state.counters["frames_per_import"] = double(frames) / double(state.iterations());
    state.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(BM_PickerImportTwelveCameraPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
