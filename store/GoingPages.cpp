#include "store/GoingPages.h"

#include "store/PathList.h"

namespace goingpages {
namespace {
const PathList& list() {
    static const PathList l(".pages-going");
    return l;
}
}  // namespace

bool record(const std::vector<std::string>& paths) { return list().record(paths); }

void strikeOff(const std::vector<std::string>& paths) { list().strikeOff(paths); }

std::vector<std::string> recorded(std::uintmax_t* length) { return list().recorded(length); }

void forget() { list().forget(); }

void forget(std::uintmax_t length) { list().forget(length); }

std::string_view pageNameOf(std::string_view fileName) {
    for (std::string_view prefix : {".original_", ".placeholder_", ".crop_"})
        if (fileName.size() > prefix.size() && fileName.starts_with(prefix)) return fileName.substr(prefix.size());
    return fileName;
}

std::string inDocument(std::string_view path) {
    auto last = [](std::string_view p) {
        const auto slash = p.rfind('/');
        return slash == std::string_view::npos ? p : p.substr(slash + 1);
    };
    const auto slash = path.rfind('/');
    const auto directory = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    return std::string(last(directory)) + "/" + std::string(last(path));
}

}  // namespace goingpages
