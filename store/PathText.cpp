/*
 * Splits a path at its last '/' purely as text, without asking the disk: "a/b/" gives "" and
 * "a/b".
 */
#include "store/PathText.h"

namespace pathtext {

std::string lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string directoryOf(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

}  // namespace pathtext
