/*
 * Builds the two printed forms of an error from its fields, with one helper that turns the values
 * of the extra information into text.
 */
#include "platform/coredata/Error.h"

namespace coredata {

namespace {
std::string text(const foundation::Value& v) {
    if (v.isString()) return *v.string();
    return v.asString();
}
}  // namespace

std::string Error::description() const {
    std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + message + "\"";
    if (!userInfo.empty()) {
        out += " UserInfo={";
        bool first = true;
        for (const auto& [k, v] : userInfo) {
            // The separator goes before each entry but the first: a=1 and b=2 print as a=1, b=2.
            out += (first ? "" : ", ") + k + "=" + text(v);
            first = false;
        }
        out += "}";
    }
    return out;
}

std::string Error::userInfoDescription() const {
    std::string out = "{";
    for (const auto& [k, v] : userInfo) out += " " + k + " = " + text(v) + ";";
    // An empty dictionary prints {}, one entry prints { k = v; }.
    return out + (userInfo.empty() ? "}" : " }");
}

}  // namespace coredata
