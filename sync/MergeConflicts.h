#pragma once
// What the row merge of the local store into the mirrored one does where the
// newer date alone would leave a shell: a document alive without its pages,
// or a folder alive without the documents it held.
//
// A deletion made on another device meets a change made here (while iCloud
// was off) to the folder, the document or one of its pages: the folder or
// document comes back whole, with the documents and pages this device still
// holds; when it holds none, the deletion stands. A deletion made here meets
// a later change made on another device: the document stays, and so do the
// pages that deletion took with it.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/coredata/ManagedObject.h"

class VqDoc;
class VqFile;
class VqFolder;

namespace mergeconflicts {

// Whether row `a` was changed after row `b`, by modifyDate to the microsecond
// (what the switch-off copy keeps of a date).
bool newer(const std::shared_ptr<coredata::ManagedObject>& a, const std::shared_ptr<coredata::ManagedObject>& b);

// Which side's values a mirrored row takes.
enum class Take { ByDate, Local, Mirrored };

class Revival {
public:
    // Before the folders are merged: the folders that come back (deleted in
    // the mirrored store, alive here and changed later, holding a document
    // that comes back, or inside one that comes back), and those whose
    // deletion here lost.
    void findFolders();
    Take folder(const std::shared_ptr<VqFolder>& local) const;
    // Call in the order of the merge: documents before their pages.
    Take doc(const std::shared_ptr<VqDoc>& local, const std::shared_ptr<VqDoc>& mirrored);
    Take page(const std::shared_ptr<VqFile>& local, const std::shared_ptr<VqFile>& mirrored) const;

private:
    std::set<std::string> folders_;              // folder keys that come back
    std::set<std::string> docs_;                 // document keys that come back
    std::map<std::string, double> keptFolders_;  // folders whose deletion here lost: its date
    std::map<std::string, double> keptDocs_;     // documents whose deletion here lost: its date
};

}  // namespace mergeconflicts

namespace mergeconflicts {

// The parent rule over the mirrored store, by dates alone: a live row whose
// parent (folder of a folder or document, document of a page) is deleted
// brings the parent back when it, or a row below it, was changed after the
// deletion (dated as that change, up the whole chain); otherwise the
// deletion takes it, and what lies below it. Folders the merge itself
// turned into tombstones never come back. `save` is called after each
// change; true when anything changed.
bool liveParents(const std::function<bool()>& save);

}  // namespace mergeconflicts
