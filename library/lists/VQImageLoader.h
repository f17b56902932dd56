#pragma once
// Thumbnails for the library's cells: the placeholder at once, then the file
// decoded at about the cell's size (a reduced JPEG read) on the global queue,
// kept in a memory LRU bounded by bytes and a disk cache under
// <home>/tmp/ImageCache, and set on the main loop while the view still asks
// for that file. One decode serves every view asking for the same picture,
// and a list can have the pictures of the cells it will show next decoded
// ahead (`prefetch`).
//
// The main thread never reads a file for a cell: a page's placeholder (its
// small thumbnail) is read by a reader thread of its own, ahead of the
// scroll, into a memory cache of its own; a cell whose placeholder is not
// there yet shows a flat paper fill until it comes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Image.h"

class VqFile;

class VQImageLoader {
public:
    static VQImageLoader& shared();

    // done(true) once the file's image is shown, done(false) when the file
    // cannot be read (the placeholder stays). Main thread.
    using Done = std::function<void(bool loaded)>;
    void setImage(const std::shared_ptr<uikit::ImageView>& view, const std::string& path,
                  uikit::ImagePtr placeholder, uikit::Size pointSize, Done done = nullptr);
    // The same, the placeholder asked for only when the file's picture is not
    // in memory (the view waits for it).
    using PlaceholderSource = std::function<uikit::ImagePtr()>;
    void setImage(const std::shared_ptr<uikit::ImageView>& view, const std::string& path,
                  const PlaceholderSource& placeholder, uikit::Size pointSize, Done done = nullptr);
    // A page's picture, its small thumbnail as the placeholder when the
    // picture must be waited for: from memory, else the paper fill at once,
    // the thumbnail asked of the reader first of all and shown when it comes
    // (unless the picture came first). Main thread; reads no file.
    void setPageImage(const std::shared_ptr<uikit::ImageView>& view, const std::shared_ptr<VqFile>& page,
                      uikit::Size pointSize, Done done = nullptr);
    // The page's small thumbnail from memory; null (the reader asked for it,
    // ahead of the pages `prefetchPlaceholders` named) when it is not there.
    // A thumbnail file that is missing is rebuilt from the page by its record.
    uikit::ImagePtr pagePlaceholder(const std::shared_ptr<VqFile>& page);
    // Has the reader bring the pages' small thumbnails into memory, in the
    // order given, after those views wait for; the list replaces the one
    // given before (pages a scroll has passed are not read). Main thread.
    void prefetchPlaceholders(const std::vector<std::shared_ptr<VqFile>>& pages);
    // What a cell shows while its page's thumbnail is read: a flat paper
    // fill covering `pointSize` with a pixel to spare, one image a size.
    uikit::ImagePtr paperFill(uikit::Size pointSize);
    static uikit::Color paperColor();
    std::size_t placeholderCount() const { return placeholders_.entries.size(); }
    std::size_t placeholderByteLimit = std::size_t(24) << 20;

    // Decodes the files' pictures at `pointSize` into the memory cache ahead
    // of the views that will ask for them, in the order given. Files already
    // in memory or being decoded are skipped; a decode starts only while the
    // prefetches under way weigh no more than `prefetchByteLimit` (each
    // counted as a picture of the wanted size), so a fast scroll never piles
    // up work for pages it has passed. Main thread.
    void prefetch(const std::vector<std::string>& paths, uikit::Size pointSize);
    std::size_t prefetchByteLimit = std::size_t(32) << 20;
    std::size_t prefetchBytesInFlight() const { return prefetchBytes_; }
    // The views still waiting for their picture.
    std::size_t waitingCount() const { return wanted_.size(); }
    bool isWaiting(const uikit::ImageView* view) const { return wanted_.count(view) != 0; }
    // Forgets what the view asked for (its next image is set by the caller).
    void cancel(const uikit::ImageView* view);

    void clearMemory();
    void clearDisk();
    size_t memoryCount() const { return pictures_.entries.size(); }
    // What the memory cache holds, counted as its images' pixels and their
    // drawing form (two times four bytes a pixel); the least recently used
    // images go once it passes `memoryByteLimit`. An image larger than the
    // limit is shown but not kept.
    std::size_t memoryBytes() const { return pictures_.bytes; }
    std::size_t memoryByteLimit = std::size_t(64) << 20;
    static std::size_t memoryCost(const uikit::Image& image);
    static std::filesystem::path diskDirectory();

    // The image of the file scaled to cover `pixels` (reduced decoding for
    // JPEG); null when it cannot be read. Any thread.
    static uikit::ImagePtr decode(const std::string& path, uikit::Size pixels, double scale);
    // The width and height in a JPEG or PNG header; {0, 0} when unknown.
    static std::pair<int, int> headerSize(const std::string& path);

private:
    // Images by key, the least recently used going first past a byte limit.
    struct MemoryCache {
        struct Entry {
            std::string key;
            uikit::ImagePtr image;
            std::size_t cost = 0;
            std::string path;  // the file it was read from, when told
        };
        std::list<Entry> entries;
        std::unordered_map<std::string, std::list<Entry>::iterator> index;
        std::unordered_map<std::string, int> paths;  // file -> its entries
        std::size_t bytes = 0;
        uikit::ImagePtr lookup(const std::string& key);
        void remember(const std::string& key, uikit::ImagePtr image, std::size_t limit, const std::string& path = {});
        void erase(std::list<Entry>::iterator entry);
        void clear();
    };
    struct Want {
        std::string key;
        std::weak_ptr<uikit::ImageView> view;
        Done done;
        std::string placeholderKey;  // the small thumbnail the view waits for too, if any
    };
    struct PlaceholderReader;
    uikit::ImagePtr lookup(const std::string& key) { return pictures_.lookup(key); }
    void remember(const std::string& key, uikit::ImagePtr image, const std::string& path) {
        pictures_.remember(key, std::move(image), memoryByteLimit, path);
    }
    static std::string placeholderKey(const std::string& path);
    // Queues the small thumbnail for the reader: first of all when a view
    // waits for it, else after the others.
    void askPlaceholder(const std::shared_ptr<VqFile>& page, const std::string& key, const std::string& path, bool urgent);
    void placeholderRead(const std::string& key, const uikit::ImagePtr& image, bool missing, std::uint64_t generation);
    PlaceholderReader& reader();
    // Decodes the file on the global queue unless that key is under way;
    // `prefetchCost` is what a prefetch counts against its limit.
    void start(const std::string& key, const std::string& path, uikit::Size px, double scale, std::size_t prefetchCost);
    void finished(const std::string& key, const std::string& path, const uikit::ImagePtr& image, std::uint64_t generation);
    MemoryCache pictures_;
    MemoryCache placeholders_;
    std::shared_ptr<PlaceholderReader> reader_;
    std::unordered_map<std::string, std::weak_ptr<VqFile>> placeholderPages_;  // queued for the reader
    std::map<std::pair<int, int>, uikit::ImagePtr> fills_;
    std::map<const uikit::ImageView*, Want> wanted_;
    std::unordered_map<std::string, std::size_t> inFlight_;  // key -> its prefetch cost (0 when a view asked)
    std::size_t prefetchBytes_ = 0;
    std::uint64_t generation_ = 0;  // bumped by every clear: late results of older requests are dropped
};
