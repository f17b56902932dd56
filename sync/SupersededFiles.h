#pragma once
// Files follow the rows: when another device's row replaces a page's files
// here (a rotation, a filter, a retake, a crop or a signature gave the page a
// new name) or moves them (its document moved, its folder renamed), the
// local files the older row named are superseded. They are known while the
// older row is still at hand: before an import writes values over it that
// change where its files lie (or removes it), and the local rows before the
// switch-on empties the local store. An import records them as going at
// once (the launch sweep may come before the pass after the import; it
// removes a listed file only when no live row names it). Once the newer
// rows are in they are settled: a file a live row of either store still
// names stays; one that a live row now names at another place (the same
// document directory and name) moves there when nothing is there yet; every
// other one is recorded as going, so the launch sweep removes it (with its
// siblings, unless a live row names one of them). Main thread.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace coredata {
class ManagedObject;
}

namespace supersededfiles {

// Listens to the imports of the mirrored store (once; later calls do nothing).
void listen();
// The local files a row names now (a page's files, a document's pages', a
// folder's documents' to any depth), when the incoming values (none: the
// row goes) change where they lie.
void remember(const std::shared_ptr<coredata::ManagedObject>& row,
              const std::vector<std::pair<std::string, foundation::Value>>* incoming);
// The local store's live pages' files (before the switch-on empties it).
void rememberLocalPages();
// Settles what was remembered (see above); the number of files moved or
// recorded as going. The iCloud folder's copies of the files that no live
// row names any more are listed as going (recordCopiesGoing). A folder that
// another device deleted, renamed or moved leaves its local directory at
// once, so its name is free for a new folder: the files there that are
// recorded as going and named by no live row go, then the directories left
// empty; anything else there (the user's own files, a file nobody recorded)
// keeps it.
size_t settle();

// The local files a row names now: a page's files, a document's pages', a
// folder's documents' to any depth.
std::vector<std::string> filesOf(const std::shared_ptr<coredata::ManagedObject>& row);

// The iCloud folder's copies that go, listed by the local path each copies
// ("Documents/.icloud-copies-going"): the copies a change made here while
// iCloud was off left behind (pages deleted, documents moved, folders
// renamed), those of a library a restore replaced, and those of files other
// devices' rows superseded. Only what a change this device made or heard of
// names is listed: the iCloud folder may hold files of rows not heard of yet.
void recordCopiesGoing(const std::vector<std::string>& localPaths);
// With iCloud on (main thread, once the rows are merged): each listed copy
// that no live row names goes, with the directories it leaves empty; one a
// live row names stays. The number of copies removed.
size_t takeCopiesGoing();

}  // namespace supersededfiles
