/*
 * Opens a file once, checks that open descriptor, and reads by explicit offset up to the size seen
 * at the open. The header reader and the copier both go through the same open, so its refusals
 * hold for both. A file that shrinks meanwhile gives a shorter header but fails a copy.
 */
#include "platform/foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace foundation::files {

std::optional<std::vector<std::uint8_t>> readHead(const fs::path& path, std::size_t headBytes, std::uintmax_t maxBytes,
                                                  Links links, std::string* why) {
    auto file = RegularFile::open(path, maxBytes, links, why);
    if (!file) return std::nullopt;
    // Sized by the smaller of the two: 512 bytes asked of a 100-byte file allocate 100.
    std::vector<std::uint8_t> out(static_cast<size_t>(std::min<std::uintmax_t>(headBytes, file->size())));
    size_t done = 0;
    while (done < out.size()) {
        long long n = file->readAt(out.data() + done, out.size() - done, done);
        if (n < 0) {
            if (why) *why = std::strerror(errno);
            return std::nullopt;
        }
        // The file became shorter after the open; what was read so far is the result.
        if (n == 0) break;
        done += size_t(n);
    }
    out.resize(done);
    return out;
}

std::optional<RegularFile> RegularFile::open(const fs::path& path, std::uintmax_t maxBytes, Links links,
                                             std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<RegularFile> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return fail(std::strerror(errno));
    // Takes ownership before the checks, so each refusal below closes the descriptor. The size is
    // filled in once they pass.
    RegularFile file(fd, 0);
    struct stat st {};
    // Asks about the open descriptor, not the path, so a file swapped in under the same name
    // cannot change the answer.
    if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return fail("larger than " + std::to_string(maxBytes) + " bytes");
    file.size_ = static_cast<std::uintmax_t>(st.st_size);
    return file;
}

bool copyRegular(const fs::path& from, const fs::path& to, std::uintmax_t maxBytes, Links links, std::string* why) {
    auto in = RegularFile::open(from, maxBytes, links, why);
    if (!in) return false;
    // O_EXCL makes the file certain to be our own, which is what allows the unlink after a
    // failure.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    // At most 1 MiB plus one byte; the extra byte keeps the buffer non-empty for an empty file. A
    // 3,000,000-byte file takes at least three reads: with full ones, two of 1,048,577 and one of
    // 902,846.
    std::vector<char> buffer(std::size_t(std::min<std::uintmax_t>(in->size(), 1 << 20)) + 1);
    std::uintmax_t done = 0;
    bool ok = true;
    // No further than the size seen at the open: a file growing meanwhile is cut there.
    while (ok && done < in->size()) {
        const long long n = in->readAt(buffer.data(), std::size_t(std::min<std::uintmax_t>(buffer.size(), in->size() - done)), done);
        if (n <= 0) {
            if (why) *why = n < 0 ? std::strerror(errno) : "shorter than when it was opened";
            ok = false;
            break;
        }
        ok = writeAll(out, buffer.data(), std::size_t(n));
        if (!ok && why) *why = std::strerror(errno);
        done += std::uintmax_t(n);
    }
    // The close comes first in the expression so that it runs after a failure too. Its own result
    // counts, since a write error may only show up there.
    ok = ::close(out) == 0 && ok;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// The source is left with -1, which its destructor does not close.
RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

long long RegularFile::readAt(void* into, std::size_t n, std::uintmax_t offset) const {
    for (;;) {
        // pread leaves the descriptor's own position alone, so reads at different offsets do not
        // disturb each other. A read interrupted by a signal is tried again.
        ssize_t got = ::pread(fd_, into, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

}  // namespace foundation::files
