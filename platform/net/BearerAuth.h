#pragma once
// The token requests of an OAuth client, and requests with a bearer token
// that may have expired: the token is renewed once with the refresh token
// when the service answers 401.
#include <functional>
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

// What a refresh-token grant came to.
struct TokenRefresh {
    enum class Outcome {
        Renewed,     // `accessToken` holds the new token
        Refused,     // the service answered that the refresh token is no good
                     // (400 "invalid_grant", or 401), or there is none to offer:
                     // the sign-in cannot go on
        Unanswered,  // no answer, or one that says nothing of the token (5xx,
                     // another error, a body without a token): the sign-in stands
    };
    Outcome outcome = Outcome::Unanswered;
    std::string accessToken;
};

// The refresh-token grant at `tokenURL` (form-encoded, with the client id).
// A refusal is logged as "<service> token refresh refused: ...", another
// failure as "<service> token refresh failed: ...".
TokenRefresh refreshAccessToken(const std::string& tokenURL, const std::string& refreshToken,
                                const std::string& clientID, const std::string& service);

}  // namespace net
