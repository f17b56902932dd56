#pragma once
// The photo library: a folder (<home>/Photos unless set otherwise). The
// folder itself is the user library ("Recents", every photo below it); each
// sub-folder is an album of the photos directly in it. Videos are assets too
// but never pictures. Assets sort newest first by their EXIF date, else the
// file's modification time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/coreimage/Image.h"
#include "platform/foundation/Date.h"

namespace photos {

enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
// Reads "authorized", "denied", "restricted", "not-determined".
std::optional<AuthorizationStatus> authorizationStatusFromString(const std::string& text);

enum class MediaType { Unknown = 0, Image = 1, Video = 2 };

struct Asset {
    std::string localIdentifier;  // the path relative to the library folder
    std::filesystem::path path;
    MediaType mediaType = MediaType::Image;
    foundation::Date creationDate{0};
    std::string filename;
    bool operator==(const Asset& o) const { return localIdentifier == o.localIdentifier; }
};

// Smart album subtypes used by the picker.
constexpr int kSubtypeUserLibrary = 209;
constexpr int kSubtypeVideos = 202;
constexpr int kSubtypeAlbumRegular = 2;

struct AssetCollection {
    std::string localIdentifier;  // "" for the library itself, else the folder's relative path
    std::string localizedTitle;
    int subtype = kSubtypeAlbumRegular;
};

enum class ContentMode { AspectFit, AspectFill };

class PhotoLibrary {
public:
    // The folder; AppPaths::photos() until set.
    static void setRoot(std::filesystem::path root);
    static std::filesystem::path root();

    // Access: the status, and the answer the user gives to the prompt while
    // it is not determined (Authorized unless set).
    static AuthorizationStatus authorizationStatus();
    static void setAuthorizationStatus(AuthorizationStatus status);
    static void setPromptAnswer(AuthorizationStatus answer);
    // Asks when not determined (the status becomes the answer); the callback
    // runs before this returns.
    static void requestAuthorization(const std::function<void(AuthorizationStatus)>& handler);

    // The user library first, then the albums (sub-folders) by name, then the
    // videos smart album when the library holds videos.
    static std::vector<AssetCollection> fetchSmartAlbums();
    static std::optional<AssetCollection> collectionWithIdentifier(const std::string& localIdentifier);
    static AssetCollection userLibrary();
    // The collection's assets, newest first; without videos unless asked.
    static std::vector<Asset> fetchAssets(const AssetCollection& collection, bool includeVideos = false);
    // Date of a file: EXIF DateTimeOriginal (then DateTime), else its modification time.
    static foundation::Date creationDateOfFile(const std::filesystem::path& path);
    static MediaType mediaTypeOfFile(const std::filesystem::path& path);

    // Largest decoded image in pixels; bigger photos are decoded smaller.
    static constexpr std::int64_t kMaxPixels = 16'000'000;
    // The picture decoded at about `targetSize` pixels: with AspectFill the
    // result covers the target, with AspectFit it fits inside; never larger
    // than the photo itself, nor above kMaxPixels. A JPEG is read once and
    // decoded at 1/8, 1/4, 1/2 or whole, the smallest that still covers the
    // result's size, each row shrunk to that size as it is decoded (an EXIF
    // turn applied after).
    // nullptr for a video or an unreadable file, with the reason in `why`
    // when given (else an unreadable picture's reason is logged).
    // `maxPixels` lowers the cap (the import keeps each picture at most at
    // its target's area, so twenty pictures stay bounded).
    static coreimage::ImagePtr requestImage(const Asset& asset, double targetWidth, double targetHeight,
                                            ContentMode mode, std::int64_t maxPixels = kMaxPixels,
                                            std::string* why = nullptr);
};

// A small cache of grid pictures in front of requestImage (the caching image
// manager of the picker); safe across threads.
class CachingImageManager {
public:
    explicit CachingImageManager(std::size_t capacity = 240) : capacity_(capacity) {}
    coreimage::ImagePtr requestImage(const Asset& asset, double targetWidth, double targetHeight, ContentMode mode);
    void startCachingImages(const std::vector<Asset>& assets, double targetWidth, double targetHeight,
                            ContentMode mode);
    void stopCachingImages(const std::vector<Asset>& assets, double targetWidth, double targetHeight);
    void stopCachingImagesForAllAssets();
    std::size_t cachedCount() const;

private:
    std::string keyOf(const Asset& a, double w, double h) const;
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::map<std::string, coreimage::ImagePtr> cache_;
    std::vector<std::string> order_;
};

}  // namespace photos
