#include "platform/net/BearerAuth.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Log.h"
#include "platform/net/OAuth.h"

namespace net {

namespace {
HttpResponse postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
    HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    req.body = formEncode(fields);
    return perform(req);
}
}  // namespace

HttpResponse performWithBearer(const HttpRequest& request, const std::function<std::string()>& token,
                               const std::function<bool()>& refresh) {
    auto withToken = [&] {
        HttpRequest r = request;
        r.headers.emplace_back("Authorization", "Bearer " + token());
        return r;
    };
    auto r = perform(withToken());
    if (r.status == 401 && refresh && refresh()) r = perform(withToken());
    return r;
}

HttpResponse exchangeAuthorizationCode(const std::string& tokenURL, const std::string& code,
                                       const std::string& verifier, const std::string& clientID,
                                       const std::string& redirectURI) {
    return postForm(tokenURL, {{"grant_type", "authorization_code"},
                               {"code", code},
                               {"code_verifier", verifier},
                               {"client_id", clientID},
                               {"redirect_uri", redirectURI}});
}

std::optional<std::string> refreshAccessToken(const std::string& tokenURL, const std::string& refreshToken,
                                              const std::string& clientID, const std::string& service) {
    if (refreshToken.empty()) return std::nullopt;
    auto r = postForm(tokenURL, {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", clientID}});
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (!r.ok() || !j.is_object() || !j.contains("access_token") || !j["access_token"].is_string()) {
        foundation::Log(service + " token refresh failed: " +
                        (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
        return std::nullopt;
    }
    return j["access_token"].get<std::string>();
}

}  // namespace net
