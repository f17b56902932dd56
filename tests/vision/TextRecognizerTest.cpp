#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <cstdlib>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <fcntl.h>
#include <unistd.h>

#include "TextRendering.h"
#include "platform/foundation/Log.h"
#include "platform/vision/TextRecognizer.h"

using namespace vision;

TEST(TextRecognition, SpacesGoOnlyBetweenTwoCJKCharacters) {
    struct Case {
        const char *in, *want;
    } cases[] = {
        {"中 文 识 别", "中文识别"},
        {"发票 2024 年", "发票 2024 年"},          // a digit on one side keeps the space
        {"Invoice total", "Invoice total"},
        {"合计：  ￥ 120", "合计：￥ 120"},        // full-width punctuation counts as CJK
        {" 开头 ", " 开头 "},
        {"", ""},
        {"a \xff b", "a \xff b"},                  // a stray byte passes through
    };
    for (auto& c : cases) EXPECT_EQ(removeSpacesBetweenCJK(c.in), c.want) << c.in;
    EXPECT_EQ(tesseractLanguages("zh-Hans"), "chi_sim+eng");
    EXPECT_EQ(tesseractLanguages("en"), "eng");
}

TEST(TextRecognition, TesseractReadsLinesWithBoxesFromTheLowerLeft) {
    TesseractEngine engine;
    ASSERT_TRUE(engine.start("chi_sim+eng"));
    auto lines = engine.recognize(renderTextPage("Invoice number 4711\nTotal amount 98.50"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Invoice number 4711");
    EXPECT_EQ(lines[1].text, "Total amount 98.50");
    for (auto& l : lines) {
        EXPECT_GT(l.confidence, 0.5f);
        EXPECT_GT(l.boundingBox.width, 0.2);
        EXPECT_LT(l.boundingBox.x + l.boundingBox.width, 1.0);
    }
    // The first line is higher on the page, so further from the bottom.
    EXPECT_GT(lines[0].boundingBox.y, lines[1].boundingBox.y);

    auto chinese = engine.recognize(renderTextPage("扫描文档识别"));
    ASSERT_EQ(chinese.size(), 1u);
    EXPECT_EQ(chinese[0].text, "扫描文档识别");

    EXPECT_TRUE(engine.recognize(renderTextPage("")).empty());
    EXPECT_TRUE(engine.recognize(cv::Mat()).empty());

    // A page file, decoded only when the engine takes it, reads as its pixels do.
    const cv::Mat page = renderTextPage("Delivery note 2291\nPallets 4");
    const auto file = std::filesystem::temp_directory_path() / ("text-page-" + std::to_string(::getpid()) + ".png");
    cv::Mat bgr;
    cv::cvtColor(page, bgr, cv::COLOR_RGB2BGR);
    ASSERT_TRUE(cv::imwrite(file.string(), bgr));
    const auto fromFile = engine.recognizeFile(file), fromPixels = engine.recognize(page);
    std::filesystem::remove(file);
    ASSERT_EQ(fromFile.size(), 2u);
    ASSERT_EQ(fromFile.size(), fromPixels.size());
    for (size_t i = 0; i < fromFile.size(); ++i) {
        EXPECT_EQ(fromFile[i].text, fromPixels[i].text);
        EXPECT_EQ(fromFile[i].boundingBox, fromPixels[i].boundingBox);
    }
    EXPECT_TRUE(engine.recognizeFile("/nonexistent/page.png").empty());
}

// What the engine says of a page without text ("Empty page!!", of a white
// sheet in a dark frame, as a page photographed with its edges) reaches the
// log, and nothing of it the terminal.
TEST(TextRecognition, TheEnginesOwnMessagesGoToTheLogNotTheTerminal) {
    const auto dir = std::filesystem::temp_directory_path() / ("engine-messages-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TesseractEngine::sendMessagesTo(dir / "text-engine.log");
    foundation::LogCapture log;
    // The terminal: stderr into a file while the engine works.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int terminal = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(terminal, 0);
    ::dup2(terminal, 2);
    std::vector<TextObservation> blank;
    {
        TesseractEngine engine;
        cv::Mat framed(500, 400, CV_8UC3, cv::Scalar(0, 0, 0));
        framed(cv::Rect(20, 20, 360, 460)).setTo(cv::Scalar(255, 255, 255));
        if (engine.start("eng")) blank = engine.recognize(framed);
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(terminal);
    EXPECT_TRUE(blank.empty());
    EXPECT_TRUE(log.contains("Empty page!!"));
    EXPECT_EQ(readTextFile((dir / "stderr").string()), "");
    std::filesystem::remove_all(dir);
}

// A 12 MP page: the engine's full-size copies are large enough to live in
// mappings of their own, and the text reads as on a small page.
TEST(TextRecognition, ACameraSizePageReadsItsText) {
    TesseractEngine engine;
    ASSERT_TRUE(engine.start("eng"));
    for (int round = 0; round < 2; ++round) {
        auto lines = engine.recognize(renderTextPage("Invoice number 4711\nTotal amount 98.50", 3000, 4000, "DejaVu Sans 72"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "Invoice number 4711");
        EXPECT_EQ(lines[1].text, "Total amount 98.50");
    }
}

// Pages of known text, rendered and made to look photographed: the English
// page reads almost exactly, the Chinese page closely and without spaces
// between its characters.
TEST(TextRecognition, KnownPagesReadWithFewCharacterErrors) {
    const char* fixtures = std::getenv("LUMADOC_FIXTURES");
    if (!fixtures) GTEST_SKIP() << "LUMADOC_FIXTURES not set";
    // The whole pages are measured in bench/ocr; here the English page with
    // the English model and the first two lines of the Chinese page, which
    // keeps the check quick under the sanitizers.
    struct Case {
        const char* file;
        bool chinese;
        double most;
    } cases[] = {{"english.txt", false, 0.03}, {"chinese.txt", true, 0.10}};
    for (auto& c : cases) {
        TesseractEngine engine;
        ASSERT_TRUE(engine.start(tesseractLanguages(c.chinese ? "zh-Hans" : "en")));
        std::string known = readTextFile(std::string(fixtures) + "/ocr/" + c.file);
        ASSERT_FALSE(known.empty()) << c.file;
        if (c.chinese) known = known.substr(0, known.find('\n', known.find('\n') + 1) + 1);
        std::string read;
        std::vector<std::string> lines;
        for (auto& line : engine.recognize(photographLike(renderTextPage(known, 1500, c.chinese ? 240 : 520, "Noto Sans CJK SC 30")))) {
            read += line.text + "\n";
            lines.push_back(line.text);
        }
        EXPECT_LE(characterErrorRate(known, read, c.chinese), c.most) << c.file << " read as:\n" << read;
        if (!c.chinese) continue;
        // No space is left between two Chinese characters of a line.
        for (auto& line : lines) {
            const auto cps = normalisedCodePoints(line, false);
            for (size_t i = 1; i + 1 < cps.size(); ++i)
                if (cps[i] == U' ') {
                    EXPECT_FALSE(cps[i - 1] >= 0x4E00 && cps[i - 1] <= 0x9FFF && cps[i + 1] >= 0x4E00 && cps[i + 1] <= 0x9FFF) << line;
                }
        }
    }
}

TEST(TextRecognition, CharacterErrorRateCountsEditsOverTheKnownText) {
    EXPECT_DOUBLE_EQ(characterErrorRate("abcd", "abcd", false), 0.0);
    EXPECT_DOUBLE_EQ(characterErrorRate("abcd", "abxd", false), 0.25);
    EXPECT_DOUBLE_EQ(characterErrorRate("abcd", "abd", false), 0.25);
    EXPECT_DOUBLE_EQ(characterErrorRate("a  b\n", "a b", false), 0.0);
    EXPECT_DOUBLE_EQ(characterErrorRate("中文", "中 文", true), 0.0);
    EXPECT_DOUBLE_EQ(characterErrorRate("中文", "中", true), 0.5);
}

namespace {
// Stands in for Tesseract: records how many run at once and returns the
// image's width as text.
struct FakeEngine : TextEngine {
    static inline std::atomic<int> running{0}, peak{0}, started{0};
    bool startOk = true;
    bool start(const std::string&) override {
        ++started;
        return startOk;
    }
    std::vector<TextObservation> recognize(cv::Mat image) override {
        int now = ++running;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        return {{std::to_string(image.cols), 1.0f, {}}};
    }
};
}  // namespace

TEST(TextRecognition, PoolBoundsTheWorkAndAnswersEachRequestOnce) {
    FakeEngine::peak = 0;
    FakeEngine::started = 0;
    std::mutex m;
    std::multiset<std::string> answers;
    std::atomic<int> calls{0};
    {
        TextRecognitionPool pool(3, [] { return std::make_unique<FakeEngine>(); });
        for (int i = 1; i <= 40; ++i)
            pool.recognize(cv::Mat(2, i, CV_8UC3, cv::Scalar::all(255)), "eng", [&](auto r) {
                ++calls;
                std::lock_guard lock(m);
                answers.insert(r.empty() ? "" : r[0].text);
            });
        // A page file that cannot be read answers with nothing.
        pool.recognize(std::filesystem::path("/nonexistent/page.jpg"), "eng", [&](auto r) {
            ++calls;
            std::lock_guard lock(m);
            answers.insert(r.empty() ? "empty" : "text");
        });
    }  // the pool finishes its queue before it goes
    EXPECT_EQ(calls, 41);
    EXPECT_EQ(answers.count("empty"), 1u);
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(answers.count(std::to_string(i)), 1u) << i;
    EXPECT_LE(FakeEngine::peak, 3);
    EXPECT_LE(FakeEngine::started, 3);  // one engine per worker, started once
}

TEST(TextRecognition, AnEngineThatCannotStartYieldsNothingAndIsLoggedOnce) {
    foundation::LogCapture log;
    std::atomic<int> empty{0};
    {
        TextRecognitionPool pool(2, [] {
            auto e = std::make_unique<FakeEngine>();
            e->startOk = false;
            return e;
        });
        for (int i = 0; i < 5; ++i)
            pool.recognize(cv::Mat(2, 2, CV_8UC3), "eng", [&](auto r) { empty += r.empty(); });
    }
    EXPECT_EQ(empty, 5);
    int lines = 0;
    for (auto& l : log.lines()) lines += l.find("could not start") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

// A cancelled engine answers nothing: for a page it is reading when the
// cancel comes (or that comes just after it) and for every later one.
TEST(TextRecognition, ACancelledTesseractEngineAnswersNothing) {
    TesseractEngine engine;
    ASSERT_TRUE(engine.start("eng"));
    std::string text;
    for (int i = 0; i < 60; ++i) text += "Invoice number 4711 total amount 98.50\n";
    const cv::Mat page = renderTextPage(text, 3000, 4000, "DejaVu Sans 40");
    std::vector<TextObservation> underWay{{"not answered", 0, {}}};
    std::thread reader([&] { underWay = engine.recognize(page); });
    engine.cancel();
    reader.join();
    EXPECT_TRUE(underWay.empty());
    EXPECT_TRUE(engine.recognize(renderTextPage("Total amount 98.50")).empty());
}

namespace {
// An engine that reads until it is cancelled, as a slow page would.
struct EndlessEngine : TextEngine {
    static inline std::atomic<int> reading{0};
    std::atomic<bool> cancelled{false};
    bool start(const std::string&) override { return true; }
    std::vector<TextObservation> recognize(cv::Mat) override {
        ++reading;
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {{"late", 1.0f, {}}};
    }
    void cancel() override { cancelled = true; }
};
}  // namespace

// Stopping the shared pool at exit stops the pages under way and drops the
// queue: it returns although no page would ever end by itself, answers
// none of them, counts them, and drops requests made afterwards.
TEST(TextRecognition, TheSharedPoolStopsPagesUnderWayAtExit) {
    TextRecognitionPool::configureShared(2, [] { return std::make_unique<EndlessEngine>(); });
    std::atomic<int> answered{0};
    for (int i = 0; i < 40; ++i)
        TextRecognitionPool::shared().recognize(cv::Mat(2, 2, CV_8UC3), "eng", [&](auto) { ++answered; });
    while (EndlessEngine::reading < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(TextRecognitionPool::stopSharedForExit(), 40u);
    TextRecognitionPool::shared().recognize(cv::Mat(2, 2, CV_8UC3), "eng", [&](auto) { ++answered; });
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(EndlessEngine::reading, 2);
}
