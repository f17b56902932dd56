/*
 * Presents a folder tree as a photo library and decodes its pictures near the size asked for.
 * Albums and assets are read from disk at each call, so nothing here goes stale, but each fetch
 * costs a scan and a look into every listed file for its date. A picture request tries a direct
 * JPEG decode first and falls back to the codecs module, and both paths take their final size from
 * handedSize. The root folder and access status are process-wide, behind one mutex, while the
 * caching manager guards its own store with another.
 */
#include "platform/photos/PhotoLibrary.h"

#include "platform/foundation/SystemStrings.h"

#include <libexif/exif-data.h>
#include "platform/coreimage/Codecs.h"
#include "platform/coreimage/NativeCodecs.h"
#include "platform/coreimage/PictureHeader.h"
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <system_error>

#include <sys/stat.h>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RegularFile.h"

namespace photos {

namespace fs = std::filesystem;

namespace {

// Guards the three values below, which are built on first use and so do not depend on start-up
// order. It is not recursive: code holding it must not call root() or the status methods.
std::mutex& stateMutex() {
    static std::mutex m;
    return m;
}
std::optional<fs::path>& rootOverride() {
    static std::optional<fs::path> r;
    return r;
}
AuthorizationStatus& status() {
    static AuthorizationStatus s = AuthorizationStatus::Authorized;
    return s;
}
AuthorizationStatus& promptAnswer() {
    static AuthorizationStatus s = AuthorizationStatus::Authorized;
    return s;
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which plain char can give
    // for non-ASCII bytes.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isHidden(const fs::path& p) {
    auto name = p.filename().string();
    return name.empty() || name[0] == '.';
}

// "YYYY:MM:DD HH:MM:SS" as local wall time, read as UTC seconds the way the
// camera wrote it (no zone is stored).
std::optional<foundation::Date> parseExifDate(const char* text) {
    int Y, M, D, h, m, s;
    if (!text || std::sscanf(text, "%d:%d:%d %d:%d:%d", &Y, &M, &D, &h, &m, &s) != 6) return std::nullopt;
    // Cameras with no clock set may write zeros; year 0 fails here, so the caller goes on to the
    // next tag. Second 60 is let through as a leap second.
    if (Y < 1900 || M < 1 || M > 12 || D < 1 || D > 31 || h > 23 || m > 59 || s > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_year = Y - 1900, tm.tm_mon = M - 1, tm.tm_mday = D, tm.tm_hour = h, tm.tm_min = m, tm.tm_sec = s;
    // timegm, unlike mktime, ignores the machine's time zone, so a photo gets the same date
    // wherever this runs.
    return foundation::Date{static_cast<double>(timegm(&tm))};
}

// EXIF sits in the first segments of a JPEG: only the file's head is read,
// through the capped reader (a FIFO or device is never waited on).
constexpr std::size_t kExifHeadBytes = std::size_t(256) << 10;

std::optional<foundation::Date> exifDate(const fs::path& path) {
    auto head = foundation::files::readHead(path, kExifHeadBytes, coreimage::kMaxPictureFileBytes);
    if (!head || head->empty()) return std::nullopt;
    ExifData* data = exif_data_new_from_data(head->data(), unsigned(head->size()));
    if (!data) return std::nullopt;
    std::optional<foundation::Date> out;
    // Tried in order of preference: when the picture was taken, when it was digitised, then the
    // general date. A tag that is present but does not parse falls through to the next.
    for (ExifTag tag : {EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_TAG_DATE_TIME_DIGITIZED, EXIF_TAG_DATE_TIME}) {
        ExifEntry* e = nullptr;
        // The tag is looked for in every directory of the EXIF data, and the first hit wins.
        for (int ifd = 0; ifd < EXIF_IFD_COUNT && !e; ++ifd) e = exif_content_get_entry(data->ifd[ifd], tag);
        if (!e) continue;
        char buf[64] = {};
        exif_entry_get_value(e, buf, sizeof buf);
        if ((out = parseExifDate(buf))) break;
    }
    exif_data_unref(data);
    return out;
}

Asset assetFor(const fs::path& root, const fs::path& p) {
    Asset a;
    std::error_code ec;
    a.path = p;
    // Relative with forward slashes, such as "Trip/a.jpg", so it stays the same if the whole
    // library folder moves.
    a.localIdentifier = fs::relative(p, root, ec).generic_string();
    a.filename = p.filename().string();
    a.mediaType = PhotoLibrary::mediaTypeOfFile(p);
    a.creationDate = PhotoLibrary::creationDateOfFile(p);
    return a;
}

// Gathers media files under a folder without throwing. A folder that cannot be opened adds
// nothing, and an error midway ends that folder's listing but keeps what was found. Hidden folders
// are skipped with all they contain. The order is whatever the file system gives, so callers sort.
void listFiles(const fs::path& dir, bool recursive, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        if (isHidden(p)) continue;
        std::error_code e2;
        if (it->is_directory(e2)) {
            if (recursive) listFiles(p, true, out);
        } else if (it->is_regular_file(e2) && PhotoLibrary::mediaTypeOfFile(p) != MediaType::Unknown) {
            out.push_back(p);
        }
    }
}

}  // namespace

std::optional<AuthorizationStatus> authorizationStatusFromString(const std::string& text) {
    if (text == "authorized") return AuthorizationStatus::Authorized;
    if (text == "denied") return AuthorizationStatus::Denied;
    if (text == "restricted") return AuthorizationStatus::Restricted;
    if (text == "not-determined") return AuthorizationStatus::NotDetermined;
    return std::nullopt;
}

void PhotoLibrary::setRoot(fs::path root) {
    std::lock_guard lock(stateMutex());
    // An empty path removes the override, and root() goes back to the default folder.
    if (root.empty()) rootOverride().reset();
    else rootOverride() = std::move(root);
}

fs::path PhotoLibrary::root() {
    std::lock_guard lock(stateMutex());
    return rootOverride() ? *rootOverride() : foundation::AppPaths::photos();
}

AuthorizationStatus PhotoLibrary::authorizationStatus() {
    std::lock_guard lock(stateMutex());
    return status();
}
void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus s) {
    std::lock_guard lock(stateMutex());
    status() = s;
}
void PhotoLibrary::setPromptAnswer(AuthorizationStatus answer) {
    std::lock_guard lock(stateMutex());
    promptAnswer() = answer;
}

