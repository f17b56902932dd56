#pragma once
// Moving and copying documents between folders and pages between documents,
// records and files together, and making the folder or document a picker
// creates on the spot. No UI: the iPhone pickers, the iPad picker and the
// document screens call these and show the outcome themselves.
//
// The files move first and the rows follow only what really happened: a
// document whose directory could not be moved to <level>/<docPk>, or a page
// whose image could not be moved, keeps its row where it was (the launch
// sweep would otherwise delete the files its row no longer names). A copy
// that failed leaves no row behind. Main thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/VQUserClass.h"

class VqFolder;
class VqDoc;
class VqFile;

class VQMoveCopy {
public:
    // How many items of a batch were carried out and how many failed.
    struct Report {
        size_t done = 0, failed = 0;
        bool ok() const { return failed == 0; }
    };

    // The same level: both null (the top level), or the same folder key.
    static bool ChargeFolder(const std::shared_ptr<VqFolder>& a, const std::shared_ptr<VqFolder>& b);
    // Whether any of the documents already lies in the folder (null: the top level).
    static bool anyDocIn(const std::vector<std::shared_ptr<VqDoc>>& docs, const std::shared_ptr<VqFolder>& folder);
    // The directory that holds a level's document directories: the folder's
    // directory, or the top-level "Documents" one; "" when the folder has no path.
    static std::string basePath(const std::shared_ptr<VqFolder>& folder);

    // Moves the document's directory to <base>/<docPk> and re-files it there
    // under a name free at that level (the destination folder's modifyDate
    // becomes now; the document's own dates stay). A document without a
    // directory is re-filed all the same. False, with nothing changed, when
    // an existing directory could not be moved exactly there. A document
    // already at that level stays as it is (true).
    static bool MoveDoc(const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqFolder>& folder);
    // Copies the document into the folder as a new saved document named
    // "<name> <copy text>" made free at that level, with its live saved
    // pages (their names, orders, covers and texts) and a copy of its
    // directory; a document without a directory and without pages gets an
    // empty one. Null, with no row left behind, on failure.
    static std::shared_ptr<VqDoc> CopyDoc(const std::shared_ptr<VqDoc>& doc, const std::shared_ptr<VqFolder>& folder);
    // MoveDoc for each document, in one go.
    static Report MoveDocs(const std::vector<std::shared_ptr<VqDoc>>& docs, const std::shared_ptr<VqFolder>& folder);

    // A move of many documents to one level, a slice at a time. The level's
    // names are fetched once; each slice moves its documents' directories,
    // re-files their rows under names free at the level (the names MoveDoc
    // one by one would give) and saves once. A crash between a slice's
    // directory moves and its save leaves rows that name the old places:
    // the launch sweep returns each directory to its row by key.
    class DocsMove {
    public:
        DocsMove(std::vector<std::shared_ptr<VqDoc>> docs, std::shared_ptr<VqFolder> folder);
        // Moves the next documents until `seconds` have passed or `most`
        // have been taken, then saves them. True once every one is done.
        bool step(double seconds, std::size_t most);
        bool finished() const { return next_ >= docs_.size(); }
        std::size_t total() const { return docs_.size(); }
        std::size_t taken() const { return next_; }
        const Report& report() const { return report_; }

    private:
        std::vector<std::shared_ptr<VqDoc>> docs_;
        std::shared_ptr<VqFolder> folder_;
        std::optional<VQUserClass::SiblingNames> names_;  // the level's, fetched at the first step
        std::size_t next_ = 0;
        Report report_;
    };
    static Report CopyDocs(const std::vector<std::shared_ptr<VqDoc>>& docs, const std::shared_ptr<VqFolder>& folder);

    // Appends the pages (of one source document), in their page order, to
    // the target: each page's files move under a new page name and it goes
    // last, never as cover; the source's remaining pages are renumbered from
    // 1. A page whose image could not be moved stays in the source. The
    // source gets modifyDate now, the target too unless `targetIsNew`.
    // Moving pages into their own document does nothing (all failed).
    static Report MovePages(std::vector<std::shared_ptr<VqFile>> pages, const std::shared_ptr<VqDoc>& target,
                            bool targetIsNew = false);
    // Appends copies of the pages to the target (their own document too):
    // new keys and names, the source pages' dates and texts; a target that
    // had no pages gets the first page as cover. The crop working copy is not
    // copied.
    static Report CopyPages(std::vector<std::shared_ptr<VqFile>> pages, const std::shared_ptr<VqDoc>& target,
                            bool targetIsNew = false);

    // A new folder inside `parent` (null: the top level) named after the
    // typed text made free among the live folders there and on disk, with
    // its directory made; saved. Null for a blank name or where the depth
    // rule allows no folder. The caller posts "VQFolderHasChange".
    static std::shared_ptr<VqFolder> NewFolder(const std::shared_ptr<VqFolder>& parent, const std::string& typed);
    // A new empty saved document in `folder` (null: the top level) named
    // after the typed text made free there, with its directory made. Null
    // for a blank name.
    static std::shared_ptr<VqDoc> NewDoc(const std::shared_ptr<VqFolder>& folder, const std::string& typed);
};
