#pragma once
// Google sign-in as the app reaches it: the client identifier set at launch
// and the sign-in return link.
//
// PLACEHOLDER until the backup work builds the real client: it recognises
// its own return links and signs nobody in.
#include <string>

namespace cloud {

class GoogleSignIn {
public:
    static GoogleSignIn& shared();

    void setClientID(const std::string& clientID) { clientID_ = clientID; }
    const std::string& clientID() const { return clientID_; }
    // The URL scheme of the sign-in return links.
    void setReturnScheme(const std::string& scheme) { returnScheme_ = scheme; }
    const std::string& returnScheme() const { return returnScheme_; }
    // YES when the link is a sign-in return of this client.
    bool handleURL(const std::string& url) const;

private:
    std::string clientID_, returnScheme_;
};

}  // namespace cloud
