/*
 * Finds the fixture photos, decodes them with the app's codecs and, for benchmarks that need
 * camera-sized files, writes enlarged JPEG copies to a temporary folder. Lookups try the full-size
 * folder first and fall back to the scaled one. A missing folder or photo comes back as an empty
 * path, matrix or list, so callers test for empty before use.
 */
#include "bench/support/FixturePhotos.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include "platform/coreimage/Codecs.h"

namespace benchfixtures {

namespace fs = std::filesystem;

fs::path phonePhotosDir() {
    const fs::path dir = LUMADOC_SOURCE_DIR "/tests/fixtures/phone-photos";
    std::error_code ec;
    return fs::is_directory(dir, ec) ? dir : fs::path();
}

cv::Mat photo(const std::string& name) {
    std::error_code ec;
    for (const fs::path& dir : {phonePhotosDir(), fs::path(LUMADOC_SOURCE_DIR "/tests/fixtures/photos")}) {
        // An empty folder must be skipped: joined with the name it would give a path relative to
        // the working directory.
        if (dir.empty() || !fs::is_regular_file(dir / name, ec)) continue;
        cv::Mat m = coreimage::codecs::read((dir / name).string());
        // A file that does not decode counts as missing, so the next folder gets its turn.
        if (!m.empty()) return m;
    }
    return {};
}

cv::Mat photoAt(const std::string& name, cv::Size size, int colorConversion) {
    cv::Mat m = photo(name), out;
    if (m.empty()) return m;
    cv::resize(m, out, size, 0, 0, cv::INTER_CUBIC);
    // Conversion codes start at 0, so -1 can stand for keeping BGR.
    if (colorConversion >= 0) cv::cvtColor(out, out, colorConversion);
    return out;
}

std::vector<fs::path> phonePhotos() {
    std::vector<fs::path> out;
    auto dir = phonePhotosDir();
    if (dir.empty()) return out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".jpg") out.push_back(e.path());
    // Directory iteration has no set order; sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

fs::path cameraPhotoFolder(const std::string& name) {
    std::vector<fs::path> sources = phonePhotos();
    std::error_code ec;
    if (sources.empty()) {
        for (auto& e : fs::directory_iterator(fs::path(LUMADOC_SOURCE_DIR "/tests/fixtures/photos"), ec))
            if (e.path().extension() == ".jpg") sources.push_back(e.path());
        std::sort(sources.begin(), sources.end());
    }
    if (sources.empty()) return {};
    const fs::path dir = fs::temp_directory_path() / name;
    fs::create_directories(dir, ec);
    for (const auto& source : sources) {
        const fs::path out = dir / source.filename();
        // Copies from earlier runs are reused, so a new size or quality takes effect only under
        // another folder name or after the old folder is deleted.
        if (fs::exists(out, ec)) continue;
        cv::Mat m = coreimage::codecs::read(source.string()), big;
        if (m.empty()) continue;
        cv::resize(m, big, {3000, 4000}, 0, 0, cv::INTER_CUBIC);
        std::vector<std::uint8_t> jpeg;
        if (!coreimage::codecs::encode(".jpg", big, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92})) continue;
        // Written under another name and moved in place: a run cut short leaves no half photo.
        fs::path part = out;
        part += ".part";
        {
            std::ofstream file(part, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
            if (!file) continue;
        }
        fs::rename(part, out, ec);
    }
    return dir;
}

}  // namespace benchfixtures