void PhotoLibrary::requestAuthorization(const std::function<void(AuthorizationStatus)>& handler) {
    AuthorizationStatus now;
    {
        std::lock_guard lock(stateMutex());
        // Only an undetermined status takes the prompt's answer; once decided, later requests just
        // report it.
        if (status() == AuthorizationStatus::NotDetermined) status() = promptAnswer();
        now = status();
    }
    // Called after the lock is released, since a handler that asks for the status or root would
    // otherwise deadlock.
    if (handler) handler(now);
}

MediaType PhotoLibrary::mediaTypeOfFile(const fs::path& path) {
    // Goes by the extension alone, in any letter case, without opening the file: "A.JPG" is an
    // image whatever it holds.
    auto ext = lower(path.extension().string());
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".webp" || ext == ".bmp" || ext == ".tif" ||
        ext == ".tiff")
        return MediaType::Image;
    if (ext == ".mp4" || ext == ".mov" || ext == ".m4v" || ext == ".avi" || ext == ".mkv" || ext == ".webm")
        return MediaType::Video;
    return MediaType::Unknown;
}

foundation::Date PhotoLibrary::creationDateOfFile(const fs::path& path) {
    if (auto d = exifDate(path)) return *d;
    std::error_code ec;
    struct stat st{};
    (void)ec;
    // A file that cannot be examined gets the epoch, which puts it behind later-dated assets in a
    // newest-first list.
    if (::stat(path.c_str(), &st) != 0) return foundation::Date{0};
    // The nanoseconds are kept as a fraction, so files written within the same second still sort
    // by time.
    return foundation::Date{double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9};
}

AssetCollection PhotoLibrary::userLibrary() { return {"", foundation::systemText("Recents"), kSubtypeUserLibrary}; }

