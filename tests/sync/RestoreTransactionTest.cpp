// A restore is a recorded transaction: a process killed at any step of it
// leaves, after the next launch's recovery and sweep, either the restored
// library or the old one, whole, with no page file and no file of the
// user's lost.

#include <map>
#include <set>

#include "platform/foundation/Files.h"
#include "platform/foundation/StopPoint.h"
#include "sync/VQBackupArchive.h"
#include "store/LaunchSweep.h"
#include "sync/VQBackupText.h"
#include "tests/support/KilledChild.h"
#include "tests/sync/BackupFixture.h"

namespace fs = std::filesystem;
namespace files = foundation::files;

namespace {

// The page trees: path below Documents -> size, directories left out.
std::map<std::string, std::uintmax_t> pageTrees(const fs::path& documents) {
    std::map<std::string, std::uintmax_t> out;
    for (auto tree : {"Documents", "Folders"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(documents / tree, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) out[fs::relative(it->path(), documents).string()] = it->file_size(ec);
    }
    return out;
}

std::set<std::string> docKeys() {
    std::set<std::string> out;
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqDoc", coredata::Predicate::withFormat("isDelete != '1'"));
    for (auto& r : *rows) out.insert(r->valueForKey("docPk").asString());
    return out;
}

// Runs the restore in a child process told to die at the point; true when it died there.
bool restoreKilledAt(const std::string& point) {
    return testsupport::killedInChild([] { DataManager::resetSharedInstance(); },  // the child opens the store itself
                                      [&] {
                                          foundation::setStopAt(point);
                                          VQBackupArchive::restoreData();
                                      });
}

}  // namespace

class RestoreTransactionTest : public BackupFixture {
protected:
    // What the archive holds and what the library holds when the restore starts.
    struct TwoLibraries {
        std::map<std::string, std::uintmax_t> archived, current, restored;
        std::set<std::string> archivedDocs, currentDocs;
        bool backedUp = false;
    };
    // A fresh library backed up, then moved on: a document only it has now
    // ("Later"), and one only the archive has (the work document, deleted).
    // The user's own files in the documents tree (the Wi-Fi transfer page's
    // uploads): one backed up and unchanged since, one changed since, and a
    // file and a directory uploaded after the backup.
    TwoLibraries backedUpThenMovedOn() {
        TwoLibraries out;
        freshTree();
        const auto uploads = home.documents() / "Documents";
        if (!files::atomicWrite(uploads / "kept.pdf", std::string_view("as backed up")) ||
            !files::atomicWrite(uploads / "changed.pdf", std::string_view("old")))
            return out;
        auto text = VQBackupText::dataText();
        out.backedUp = text && VQBackupArchive::backupData(*text);
        if (!out.backedUp) return out;
        out.archived = pageTrees(home.documents());
        out.archivedDocs = docKeys();
        auto later = doc("Later");
        page(later, 1);
        VQUserClass::DeleteDoc(workDoc);
        out.backedUp = files::atomicWrite(uploads / "changed.pdf", std::string_view("changed since")) &&
                       files::atomicWrite(uploads / "notes.txt", std::string_view("uploaded")) &&
                       files::createDirectories(uploads / "From my PC") &&
                       files::atomicWrite(uploads / "From my PC" / "scan.jpg", std::string_view("jpeg"));
        out.current = pageTrees(home.documents());
        out.currentDocs = docKeys();
        // Restored, the library is the archive's and keeps the user's files:
        // none over another, the changed one beside the backed-up one.
        out.restored = out.archived;
        out.restored["Documents/changed (1).pdf"] = std::string_view("changed since").size();
        out.restored["Documents/notes.txt"] = std::string_view("uploaded").size();
        out.restored["Documents/From my PC/scan.jpg"] = std::string_view("jpeg").size();
        return out;
    }
};

TEST_F(RestoreTransactionTest, AKillAtAnyStepLeavesOneWholeLibrary) {
    const char* points[] = {"restore-recorded",       "restore-old-tree-aside:1", "restore-new-tree-in:1",
                            "restore-old-tree-aside:2", "restore-new-tree-in:2",  "restore-rows-written"};
    for (const char* point : points) {
        SCOPED_TRACE(point);
        const auto libraries = backedUpThenMovedOn();
        ASSERT_TRUE(libraries.backedUp);
        const auto& [archived, current, restored, archivedDocs, currentDocs, backedUp] = libraries;
        ASSERT_NE(current, archived);  // the library moved on after the backup

        ASSERT_TRUE(restoreKilledAt(point));
        reopen();  // the next launch
        auto outcome = VQBackupArchive::finishUnfinishedRestore();
        EXPECT_EQ(outcome, VQBackupArchive::Unfinished::Finished);
        auto sweep = launchSweep();
        EXPECT_EQ(sweep.outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(sweep.recovered, 0u);
        // The restored library, whole: its rows and every file of its
        // trees, and the user's files.
        EXPECT_EQ(docKeys(), archivedDocs);
        EXPECT_EQ(pageTrees(home.documents()), restored);
        foundation::RunLoop::main().runUntilIdle();
        for (auto& e : fs::directory_iterator(home.documents()))
            EXPECT_NE(e.path().filename().string().rfind(".restore-", 0), 0u) << "staging left behind";
        EXPECT_FALSE(files::exists(VQUserClass::lumadocZIPPath())) << "the downloaded archive is left behind";
    }
}

// A launch that cannot finish the restore (its text damaged meanwhile) puts
// the old library back: the old trees, and the old rows too when the
// archive's had been written; the downloaded archive goes either way.
TEST_F(RestoreTransactionTest, ARestoreThatCannotBeFinishedPutsTheOldLibraryBack) {
    for (const char* point : {"restore-recorded", "restore-new-tree-in:1", "restore-new-tree-in:2", "restore-rows-written"}) {
        SCOPED_TRACE(point);
        const auto libraries = backedUpThenMovedOn();
        ASSERT_TRUE(libraries.backedUp);
        const auto& [archived, current, restored, archivedDocs, currentDocs, backedUp] = libraries;
        ASSERT_NE(currentDocs, archivedDocs);
        ASSERT_TRUE(restoreKilledAt(point));
        for (auto& e : fs::directory_iterator(home.documents())) {
            if (e.path().filename().string().rfind(".restore-", 0) != 0) continue;
            ASSERT_TRUE(files::atomicWrite(e.path() / "new/Lumadoc/Data.txt", std::string_view("damaged")));
        }
        reopen();
        EXPECT_EQ(VQBackupArchive::finishUnfinishedRestore(), VQBackupArchive::Unfinished::RolledBack);
        EXPECT_EQ(pageTrees(home.documents()), current);
        EXPECT_EQ(docKeys(), currentDocs);
        EXPECT_FALSE(files::exists(VQUserClass::lumadocZIPPath())) << "the downloaded archive is left behind";
        auto sweep = launchSweep();
        EXPECT_EQ(sweep.recovered, 0u);
        EXPECT_EQ(pageTrees(home.documents()), current);
        foundation::RunLoop::main().runUntilIdle();
    }
}
