#pragma once
// Text recognition on Tesseract: one engine recognises one image into lines
// of text, and a bounded pool of workers (one engine each) serves requests
// from any thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/foundation/Dispatch.h"

namespace vision {

// One recognised line: its text, the engine's confidence (0..1) and its box in
// the image, normalised to 0..1 with the origin at the lower left.
struct TextObservation {
    std::string text;
    float confidence = 0;
    cv::Rect2d boundingBox;
};

// The engine's language list for an app language: "zh-Hans" reads Chinese
// with English beside it, anything else English.
std::string tesseractLanguages(const std::string& recognitionLanguage);

// Removes the spaces the engine puts between two CJK characters ("中 文" ->
// "中文"); spaces between Latin words stay.
std::string removeSpacesBetweenCJK(const std::string& text);

// The engine's interface, so tests can stand in a fake one.
class TextEngine {
public:
    virtual ~TextEngine() = default;
    // False when the engine cannot start (models missing).
    virtual bool start(const std::string& languages) = 0;
    // RGB (CV_8UC3), RGBA or grey pixels; empty when nothing was found. The
    // engine may let go of the pixels before it is done (a caller that
    // moves its only reference in frees them early).
    virtual std::vector<TextObservation> recognize(cv::Mat image) = 0;
    // A page file's text (decoded in RGB order, then recognize()); an engine
    // may decode it only once it has room for a full-size page. Empty when
    // the file cannot be decoded.
    virtual std::vector<TextObservation> recognizeFile(const std::filesystem::path& path);
    // From another thread, for good: the recognition under way ends soon
    // with nothing, and so does every later one.
    virtual void cancel() {}
};

// A page file decoded upright in RGB order; empty when it cannot be.
cv::Mat readPageRGB(const std::filesystem::path& path);

// Tesseract with the packaged models: LSTM only, automatic page
// segmentation, a 300 dpi hint, spaces between words kept.
class TesseractEngine : public TextEngine {
public:
    TesseractEngine();
    ~TesseractEngine() override;
    // The engines' own messages go to this file, and from there into the log
    // after each start and each page; named once, before the first engine
    // starts (the engine opens it at its first message, for the whole
    // process). None named: the engine prints them on stderr.
    static void sendMessagesTo(const std::filesystem::path& file);
    bool start(const std::string& languages) override;
    std::vector<TextObservation> recognize(cv::Mat image) override;
    std::vector<TextObservation> recognizeFile(const std::filesystem::path& path) override;
    void cancel() override;

private:
    // The pixels are made by `page` when the engine's full-size steps begin.
    std::vector<TextObservation> recognizePage(const std::function<cv::Mat()>& page);
    struct Api;
    std::unique_ptr<Api> api_;
};

// A request's image: pixels already decoded, or a page file that the worker
// decodes itself (so a long queue holds paths, not full-size pages).
using TextSource = std::variant<cv::Mat, std::filesystem::path>;

// A fixed number of workers, each with its own engine started on its first
// job; requests wait in order. The completion runs on the worker thread,
// exactly once per request, unless the pool stops first. A request is
// background work while queued or under way (Dispatch.h), so drainForTests
// waits for it; work nobody confirmed, what it reads being kept only when the
// caller saves it, so the close does not.
class TextRecognitionPool {
public:
    using EngineFactory = std::function<std::unique_ptr<TextEngine>()>;
    using Completion = std::function<void(std::vector<TextObservation>)>;

    TextRecognitionPool(size_t workers, EngineFactory factory);
    ~TextRecognitionPool();  // finishes the queued requests, then joins
    TextRecognitionPool(const TextRecognitionPool&) = delete;
    TextRecognitionPool& operator=(const TextRecognitionPool&) = delete;

    void recognize(TextSource source, std::string languages, Completion done);
    size_t workerCount() const { return threads_.size(); }

    // The app's pool: min(cores, 4) Tesseract workers.
    static TextRecognitionPool& shared();
    // Tests: the workers of the shared pool, for a fake engine (call before
    // the first use of shared()).
    static void configureShared(size_t workers, EngineFactory factory);
    // The program ends: the shared pool (when made) drops its queue and
    // stops the pages under way (their completions are dropped, not called);
    // nobody waits for its workers, which end on their own (an engine still
    // loading ends once loaded). Requests made afterwards are dropped.
    // Returns how many requests were queued or under way. A program that
    // then exits normally still joins the workers at exit, before the
    // engine's caches (statics of its library) are destroyed: no worker may
    // still be inside it then.
    static size_t stopSharedForExit();

private:
    struct Job {
        TextSource source;
        std::string languages;
        Completion done;
        std::unique_ptr<foundation::BackgroundWorkToken> working;
    };
    void work();
    // Drops the queue and ends the workers and their engines (at exit),
    // joining them when asked; how many requests were queued or under way.
    size_t stopForExit(bool join);
    void engineStarted();
    // A worker's engine gives way to the next one (either may be null).
    void replaceEngine(std::unique_ptr<TextEngine>& engine, std::unique_ptr<TextEngine> next);

    EngineFactory factory_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<TextEngine*> engines_;  // the workers' engines, for stopping them
    bool stopping_ = false;
    bool cancelled_ = false;
    size_t underWay_ = 0;  // requests a worker has taken and not yet answered  // stopped for exit: nothing more is recognised or answered
    std::atomic<bool> failureLogged_{false};  // an engine that cannot start is logged once
    std::vector<std::thread> threads_;
};

}  // namespace vision
