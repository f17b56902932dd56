/*
 * Checks JPEG bytes and writes them into the library folder under a UTC time name, trying numbered
 * names when one is taken. Both queued entry points end in the same synchronous write, which
 * reports failure through its return value and an error string. An atomic counter shared between
 * callers and the queue tracks queued saves.
 */
#include "platform/photos/PhotoSaver.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/photos/PhotoLibrary.h"

namespace photos {

namespace {

std::atomic<int> pending{0};

foundation::Queue& libraryQueue() {
    static std::shared_ptr<foundation::Queue> q = foundation::makeSerialQueue("photo library");
    return *q;
}

// Resolution is one second, so saves within the same second get equal stamps and rely on the
// numbering in writeJPEG.
std::string stamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &tm);
    return buf;
}

// The size test comes first, so empty or very short data is rejected before any byte is read.
bool looksLikeJPEG(std::span<const std::uint8_t> b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

}  // namespace

std::filesystem::path PhotoSaver::libraryPath() {
    auto dir = PhotoLibrary::root();
    // A creation error is dropped here; writeJPEG finds out by testing for the directory
    // afterwards.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::optional<std::filesystem::path> PhotoSaver::writeJPEG(std::span<const std::uint8_t> jpeg, std::string* error,
                                                          const std::string& suffix) {
    auto fail = [&](std::string why) -> std::optional<std::filesystem::path> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    auto status = PhotoLibrary::authorizationStatus();
    if (status == AuthorizationStatus::Denied || status == AuthorizationStatus::Restricted)
        return fail("no access to the photo library");
    if (!looksLikeJPEG(jpeg)) return fail("not a JPEG image");
    // A slash would turn the suffix into a path to another folder.
    if (suffix.find('/') != std::string::npos || suffix.find('\0') != std::string::npos) return fail("not a file name");
    auto dir = libraryPath();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return fail("no photo library folder");
    const std::string base = "IMG_" + stamp() + suffix;
    // With the base name taken, n = 1 tries base_1.jpg, then base_2.jpg, up to _9999.
    for (int n = 0; n < 10000; ++n) {
        auto path = dir / (n == 0 ? base + ".jpg" : base + "_" + std::to_string(n) + ".jpg");
        if (std::filesystem::exists(path, ec)) continue;
        // Exclusive: a name taken in the meantime is never overwritten.
        if (foundation::files::atomicCreate(path, jpeg)) return path;
        // If the name exists now, another writer won the race and the next number is tried;
        // otherwise the write itself failed.
        if (!std::filesystem::exists(path, ec)) return fail("could not write " + path.string());
    }
    return fail("no free name in the photo library");
}

void PhotoSaver::saveJPEG(std::vector<std::uint8_t> jpeg, SaveCompletion completion) {
    // Counted before queuing, so the job's decrement cannot come first.
    ++pending;
    libraryQueue().async([jpeg = std::move(jpeg), completion = std::move(completion)] {
        std::string error;
        bool ok = writeJPEG(jpeg, &error).has_value();
        if (!ok) foundation::Log("Saving to the photo library failed: " + error);
        if (completion) completion(ok, error);
        --pending;
    });
}

void PhotoSaver::saveImage(const coreimage::ImagePtr& image, SaveCompletion completion) {
    // A null image completes on the calling thread, before this returns, and is never counted.
    if (!image) {
        if (completion) completion(false, "no image");
        return;
    }
    ++pending;
    libraryQueue().async([image, completion = std::move(completion)] {
        auto bytes = image->jpegData(0.9);
        std::string error;
        bool ok = writeJPEG(bytes, &error).has_value();
        if (!ok) foundation::Log("Saving to the photo library failed: " + error);
        if (completion) completion(ok, error);
        // Lowered after the completion returns, so a completion still sees its own save as
        // pending.
        --pending;
    });
}

int PhotoSaver::pendingSaves() { return pending.load(); }

}  // namespace photos
