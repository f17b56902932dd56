/*
 * Signs in to Dropbox with an OAuth code and PKCE, and moves files over its HTTP API.
 * setupWithAppKey comes first; startAuthorization then opens the browser, and handleRedirectURL
 * checks the return, trades the code for tokens and installs a Client. The Client does its work on
 * a global queue and sends its requests through call, which can renew the access token. A refused
 * refresh token marks the Client ended, and authorizedClient drops it when next asked.
 */
#include "platform/cloud/DropboxClient.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <thread>

#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/ReturnListener.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/BearerAuth.h"
#include "platform/net/HttpClient.h"
#include "platform/net/OAuth.h"

using nlohmann::json;

namespace cloud {
namespace {

constexpr const char* kService = "dropbox";

std::shared_ptr<DropboxClientsManager>& installed() {
    static std::shared_ptr<DropboxClientsManager> m = std::make_shared<HttpDropboxClients>();
    return m;
}

// URL schemes ignore case, so a link that comes back as "DB-Key:" still matches "db-key:".
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Runs work off the caller's thread (the caller is usually the main loop).
void background(std::function<void()> work) { foundation::dispatch_async(foundation::globalQueue(), std::move(work)); }

// Prefers the transport's own error, then the service's summary: status 409 with the summary
// "path/not_found/" gives "HTTP 409 path/not_found/". A body that is not JSON leaves the bare
// status.
std::string errorText(const net::HttpResponse& r) {
    if (!r.error.empty()) return r.error;
    auto j = json::parse(r.body, nullptr, false);
    if (j.is_object() && j.contains("error_summary") && j["error_summary"].is_string())
        return "HTTP " + std::to_string(r.status) + " " + j["error_summary"].get<std::string>();
    return "HTTP " + std::to_string(r.status);
}

}  // namespace

// The default for clients without transfers: done runs at once on the caller's thread, before this
// returns.
void DropboxUserClient::uploadFile(const std::filesystem::path&, const std::string&, ProgressBlock, DoneBlock done) {
    if (done) done(false, "This client cannot upload");
}

void DropboxUserClient::downloadFile(const std::string&, const std::filesystem::path&, DoneBlock done) {
    if (done) done(false, "This client cannot download");
}

bool DropboxClientsManager::startAuthorization(std::function<void(const std::string&)>) { return false; }

DropboxClientsManager& DropboxClientsManager::shared() { return *installed(); }

void DropboxClientsManager::install(std::shared_ptr<DropboxClientsManager> manager) {
    // Null puts back a new HTTP manager, which needs its own setupWithAppKey call before it can
    // sign in.
    installed() = manager ? std::move(manager) : std::make_shared<HttpDropboxClients>();
}

std::optional<DropboxOAuthResult> parseDropboxRedirect(const std::string& url, const std::string& scheme,
                                                       std::string* accessToken, std::string* code,
                                                       std::string* state) {
    // An empty result means the link is not this app's, as opposed to a sign-in that failed.
    if (scheme.empty() || !startsWithNoCase(url, scheme + ":")) return std::nullopt;
    // The answer travels in the query or the fragment.
    std::string params;
    // The fragment wins when both are present: "?a=1#b=2" yields only b.
    if (auto hash = url.find('#'); hash != std::string::npos) params = url.substr(hash + 1);
    else if (auto q = url.find('?'); q != std::string::npos) params = url.substr(q + 1);
    auto p = net::parseQuery(params);
    // Handed out before the error check, so that a cancelled or failed return can also be matched
    // to its pending sign-in.
    if (state) *state = p["state"];
    DropboxOAuthResult r;
    if (auto e = p.find("error"); e != p.end()) {
        // access_denied means the user said no, which is reported as a cancel and not as an error.
        r.kind = e->second == "access_denied" ? DropboxOAuthResult::Kind::Cancel : DropboxOAuthResult::Kind::Error;
        r.errorDescription = p.count("error_description") ? p["error_description"] : e->second;
        return r;
    }
    auto token = p.find("access_token");
    auto c = p.find("code");
    // An empty value counts as absent, so "code=" alone ends in the error below.
    bool hasToken = token != p.end() && !token->second.empty();
    bool hasCode = c != p.end() && !c->second.empty();
    if (!hasToken && !hasCode) {
        r.kind = DropboxOAuthResult::Kind::Error;
        r.errorDescription = "The sign-in return carried no token";
        return r;
    }
    r.kind = DropboxOAuthResult::Kind::Success;
    r.accountId = p.count("account_id") ? p["account_id"] : p["uid"];
    // The out parameters are left alone when the link lacks the value; handleRedirectURL relies on
    // its strings staying empty.
    if (accessToken && hasToken) *accessToken = token->second;
    if (code && hasCode) *code = c->second;
    return r;
}

// ---- the signed-in client ----

class HttpDropboxClients::Client : public DropboxUserClient {
public:
    Client(std::string appKey, json tokens) : appKey_(std::move(appKey)), tokens_(std::move(tokens)) {}

