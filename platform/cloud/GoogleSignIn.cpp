/*
 * Runs the browser sign-in and keeps the resulting tokens and user in one process-wide object.
 * signIn records the pending attempt and opens the consent page, handleURL matches the return link
 * to that attempt and finishes it on a background queue, and authorizedPerform then uses the
 * tokens, renewing them through refresh. The client identifier and return scheme must be set
 * before signIn. One mutex guards all fields; it is released before network requests and before a
 * caller's block runs.
 */
#include "platform/cloud/GoogleSignIn.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "platform/cloud/CloudSupport.h"
#include "platform/cloud/ReturnListener.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/net/BearerAuth.h"
#include "platform/net/OAuth.h"

using nlohmann::json;

namespace cloud {
namespace {

constexpr const char* kService = "google";

std::string httpError(const net::HttpResponse& r) {
    return r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error;
}

}  // namespace

GoogleSignIn& GoogleSignIn::shared() {
    static GoogleSignIn g;
    return g;
}

void GoogleSignIn::setClientID(const std::string& clientID) {
    std::lock_guard lock(mutex_);
    clientID_ = clientID;
}

std::string GoogleSignIn::clientID() const {
    std::lock_guard lock(mutex_);
    return clientID_;
}

void GoogleSignIn::setReturnScheme(const std::string& scheme) {
    std::lock_guard lock(mutex_);
    returnScheme_ = scheme;
}

std::string GoogleSignIn::returnScheme() const {
    std::lock_guard lock(mutex_);
    return returnScheme_;
}

// Without a return scheme or a listener this gives false before touching the pending attempt, and
// the block is not called.
bool GoogleSignIn::signIn(const std::string& scope, SignInBlock block) {
    std::string scheme = returnScheme();
    if (scheme.empty()) return false;
    // The listener has to exist before the page address is built, because the redirect address
    // comes from it. A scheme "myapp" makes it hand back links starting "myapp:/oauth2redirect",
    // which handleURL recognises.
    auto listener = listenForReturn(scheme + ":/oauth2redirect");
    if (!listener) return false;
    auto pkce = net::PKCE::make();
    std::string url;
    {
        // A second sign-in replaces the pending one: the earlier page's state no longer matches,
        // and its block is dropped without a call.
        std::lock_guard lock(mutex_);
        pendingState_ = net::randomToken(16);
        pendingVerifier_ = pkce.verifier;
        pendingRedirect_ = listener->redirectURI();
        pendingBlock_ = std::move(block);
        url = CloudEndpoints::current().googleAuthorize + "/o/oauth2/v2/auth?" +
              net::formEncode({{"client_id", clientID_},
                               {"response_type", "code"},
                               {"scope", "openid email " + scope},
                               {"code_challenge", pkce.challenge},
                               {"code_challenge_method", "S256"},
                               {"redirect_uri", pendingRedirect_},
                               {"state", pendingState_}});
        if (listener_) listener_->stop();
        listener_ = std::move(listener);
    }
    return net::openInBrowser(url);
}

// True means only that the link has this client's scheme, even when it is ignored or the sign-in
// fails; the outcome goes to the block.
bool GoogleSignIn::handleURL(const std::string& url) {
    std::string scheme = returnScheme();
    // The length test makes the index valid. With scheme "abc", the link "abc" is too short,
    // "abcd:/x" has 'd' where the colon belongs, and "abc:/x" passes.
    if (scheme.empty() || url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
    // URL schemes ignore case. The casts matter because tolower is undefined for negative char
    // values.
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != std::tolower(static_cast<unsigned char>(scheme[i])))
            return false;
    auto q = url.find('?');
    auto params = net::parseQuery(q == std::string::npos ? "" : url.substr(q + 1));
    SignInBlock block;
    std::string verifier, redirect, client;
    {
        std::lock_guard lock(mutex_);
        // The empty test comes first because a link without a state yields "", which would
        // otherwise equal the cleared state when no sign-in is pending.
        if (pendingState_.empty() || params["state"] != pendingState_) {
            foundation::Log("A Google sign-in return that answers no sign-in of this app was ignored");
            return true;
        }
        // Taking the block and clearing the state under one lock lets an attempt be answered once;
        // the same link delivered again is ignored.
        block = std::move(pendingBlock_);
        pendingBlock_ = nullptr;
        verifier = pendingVerifier_;
        redirect = pendingRedirect_;
        client = clientID_;
        pendingState_.clear();
        pendingVerifier_.clear();
    }
    if (params.count("error") || params["code"].empty()) {
        std::string e = params.count("error") ? params["error"] : "no code";
        if (block) block(std::nullopt, e == "access_denied" ? "cancelled" : e);
        return true;
    }
    std::string code = params["code"];
    // The exchange works on copies, since a new signIn may overwrite the pending fields meanwhile.
    foundation::dispatch_async(foundation::globalQueue(), [this, code, verifier, redirect, client, block] {
        auto r = net::exchangeAuthorizationCode(CloudEndpoints::current().googleToken + "/token", code, verifier, client,
                                                redirect);
        auto j = json::parse(r.body, nullptr, false);
        if (!r.ok() || !j.is_object() || !j.contains("access_token")) {
            if (block) block(std::nullopt, "The sign-in code was not accepted: " + httpError(r));
            return;
        }
        {
            // The tokens must be in place before the profile request, because authorizedPerform
            // reads the access token from this object.
            std::lock_guard lock(mutex_);
            accessToken_ = j["access_token"];
            refreshToken_ = j.value("refresh_token", "");
        }
        net::HttpRequest info;
        info.url = CloudEndpoints::current().googleAPI + "/oauth2/v3/userinfo";
        auto u = authorizedPerform(info);
        auto uj = json::parse(u.body, nullptr, false);
        if (!u.ok() || !uj.is_object()) {
            if (block) block(std::nullopt, "The profile could not be read: " + httpError(u));
            return;
        }
        GoogleUser user{uj.value("sub", ""), uj.value("email", "")};
        {
            std::lock_guard lock(mutex_);
            user_ = user;
            store();
        }
        if (block) block(user, "");
    });
    return true;
}

// The caller must hold mutex_, which is not recursive, so this does not lock it. Without a user
// the "user" key is left out, and such a file does not count as a previous sign-in. A failed write
// is logged and the sign-in stays in memory.
void GoogleSignIn::store() {
    json j{{"access_token", accessToken_}, {"refresh_token", refreshToken_}};
    if (user_) j["user"] = {{"sub", user_->userID}, {"email", user_->email}};
    if (!TokenStore::write(kService, j)) foundation::Log("The Google sign-in could not be stored");
}

bool GoogleSignIn::hasPreviousSignIn() const {
    auto t = TokenStore::read(kService);
    return t && t->is_object() && t->contains("user") && t->contains("refresh_token");
}

// Works from the token file alone and calls the block on the caller's thread before returning. The
// restored access token may have expired; the first authorised request then renews it.
void GoogleSignIn::restorePreviousSignIn(SignInBlock block) {
    auto t = TokenStore::read(kService);
    if (!t || !t->is_object() || !t->contains("user")) {
        if (block) block(std::nullopt, "no previous sign-in");
        return;
    }
    GoogleUser user{(*t)["user"].value("sub", ""), (*t)["user"].value("email", "")};
    {
        std::lock_guard lock(mutex_);
        accessToken_ = t->value("access_token", "");
        refreshToken_ = t->value("refresh_token", "");
        user_ = user;
    }
    if (block) block(user, "");
}

std::optional<GoogleUser> GoogleSignIn::currentUser() const {
    std::lock_guard lock(mutex_);
    return user_;
}

// Memory and file are cleared under the same lock, so a store() on another thread cannot fall
// between the two.
void GoogleSignIn::signOut() {
    std::lock_guard lock(mutex_);
    user_.reset();
    accessToken_.clear();
    refreshToken_.clear();
    TokenStore::remove(kService);
}

// Sends a copy of the refresh token with the lock released, then compares that copy with the
// current one. If "A" is refused after a new sign-in brought "B", they differ and the new sign-in
// is kept.
bool GoogleSignIn::refresh() {
    std::string refreshToken, client;
    {
        std::lock_guard lock(mutex_);
        refreshToken = refreshToken_;
        client = clientID_;
    }
    bool ended = false;
    auto token = renewAccessToken(kService, CloudEndpoints::current().googleToken + "/token", refreshToken, client, &ended);
    std::lock_guard lock(mutex_);
    if (token) {
        accessToken_ = *token;
        store();
        return true;
    }
    // The service ended this sign-in; one made since stays.
    if (ended && refreshToken_ == refreshToken) {
        user_.reset();
        accessToken_.clear();
        refreshToken_.clear();
    }
    return false;
}

// The token is fetched through a callback rather than passed as a value, so a retry after refresh
// picks up the new one. Both callbacks lock mutex_, so callers must not hold it.
net::HttpResponse GoogleSignIn::authorizedPerform(net::HttpRequest request) {
    return net::performWithBearer(
        request,
        [this] {
            std::lock_guard lock(mutex_);
            return accessToken_;
        },
        [this] { return refresh(); });
}

// Leaves the client identifier, the return scheme and the token file as they are, and drops a
// pending block without calling it.
void GoogleSignIn::resetForTests() {
    std::lock_guard lock(mutex_);
    user_.reset();
    accessToken_.clear();
    refreshToken_.clear();
    pendingState_.clear();
    pendingBlock_ = nullptr;
    if (listener_) listener_->stop();
    listener_.reset();
}

}  // namespace cloud
