/*
 * Turns page images into lines of text with normalised boxes. A pool queues pages under one mutex,
 * and its worker threads take them in order, each with an engine of its own that is made at its
 * first page and replaced when the languages change. The engine calls go through the function
 * table of the text module, and the raw lines come back trimmed and scaled to 0..1. An engine must
 * be started before it reads a page. Stopping for exit cancels engines from another thread, so the
 * pool keeps a list of the live ones under the same mutex.
 */
#include "platform/vision/TextRecognizer.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/coreimage/Codecs.h"
#include <opencv2/imgproc.hpp>

#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/Plugin.h"
#include "platform/foundation/Dispatch.h"
#include "platform/vision/TesseractModule.h"

namespace vision {

// The search is pinned to position 0, so it tests a prefix: "zh-Hans" gives "chi_sim+eng", and
// anything else, the empty string included, gives "eng".
std::string tesseractLanguages(const std::string& recognitionLanguage) {
    if (recognitionLanguage.rfind("zh", 0) == 0) return "chi_sim+eng";
    return "eng";
}

namespace {

// The code point starting at text[i] and its length in bytes (a stray byte
// counts as itself).
std::pair<char32_t, size_t> codePointAt(const std::string& text, size_t i) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length; a continuation byte (0x80 to 0xBF) matches none
    // of the patterns and counts as 1.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is read as a single byte, so the loop below stays
    // inside the string.
    if (i + n > text.size()) n = 1;
    if (n == 1) return {b, 1};
    // The mask keeps the lead byte's payload bits. For E4 B8 AD, n is 3 and the mask 0x0F: 4, then
    // 0x138, then 0x4E2D.
    char32_t cp = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return {cp, n};
}

// Hangul syllables are outside these ranges, so the spaces between Korean words are kept.
bool isCJK(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) ||   // CJK punctuation
           (c >= 0x3040 && c <= 0x30FF) ||   // kana
           (c >= 0x3400 && c <= 0x4DBF) ||   // extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // unified ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
           (c >= 0xFF00 && c <= 0xFFEF) ||   // full-width forms
           (c >= 0x20000 && c <= 0x2FA1F);   // supplementary ideographs
}

}  // namespace

// Drops a run of spaces only when the characters on both sides are CJK: "中 文" becomes "中文", while
// "中 A" and "A B" stay as they are. Leading and trailing runs are kept, since one side is missing.
std::string removeSpacesBetweenCJK(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool lastWasCJK = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            size_t end = i;
            while (end < text.size() && text[end] == ' ') ++end;
            bool nextIsCJK = end < text.size() && isCJK(codePointAt(text, end).first);
            if (!(lastWasCJK && nextIsCJK)) out.append(text, i, end - i);
            i = end;
            continue;
        }
        auto [cp, n] = codePointAt(text, i);
        out.append(text, i, n);
        lastWasCJK = isCJK(cp);
        i += n;
    }
    return out;
}