    void getCurrentAccount(AccountBlock block) override {
        // The block holds this reference, so the client outlives the request even if the manager
        // drops it meanwhile.
        auto self = std::static_pointer_cast<Client>(shared());
        background([self, block] {
            net::HttpRequest req;
            req.method = "POST";
            req.url = CloudEndpoints::current().dropboxAPI + "/2/users/get_current_account";
            auto r = self->call(req);
            auto j = json::parse(r.body, nullptr, false);
            // A successful status with a body that is no JSON object is also a failure, reported
            // as for example "HTTP 200".
            if (!r.ok() || !j.is_object()) {
                if (block) block(std::nullopt, errorText(r));
                return;
            }
            DropboxAccount a{j.value("account_id", ""), j.value("email", "")};
            if (block) block(a, "");
        });
    }

    void uploadFile(const std::filesystem::path& local, const std::string& remotePath, ProgressBlock progress,
                    DoneBlock done) override {
        auto self = std::static_pointer_cast<Client>(shared());
        background([self, local, remotePath, progress, done] {
            std::string error;
            bool ok = self->upload(local, remotePath, progress, &error);
            if (done) done(ok, error);
        });
    }

    void downloadFile(const std::string& remotePath, const std::filesystem::path& local, DoneBlock done) override {
        auto self = std::static_pointer_cast<Client>(shared());
        background([self, remotePath, local, done] {
            // The body goes to a neighbouring ".download" file and is renamed only after success,
            // so a failed request leaves an existing local file as it was.
            auto part = local;
            part += ".download";
            net::HttpRequest req;
            req.method = "POST";
            req.url = CloudEndpoints::current().dropboxContent + "/2/files/download";
            req.headers = {{"Dropbox-API-Arg", json{{"path", remotePath}}.dump()}};
            req.responseFile = part;
            auto r = self->call(req);
            // The error_code form keeps a failed rename from throwing on the queue; it is reported
            // through done instead.
            std::error_code ec;
            if (r.ok()) std::filesystem::rename(part, local, ec);
            if (!r.ok() || ec) foundation::files::removeAll(part);
            if (done) done(r.ok() && !ec, r.ok() ? (ec ? ec.message() : "") : errorText(r));
        });
    }

    std::shared_ptr<DropboxUserClient> shared() { return self_.lock(); }
    // Weak, because an owning pointer to itself would keep the client alive for good. Whoever
    // creates a Client must set this right after make_shared, since the public calls get their
    // reference from it.
    std::weak_ptr<DropboxUserClient> self_;
    // The service refused the refresh token: the manager drops this client.
    bool ended() const { return ended_; }

private:
    std::string accessToken() {
        // Requests can run at the same time on the global queue, so tokens_ is read and changed
        // under this lock.
        std::lock_guard lock(mutex_);
        return tokens_.value("access_token", "");
    }

