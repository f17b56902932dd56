/*
 * Decides whether a connection or a program start may go ahead, and aborts the process when it may
 * not. checkURL cuts the host out of a URL and hands it to checkHost; startProgram hands its
 * arguments to checkProgram before it spawns anything. The checks ask active() first, which
 * prefers the value forced through gActive and otherwise reads the environment anew.
 */
#include "platform/foundation/Confinement.h"

#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/foundation/RunLoop.h"

extern char** environ;

namespace foundation {
namespace {

std::atomic<int> gActive{-1};  // -1: as the environment says

[[noreturn]] void refuse(const std::string& what) {
    std::fprintf(stderr, "lumadoc: confined to this machine: refused %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The program's path as it would be started: a name without a slash is looked up on PATH.
std::string resolve(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    return findOnPath(program).value_or(program);
}

// Symlinks and ".." are resolved on both sides before comparing, so a link in the temporary folder
// is judged by where it leads. With /tmp as the folder, /tmp/a/tool gives "a/tool" and passes,
// while /usr/bin/env gives "../usr/bin/env" and does not.
bool insideTemporaryFolder(const std::string& path) {
    std::error_code ec;
    auto tmp = std::filesystem::weakly_canonical(std::filesystem::temp_directory_path(ec), ec);
    if (tmp.empty()) return false;
    auto full = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    auto rel = full.lexically_relative(tmp);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

bool Confinement::active() {
    int v = gActive.load();
    if (v >= 0) return v == 1;
    const char* e = std::getenv("LUMADOC_CONFINED");
    // Unset, empty and "0" mean not confined; any other value confines.
    return e && *e && std::string(e) != "0";
}

void Confinement::setActiveForTests(bool on) { gActive = on ? 1 : 0; }

bool Confinement::isLoopbackHost(const std::string& raw) {
    std::string host = raw;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    // No name is looked up: one other than "localhost" counts as remote even if it would resolve
    // to 127.0.0.1.
    return false;
}

void Confinement::checkHost(const std::string& host, const std::string& what) {
    if (active() && !isLoopbackHost(host)) refuse(what + " reaching " + (host.empty() ? "an unnamed host" : host));
}

void Confinement::checkURL(const std::string& url, const std::string& what) {
    if (!active()) return;
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return;
    std::string name = url.substr(0, scheme);
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name != "http" && name != "https") return;
    std::string authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - (scheme + 3));
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    if (!host.empty() && host.front() == '[') host = host.substr(0, host.find(']') + 1);
    else if (auto colon = host.find(':'); colon != std::string::npos) host.erase(colon);
    checkHost(host, what);
}

std::optional<std::string> findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    const std::string all = path ? path : "";
    size_t start = 0;
    // An unset PATH makes one pass with an empty entry, which is skipped, and start = 1 then ends
    // the loop.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

void Confinement::checkProgram(const std::string& program, const std::vector<std::string>& args) {
    if (!active()) return;
    const std::string path = resolve(program);
    if (insideTemporaryFolder(path)) return;
    std::string line = "starting " + path;
    for (auto& a : args) line += " " + a;
    refuse(line);
}

bool desktopSessionPresent() {
    const char* d = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return ((d && *d) || (w && *w)) && !Clock::isVirtual();
}

int startProgram(const std::vector<std::string>& argv, int outputFd, int errorFd) {
    if (argv.empty()) return -1;
    Confinement::checkProgram(argv[0], {argv.begin() + 1, argv.end()});
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&fa, outputFd, 1);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&fa, errorFd, 2);
    else posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the call; the list must end in a null
    // pointer.
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        // posix_spawnp returns its error instead of setting errno, so it is copied there, after
        // the destroy call that might change errno.
        errno = rc;
        return -1;
    }
    return int(pid);
}

}  // namespace foundation
