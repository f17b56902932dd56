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

}  // namespace goingpages
