#pragma once
// Writes a zip archive whose every file entry is WinZip AES-256 encrypted
// (AE-2: no CRC in the clear, the authentication code checks the data), the
// format 7-Zip and the backup restore read. Pictures and other data that do
// not shrink are stored; the rest is deflated. Entries are read, compressed
// and encrypted on several threads and written in order; ZIP64 records are
// added when sizes, offsets or the entry count need them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ziparchive {

struct WriteEntry {
    // The name in the archive, '/'-separated; a directory's name ends in '/'.
    std::string name;
    // Where a file entry's bytes come from: a file, or else `buffer`.
    std::filesystem::path file;
    const std::string* buffer = nullptr;
};

struct WriteOptions {
    std::string password;
    // Worker threads; 0 picks one per core this process may run on, at most 8.
    unsigned threads = 0;
    // 0..1 as the archive is written.
    std::function<void(double)> progress;
    // The largest file an entry is read from; a larger one, a link or
    // anything but a regular file fails the archive.
    std::uintmax_t maxFileBytes = std::uintmax_t(-1);
    // Asked before the archive is made and before each entry is written:
    // true stops the writing, which then fails as any failure does.
    std::function<bool()> stopped = nullptr;
};

// Creates `out` (which must not exist) with `entries` in the given order.
// On failure the partial file is removed and `error` says why.
bool writeZip(const std::filesystem::path& out, const std::vector<WriteEntry>& entries, const WriteOptions& options,
              std::string* error);

}  // namespace ziparchive
