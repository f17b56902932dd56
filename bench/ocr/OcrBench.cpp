// Text recognition: our engine against the tesseract command line on the same
// page, models and settings, and the worker pool against one engine.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgcodecs.hpp>

#include "TextRendering.h"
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
        cv::Mat bgr;
        cv::cvtColor(page(), bgr, cv::COLOR_RGB2BGR);
        cv::imwrite(f.string(), bgr);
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
        // A real phone photo: the full-size shared copy when there is one.
        const char* shared = std::getenv("LUMADOC_SHARED_FIXTURES");
        std::string photo = shared ? std::string(shared) + "/photos/a4-on-white-background.jpg" : std::string();
        if (photo.empty() || !std::filesystem::exists(photo)) return state.SkipWithError("LUMADOC_SHARED_FIXTURES missing");
        std::istringstream all(readTextFile(fixturesDir() + "/ocr/a4-on-white-background.txt"));
        int x = 0, y = 0, w = 0, h = 0;
        all >> x >> y >> w >> h;
        std::getline(all, known);
        known.assign(std::istreambuf_iterator<char>(all), {});
        cv::Mat bgr = cv::imread(photo, cv::IMREAD_COLOR);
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
