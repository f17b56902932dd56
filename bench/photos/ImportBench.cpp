// Importing a 12 MP camera photo from the photo library, as the picker and
// the camera do: the picture at scanning size (three times A4 in points),
// then saved as a page, PNG unless its PNG passes 999,999 bytes, else JPEG
// through the compression; twenty of them saved as the picker saves them,
// with how often the main loop turned meanwhile; and the size rule alone, by
// the whole PNG and by the limited encode.
//
// Goal: <= 200 ms per 12 MP photo (BM_ImportCameraPhoto, and per photo in
// BM_ImportTwentyPhotos), the main loop free to draw while the pictures are
// encoded (loop_returns_per_import well above one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "bench/support/FixturePhotos.h"
#include "bench/support/SeededHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/PhotoLibrary.h"
#include "shell/ui/BaseViewController.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

namespace {

photos::Asset cameraPhoto() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / "lumadoc-bench-import";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        auto p = dir / "camera.jpg";
        if (!std::filesystem::exists(p, ec))
            cv::imwrite(p.string(), benchfixtures::photoAt("a4-on-white-background.jpg", {3000, 4000}),
                        {cv::IMWRITE_JPEG_QUALITY, 92});
        return p;
    }();
    photos::Asset a;
    a.path = path;
    a.localIdentifier = "camera.jpg";
    a.mediaType = photos::MediaType::Image;
    return a;
}

std::shared_ptr<VqDoc> document() {
    return benchfixtures::seededDocument("lumadoc-bench-import-home", {{"Imported", 1}}, "Imported");
}

coreimage::ImagePtr scanningPicture() {
    const double w = 1785.83, h = 2525.67;
    return photos::PhotoLibrary::requestImage(cameraPhoto(), w, h, photos::ContentMode::AspectFill,
                                              std::int64_t(w * h));
}

void BM_ImportCameraPhoto(benchmark::State& state) {
    auto doc = document();
    std::int64_t order = 100;
    std::size_t saved = 0;
    cameraPhoto();  // written once, before the timing
    for (auto _ : state) saved += BaseViewController::savePages({scanningPicture()}, nullptr, doc, order++).size();
    state.counters["pages_saved"] = double(saved);
}
BENCHMARK(BM_ImportCameraPhoto)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Twenty pictures already at scanning size saved through the screens' save:
// the time per photo, and how often the main loop got back control while
// they were saved (the interface draws between two of them; a save held on
// the main loop gives it back once).
void BM_ImportTwentyPhotos(benchmark::State& state) {
    auto doc = document();
    std::vector<coreimage::ImagePtr> pictures;
    for (int i = 0; i < 20; ++i) pictures.push_back(scanningPicture());
    auto screen = std::make_shared<BaseViewController>();
    std::int64_t order = 1000;
    std::size_t saved = 0, returns = 0;
    using Clock = std::chrono::steady_clock;
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bool done = false;
        screen->saveFilesWithImage(pictures, nullptr, doc, order, [&](std::vector<std::shared_ptr<VqFile>> rows) {
            saved += rows.size();
            done = true;
        });
        order += 20;
        while (!done) {
            foundation::RunLoop::main().runUntilIdle();
            ++returns;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["per_photo_ms"] = total / (double(state.iterations()) * 20);
    state.counters["loop_returns_per_import"] = double(returns) / double(state.iterations());
    state.counters["pages_saved"] = double(saved);
}
BENCHMARK(BM_ImportTwentyPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The size rule alone on the scanning-size picture: the whole PNG encoded
// to learn whether it passes 999,999 bytes.
void BM_SizeRule_WholePng(benchmark::State& state) {
    auto image = scanningPicture();
    bool tooLarge = false;
    for (auto _ : state) tooLarge = image->pngData().size() > 999'999;
    state.counters["too_large"] = tooLarge;
}
BENCHMARK(BM_SizeRule_WholePng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same answer by the encode that stops once its bands done pass the
// limit.
void BM_SizeRule_LimitedPng(benchmark::State& state) {
    auto image = scanningPicture();
    bool tooLarge = false;
    for (auto _ : state) tooLarge = !image->pngDataWithin(999'999).has_value();
    state.counters["too_large"] = tooLarge;
}
BENCHMARK(BM_SizeRule_LimitedPng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
