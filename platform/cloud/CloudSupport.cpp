/*
 * Keeps the sign-ins of all services in one JSON file, resolves the base URLs and routes sign-in
 * returns to one handler on the main queue. Each change to the tokens reads the whole file, edits
 * one service's entry and replaces the file, all under one mutex, so the other entries survive.
 * renewAccessToken drops an entry once its refresh token is refused. A loopback listener turns the
 * browser's request into an app link for the same handler.
 */
#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/ReturnListener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/net/BearerAuth.h"

namespace cloud {
namespace {

constexpr std::uintmax_t kMaxTokenFileBytes = 1u << 20;

std::string info(const char* key) {
    return foundation::Bundle::main().objectForInfoDictionaryKey(key).asString();
}

std::mutex& tokenMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& returnHandler() {
    static std::function<void(const std::string&)> h;
    return h;
}

nlohmann::json readAll() {
    auto text = foundation::files::readText(TokenStore::path(), kMaxTokenFileBytes);
    if (!text) return nlohmann::json::object();
    // With exceptions off, bad JSON gives a discarded value, which is no object; a damaged file
    // thus reads as no sign-ins.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

// Writes a temporary file and renames it over the target, so a failure before the rename leaves
// the old tokens whole. Callers hold tokenMutex, as the temporary name is fixed.
bool writeAll(const nlohmann::json& j) {
    auto target = TokenStore::path();
    auto tmp = target;
    tmp += ".tmp";
    ::unlink(tmp.c_str());
    // O_EXCL after the unlink means the file is new, so no older file's mode or open descriptor
    // carries over to the tokens.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    std::string text = j.dump();
    // A short write counts as a failure. The fsync comes before the rename, so the new name does
    // not point at unwritten data after a crash.
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    // close stands first so that it runs even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

CloudEndpoints CloudEndpoints::current() {
    CloudEndpoints e{info("DropboxAuthorizeBase"), info("DropboxAPIBase"),  info("DropboxContentBase"),
                     info("GoogleAuthorizeBase"),  info("GoogleTokenBase"), info("GoogleAPIBase")};
    // A variable that is set but empty counts as unset. Trailing slashes go because callers append
    // paths that start with one.
    if (const char* base = std::getenv("LUMADOC_CLOUD_BASE"); base && *base) {
        std::string b = base;
        while (!b.empty() && b.back() == '/') b.pop_back();
        e = CloudEndpoints{b, b, b, b, b, b};
    }
    return e;
}

std::filesystem::path TokenStore::path() { return foundation::AppPaths::home() / "cloud-tokens.json"; }

std::optional<nlohmann::json> TokenStore::read(const std::string& service) {
    std::lock_guard lock(tokenMutex());
    auto all = readAll();
    // Checked first because operator[] on a missing key would insert a null entry.
    if (!all.contains(service)) return std::nullopt;
    return all[service];
}

bool TokenStore::write(const std::string& service, const nlohmann::json& tokens) {
    std::lock_guard lock(tokenMutex());
    auto all = readAll();
    all[service] = tokens;
    return writeAll(all);
}

bool TokenStore::remove(const std::string& service) {
    std::lock_guard lock(tokenMutex());
    auto all = readAll();
    if (!all.contains(service)) return true;
    all.erase(service);
    return writeAll(all);
}

bool TokenStore::removeSignIn(const std::string& service, const std::string& refreshToken) {
    std::lock_guard lock(tokenMutex());
    auto all = readAll();
    if (!all.contains(service)) return true;
    const auto& entry = all[service];
    // A missing or non-string token reads as empty, so such an entry matches an empty
    // refreshToken.
    std::string held = entry.is_object() && entry.contains("refresh_token") && entry["refresh_token"].is_string()
                           ? entry["refresh_token"].get<std::string>()
                           : "";
    // If the file holds "r2" and "r1" was refused, the entry stays and the call still succeeds.
    if (held != refreshToken) return true;
    all.erase(service);
    return writeAll(all);
}

std::optional<std::string> renewAccessToken(const std::string& service, const std::string& tokenURL,
                                            const std::string& refreshToken, const std::string& clientID,
                                            bool* ended) {
    std::string name = service;
    if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    auto r = net::refreshAccessToken(tokenURL, refreshToken, clientID, name);
    // Written on every call, so the caller's flag is also cleared when the service merely failed
    // to answer.
    if (ended) *ended = r.outcome == net::TokenRefresh::Outcome::Refused;
    if (r.outcome == net::TokenRefresh::Outcome::Renewed) return r.accessToken;
    if (r.outcome == net::TokenRefresh::Outcome::Refused) {
        if (!TokenStore::removeSignIn(service, refreshToken))
            foundation::Log("The ended " + name + " sign-in could not be removed from the token file");
        else
            foundation::Log("The " + name + " sign-in was ended by the service; signed out");
    }
    return std::nullopt;
}

void setReturnLinkHandler(std::function<void(const std::string& url)> handler) { returnHandler() = std::move(handler); }

void deliverReturnLink(const std::string& url) {
    // The handler is looked up when the block runs, on the main queue, not when the link arrives.
    foundation::dispatch_async(foundation::mainQueue(), [url] {
        if (auto& h = returnHandler()) h(url);
        else foundation::Log("A sign-in return arrived with no handler");
    });
}

std::unique_ptr<net::LoopbackListener> listenForReturn(const std::string& linkPrefix) {
    auto listener = std::make_unique<net::LoopbackListener>();
    bool started = listener->start([linkPrefix](const std::string& target) {
        // Only the query is kept: with prefix P, the target "/?code=c" is delivered as "P?code=c".
        auto q = target.find('?');
        deliverReturnLink(linkPrefix + (q == std::string::npos ? "" : target.substr(q)));
    });
    return started ? std::move(listener) : nullptr;
}

std::string iso8601UTC(double seconds) {
    // The cast drops the fraction, so 59.9 is written as second 59.
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace cloud
