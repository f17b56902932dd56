#pragma once
// Reads zip archives as the backup restore meets them: ours (WinZip AES-256,
// AE-2), older ones and 7-Zip's (AE-1 or AE-2, stored or deflated), and plain
// stored or deflated entries. The central directory is read once; entries
// are then extracted from any number of threads at once. Every size and
// offset is checked against the file before it is used.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ziparchive {

struct ReadEntry {
    std::string name;
    std::uint64_t size = 0;            // plain bytes
    std::uint64_t compressedSize = 0;  // bytes in the archive, with the AES salt and code
    std::uint64_t localOffset = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // the data's own method (store or deflate for readable entries)
    std::uint8_t madeBy = 0;   // the system that wrote the entry (3: Unix)
    int aesStrength = 0;       // 1..3 for WinZip AES entries, else 0
    std::uint16_t aesVendor = 0;

    bool directory() const { return !name.empty() && name.back() == '/'; }
    bool encrypted() const { return flags & 1; }
};

class ZipArchiveReader {
public:
    ZipArchiveReader() = default;
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    // Opens the archive and reads its central directory; false when it is
    // not a zip or is damaged.
    bool open(const std::filesystem::path& path, std::string* error);
    const std::vector<ReadEntry>& entries() const { return entries_; }

    // Hands the entry's plain bytes to `sink` in chunks (false from the sink
    // stops it). Checks the password, the data's authentication code or CRC
    // and its size; the sink has seen unchecked bytes when this fails, so the
    // caller drops what it wrote. Safe to call from several threads.
    bool extract(const ReadEntry& entry, std::string_view password,
                 const std::function<bool(const std::uint8_t*, std::size_t)>& sink, std::string* error) const;

private:
    bool readAt(std::uint64_t offset, void* to, std::size_t n) const;

    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::uint64_t centralStart_ = 0;
    std::vector<ReadEntry> entries_;
};

}  // namespace ziparchive
