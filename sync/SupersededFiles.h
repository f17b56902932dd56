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
// recorded as going.
size_t settle();

}  // namespace supersededfiles
