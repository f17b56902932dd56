// Importing a 12 MP camera photo from the photo library, as the picker and
// the camera do: the picture at scanning size (three times A4 in points),
// then saved as a page, PNG unless its PNG passes 999,999 bytes, else JPEG
// through the compression; and the size rule's PNG encode alone.
//
// Goal: <= 200 ms per 12 MP photo (BM_ImportCameraPhoto).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "bench/support/FixturePhotos.h"
#include "bench/support/SeededHome.h"
#include "platform/photos/PhotoLibrary.h"
#include "shell/ui/BaseViewController.h"
#include "store/VqDoc.h"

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

// The size rule alone on the scanning-size picture: the whole PNG encoded
// to learn whether it passes 999,999 bytes.
void BM_SizeRule_WholePng(benchmark::State& state) {
    auto image = scanningPicture();
    bool tooLarge = false;
    for (auto _ : state) tooLarge = image->pngData().size() > 999'999;
    state.counters["too_large"] = tooLarge;
}
BENCHMARK(BM_SizeRule_WholePng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
