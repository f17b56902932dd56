#pragma once
// What the cloud clients share: the services' base URLs (build config, all
// replaced by $LUMADOC_CLOUD_BASE, so tests reach a fake server), the token
// file, and the path by which a sign-in return reaches the app.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace cloud {

struct CloudEndpoints {
    std::string dropboxAuthorize, dropboxAPI, dropboxContent;
    std::string googleAuthorize, googleToken, googleAPI;
    static CloudEndpoints current();
};

// Tokens of each service in one JSON file in the app's home, outside
// Documents (so never in a backup), readable by the user only (0600).
class TokenStore {
public:
    static std::filesystem::path path();
    static std::optional<nlohmann::json> read(const std::string& service);
    static bool write(const std::string& service, const nlohmann::json& tokens);
    static bool remove(const std::string& service);
    // Removes the service's entry when it holds this refresh token (none
    // when empty); an entry a later sign-in wrote stays.
    static bool removeSignIn(const std::string& service, const std::string& refreshToken);
};

// Renews the access token of a service's sign-in ("google", "dropbox") at
// `tokenURL`: the new token, or nothing. When the service refused the
// refresh token, or the sign-in holds none, the sign-in is over: `*ended`
// is set, its entry leaves the token file (as removeSignIn), and the caller
// forgets it as a sign-out does. When the service did not answer, or failed,
// the sign-in stays as it was.
std::optional<std::string> renewAccessToken(const std::string& service, const std::string& tokenURL,
                                            const std::string& refreshToken, const std::string& clientID,
                                            bool* ended);

// The app's handler of sign-in return links (its openURL); called on the
// main queue. Set at start-up.
void setReturnLinkHandler(std::function<void(const std::string& url)> handler);
void deliverReturnLink(const std::string& url);

// "2026-12-14T11:38:55Z".
std::string iso8601UTC(double secondsSince1970);

}  // namespace cloud
