#include "platform/photos/PhotoSaver.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/PhotoLibrary.h"

namespace photos {

std::optional<std::filesystem::path> PhotoSaver::saveJPEG(const std::vector<std::uint8_t>& jpeg) {
    auto status = PhotoLibrary::authorizationStatus();
    if (status == AuthorizationStatus::Denied || status == AuthorizationStatus::Restricted) return std::nullopt;
    if (jpeg.empty()) return std::nullopt;
    auto dir = PhotoLibrary::root();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::time_t t = static_cast<std::time_t>(foundation::Clock::now().secondsSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &tm);
    // A fresh name: the time, then a counter until an exclusive create works.
    for (int n = 0; n < 10000; ++n) {
        char name[64];
        if (n == 0) std::snprintf(name, sizeof name, "IMG_%s.jpg", stamp);
        else std::snprintf(name, sizeof name, "IMG_%s_%d.jpg", stamp, n);
        auto path = dir / name;
        if (foundation::files::createExclusive(path, jpeg)) return path;
        if (!std::filesystem::exists(dir, ec)) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> PhotoSaver::saveImage(const coreimage::ImagePtr& image) {
    if (!image) return std::nullopt;
    return saveJPEG(image->jpegData(0.9));
}

}  // namespace photos
