#pragma once
// Thumbnails for the library's cells: the placeholder at once, then the file
// decoded at about the cell's size (a reduced JPEG read) on the global queue,
// kept in a memory LRU bounded by bytes and a disk cache under
// <home>/tmp/ImageCache, and set on the main loop while the view still asks
// for that file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Image.h"

class VQImageLoader {
public:
    static VQImageLoader& shared();

    // done(true) once the file's image is shown, done(false) when the file
    // cannot be read (the placeholder stays). Main thread.
    using Done = std::function<void(bool loaded)>;
    void setImage(const std::shared_ptr<uikit::ImageView>& view, const std::string& path,
                  uikit::ImagePtr placeholder, uikit::Size pointSize, Done done = nullptr);
    // Forgets what the view asked for (its next image is set by the caller).
    void cancel(const uikit::ImageView* view);

    void clearMemory();
    void clearDisk();
    size_t memoryCount() const { return lru_.size(); }
    // What the memory cache holds, counted as its images' pixels and their
    // drawing form (two times four bytes a pixel); the least recently used
    // images go once it passes `memoryByteLimit`. An image larger than the
    // limit is shown but not kept.
    std::size_t memoryBytes() const { return bytes_; }
    std::size_t memoryByteLimit = std::size_t(64) << 20;
    static std::size_t memoryCost(const uikit::Image& image);
    static std::filesystem::path diskDirectory();

    // The image of the file scaled to cover `pixels` (reduced decoding for
    // JPEG); null when it cannot be read. Any thread.
    static uikit::ImagePtr decode(const std::string& path, uikit::Size pixels, double scale);
    // The width and height in a JPEG or PNG header; {0, 0} when unknown.
    static std::pair<int, int> headerSize(const std::string& path);

private:
    struct Entry {
        std::string key;
        uikit::ImagePtr image;
        std::size_t cost = 0;
    };
    uikit::ImagePtr lookup(const std::string& key);
    void remember(const std::string& key, uikit::ImagePtr image);
    std::list<Entry> lru_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::map<const uikit::ImageView*, std::string> wanted_;
    std::size_t bytes_ = 0;
    std::uint64_t generation_ = 0;  // bumped by every clear: late results of older requests are dropped
};