std::vector<AssetCollection> PhotoLibrary::fetchSmartAlbums() {
    auto dir = root();
    std::vector<AssetCollection> out{userLibrary()};
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // Each visible folder directly under the root counts, even one holding no pictures.
        if (it->is_directory(e2) && !isHidden(it->path())) names.push_back(it->path().filename().string());
    }
    // Compared byte by byte, so capital letters come before small ones.
    std::sort(names.begin(), names.end());
    for (auto& n : names) out.push_back({n, n, kSubtypeAlbumRegular});
    std::vector<fs::path> all;
    listFiles(dir, true, all);
    // Looks through the whole tree, as a video may sit at any depth; one is enough.
    if (std::any_of(all.begin(), all.end(), [](const fs::path& p) { return mediaTypeOfFile(p) == MediaType::Video; }))
        out.push_back({"#videos", foundation::systemText("Videos"), kSubtypeVideos});
    return out;
}

std::optional<AssetCollection> PhotoLibrary::collectionWithIdentifier(const std::string& id) {
    // Rebuilds the full list for each lookup. An empty identifier finds the user library, which
    // comes first.
    for (auto& c : fetchSmartAlbums())
        if (c.localIdentifier == id) return c;
    return std::nullopt;
}

std::vector<Asset> PhotoLibrary::fetchAssets(const AssetCollection& c, bool includeVideos) {
    auto dir = root();
    std::vector<fs::path> files;
    // These two collections span the whole tree and are told apart by subtype; only an album's
    // identifier is used as a folder name.
    if (c.subtype == kSubtypeUserLibrary || c.subtype == kSubtypeVideos) {
        listFiles(dir, true, files);
    } else {
        // Only a direct sub-folder of the library is an album.
        if (c.localIdentifier.empty() || c.localIdentifier.find('/') != std::string::npos ||
            c.localIdentifier == "." || c.localIdentifier == "..")
            return {};
        listFiles(dir / c.localIdentifier, false, files);
    }
    std::vector<Asset> out;
    for (auto& f : files) {
        auto a = assetFor(dir, f);
        if (c.subtype == kSubtypeVideos && a.mediaType != MediaType::Video) continue;
        // The videos collection ignores includeVideos; elsewhere videos are left out unless asked
        // for.
        if (a.mediaType == MediaType::Video && !includeVideos && c.subtype != kSubtypeVideos) continue;
        out.push_back(std::move(a));
    }
    std::stable_sort(out.begin(), out.end(), [](const Asset& a, const Asset& b) {
        if (a.creationDate != b.creationDate) return a.creationDate > b.creationDate;
        // Equal dates fall back to the identifier, which gives a steady order however the folder
        // was listed.
        return a.localIdentifier < b.localIdentifier;
    });
    return out;
}

namespace {

// The size a w x h picture is handed over at for a target of tw x th: it
// covers the target (fill) or fits inside it (fit), never larger than the
// picture nor above maxPixels.
cv::Size handedSize(double w, double h, double tw, double th, ContentMode mode, std::int64_t maxPixels) {
    double s = 1;
    // For a 4000 x 3000 picture and a 300 x 300 target, fill takes the larger ratio, 0.1, giving
    // 400 x 300, and fit the smaller, 0.075, giving 300 x 225. A target without two positive sides
    // keeps scale 1.
    if (tw > 0 && th > 0) s = mode == ContentMode::AspectFill ? std::max(tw / w, th / h) : std::min(tw / w, th / h);
    s = std::min(s, 1.0);
    // Area grows with the square of the scale, hence the root: 8000 x 6000 under a cap of 16
    // million gives about 0.577, so 4619 x 3464.
    if (w * h * s * s > double(maxPixels)) s = std::sqrt(double(maxPixels) / (w * h));
    if (s >= 1) return cv::Size(int(w), int(h));
    return cv::Size(std::max(1, int(std::lround(w * s))), std::max(1, int(std::lround(h * s))));
}

// A picture stored with an EXIF orientation (1-8) turned upright, as
// OpenCV's reader turns it.
cv::Mat upright(const cv::Mat& stored, int orientation) {
    cv::Mat out;
    switch (orientation) {
    case 2: cv::flip(stored, out, 1); break;
    case 3: cv::flip(stored, out, -1); break;
    case 4: cv::flip(stored, out, 0); break;
    case 5: cv::transpose(stored, out); break;
    case 6: cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE); break;
    case 7:
        cv::transpose(stored, out);
        cv::flip(out, out, -1);
        break;
    case 8: cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    // Orientation 1 and unknown values need no turn; the result shares the stored pixels instead
    // of copying them.
    default: return stored;
    }
    return out;
}

