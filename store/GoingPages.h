#pragma once
// The list of page files recorded as going: a new page's file is listed
// before it is made and struck off once its row is saved, so a file whose
// row never reached the store goes; a rewrite lists the older file it leaves
// behind; a copy of a document lists its new directory until its rows are
// saved. The launch sweep removes a listed file, and its ".original_",
// ".placeholder_" and ".crop_" siblings, or what a listed directory holds,
// only when no live row names it, then forgets the list. A file nobody
// listed is never removed on a guess. The list is the PathList
// "Documents/.pages-going".
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace goingpages {

// Any thread. False when the list could not be written: the caller must not
// make the file then.
bool record(const std::vector<std::string>& paths);
// Strikes new files off once their rows are saved (any thread).
void strikeOff(const std::vector<std::string>& paths);
// The listed paths, whole (any thread; the launch sweep reads them at
// launch); `length` gets how much of the list was read.
std::vector<std::string> recorded(std::uintmax_t* length = nullptr);
// Empties the list.
void forget();
// Forgets the first `length` bytes of the list, as `recorded` read them
// (after a sweep): paths listed since then stay listed.
void forget(std::uintmax_t length);

// The page name a file belongs to: its own name without one of the sibling
// prefixes (a view into `fileName`).
std::string_view pageNameOf(std::string_view fileName);

// What of a page file's path stays the same when its document's directory
// (named by the document's key, never used again) moves with the document
// or its folder: "<directory name>/<file name>".
std::string inDocument(std::string_view path);

// Listed paths as the launch sweep reads them (whether a live row names the
// file is the reader's to ask first).
class Listed {
public:
    explicit Listed(const std::vector<std::string>& paths = {});
    // A file is listed when it, or the page it is a sibling of, is listed in
    // its directory or in a document's directory of the same key elsewhere
    // (the document moved since), or when a directory above it is listed.
    bool has(const std::string& file) const;
    // The path or a directory above it is listed.
    bool under(std::string path) const;
    bool empty() const { return paths_.empty(); }

private:
    std::unordered_set<std::string> paths_;
    std::unordered_set<std::string> inDocuments_;  // "<document key>/<file name>"
};

}  // namespace goingpages
