#pragma once
// The one capped reader of regular files, for readers that want less than
// the whole file (a header) or stream it (a copy, an archive, an answer):
// the same refusals as files::readBytes (Files.h): never a FIFO or device
// (not even waited on at the open), a directory, a file past the caller's
// cap, nor a link where links are refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"

namespace foundation::files {

// The first headBytes bytes of a regular file of at most maxBytes (all of a
// shorter one), with the refusals above otherwise: for readers of a header.
std::optional<std::vector<std::uint8_t>> readHead(const fs::path& path, std::size_t headBytes, std::uintmax_t maxBytes,
                                                  Links links = Links::follow, std::string* why = nullptr);

// A regular file opened by the same rules for a reader that streams it
// (a copy, an archive, an answer): opened without waiting, refused unless it
// is a regular file of at most maxBytes. Closed when destroyed.
class RegularFile {
public:
    static std::optional<RegularFile> open(const fs::path& path, std::uintmax_t maxBytes, Links links = Links::follow,
                                           std::string* why = nullptr);
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int fd() const { return fd_; }
    // The size when it was opened.
    std::uintmax_t size() const { return size_; }
    // Up to n bytes from offset into `into` (fewer at the end of the file); -1 on a read error.
    long long readAt(void* into, std::size_t n, std::uintmax_t offset) const;

private:
    RegularFile(int fd, std::uintmax_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

// Copies a regular file of at most maxBytes, opened by the rules above, to
// a new file at `to` (fails when anything is there); a failed copy leaves nothing at `to`.
bool copyRegular(const fs::path& from, const fs::path& to, std::uintmax_t maxBytes, Links links = Links::follow,
                 std::string* why = nullptr);

}  // namespace foundation::files