// A JPEG's picture at its handed size in one pass: libjpeg's scaling at the
// smallest of an eighth, a quarter, a half or the whole that still covers
// that size (its fast scalings; the others, such as 5/8, decode slower than
// the whole), each decoded row shrunk to it as it comes, then turned
// upright. The photo is never held at its whole size, nor converted or
// resized after. Nothing for what the direct decoder leaves to the codecs
// module (CMYK, a picture past the decode caps, bytes it cannot read).
std::optional<cv::Mat> jpegAtSize(std::span<const std::uint8_t> bytes, double tw, double th, ContentMode mode,
                                  std::int64_t maxPixels) {
    const auto header = coreimage::readPictureHeader(bytes);
    if (!header || header->kind != coreimage::PictureKind::Jpeg ||
        coreimage::cappedReadFlags(*header, cv::IMREAD_COLOR) != std::optional<int>(cv::IMREAD_COLOR))
        return std::nullopt;
    const int orientation = coreimage::native::jpegOrientation(bytes);
    const bool turned = orientation >= 5;  // the stored picture's sides are swapped
    const double w = double(header->width), h = double(header->height);
    // The target applies to the upright picture, but decoding works on the stored one, so sides
    // are swapped going in and back again after. Stored 4000 x 3000 with orientation 6 and a 300 x
    // 300 fill is shown at 300 x 400 and decoded to 400 x 300.
    const cv::Size shown = handedSize(turned ? h : w, turned ? w : h, tw, th, mode, maxPixels);
    const cv::Size stored = turned ? cv::Size(shown.height, shown.width) : shown;
    int eighths = 8;
    for (int k : {1, 2, 4})
        if ((header->width * k + 7) / 8 >= stored.width && (header->height * k + 7) / 8 >= stored.height) {
            eighths = k;
            break;
        }
    int found = 1;
    auto rgb = coreimage::native::decodeJpegScaledShrunk(bytes, eighths, stored, &found);
    // The size was worked out from the orientation read earlier; if the decoder reports another,
    // the result is dropped and the codecs path takes over.
    if (!rgb || found != orientation) return std::nullopt;
    return upright(*rgb, orientation);
}

// Everything else, through the codecs module (BGR): a JPEG at a half,
// quarter or eighth when that still covers the target, else whole.
cv::Mat decodeByCodecs(const fs::path& path, bool jpeg, double tw, double th, ContentMode mode, std::string* why) {
    if (!jpeg) return coreimage::codecs::read(path.string(), cv::IMREAD_COLOR, why);
    // The 1/8 decode is cheap and gives the proportions (and, times 8, the size).
    cv::Mat probe = coreimage::codecs::read(path.string(), cv::IMREAD_REDUCED_COLOR_8, why);
    if (probe.empty()) return probe;
    // Only an estimate of the full size, in steps of 8 pixels, which is enough to choose a
    // reduction.
    const int fw = probe.cols * 8, fh = probe.rows * 8;
    auto covers = [&](int f) {
        double w = double(fw) / f, h = double(fh) / f;
        // Fill needs both sides at least the target's; fit needs one.
        return mode == ContentMode::AspectFill ? (w >= tw && h >= th) : (w >= tw || h >= th);
    };
    int reduce = 1;
    // Strongest reduction first, so the cheapest decode that covers the target is chosen.
    for (int f : {8, 4, 2})
        if (covers(f)) {
            reduce = f;
            break;
        }
    // Never decode the whole of a photo above the pixel cap.
    while (double(fw) * fh / (double(reduce) * reduce) > double(PhotoLibrary::kMaxPixels) && reduce < 8) reduce *= 2;
    switch (reduce) {
    // The probe is already the eighth-size picture, so it is not decoded again.
    case 8: return probe;
    case 4: return coreimage::codecs::read(path.string(), cv::IMREAD_REDUCED_COLOR_4, why);
    case 2: return coreimage::codecs::read(path.string(), cv::IMREAD_REDUCED_COLOR_2, why);
    default: return coreimage::codecs::read(path.string(), cv::IMREAD_COLOR, why);
    }
}

}  // namespace

