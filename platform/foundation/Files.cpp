/*
 * File operations that report failure by false or an empty result. New files are opened
 * exclusively through openNew, which also simulates a full disk below the roots a
 * FullDiskForTesting has registered. The atomic writers fill and sync a hidden file beside the
 * target, then rename it into place and sync the folder, in that order. Reads go through
 * readRegular, which enforces the caller's size limit even if the file grows meanwhile.
 */
#include "platform/foundation/Files.h"
#include "platform/foundation/FullDiskForTesting.h"

#include "platform/foundation/RegularFile.h"

#include <dirent.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>

namespace foundation::files {
namespace {

// A rename survives a power loss only once its folder is synced too. This is best effort: a
// failure is not reported. A bare file name has an empty parent, which means the current folder.
void fsyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::mutex gFullDisksMutex;
std::vector<fs::path> gFullDisks;

// open() for a new file, failing as on a full disk under a test's full root.
int openNew(const fs::path& path) {
    if (isOnFullDiskForTesting(path)) {
        errno = ENOSPC;
        return -1;
    }
    // O_EXCL makes an existing name an error, even a dangling link, so callers may unlink the path
    // after a later failure knowing that they created it.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

bool writeAll(int fd, const void* bytes, size_t size) {
    auto* data = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        // write() may take less than asked: if 4 of 10 bytes go out, the next round starts 4
        // further on with 6 left. An interrupted call is repeated.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}


bool isSafeComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A NUL would end the path early in system calls, so "a\0b" would name the file "a".
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Compares the text of the paths by component and does not follow links. Under /a/b, /a/b/c gives
// "c" and is inside; /a/bc gives "../bc" and is not, though it shares the prefix. The root is not
// inside itself.
bool isInside(const fs::path& root, const fs::path& path) {
    auto r = root.lexically_normal();
    auto p = path.lexically_normal();
    auto rel = p.lexically_relative(r);
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

std::optional<fs::path> checkedJoin(const fs::path& root, std::string_view name) {
    // One component without a separator, "." or ".." cannot lead out of its root.
    if (root.empty() || !isSafeComponent(name)) return std::nullopt;
    return root / fs::path(std::string(name));
}

std::optional<fs::path> checkedJoin(const fs::path& root, std::initializer_list<std::string_view> names) {
    fs::path out = root;
    for (auto n : names) {
        auto next = checkedJoin(out, n);
        if (!next) return std::nullopt;
        out = *next;
    }
    // No names at all would otherwise return the root itself as a joined path.
    if (names.size() == 0) return std::nullopt;
    return out;
}

// As checkedJoin gives it, built as text: it runs for every row a listing shows.
std::string checkedJoinString(const std::string& dir, std::string_view name) {
    // Failure is an empty string here, not an empty optional.
    if (dir.empty() || !isSafeComponent(name)) return {};
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path = dir;
    // For the folder "/" this gives "/name" and not "//name".
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

// The file has its final name while it is being written, so others may see it half full;
// atomicCreate avoids that. A failed write removes it again.
bool createExclusive(const fs::path& path, std::span<const std::uint8_t> bytes) {
    int fd = openNew(path);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool createExclusive(const fs::path& path, std::string_view bytes) { return createExclusive(path, asBytes(bytes)); }

bool renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef SYS_renameat2
    long r = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /* RENAME_NOREPLACE */);
    if (r == 0) return true;
    // These two say that the kernel or the file system lacks the call or the flag, so the fallback
    // is tried. Other errors, such as an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // File systems without renameat2: a hard link refuses an existing target.
    std::error_code ec;
    // Folders cannot be hard-linked, so for them the target is looked up first and then a plain
    // rename is used.
    if (fs::is_directory(from, ec)) {
        if (fs::exists(to, ec)) return false;
        fs::rename(from, to, ec);
        return !ec;
    }
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// A hidden name beside path for a file written before it takes path's name:
// ".NAME" + tag + a random number.
static fs::path temporaryBeside(const fs::path& path, const char* tag) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // In the target's own folder, because a rename cannot cross file systems. If the random name
    // is already taken, openNew fails and so does the write.
    return path.parent_path() / ("." + path.filename().string() + tag + std::to_string(rng() % 1000000000));
}

// Replaces the file in one step: a reader sees the old content or the whole new content, and on a
// failure before the rename the old file stays as it was.
bool atomicWrite(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path dir = path.parent_path();
    fs::path tmp = temporaryBeside(path, ".tmp");
    int fd = openNew(tmp);
    if (fd < 0) return false;
    // Synced before the rename; otherwise a crash could leave the final name on a file whose data
    // never reached the disk.
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    fsyncDirectory(dir);
    return true;
}

bool atomicCreate(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path dir = path.parent_path();
    fs::path tmp = temporaryBeside(path, ".new");
    int fd = openNew(tmp);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike atomicWrite, an existing target makes this fail and stays untouched.
    if (ok) ok = renameNoReplace(tmp, path);
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    fsyncDirectory(dir);
    return true;
}

bool atomicWrite(const fs::path& path, std::string_view bytes) { return atomicWrite(path, asBytes(bytes)); }

namespace {

// Reads until end of file into a buffer first sized by what the open file reported. That size is
// only a hint: a shorter file is trimmed at the end, a longer one makes the buffer grow up to
// maxBytes.
template <typename Out>
std::optional<Out> readRegular(const fs::path& path, std::uintmax_t maxBytes, Links links, std::string* why) {
    auto file = RegularFile::open(path, maxBytes, links, why);
    if (!file) return std::nullopt;
    auto fail = [&](std::string reason) -> std::optional<Out> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const auto tooLarge = [&] { return fail("larger than " + std::to_string(maxBytes) + " bytes"); };
    const int fd = file->fd();
    Out out;
    out.resize(static_cast<size_t>(file->size()));
    size_t done = 0;
    for (;;) {
        // One byte past the size seen, to notice a file that grew meanwhile.
        if (done == out.size()) {
            // At the limit one more byte is tried: with maxBytes 10 and 10 bytes read, end of file
            // means success and an 11th byte means too large.
            if (done >= maxBytes) {
                char extra;
                ssize_t n = ::read(fd, &extra, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return fail(std::strerror(errno));
                if (n > 0) return tooLarge();
                break;
            }
            // For a 10-byte file and a limit of 100000 this makes the buffer 65536 bytes; the next
            // read returns 0 and the result is cut back to 10.
            out.resize(static_cast<size_t>(std::min<std::uintmax_t>(maxBytes, std::max<std::uintmax_t>(2 * done, 1 << 16))));
        }
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::strerror(errno));
        if (n == 0) break;
        done += size_t(n);
    }
    out.resize(done);
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readBytes(const fs::path& path, std::uintmax_t maxBytes, Links links,
                                                   std::string* why) {
    return readRegular<std::vector<std::uint8_t>>(path, maxBytes, links, why);
}

std::optional<std::string> readText(const fs::path& path, std::uintmax_t maxBytes, Links links, std::string* why) {
    return readRegular<std::string>(path, maxBytes, links, why);
}

bool exists(const fs::path& path) {
    std::error_code ec;
    // Does not follow a link, so a dangling one exists. isDirectory and isRegularFile do follow
    // links and judge the target.
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool createDirectories(const fs::path& path) {
    std::error_code ec;
    if (isOnFullDiskForTesting(path) && !fs::is_directory(path, ec)) return false;
    fs::create_directories(path, ec);
    // A folder that was already there counts as success, also on a simulated full disk.
    return !ec && fs::is_directory(path, ec);
}

std::optional<fs::path> createUniqueDirectory(const fs::path& parent, std::string_view prefix) {
    if (isOnFullDiskForTesting(parent)) return std::nullopt;
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the six X in place, so it needs a writable string, which
    // then holds the result.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

bool removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // Success means that the path is gone, so one that was never there also gives true.
    return !files::exists(path);
}

bool removeAll(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !files::exists(path);
}

std::optional<std::uintmax_t> fileSize(const fs::path& path) {
    std::error_code ec;
    auto s = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return s;
}

std::optional<std::vector<DirectoryEntry>> listDirectoryEntries(const fs::path& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::vector<DirectoryEntry> entries;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // therefore cleared here and again after each entry, whose handling may have set it.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        DirectoryEntry entry{std::string(name), e->d_type == DT_DIR};
        // Some file systems do not give the kind in the listing.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            // A link to a folder is not a folder here, which matches what DT_DIR says on other
            // file systems.
            entry.isDirectory = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    // readdir promises no order; sorting by bytes makes the result repeatable.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return entries;
}

std::optional<std::vector<std::string>> listDirectory(const fs::path& path) {
    auto entries = listDirectoryEntries(path);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (auto& e : *entries) names.push_back(std::move(e.name));
    return names;
}

FullDiskForTesting::FullDiskForTesting(fs::path root) : root_(std::move(root)) {
    std::lock_guard lock(gFullDisksMutex);
    gFullDisks.push_back(root_);
}

FullDiskForTesting::~FullDiskForTesting() {
    std::lock_guard lock(gFullDisksMutex);
    // Removes one entry only, so a root registered by two objects stays full until both are gone.
    if (auto it = std::find(gFullDisks.begin(), gFullDisks.end(), root_); it != gFullDisks.end()) gFullDisks.erase(it);
}

// Covers what lies below a registered root, not the root itself, which can still be created.
bool isOnFullDiskForTesting(const fs::path& path) {
    std::lock_guard lock(gFullDisksMutex);
    for (const auto& root : gFullDisks)
        if (isInside(root, path)) return true;
    return false;
}

}  // namespace foundation::files
