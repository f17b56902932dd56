// Text recognition: our engine against the tesseract command line on the same
// page, models and settings, and the worker pool against one engine.
// Goal (camera pages): the app's pool of four workers recognises 20 pages of
// 12 MP photos with a peak resident size <= 600 MB (counter peak_MB), at
// least as many pages a minute as before (the command line, four at a time,
// is measured beside it), and the command line's text on every page
// (counter same_text_as_cli).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>


#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "TextRendering.h"
#include "bench/support/FixturePhotos.h"
#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/PngWriter.h"
#include "platform/vision/TextRecognizer.h"

namespace {

const char* kLanguages = "chi_sim+eng";

// A letter-size page at 150 dpi with a dozen lines of an invoice.
const cv::Mat& page() {
    static cv::Mat p = renderTextPage(
        "ACME Supplies Ltd.\n12 Harbour Road, Springfield\n\nInvoice number 2024-0471\nDate 05 May 2024\n\n"
        "Paper A4 500 sheets        4 x 5.20    20.80\nToner cartridge black    1 x 64.00    64.00\n"
        "Stapler heavy duty          2 x 12.50    25.00\n\nSubtotal 109.80\nVAT 20% 21.96\nTotal due 131.76",
        1275, 1650, "DejaVu Sans 16");
    return p;
}

std::filesystem::path pageFile() {
    static std::filesystem::path file = [] {
        auto f = std::filesystem::temp_directory_path() / "lumadoc-ocr-bench-page.png";
        const auto png = coreimage::encodePNG(page(), 6);
        std::ofstream(f, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return f;
    }();
    return file;
}

std::string cliCommand() {
    return "tesseract " + pageFile().string() + " stdout -l " + kLanguages +
           " --oem 1 --psm 3 --dpi 300 -c preserve_interword_spaces=1 2>/dev/null";
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

void BM_EngineOnePageWarm(benchmark::State& state) {
    vision::TesseractEngine engine;
    if (!engine.start(kLanguages)) return state.SkipWithError("tesseract models missing");
    for (auto _ : state) benchmark::DoNotOptimize(engine.recognize(page()));
}

// Start and recognise, as the command line does for every page.
void BM_EngineOnePageCold(benchmark::State& state) {
    for (auto _ : state) {
        vision::TesseractEngine engine;
        if (!engine.start(kLanguages)) return state.SkipWithError("tesseract models missing");
        benchmark::DoNotOptimize(engine.recognize(page()));
    }
    // Same text as the command line (apart from the CJK space fix)?
    vision::TesseractEngine engine;
    engine.start(kLanguages);
    std::string ours;
    for (auto& l : engine.recognize(page())) ours += l.text + "\n";
    std::string cli;
    if (FILE* p = popen(cliCommand().c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) cli.append(buf, n);
        pclose(p);
    }
    state.counters["same_text_as_cli"] = nonEmptyLines(ours) == nonEmptyLines(vision::removeSpacesBetweenCJK(cli));
}

void BM_TesseractCommandLine(benchmark::State& state) {
    if (std::system("command -v tesseract >/dev/null") != 0) return state.SkipWithError("no tesseract command");
    auto cmd = cliCommand() + " >/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("tesseract failed");
    }
}

// 20 page files through a pool of N workers; reports pages per minute.
void BM_Pool20Pages(benchmark::State& state) {
    const int pages = 20;
    vision::TextRecognitionPool pool(state.range(0), [] { return std::make_unique<vision::TesseractEngine>(); });
    for (auto _ : state) {
        std::latch done(pages);
        for (int i = 0; i < pages; ++i) pool.recognize(pageFile(), kLanguages, [&](auto) { done.count_down(); });
        done.wait();
    }
    state.counters["pages_per_minute"] =
        benchmark::Counter(pages * 60.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// Camera pages: the fixture photos of pages at 12 MP (4000 x 3000 on the
// long side), as a phone's camera writes them, 20 files.
const std::vector<std::filesystem::path>& cameraPages() {
    static const std::vector<std::filesystem::path> pages = [] {
        std::vector<std::filesystem::path> out;
        const auto dir = std::filesystem::temp_directory_path() / "lumadoc-ocr-bench-camera-pages";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const char* names[] = {"a4-on-white-background.jpg", "inner-table.jpg", "inner-lines.jpg", "with-graphics.jpg",
                               "low-contrast.jpg"};
        for (int i = 0; i < 20; ++i) {
            const auto path = dir / ("camera" + std::to_string(i) + ".jpg");
            if (!std::filesystem::exists(path, ec)) {
                // Each page a little different: another photo, or another crop of one.
                cv::Mat m = benchfixtures::photoAt(names[i % 5], {3000 + 4 * (i / 5), 4000});
                std::vector<std::uint8_t> jpeg;
                if (m.empty() || !coreimage::codecs::encode(".jpg", m, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92}))
                    return std::vector<std::filesystem::path>();
                std::ofstream(path, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            }
            out.push_back(path);
        }
        return out;
    }();
    return pages;
}

// The process's peak resident size since the last reset, and the reset.
double peakResidentMegabytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The pool's text of each camera page, for the command line's run to compare.
std::vector<std::string>& poolTexts() {
    static std::vector<std::string> texts;
    return texts;
}

// The app's pool (four workers, Chinese and English) on the 20 camera pages.
void BM_Pool20CameraPages(benchmark::State& state) {
    const auto& files = cameraPages();
    if (files.empty()) return state.SkipWithError("fixture photos missing");
    std::vector<std::string> texts(files.size());
    double peak = 0;
    for (auto _ : state) {
        resetPeakResident();
        vision::TextRecognitionPool pool(4, [] { return std::make_unique<vision::TesseractEngine>(); });
        std::latch done(std::ptrdiff_t(files.size()));
        for (size_t i = 0; i < files.size(); ++i)
            pool.recognize(files[i], kLanguages, [&, i](auto lines) {
                texts[i].clear();
                for (auto& l : lines) texts[i] += l.text + "\n";
                done.count_down();
            });
        done.wait();
        peak = std::max(peak, peakResidentMegabytes());
    }
    state.counters["pages_per_minute"] =
        benchmark::Counter(double(files.size()) * 60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak;
    poolTexts() = texts;
}

// The peer: the tesseract command line on the same 20 pages, four at a time
// (each under /usr/bin/time, whose report gives its peak resident size);
// peak_MB is the largest process's, peak_4_MB four times that (the four
// running at once); same_text_as_app the share of pages where the pool
// (run before) read the same lines.
void BM_TesseractCommandLine20CameraPages(benchmark::State& state) {
    if (std::system("command -v tesseract >/dev/null") != 0) return state.SkipWithError("no tesseract command");
    const auto& files = cameraPages();
    if (files.empty()) return state.SkipWithError("fixture photos missing");
    const bool timed = std::filesystem::exists("/usr/bin/time");
    const auto peaks = files.front().parent_path() / "peaks.txt";
    std::string cmd = "printf '%s\\n'";
    for (const auto& f : files) cmd += " " + f.string();
    cmd += " | xargs -P 4 -I{} " + (timed ? "/usr/bin/time -a -o " + peaks.string() + " -f %M " : std::string()) +
           "tesseract {} {} -l " + std::string(kLanguages) +
           " --oem 1 --psm 3 --dpi 300 -c preserve_interword_spaces=1 >/dev/null 2>&1";
    std::error_code ec;
    for (auto _ : state) {
        std::filesystem::remove(peaks, ec);
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("tesseract failed");
    }
    state.counters["pages_per_minute"] =
        benchmark::Counter(double(files.size()) * 60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    double peakKiB = 0;
    std::istringstream in(readTextFile(peaks.string()));
    for (double kib = 0; in >> kib;) peakKiB = std::max(peakKiB, kib);
    if (peakKiB > 0) {
        state.counters["peak_MB"] = peakKiB / 1024.0;
        state.counters["peak_4_MB"] = 4 * peakKiB / 1024.0;
    }
    if (poolTexts().size() != files.size()) return;
    int same = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string cli = readTextFile(files[i].string() + ".txt");
        same += nonEmptyLines(poolTexts()[i]) == nonEmptyLines(vision::removeSpacesBetweenCJK(cli));
    }
    state.counters["same_text_as_app"] = double(same) / double(files.size());
}

}  // namespace

// Character error rate per language on pages of known text, rendered and made
// to look photographed, and on a transcribed part of a real photo (reported
// as counters; the time is the recognition's).
std::string fixturesDir() {
    if (const char* f = std::getenv("LUMADOC_FIXTURES")) return f;
    return LUMADOC_SOURCE_DIR "/tests/fixtures";
}

void BM_CharacterErrorRate(benchmark::State& state) {
    vision::TesseractEngine engine;
    if (!engine.start(kLanguages)) return state.SkipWithError("tesseract models missing");
    const bool chinese = state.range(0) == 1;
    cv::Mat image;
    std::string known;
    if (state.range(0) < 2) {
        known = readTextFile(fixturesDir() + (chinese ? "/ocr/chinese.txt" : "/ocr/english.txt"));
        image = photographLike(renderTextPage(known, 1500, 520, "Noto Sans CJK SC 30"));
    } else {
        // A real phone photo, full size.
        const std::string photo = fixturesDir() + "/phone-photos/a4-on-white-background.jpg";
        if (!std::filesystem::exists(photo)) return state.SkipWithError("phone photo missing");
        std::istringstream all(readTextFile(fixturesDir() + "/ocr/a4-on-white-background.txt"));
        int x = 0, y = 0, w = 0, h = 0;
        all >> x >> y >> w >> h;
        std::getline(all, known);
        known.assign(std::istreambuf_iterator<char>(all), {});
        cv::Mat bgr = coreimage::codecs::read(photo, cv::IMREAD_COLOR);
        if (bgr.empty()) return state.SkipWithError("photo unreadable");
        cv::cvtColor(bgr(cv::Rect(x, y, w, h)), image, cv::COLOR_BGR2RGB);
    }
    std::string read;
    for (auto _ : state) {
        read.clear();
        for (auto& line : engine.recognize(image)) read += line.text + "\n";
    }
    state.counters["cer_percent"] = 100 * characterErrorRate(known, read, chinese);
    state.SetLabel(state.range(0) == 0 ? "english page" : state.range(0) == 1 ? "chinese page" : "english photo");
}

BENCHMARK(BM_EngineOnePageWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_EngineOnePageCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TesseractCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CharacterErrorRate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Pool20Pages)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Pool20CameraPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TesseractCommandLine20CameraPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