coreimage::ImagePtr PhotoLibrary::requestImage(const Asset& asset, double tw, double th, ContentMode mode,
                                               std::int64_t maxPixels, std::string* why) {
    // A caller can lower the cap but not raise it, and zero or less becomes one pixel.
    maxPixels = std::clamp<std::int64_t>(maxPixels, 1, kMaxPixels);
    if (asset.mediaType != MediaType::Image) {
        if (why) *why = "not a picture";
        return nullptr;
    }
    auto ext = lower(asset.path.extension().string());
    const bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (jpeg) {
        // The file is read once, through the capped reader.
        std::string unread;
        auto bytes = foundation::files::readBytes(asset.path, coreimage::kMaxPictureFileBytes,
                                                  foundation::files::Links::follow, &unread);
        if (!bytes) {
            if (why) *why = "the file could not be read: " + unread;
            return nullptr;
        }
        // No result here is not yet a failure: the codecs path below gets its turn. This path
        // already yields RGB, so it skips the colour swap.
        if (auto rgb = jpegAtSize(*bytes, tw, th, mode, maxPixels)) return coreimage::Image::fromMat(std::move(*rgb));
    }
    cv::Mat bgr = decodeByCodecs(asset.path, jpeg, tw, th, mode, why);
    if (bgr.empty()) return nullptr;
    // The decode may be larger than wanted, so it is measured and cut to the final size.
    // handedSize does not enlarge, so this resize only shrinks, where INTER_AREA averages pixels
    // and avoids jagged patterns.
    const cv::Size size = handedSize(bgr.cols, bgr.rows, tw, th, mode, maxPixels);
    if (size != bgr.size()) {
        cv::Mat small;
        cv::resize(bgr, small, size, 0, 0, cv::INTER_AREA);
        bgr = small;
    }
    cv::Mat rgb;
    // OpenCV reads blue first, while the image is made from red-first pixels.
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return coreimage::Image::fromMat(rgb);
}

std::string CachingImageManager::keyOf(const Asset& a, double w, double h) const {
    // Sizes are cut to whole pixels: "Trip/a.jpg" at 120.7 by 120.2 becomes "Trip/a.jpg|120x120".
    // Stopping must use the same size as starting to find the entry.
    return a.localIdentifier + "|" + std::to_string(int(w)) + "x" + std::to_string(int(h));
}

coreimage::ImagePtr CachingImageManager::requestImage(const Asset& asset, double w, double h, ContentMode mode) {
    auto key = keyOf(asset, w, h);
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    // Decoded without the lock, so other threads can use the cache meanwhile. A failure is not
    // remembered, and the next request tries again.
    auto image = PhotoLibrary::requestImage(asset, w, h, mode);
    if (!image) return nullptr;
    std::lock_guard lock(mutex_);
    // Another thread may have stored this picture during the decode; its entry stays, and order_
    // gets no duplicate key.
    if (!cache_.count(key)) {
        cache_[key] = image;
        order_.push_back(key);
        // Evicts the key stored longest ago; a hit does not renew its place. With a capacity of
        // 240, storing a 241st picture drops the first.
        while (order_.size() > capacity_) {
            cache_.erase(order_.front());
            order_.erase(order_.begin());
        }
    }
    return image;
}

void CachingImageManager::startCachingImages(const std::vector<Asset>& assets, double w, double h, ContentMode mode) {
    // Decodes one after another on the calling thread and returns when all are done; pictures
    // already cached cost only a lookup.
    for (auto& a : assets) requestImage(a, w, h, mode);
}

void CachingImageManager::stopCachingImages(const std::vector<Asset>& assets, double w, double h) {
    std::lock_guard lock(mutex_);
    for (auto& a : assets) {
        auto key = keyOf(a, w, h);
        cache_.erase(key);
        // Both containers must hold the same keys: one left in order_ would count towards the
        // capacity with no picture behind it.
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    }
}

void CachingImageManager::stopCachingImagesForAllAssets() {
    std::lock_guard lock(mutex_);
    cache_.clear();
    order_.clear();
}

std::size_t CachingImageManager::cachedCount() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

}  // namespace photos
