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

// A row that comes back from a deletion (Take::Local) is dated as the change
// that brought it back, never as the merge that found it: a later change
// made on a third device, before this one turned on, still wins over it.
struct Choice {
    Take take = Take::ByDate;
    double backAt = 0;  // Take::Local: the date the row comes back with
    Choice(Take t = Take::ByDate, double at = 0) : take(t), backAt(at) {}
};

class Revival {
public:
    // Before the folders are merged: the folders that come back (deleted in
    // the mirrored store, alive here and changed later, holding a document
    // that comes back, or inside one that comes back), and those whose
    // deletion here lost.
    void findFolders();
    Choice folder(const std::shared_ptr<VqFolder>& local) const;
    // Call in the order of the merge: documents before their pages.
    Choice doc(const std::shared_ptr<VqDoc>& local, const std::shared_ptr<VqDoc>& mirrored);
    Choice page(const std::shared_ptr<VqFile>& local, const std::shared_ptr<VqFile>& mirrored) const;

private:
    std::map<std::string, double> folders_;      // folders that come back: the latest change that brings them
    std::map<std::string, double> docs_;         // documents that come back: their latest change here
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
