#include "platform/cloud/DropboxClient.h"

#include <map>

namespace cloud {
namespace {

std::shared_ptr<DropboxClientsManager>& installed() {
    static std::shared_ptr<DropboxClientsManager> m = std::make_shared<PlaceholderDropboxClients>();
    return m;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else if (s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> parameters(const std::string& text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            if (eq == std::string::npos) out[percentDecode(pair)] = "";
            else out[percentDecode(pair.substr(0, eq))] = percentDecode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return out;
}

// A client signed in by the placeholder: it has a token but no network.
class PlaceholderUserClient : public DropboxUserClient {
public:
    void getCurrentAccount(AccountBlock block) override {
        if (block) block(std::nullopt, "The Dropbox client is not available in this build");
    }
};

}  // namespace

DropboxClientsManager& DropboxClientsManager::shared() { return *installed(); }

void DropboxClientsManager::install(std::shared_ptr<DropboxClientsManager> manager) {
    installed() = manager ? std::move(manager) : std::make_shared<PlaceholderDropboxClients>();
}

std::optional<DropboxOAuthResult> parseDropboxRedirect(const std::string& url, const std::string& scheme,
                                                       std::string* accessToken) {
    if (scheme.empty()) return std::nullopt;
    std::string prefix = scheme + ":";
    if (url.size() < prefix.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return std::nullopt;
    // The answer travels in the fragment; some returns put it in the query.
    std::string params;
    if (auto hash = url.find('#'); hash != std::string::npos) params = url.substr(hash + 1);
    else if (auto q = url.find('?'); q != std::string::npos) params = url.substr(q + 1);
    auto p = parameters(params);
    DropboxOAuthResult r;
    if (auto e = p.find("error"); e != p.end()) {
        r.kind = e->second == "access_denied" ? DropboxOAuthResult::Kind::Cancel : DropboxOAuthResult::Kind::Error;
        r.errorDescription = p.count("error_description") ? p["error_description"] : e->second;
        return r;
    }
    auto token = p.find("access_token");
    if (token == p.end() || token->second.empty()) {
        r.kind = DropboxOAuthResult::Kind::Error;
        r.errorDescription = "The sign-in return carried no token";
        return r;
    }
    r.kind = DropboxOAuthResult::Kind::Success;
    r.accountId = p.count("account_id") ? p["account_id"] : p["uid"];
    if (accessToken) *accessToken = token->second;
    return r;
}

void PlaceholderDropboxClients::setupWithAppKey(const std::string& appKey) { appKey_ = appKey; }

std::string PlaceholderDropboxClients::returnScheme() const { return appKey_.empty() ? "" : "db-" + appKey_; }

bool PlaceholderDropboxClients::handleRedirectURL(const std::string& url, OAuthBlock completion) {
    std::string token;
    auto result = parseDropboxRedirect(url, returnScheme(), &token);
    if (!result) return false;
    if (result->kind == DropboxOAuthResult::Kind::Success) client_ = std::make_shared<PlaceholderUserClient>();
    if (completion) completion(*result);
    return true;
}

}  // namespace cloud
