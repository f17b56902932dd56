#include "platform/cloud/GoogleSignIn.h"

#include <cctype>

namespace cloud {

GoogleSignIn& GoogleSignIn::shared() {
    static GoogleSignIn g;
    return g;
}

bool GoogleSignIn::handleURL(const std::string& url) const {
    if (returnScheme_.empty() || url.size() <= returnScheme_.size() || url[returnScheme_.size()] != ':') return false;
    for (size_t i = 0; i < returnScheme_.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != std::tolower(static_cast<unsigned char>(returnScheme_[i])))
            return false;
    return true;
}

}  // namespace cloud
