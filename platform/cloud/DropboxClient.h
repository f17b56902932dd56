#pragma once
// The Dropbox client as the app reaches it: set up with the application key,
// sign-in in the browser (OAuth code flow with PKCE, the return caught on
// 127.0.0.1 and handed to the app's return-link path), the return link, the
// signed-in client with its current account, upload and download of one
// file, and unlinking. One manager is installed for the process.
//
// The HTTP manager speaks Dropbox's API v2 over libcurl; its base URLs come
// from the build config (see CloudEndpoints). Tokens live in the token file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace net {
class LoopbackListener;
}

namespace cloud {

struct DropboxAccount {
    std::string accountId;
    std::string email;
};

// What a sign-in return link said.
struct DropboxOAuthResult {
    enum class Kind { Success, Cancel, Error };
    Kind kind = Kind::Error;
    std::string accountId;         // Success
    std::string errorDescription;  // Error
};

// A signed-in client. Completions may come on any thread.
class DropboxUserClient {
public:
    virtual ~DropboxUserClient() = default;
    using AccountBlock = std::function<void(std::optional<DropboxAccount> account, const std::string& error)>;
    virtual void getCurrentAccount(AccountBlock block) = 0;

    using ProgressBlock = std::function<void(std::uint64_t sent, std::uint64_t total)>;
    using DoneBlock = std::function<void(bool ok, const std::string& error)>;
    // Uploads a local file to a Dropbox path (overwrite, autorename, mute off),
    // streamed from disk; files above the session threshold go in chunks.
    virtual void uploadFile(const std::filesystem::path& local, const std::string& remotePath, ProgressBlock progress,
                            DoneBlock done);
    // Downloads a Dropbox path into a local file (written only on success).
    virtual void downloadFile(const std::string& remotePath, const std::filesystem::path& local, DoneBlock done);
};

class DropboxClientsManager {
public:
    virtual ~DropboxClientsManager() = default;

    virtual void setupWithAppKey(const std::string& appKey) = 0;
    // The return scheme this client answers ("db-" + application key).
    virtual std::string returnScheme() const = 0;
    // Opens the authorisation page in the browser. `opened` gets the page's
    // address (without its query). False when no sign-in could start.
    virtual bool startAuthorization(std::function<void(const std::string& openedURL)> opened = nullptr);
    // A sign-in return link: false (and no completion) when the link is not
    // this client's; otherwise the completion gets the result, on any thread.
    using OAuthBlock = std::function<void(const DropboxOAuthResult& result)>;
    virtual bool handleRedirectURL(const std::string& url, OAuthBlock completion) = 0;
    // The signed-in client, or nothing (also once the service has refused
    // the client's refresh token: that sign-in is over).
    virtual std::shared_ptr<DropboxUserClient> authorizedClient() = 0;
    // Forgets the sign-in and drops the clients.
    virtual void unlinkAndResetClients() = 0;

    static DropboxClientsManager& shared();
    // nullptr: back to the HTTP manager.
    static void install(std::shared_ptr<DropboxClientsManager> manager);
};

// The real manager over HTTP.
class HttpDropboxClients : public DropboxClientsManager, public std::enable_shared_from_this<HttpDropboxClients> {
public:
    HttpDropboxClients();
    ~HttpDropboxClients() override;
    void setupWithAppKey(const std::string& appKey) override;
    std::string returnScheme() const override;
    bool startAuthorization(std::function<void(const std::string& openedURL)> opened = nullptr) override;
    bool handleRedirectURL(const std::string& url, OAuthBlock completion) override;
    std::shared_ptr<DropboxUserClient> authorizedClient() override;
    void unlinkAndResetClients() override;

    // Files above this size are uploaded in sessions of `chunkSize` bytes.
    static std::uint64_t& uploadSessionThreshold();
    static std::uint64_t& chunkSize();

private:
    class Client;
    std::string appKey_;
    mutable std::mutex mutex_;
    std::shared_ptr<Client> client_;
    std::string pendingState_, pendingVerifier_, pendingRedirect_;
    std::unique_ptr<net::LoopbackListener> listener_;
};

// Splits a sign-in return link ("db-KEY://1/connect?code=...&state=...",
// "...#access_token=...&account_id=..." or "...#error=access_denied&...")
// into its result; nothing when the link does not start with the scheme.
std::optional<DropboxOAuthResult> parseDropboxRedirect(const std::string& url, const std::string& scheme,
                                                       std::string* accessToken = nullptr, std::string* code = nullptr,
                                                       std::string* state = nullptr);

}  // namespace cloud
