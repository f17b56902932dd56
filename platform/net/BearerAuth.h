#pragma once
// The token requests of an OAuth client, and requests with a bearer token
// that may have expired: the token is renewed once with the refresh token
// when the service answers 401.
#include <functional>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"

namespace net {

// Performs the request with "Authorization: Bearer <token()>"; on a 401 calls
// `refresh` once and, when that renewed the token, sends the request again.
HttpResponse performWithBearer(const HttpRequest& request, const std::function<std::string()>& token,
                               const std::function<bool()>& refresh);

// The authorization-code grant of a PKCE sign-in at `tokenURL`: the
// service's answer (its JSON body carries the tokens).
HttpResponse exchangeAuthorizationCode(const std::string& tokenURL, const std::string& code,
                                       const std::string& verifier, const std::string& clientID,
                                       const std::string& redirectURI);

// The refresh-token grant at `tokenURL` (form-encoded, with the client id):
// the new access token, or nothing when the service refused or did not
// answer; the failure is logged as "<service> token refresh failed: ...".
std::optional<std::string> refreshAccessToken(const std::string& tokenURL, const std::string& refreshToken,
                                              const std::string& clientID, const std::string& service);

}  // namespace net
