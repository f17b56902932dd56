/*
 * Sends OAuth token requests as form posts and repeats a bearer request once after a 401. The two
 * token grants share postForm and go out through perform; the code exchange hands back the raw
 * answer, while the refresh sorts it into an outcome. The functions keep no state: the caller
 * stores the tokens and supplies them through the callbacks of performWithBearer.
 */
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
        // Each attempt starts from a fresh copy, so the retry carries one Authorization header,
        // not two, and token() is asked again and can return the renewed token.
        HttpRequest r = request;
        r.headers.emplace_back("Authorization", "Bearer " + token());
        return r;
    };
    auto r = perform(withToken());
    // An empty refresh function or one that returns false leaves the first 401 as the result. A
    // 401 on the second attempt also goes to the caller, so there is no loop.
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

TokenRefresh refreshAccessToken(const std::string& tokenURL, const std::string& refreshToken,
                                const std::string& clientID, const std::string& service) {
    TokenRefresh out;
    if (refreshToken.empty()) {
        foundation::Log(service + " token refresh refused: the sign-in holds no refresh token");
        out.outcome = TokenRefresh::Outcome::Refused;
        return out;
    }
    auto r = postForm(tokenURL, {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", clientID}});
    // With exceptions off, a body that is not JSON gives a discarded value; is_object() is then
    // false and the field lookups are skipped.
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (r.ok() && j.is_object() && j.contains("access_token") && j["access_token"].is_string()) {
        out.outcome = TokenRefresh::Outcome::Renewed;
        out.accessToken = j["access_token"].get<std::string>();
        return out;
    }
    // An error answer names its error in "error" (a string); only a refusal
    // of the grant itself, or of the client's right to it, ends the sign-in.
    std::string error = j.is_object() && j.contains("error") && j["error"].is_string() ? j["error"].get<std::string>() : "";
    // A 401 counts as refused whatever its body says, a 400 only with "invalid_grant". A 400 with
    // "invalid_client", a 503 or a transport error keeps the default Unanswered.
    bool refused = r.error.empty() && (r.status == 401 || (r.status == 400 && error == "invalid_grant"));
    if (refused) out.outcome = TokenRefresh::Outcome::Refused;
    foundation::Log(service + " token refresh " + (refused ? "refused: " : "failed: ") +
                    (r.error.empty() ? "HTTP " + std::to_string(r.status) + (error.empty() ? "" : " " + error) : r.error));
    return out;
}

}  // namespace net