    // Swaps an expired access token for a new one with the refresh token;
    // a refused refresh token ends this client's sign-in.
    bool refresh() {
        std::string refreshToken;
        {
            // Copied in a short block so that the lock is not held during the network request;
            // accessToken stays usable meanwhile.
            std::lock_guard lock(mutex_);
            refreshToken = tokens_.value("refresh_token", "");
        }
        bool ended = false;
        auto token = renewAccessToken(kService, CloudEndpoints::current().dropboxAPI + "/oauth2/token", refreshToken,
                                      appKey_, &ended);
        // Only ever set, never cleared: an ended client does not recover, and a new sign-in makes
        // a new one.
        if (ended) ended_ = true;
        // Also taken when the service did not answer; the stored tokens then stay for a later try.
        if (!token) return false;
        std::lock_guard lock(mutex_);
        // Only the access token changes; the refresh token and account id are written back as they
        // were.
        tokens_["access_token"] = *token;
        TokenStore::write(kService, tokens_);
        return true;
    }

    // The bearer helper gets the token through callbacks, not as a value, so it can ask again
    // after refresh has replaced it.
    net::HttpResponse call(const net::HttpRequest& req) {
        return net::performWithBearer(req, [this] { return accessToken(); }, [this] { return refresh(); });
    }

    // Runs to the end on the calling thread. A false result comes with a text in *error, which
    // must not be null.
    bool upload(const std::filesystem::path& local, const std::string& remotePath, const ProgressBlock& progress,
                std::string* error) {
        // Read once; the chunk bounds and the progress totals below all rest on this size.
        auto size = foundation::files::fileSize(local);
        if (!size) {
            *error = "the file to upload cannot be read";
            return false;
        }
        const auto content = CloudEndpoints::current().dropboxContent;
        // The same commit data serves both ways: as the whole argument of a single upload, or
        // inside the finish request of a session.
        json commit{{"path", remotePath},
                    {"mode", "overwrite"},
                    {"autorename", true},
                    {"client_modified", iso8601UTC(foundation::Clock::now().secondsSince1970)},
                    {"mute", false}};
        // Each request names the whole local file; the session requests narrow it with bodyLength
        // and bodyOffset.
        auto base = [&](const std::string& path, const json& arg) {
            net::HttpRequest req;
            req.method = "POST";
            req.url = content + path;
            req.headers = {{"Dropbox-API-Arg", arg.dump()}, {"Content-Type", "application/octet-stream"}};
            req.bodyFile = local;
            return req;
        };
        // The limit is inclusive: with the default, a file of exactly 150 MiB goes in one request.
        // An empty file always does.
        if (*size <= uploadSessionThreshold()) {
            auto req = base("/2/files/upload", commit);
            req.uploadProgress = progress;
            auto r = call(req);
            if (!r.ok()) *error = errorText(r);
            return r.ok();
        }
        // Upload sessions: start with the first chunk, append the rest, finish.
        const std::uint64_t chunk = std::max<std::uint64_t>(chunkSize(), 1);
        // Both the length of the first chunk and the count of bytes sent. With 64 MiB chunks, a
        // 200 MiB file starts with 64, appends at 64, 128 and 192, and finishes at 200.
        std::uint64_t offset = std::min(chunk, *size);
        auto req = base("/2/files/upload_session/start", json{{"close", false}});
        req.bodyLength = offset;
        // The request's own total is ignored and the file's size passed on, so the caller sees one
        // progress over all chunks.
        req.uploadProgress = [&](std::uint64_t now, std::uint64_t) {
            if (progress) progress(now, *size);
        };
        auto r = call(req);
        auto j = json::parse(r.body, nullptr, false);
        // Without a session id there is nothing to append to, so the upload stops here.
        if (!r.ok() || !j.is_object() || !j.contains("session_id")) {
            *error = errorText(r);
            return false;
        }
        std::string session = j["session_id"];
        while (offset < *size) {
            // The last chunk is what remains: at 192 of 200 MiB, n is 8 MiB.
            std::uint64_t n = std::min(chunk, *size - offset);
            auto append = base("/2/files/upload_session/append_v2",
                               json{{"cursor", {{"session_id", session}, {"offset", offset}}}, {"close", false}});
            append.bodyOffset = offset;
            append.bodyLength = n;
            // The base for this chunk's progress: at 64 MiB with 10 MiB sent, the caller is told
            // 74 MiB.
            std::uint64_t at = offset;
            append.uploadProgress = [&, at](std::uint64_t now, std::uint64_t) {
                if (progress) progress(at + now, *size);
            };
            auto a = call(append);
            if (!a.ok()) {
                *error = errorText(a);
                // Leaves without the finish request, so the commit with the target path is not
                // sent.
                return false;
            }
            // Advances only after success, as the service compares the cursor's offset with the
            // bytes it has received.
            offset += n;
        }
        // Carries no file bytes. offset equals the file size by now, and the commit gives the
        // session its path.
        auto finish = base("/2/files/upload_session/finish",
                           json{{"cursor", {{"session_id", session}, {"offset", offset}}}, {"commit", commit}});
        finish.bodyOffset = offset;
        finish.bodyLength = 0;
        auto f = call(finish);
        if (!f.ok()) *error = errorText(f);
        return f.ok();
    }

