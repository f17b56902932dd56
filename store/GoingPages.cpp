/*
 * Passes the list calls straight to one PathList, built on first use, and matches files against a
 * copy of its paths in memory. A Listed built from what recorded returned does not see paths added
 * afterwards.
 */
#include "store/GoingPages.h"

#include "store/KeyForm.h"
#include "store/PathList.h"
#include "store/PathText.h"

namespace goingpages {

using pathtext::directoryOf;
using pathtext::lastComponent;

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
    // The strict size test leaves a file named just ".crop_" whole, so only an empty name gives an
    // empty result.
    for (std::string_view prefix : {".original_", ".placeholder_", ".crop_"})
        if (fileName.size() > prefix.size() && fileName.starts_with(prefix)) return fileName.substr(prefix.size());
    return fileName;
}

std::string inDocument(std::string_view path) { return lastComponent(directoryOf(path)) + "/" + lastComponent(path); }

Listed::Listed(const std::vector<std::string>& paths) : paths_(paths.begin(), paths.end()) {
    for (const auto& path : paths)
        if (auto dir = directoryOf(path); isKeyForm(lastComponent(dir)))
            inDocuments_.insert(inDocument(path));
}

bool Listed::has(const std::string& file) const {
    if (paths_.empty()) return false;
    const std::string name = lastComponent(file), page(pageNameOf(name));
    const std::string dir = directoryOf(file), docDir = lastComponent(dir);
    // A listed "/a/K/p", with K in key form, also matches "/b/K/.crop_p": the page name is "p" and
    // "K/p" is in inDocuments_. In a directory not in key form, only the full path counts here.
    for (const auto& n : {name, page})
        if (paths_.contains(dir + "/" + n) || (isKeyForm(docDir) && inDocuments_.contains(docDir + "/" + n)))
            return true;
    return under(dir);
}

bool Listed::under(std::string path) const {
    if (paths_.empty()) return false;
    // Climbing by whole components makes a listed "/a/K" cover "/a/K/p" but not "/a/K2/p".
    for (; !path.empty(); path = directoryOf(path))
        if (paths_.contains(path)) return true;
    return false;
}

}  // namespace goingpages