namespace {

// The engine's own messages ("Empty page!!" when a page holds no text, among
// others) are written by the engine into a file of the app's; after each
// start and each page, what it added is folded into the log, line by line.
struct EngineMessages {
    std::mutex mutex;
    std::filesystem::path file;
    std::uintmax_t read = 0;  // bytes of the file already in the log
    std::string partial;      // a line the engine has not finished yet
};

EngineMessages& engineMessages() {
    static EngineMessages messages;
    return messages;
}

std::string engineMessagesFile() {
    auto& m = engineMessages();
    std::lock_guard lock(m.mutex);
    return m.file.string();
}

constexpr std::uintmax_t kEngineMessagesMaxBytes = 16u << 20;

// Reads from the offset reached last time to the file's present size, so a message is logged once.
// The text after the last newline waits in `partial` until a later call brings its end; empty
// lines are skipped. The mutex keeps two workers from logging the same bytes.
void foldEngineMessages() {
    auto& m = engineMessages();
    std::lock_guard lock(m.mutex);
    if (m.file.empty()) return;
    std::fflush(nullptr);  // the engine's stream is buffered
    auto file = foundation::files::RegularFile::open(m.file, kEngineMessagesMaxBytes);
    if (!file || file->size() <= m.read) return;
    std::string added(file->size() - m.read, '\0');
    const long long got = file->readAt(added.data(), added.size(), m.read);
    if (got <= 0) return;
    added.resize(static_cast<std::size_t>(got));
    m.read += added.size();
    m.partial += added;
    std::size_t start = 0;
    for (std::size_t end; (end = m.partial.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) foundation::Log("Text recognition: " + m.partial.substr(start, end - start));
    m.partial.erase(0, start);
}

}  // namespace

void TesseractEngine::sendMessagesTo(const std::filesystem::path& file) {
    auto& m = engineMessages();
    std::lock_guard lock(m.mutex);
    // Naming the same file again must not reset the offset, or its messages would be logged a
    // second time.
    if (m.file == file) return;
    m.file = file;
    m.read = 0;
    m.partial.clear();
}

struct TesseractEngine::Api {
    // Declared before `engine`, whose initialiser uses it. Without the module both are null, and
    // the methods of the engine then do nothing or report failure.
    const TesseractTable* table = foundation::plugin<TesseractTable>("text");
    void* engine = table ? table->create() : nullptr;
    bool started = false;
};

TesseractEngine::TesseractEngine() : api_(std::make_unique<Api>()) {}
TesseractEngine::~TesseractEngine() {
    if (api_->engine) api_->table->destroy(api_->engine);
}

void TesseractEngine::cancel() {
    if (api_->engine) api_->table->cancel(api_->engine);
}

bool TesseractEngine::start(const std::string& languages) {
    // The file name comes back as a copy with the mutex already released, so the lock is neither
    // held while the models load nor taken twice by the fold that follows. Folding also happens
    // after a failed start, so the engine's reason reaches the log.
    api_->started = api_->engine && api_->table->start(api_->engine, languages, engineMessagesFile());
    foldEngineMessages();
    return api_->started;
}

cv::Mat readPageRGB(const std::filesystem::path& path) {
    // To RGB in place: a second full-size page otherwise.
    cv::Mat pixels = coreimage::codecs::read(path.string(), cv::IMREAD_COLOR);
    for (int y = 0; y < pixels.rows; ++y) {
        auto* p = pixels.ptr<cv::Vec3b>(y);
        for (int x = 0; x < pixels.cols; ++x) std::swap(p[x][0], p[x][2]);
    }
    return pixels;
}

// Decodes at once and hands the pixels over; TesseractEngine has its own version that puts the
// decoding off.
std::vector<TextObservation> TextEngine::recognizeFile(const std::filesystem::path& path) {
    cv::Mat pixels = readPageRGB(path);
    if (pixels.empty()) return {};
    return recognize(std::move(pixels));
}

std::vector<TextObservation> TesseractEngine::recognize(cv::Mat image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    // The page function moves the image out, so it yields pixels once; this frame then holds no
    // reference that would keep them alive.
    return recognizePage([&image] {
        cv::Mat pixels = std::move(image);
        if (pixels.channels() == 4) cv::cvtColor(pixels, pixels, cv::COLOR_RGBA2RGB);
        return pixels;
    });
}

std::vector<TextObservation> TesseractEngine::recognizeFile(const std::filesystem::path& path) {
    // Decoded when this engine's turn at the full-size steps comes: a page
    // waiting for its turn holds no pixels.
    return recognizePage([&path] { return readPageRGB(path); });
}

std::vector<TextObservation> TesseractEngine::recognizePage(const std::function<cv::Mat()>& page) {
    std::vector<TextObservation> lines;
    if (!api_->started) return lines;
    double w = 0, h = 0;
    // The page's size is known only once it is decoded, inside the engine's call, so the wrapper
    // notes it for scaling the boxes afterwards.
    auto sized = [&page, &w, &h] {
        cv::Mat pixels = page();
        w = pixels.cols;
        h = pixels.rows;
        return pixels;
    };
    std::vector<TesseractLine> raw;
    const bool read = api_->table->recognize(api_->engine, sized, raw);
    foldEngineMessages();
    if (!read) return lines;
    for (auto& line : raw) {
        std::string text = std::move(line.text);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        if (text.empty()) continue;
        TextObservation o;
        o.text = removeSpacesBetweenCJK(text);
        o.confidence = std::clamp(line.confidence / 100.0f, 0.0f, 1.0f);
        // From pixels with a top-left origin to shares of the page with a lower-left one. On a
        // 1000 x 2000 page, left 100, top 200, right 600, bottom 260 gives 0.1, 0.87, 0.5, 0.03.
        // `w` and `h` are doubles, so nothing is cut to whole numbers.
        o.boundingBox = {line.left / w, 1.0 - line.bottom / h, (line.right - line.left) / w,
                         (line.bottom - line.top) / h};
        lines.push_back(std::move(o));
    }
    return lines;
}

TextRecognitionPool::TextRecognitionPool(size_t workers, EngineFactory factory) : factory_(std::move(factory)) {
    workers = std::max<size_t>(1, workers);
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

// Jobs still queued are finished first: a worker leaves its loop only when the queue is empty. The
// flag is set under the mutex so that a worker about to wait cannot miss the wake-up.
TextRecognitionPool::~TextRecognitionPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

// Unlike the destructor, this abandons the queue and cancels the pages under way. It returns how
// many jobs that concerns: 3 queued and 2 being read give 5. Without `join` it returns while
// workers may still be winding down.
size_t TextRecognitionPool::stopForExit(bool join) {
    std::deque<Job> dropped;
    size_t stopped = 0;
    {
        std::lock_guard lock(mutex_);
        stopped = jobs_.size() + underWay_;
        stopping_ = true;
        cancelled_ = true;
        // Swapped out here and destroyed after the lock is released, because destroying a job runs
        // the destructors of whatever its completion holds.
        dropped.swap(jobs_);
        for (auto* engine : engines_) engine->cancel();
    }
    dropped.clear();
    wake_.notify_all();
    if (join)
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    return stopped;
}

void TextRecognitionPool::recognize(TextSource source, std::string languages, Completion done) {
    {
        std::lock_guard lock(mutex_);
        // After a stop for exit the job is discarded and its completion is never called.
        if (cancelled_) return;
        jobs_.push_back({std::move(source), std::move(languages), std::move(done),
                         std::make_unique<foundation::BackgroundWorkToken>(foundation::Work::Unconfirmed)});
    }
    wake_.notify_one();
}

void TextRecognitionPool::work() {
    std::unique_ptr<TextEngine> engine;
    std::string engineLanguages;
    bool engineFailed = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {  // stopping and nothing left
                // replaceEngine takes the same mutex, which cannot be locked twice by one thread.
                lock.unlock();
                replaceEngine(engine, nullptr);
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++underWay_;
        }
        if (!engine || engineLanguages != job.languages) {
            // The engine is listed before it starts, so a stop for exit can reach it while it is
            // loading.
            replaceEngine(engine, factory_ ? factory_() : nullptr);
            engineLanguages = job.languages;
            // An engine that fails to start is kept and not tried again until the languages
            // change; its jobs answer with no lines. When the factory gives no engine, the next
            // job asks it again.
            engineFailed = !engine || !engine->start(job.languages);
            if (!engineFailed) engineStarted();
            if (engineFailed && !failureLogged_.exchange(true))
                foundation::Tell("text recognition: the engine for " + job.languages + " could not start");
        }
        std::vector<TextObservation> result;
        if (!engineFailed) {
            if (auto* path = std::get_if<std::filesystem::path>(&job.source)) {
                result = engine->recognizeFile(*path);
            } else {
                cv::Mat pixels = std::get<cv::Mat>(job.source);
                job.source = cv::Mat();  // the page's pixels go as soon as the engine has its copy
                if (!pixels.empty()) result = engine->recognize(std::move(pixels));
            }
        }
        bool answer = true;
        {
            std::lock_guard lock(mutex_);
            // Read under the same lock that lowers the count, so a job is either counted by
            // stopForExit and not answered, or answered and not counted.
            answer = !cancelled_;
            --underWay_;
        }
        // Called on the worker thread with the mutex free, so a completion may queue further
        // pages.
        if (job.done && answer) job.done(std::move(result));
        // A dropped completion lets go of what it holds on the main queue,
        // where the caller's objects live.
        else if (job.done) foundation::dispatch_async(foundation::mainQueue(), [done = std::move(job.done)] {});
        // The job's token and source go only now, after the completion has run, and before the
        // freed memory is handed back.
        job = Job();
        // A page's working memory is tens of megabytes in many blocks; the
        // heaps would keep much of it between pages.
        foundation::memory::releaseFreedMemory();
    }
}

namespace {
std::unique_ptr<TextRecognitionPool>& sharedSlot() {
    static std::unique_ptr<TextRecognitionPool> pool;
    return pool;
}
std::once_flag gExitHook;
}  // namespace

// The old engine leaves the list under the lock but is destroyed after it, so stopForExit cannot
// cancel a dead engine and other workers need not wait for the teardown. An engine made after the
// cancellation is cancelled as it is listed.
void TextRecognitionPool::replaceEngine(std::unique_ptr<TextEngine>& engine, std::unique_ptr<TextEngine> next) {
    {
        std::lock_guard lock(mutex_);
        if (engine) engines_.erase(std::remove(engines_.begin(), engines_.end(), engine.get()), engines_.end());
        if (next) {
            engines_.push_back(next.get());
            if (cancelled_) next->cancel();
        }
    }
    engine = std::move(next);
}

// Does not create the pool: if nothing has asked for it yet, the answer is 0.
size_t TextRecognitionPool::stopSharedForExit() {
    if (auto& p = sharedSlot()) return p->stopForExit(false);
    return 0;
}

void TextRecognitionPool::engineStarted() {
    // The engine's model cache is a static made when the first engine
    // loads, so it goes before the shared pool at exit; engines still alive
    // then find it gone. An exit hook registered after that cache exists
    // runs before it is destroyed and ends the engines first.
    if (this != sharedSlot().get()) return;
    std::call_once(gExitHook, [] {
        std::atexit([] {
            // Joining matters here: each worker destroys its own engine as it leaves its loop, so
            // all are gone when this returns.
            if (auto& p = sharedSlot()) p->stopForExit(true);
        });
    });
}

namespace {
struct SharedConfig {
    std::mutex mutex;
    std::optional<std::pair<size_t, TextRecognitionPool::EngineFactory>> custom;
};
SharedConfig& sharedConfig() {
    static SharedConfig c;
    return c;
}
}  // namespace

// Takes effect only before the first call of shared(), which reads the setting once; of several
// earlier calls the last one counts.
void TextRecognitionPool::configureShared(size_t workers, EngineFactory factory) {
    std::lock_guard lock(sharedConfig().mutex);
    sharedConfig().custom = std::make_pair(workers, std::move(factory));
}

TextRecognitionPool& TextRecognitionPool::shared() {
    static std::once_flag made;
    std::call_once(made, [] {
        std::lock_guard lock(sharedConfig().mutex);
        if (sharedConfig().custom) {
            sharedSlot() = std::make_unique<TextRecognitionPool>(sharedConfig().custom->first, sharedConfig().custom->second);
            return;
        }
        // hardware_concurrency may report 0, which becomes 1. The cap of 4 also limits the engines
        // held at once: 2 cores give 2 workers, 8 give 4.
        size_t cores = std::max(1u, std::thread::hardware_concurrency());
        sharedSlot() = std::make_unique<TextRecognitionPool>(std::min<size_t>(cores, 4),
                                                             [] { return std::make_unique<TesseractEngine>(); });
    });
    return *sharedSlot();
}

}  // namespace vision