    std::string appKey_;
    std::mutex mutex_;
    json tokens_;
    // Atomic because refresh sets it on a queue thread while the manager reads it under a
    // different mutex.
    std::atomic<bool> ended_{false};
};

// ---- the manager ----

HttpDropboxClients::HttpDropboxClients() = default;
HttpDropboxClients::~HttpDropboxClients() = default;

// Returned by reference so that the limit can be changed at run time; uploadSessionThreshold
// starts at 150 MiB.
std::uint64_t& HttpDropboxClients::uploadSessionThreshold() {
    static std::uint64_t v = 150ull * 1024 * 1024;
    return v;
}

std::uint64_t& HttpDropboxClients::chunkSize() {
    static std::uint64_t v = 64ull * 1024 * 1024;
    return v;
}

void HttpDropboxClients::setupWithAppKey(const std::string& appKey) {
    std::lock_guard lock(mutex_);
    appKey_ = appKey;
    // Dropped first, so that a new key without stored tokens leaves no client of the old key
    // behind.
    client_.reset();
    // An expired access token is good enough here, since the client can renew it during a call.
    if (auto tokens = TokenStore::read(kService); tokens && tokens->is_object() && tokens->contains("access_token")) {
        client_ = std::make_shared<Client>(appKey_, *tokens);
        client_->self_ = client_;
    }
}

// Empty until a key is set, which makes startAuthorization return false and handleRedirectURL
// ignore links.
std::string HttpDropboxClients::returnScheme() const {
    std::lock_guard lock(mutex_);
    return appKey_.empty() ? "" : "db-" + appKey_;
}

bool HttpDropboxClients::startAuthorization(std::function<void(const std::string&)> opened) {
    // returnScheme locks mutex_ itself, so it has to be called outside the locked block below.
    std::string scheme = returnScheme();
    if (scheme.empty()) return false;
    auto listener = listenForReturn(scheme + "://1/connect");
    if (!listener) return false;
    auto pkce = net::PKCE::make();
    std::string url;
    {
        std::lock_guard lock(mutex_);
        // A new attempt overwrites the pending one, so a late return from an earlier browser page
        // no longer matches.
        pendingState_ = net::randomToken(16);
        pendingVerifier_ = pkce.verifier;
        // Kept because OAuth wants the code exchange to repeat the redirect URI of the
        // authorization request.
        pendingRedirect_ = listener->redirectURI();
        url = CloudEndpoints::current().dropboxAuthorize + "/oauth2/authorize?" +
              net::formEncode({{"client_id", appKey_},
                               {"response_type", "code"},
                               {"token_access_type", "offline"},
                               {"code_challenge", pkce.challenge},
                               {"code_challenge_method", "S256"},
                               {"redirect_uri", pendingRedirect_},
                               {"state", pendingState_}});
        // Only one listener is held at a time; the earlier attempt's stops before it is replaced.
        if (listener_) listener_->stop();
        listener_ = std::move(listener);
    }
    // Called after the lock is released, so the callback may use the manager. It gets the redacted
    // URL, while the browser gets the full one.
    if (opened) opened(net::redactedURL(url));
    return net::openInBrowser(url);
}

// True means the link was this app's, even if the sign-in failed. completion runs before the
// return for a rejected answer, and later on the queue once a code is exchanged.
bool HttpDropboxClients::handleRedirectURL(const std::string& url, OAuthBlock completion) {
    std::string code, state, token;
    auto result = parseDropboxRedirect(url, returnScheme(), &token, &code, &state);
    if (!result) return false;
    std::string verifier, redirect, key;
    bool expected;
    {
        std::lock_guard lock(mutex_);
        // Only the answer to the sign-in this app started counts.
        expected = !pendingState_.empty() && state == pendingState_;
        verifier = pendingVerifier_;
        redirect = pendingRedirect_;
        key = appKey_;
        // Each state works once, so the same link opened a second time is rejected. A cancel that
        // matches also ends the attempt.
        if (expected) {
            pendingState_.clear();
            pendingVerifier_.clear();
        }
    }
    // A return that carries only a token is rejected too, because this flow asks for a code. A
    // cancel or error keeps its own description.
    if (result->kind != DropboxOAuthResult::Kind::Success || !expected || code.empty()) {
        if (result->kind == DropboxOAuthResult::Kind::Success) {
            result->kind = DropboxOAuthResult::Kind::Error;
            result->errorDescription = "The sign-in return does not answer a sign-in of this app";
        }
        if (completion) completion(*result);
        return true;
    }
    // Weak, so a running exchange does not keep the manager alive. It needs the manager to be
    // owned by a shared_ptr, as installed() does.
    std::weak_ptr<HttpDropboxClients> me = weak_from_this();
    background([me, code, verifier, redirect, key, completion] {
        auto r = net::exchangeAuthorizationCode(CloudEndpoints::current().dropboxAPI + "/oauth2/token", code, verifier,
                                                key, redirect);
        auto j = json::parse(r.body, nullptr, false);
        DropboxOAuthResult out;
        auto self = me.lock();
        if (!self || !r.ok() || !j.is_object() || !j.contains("access_token")) {
            out.kind = DropboxOAuthResult::Kind::Error;
            out.errorDescription = "The sign-in code was not accepted: " + errorText(r);
        } else {
            // Missing optional fields become empty strings, so later reads find a string there.
            json tokens{{"access_token", j["access_token"]},
                        {"refresh_token", j.value("refresh_token", "")},
                        {"account_id", j.value("account_id", "")}};
            // Failure is only logged: the client is still installed below and the sign-in works
            // for this run.
            if (!TokenStore::write(kService, tokens)) foundation::Log("The Dropbox sign-in could not be stored");
            auto client = std::make_shared<Client>(key, tokens);
            // Set before the client is published, so that no caller can get one without it.
            client->self_ = client;
            {
                // The lock ends before completion runs, so the callback can ask for
                // authorizedClient.
                std::lock_guard lock(self->mutex_);
                self->client_ = client;
            }
            out.kind = DropboxOAuthResult::Kind::Success;
            out.accountId = tokens["account_id"];
        }
        if (completion) completion(out);
    });
    return true;
}

// Null means signed out. Ask again for each piece of work, since an ended client is dropped only
// here and not at the refusal itself.
std::shared_ptr<DropboxUserClient> HttpDropboxClients::authorizedClient() {
    std::lock_guard lock(mutex_);
    if (client_ && client_->ended()) client_.reset();  // its tokens left the token file with the refusal
    return client_;
}

void HttpDropboxClients::unlinkAndResetClients() {
    std::lock_guard lock(mutex_);
    // Work already on the queue holds its own reference, so this does not cancel it.
    client_.reset();
    TokenStore::remove(kService);
}

}  // namespace cloud
