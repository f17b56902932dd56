#pragma once
// The Dropbox client as the app reaches it: set up with the application key,
// the sign-in return link, the authorised client and its current account,
// and unlinking. One manager is installed for the process.
//
// PLACEHOLDER: the installed manager until the backup work builds the real
// HTTP client. It understands the sign-in return link and keeps the token in
// memory only; it has no network, so asking for the current account fails.
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// A signed-in client.
class DropboxUserClient {
public:
    virtual ~DropboxUserClient() = default;
    // The account, or nothing with an error text. May answer on any thread.
    using AccountBlock = std::function<void(std::optional<DropboxAccount> account, const std::string& error)>;
    virtual void getCurrentAccount(AccountBlock block) = 0;
};

class DropboxClientsManager {
public:
    virtual ~DropboxClientsManager() = default;

    virtual void setupWithAppKey(const std::string& appKey) = 0;
    // The return scheme this client answers ("db-" + application key).
    virtual std::string returnScheme() const = 0;
    // A sign-in return link: false (and no completion) when the link is not
    // this client's; otherwise the completion gets the result, on any thread.
    using OAuthBlock = std::function<void(const DropboxOAuthResult& result)>;
    virtual bool handleRedirectURL(const std::string& url, OAuthBlock completion) = 0;
    // The signed-in client, or nothing.
    virtual std::shared_ptr<DropboxUserClient> authorizedClient() = 0;
    // Forgets the sign-in and drops the clients.
    virtual void unlinkAndResetClients() = 0;

    static DropboxClientsManager& shared();
    // nullptr: back to the placeholder.
    static void install(std::shared_ptr<DropboxClientsManager> manager);
};

// The placeholder manager (see above).
class PlaceholderDropboxClients : public DropboxClientsManager {
public:
    void setupWithAppKey(const std::string& appKey) override;
    std::string returnScheme() const override;
    bool handleRedirectURL(const std::string& url, OAuthBlock completion) override;
    std::shared_ptr<DropboxUserClient> authorizedClient() override { return client_; }
    void unlinkAndResetClients() override { client_.reset(); }

private:
    std::string appKey_;
    std::shared_ptr<DropboxUserClient> client_;
};

// Splits a sign-in return link ("db-KEY://1/connect#access_token=...&account_id=..."
// or "...#error=access_denied&error_description=...") into its result; nothing
// when the link does not start with the scheme.
std::optional<DropboxOAuthResult> parseDropboxRedirect(const std::string& url, const std::string& scheme,
                                                       std::string* accessToken = nullptr);

}  // namespace cloud
