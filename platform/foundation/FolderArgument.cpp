#include "platform/foundation/FolderArgument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundation {
namespace {

// Why nothing can be written in the folder; nothing when it can. A file
// without a name, made and dropped at once, asks the file system itself (a
// read-only mount, modes, and root too); where it knows no such files, the
// modes are asked.
std::optional<std::string> notWritable(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR) return std::string(std::strerror(errno));
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return std::nullopt;
    return std::string(std::strerror(errno));
}

}  // namespace

std::optional<std::string> prepareFolder(const std::string& what, const std::filesystem::path& path, FolderUse use) {
    if (path.empty()) return what + " names no folder (its value is empty)";
    const std::string named = what + " " + path.string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return named + " is not a folder";
        if (use == FolderUse::Write)
            if (auto why = notWritable(path)) return named + " cannot be written (" + *why + ")";
        return std::nullopt;
    }
    const int error = errno;
    if (::lstat(path.c_str(), &st) == 0) return named + " is a link to nothing";
    if (error != ENOENT && error != ENOTDIR) return named + " cannot be used (" + std::strerror(error) + ")";
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return named + " cannot be made (" + ec.message() + ")";
    return std::nullopt;
}

}  // namespace foundation
