#pragma once
// Google sign-in as the app reaches it: the client identifier set at launch,
// a sign-in in the browser (OAuth code flow with PKCE, the return caught on
// 127.0.0.1 and handed to the app's return-link path as a link of the
// return scheme), the current user, the previous sign-in restored from the
// token file, sign-out, and authorised requests that refresh an expired
// access token once.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/HttpClient.h"

namespace net {
class LoopbackListener;
}

namespace cloud {

struct GoogleUser {
    std::string userID;
    std::string email;
};

class GoogleSignIn {
public:
    static GoogleSignIn& shared();

    void setClientID(const std::string& clientID);
    std::string clientID() const;
    // The URL scheme of the sign-in return links.
    void setReturnScheme(const std::string& scheme);
    std::string returnScheme() const;

    // The answer of a sign-in: the user, or nothing with an error text
    // ("cancelled" when the user declined). On any thread.
    using SignInBlock = std::function<void(std::optional<GoogleUser> user, const std::string& error)>;
    // Opens the consent page for the scope; the answer comes to `block`.
    bool signIn(const std::string& scope, SignInBlock block);
    bool hasPreviousSignIn() const;
    // Reads the stored sign-in; answers at once.
    void restorePreviousSignIn(SignInBlock block);
    std::optional<GoogleUser> currentUser() const;
    void signOut();

    // YES when the link is a sign-in return of this client; the sign-in it
    // answers continues (code exchange and profile) in the background.
    bool handleURL(const std::string& url);

    // A request with the user's access token; a 401 refreshes it once. When
    // the service refuses the refresh token the sign-in ends as signOut
    // ends it (no current user, no previous sign-in).
    net::HttpResponse authorizedPerform(net::HttpRequest request);

    void resetForTests();

private:
    mutable std::mutex mutex_;
    std::string clientID_, returnScheme_;
    std::optional<GoogleUser> user_;
    std::string accessToken_, refreshToken_;
    std::string pendingState_, pendingVerifier_, pendingRedirect_;
    SignInBlock pendingBlock_;
    std::unique_ptr<net::LoopbackListener> listener_;
    bool refresh();
    void store();
};

}  // namespace cloud
