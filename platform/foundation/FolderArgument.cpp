#include "platform/foundation/FolderArgument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

std::optional<std::string> prepareFolder(const std::string& what, const std::filesystem::path& path, FolderUse use,
                                         std::vector<std::filesystem::path>* made) {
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
    // The names that lead to nothing, from the folder itself outwards; each
    // is made in turn from the outermost, and only what mkdir made here is
    // recorded (a name such as "a/.." that turns out to be there is not).
    std::vector<std::filesystem::path> missing;
    for (auto p = path; !p.empty(); p = p.parent_path()) {
        if (::lstat(p.c_str(), &st) == 0 || errno != ENOENT) break;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    std::vector<std::filesystem::path> madeHere;
    auto undo = [&](const std::string& why) {
        removeMadeFolders(madeHere);
        return named + " cannot be made (" + why + ")";
    };
    for (auto p = missing.rbegin(); p != missing.rend(); ++p) {
        if (::mkdir(p->c_str(), 0777) == 0) madeHere.push_back(*p);
        else if (errno != EEXIST) return undo(std::strerror(errno));
    }
    if (::stat(path.c_str(), &st) != 0) return undo(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return undo(std::strerror(ENOTDIR));
    if (made) *made = std::move(madeHere);
    return std::nullopt;
}

void removeMadeFolders(const std::vector<std::filesystem::path>& made) {
    // rmdir takes only an empty folder: one that holds anything stays, and
    // with it the folders above it.
    for (auto p = made.rbegin(); p != made.rend(); ++p) ::rmdir(p->c_str());
}

}  // namespace foundation
