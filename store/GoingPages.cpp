#include "store/GoingPages.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace goingpages {
namespace {

constexpr std::uintmax_t kMaxListBytes = 64u << 20;

std::mutex& listLock() {
    static std::mutex m;
    return m;
}

fs::path listPath() { return foundation::AppPaths::documents() / ".pages-going"; }

// The path as it is listed: relative to Documents, or whole when outside it.
std::string relative(const std::string& path) {
    const std::string root = foundation::AppPaths::documents().string() + "/";
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

bool append(const std::vector<std::string>& paths, const char* mark) {
    std::string lines;
    for (const auto& p : paths)
        if (!p.empty() && p.find('\n') == std::string::npos) lines += mark + relative(p) + "\n";
    if (lines.empty()) return true;
    std::lock_guard guard(listLock());
    int fd = ::open(listPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = files::writeAll(fd, lines.data(), lines.size()) && ::fdatasync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) foundation::Log("the list of going pages could not be written");
    return ok;
}

}  // namespace

bool record(const std::vector<std::string>& paths) { return append(paths, ""); }

void strikeOff(const std::vector<std::string>& paths) { append(paths, "-"); }

std::vector<std::string> recorded(std::uintmax_t* length) {
    std::lock_guard guard(listLock());
    std::vector<std::string> out;
    if (length) *length = 0;
    if (!files::exists(listPath())) return out;
    auto text = files::readText(listPath(), kMaxListBytes, files::Links::refuse);
    if (!text) return out;  // unreadable: nothing is taken for going
    if (length) *length = text->size();
    const std::string root = foundation::AppPaths::documents().string();
    std::unordered_map<std::string, bool> going;  // the last line of each path counts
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
        auto [it, fresh] = going.try_emplace(path, !struck);
        if (fresh) order.push_back(path);
        else it->second = !struck;
    }
    for (auto& path : order)
        if (going[path]) out.push_back(path);
    return out;
}

void forget() {
    std::lock_guard guard(listLock());
    files::removeFile(listPath());
}

void forget(std::uintmax_t length) {
    std::lock_guard guard(listLock());
    auto text = files::readText(listPath(), kMaxListBytes, files::Links::refuse);
    if (!text) return;
    // Lines only ever go on the end: what came after the lines read stays listed.
    if (text->size() <= length) files::removeFile(listPath());
    else if (!files::atomicWrite(listPath(), std::string_view(*text).substr(length)))
        foundation::Log("the list of going pages could not be shortened");
}

std::string_view pageNameOf(std::string_view fileName) {
    for (std::string_view prefix : {".original_", ".placeholder_", ".crop_"})
        if (fileName.size() > prefix.size() && fileName.starts_with(prefix)) return fileName.substr(prefix.size());
    return fileName;
}

}  // namespace goingpages
