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
};

// The app's handler of sign-in return links (its openURL); called on the
// main queue. Set at start-up.
void setReturnLinkHandler(std::function<void(const std::string& url)> handler);
void deliverReturnLink(const std::string& url);

// "2026-12-14T11:38:55Z".
std::string iso8601UTC(double secondsSince1970);

}  // namespace cloud
