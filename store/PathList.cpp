/*
 * Stores a list of paths as an append-only text file and works out what still stands by replaying
 * it. Both record and strikeOff write through append, and recorded lets the last line of each path
 * decide. One mutex, shared by every PathList of the process, covers each file access. A consumer
 * calls recorded, acts on the paths, then passes the length it got to forget, so lines appended in
 * between survive.
 */
#include "store/PathList.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

constexpr std::uintmax_t kMaxListBytes = 64u << 20;

std::mutex& listLock() {
    static std::mutex m;
    return m;
}

fs::path listPath(const std::string& fileName) { return foundation::AppPaths::documents() / fileName; }

// The path as it is listed: relative to Documents, or whole when outside it.
std::string relative(const std::string& path) {
    const std::string root = foundation::AppPaths::documents().string() + "/";
    // The slash at the end of root keeps a sibling directory from matching: with Documents at
    // "/data/docs", "/data/docs/a.jpg" becomes "a.jpg" while "/data/docs2/a.jpg" stays whole.
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

}  // namespace

bool PathList::append(const std::vector<std::string>& paths, const char* mark) const {
    std::string lines;
    for (const auto& p : paths)
        if (!p.empty() && p.find('\n') == std::string::npos) lines += mark + relative(p) + "\n";
    // Paths that are empty or hold a line break were skipped above, as they cannot be one line;
    // with nothing left to write, the call succeeds without creating the file.
    if (lines.empty()) return true;
    std::lock_guard guard(listLock());
    int fd = ::open(listPath(fileName_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = files::writeAll(fd, lines.data(), lines.size()) && ::fdatasync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) foundation::Log("the list " + fileName_ + " could not be written");
    return ok;
}

bool PathList::record(const std::vector<std::string>& paths) const { return append(paths, ""); }

void PathList::strikeOff(const std::vector<std::string>& paths) const { append(paths, "-"); }

std::vector<std::string> PathList::recorded(std::uintmax_t* length) const {
    std::lock_guard guard(listLock());
    std::vector<std::string> out;
    if (length) *length = 0;
    const auto file = listPath(fileName_);
    if (!files::exists(file)) return out;
    auto text = files::readText(file, kMaxListBytes, files::Links::refuse);
    if (!text) return out;  // unreadable: nothing is taken as listed
    if (length) *length = text->size();
    const std::string root = foundation::AppPaths::documents().string();
    std::unordered_map<std::string, bool> listed;  // the last line of each path counts
    std::vector<std::string> order;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\n', start);
        if (end == std::string::npos) break;  // a line cut short by a crash names nothing
        std::string line = text->substr(start, end - start);
        start = end + 1;
        bool struck = !line.empty() && line.front() == '-';
        if (struck) line.erase(0, 1);
        if (line.empty()) continue;
        std::string path = line.front() == '/' ? line : root + "/" + line;
        // A path seen before keeps its place in order and just takes the newest state: "a", "b",
        // "-a", "a" gives a, b, and without the last line b alone.
        auto [it, fresh] = listed.try_emplace(path, !struck);
        if (fresh) order.push_back(path);
        else it->second = !struck;
    }
    for (auto& path : order)
        if (listed[path]) out.push_back(path);
    return out;
}

void PathList::forget() const {
    std::lock_guard guard(listLock());
    files::removeFile(listPath(fileName_));
}

void PathList::forget(std::uintmax_t length) const {
    std::lock_guard guard(listLock());
    const auto file = listPath(fileName_);
    auto text = files::readText(file, kMaxListBytes, files::Links::refuse);
    if (!text) return;
    // With 80 bytes read and 120 now in the file, the last 40 are written back; with nothing new
    // the file goes.
    if (text->size() <= length) files::removeFile(file);
    else if (!files::atomicWrite(file, std::string_view(*text).substr(length)))
        foundation::Log("the list " + fileName_ + " could not be shortened");
}
