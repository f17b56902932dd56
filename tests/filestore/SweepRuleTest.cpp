// The launch sweep's rule, as a table of ways a library is damaged or left
// half made: a page file goes only when the store recorded that it goes (a
// tombstone, an unsaved page, the list of going files, a sibling of one of
// these); every other file nobody names is moved aside whole, and a store
// whose documents lost their page rows removes nothing at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "platform/foundation/StopPoint.h"
#include "store/GoingPages.h"
#include "store/LaunchSweep.h"
#include "store/NewPageFiles.h"
#include "store/UnsavedWork.h"
#include "store/VQNotification.h"
#include "tests/filestore/FileStoreFixture.h"
#include "tests/support/KilledChild.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

namespace {

// Every regular file under Documents' two trees and the recovered pages, by
// the name it has (files keep their names when they are moved aside).
std::multiset<std::string> fileNames(const fs::path& documents) {
    std::multiset<std::string> out;
    for (const char* tree : {"Documents", "Folders", kRecoveredPagesFolder}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(documents / tree, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) out.insert(it->path().filename().string());
    }
    return out;
}

// Waits until the file clock has moved past every file made so far: a sweep
// started after this sees them all as older than its start.
void passFileClock(const fs::path& dir) {
    auto stamp = [&](const char* name) {
        EXPECT_TRUE(files::atomicWrite(dir / name, std::string_view("x")));
        struct stat st {};
        ::stat((dir / name).c_str(), &st);
        return std::pair{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    };
    const auto first = stamp(".clock-a");
    for (int i = 0; i < 10000 && stamp(".clock-b") <= first; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fs::remove(dir / ".clock-a");
    fs::remove(dir / ".clock-b");
}

// Starts the launch sweep and returns once it has planned, before the main
// loop carries the plan out.
void startSweepAndWaitForItsPlan(std::optional<SweepReport>& report) {
    startLaunchSweep([&](const SweepReport& r) { report = r; });
    for (int i = 0; i < 120000 && foundation::backgroundTasksInFlight() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(foundation::backgroundTasksInFlight(), 0);
}

// The sweep as the app runs it at launch: planned on another thread,
// carried out on the main loop.
SweepReport sweepBesideLaunch(const fs::path& documents) {
    passFileClock(documents);
    std::optional<SweepReport> report;
    startSweepAndWaitForItsPlan(report);
    EXPECT_TRUE(foundation::drainForTests());
    EXPECT_TRUE(report) << "the sweep never reported";
    return report.value_or(SweepReport{});
}

std::size_t recoveredFiles(const fs::path& documents) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(documents / kRecoveredPagesFolder, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) ++n;
    return n;
}

std::set<std::string> namesOf(const std::shared_ptr<VqFile>& p) {
    return {p->name(), p->fileOriginImageName(), p->filePlaceholderName()};
}

// Rows as the store holds them now (after a relaunch the fixture's objects
// belong to the store before).
std::shared_ptr<VqFile> pageNamed(const std::string& name) {
    return std::dynamic_pointer_cast<VqFile>(DataManager::shareInstance()->objectFromTableName(
        "VqFile", coredata::Predicate::withFormat("name = %@", {name})));
}
std::shared_ptr<VqDoc> current(const std::shared_ptr<VqDoc>& d) {
    return std::dynamic_pointer_cast<VqDoc>(DataManager::shareInstance()->objectFromTableName(
        "VqDoc", coredata::Predicate::withFormat("docPk = %@", {d->docPk()})));
}

}  // namespace

TEST_F(FileStoreFixture, SweepRuleTable) {
    using Outcome = SweepReport::Outcome;
    struct Case {
        const char* what;
        // Damages the library; returns the names of the files that may go.
        std::function<std::set<std::string>()> damage;
        Outcome outcome;
        std::size_t recovered;
    };
    const Case cases[] = {
        {"the page table emptied", [&] {
             EXPECT_TRUE(sql(localFile(), "DELETE FROM VqFile"));
             return std::set<std::string>{};
         }, Outcome::Damaged, 0},
        {"two of three document rows deleted", [&] {
             for (auto& d : {workDoc, receiptDoc}) dm()->deleteManageObject(d);
             dm()->save();
             return std::set<std::string>{};
         }, Outcome::Swept, 12},
        {"one page name damaged", [&] {
             top->files().front()->setName("../damaged");
             dm()->save();
             return std::set<std::string>{};
         }, Outcome::Swept, 1},
        {"a folder renamed on disk whose row was not saved", [&] {
             EXPECT_TRUE(files::renameNoReplace(work->folderPath(), VQUserClass::FolderPath() + "/Work 2"));
             return std::set<std::string>{};
         }, Outcome::Swept, 0},
        {"a rewrite's older file", [&] {
             auto p = top->files().front();
             std::string old = p->name();
             EXPECT_TRUE(VQUserClass::ChangeImageWithFile(p, nullptr, coreimage::Image::fromData(jpeg(210, 300))));
             foundation::RunLoop::main().advance(0);
             return std::set<std::string>{old, ".placeholder_" + old};
         }, Outcome::Swept, 0},
        {"a page deleted whose files stayed", [&] {
             auto p = workDoc->files().front();
             auto names = namesOf(p);
             p->setIsDelete("1");
             p->setFile_doc(nullptr);
             dm()->save();
             return names;
         }, Outcome::Swept, 0},
        {"an import cut short: unsaved rows and files without rows", [&] {
             auto row = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), receiptDoc, jpeg(), true, 7);
             auto names = namesOf(row);
             // Files written, the row never made (the list names them first).
             auto namer = [](std::int64_t order, int) { return "20240315093012108" + std::to_string(order) + ".jpg"; };
             auto written = newpage::writeFiles(receiptDoc->docAbsolutePath(), namer, 8, jpeg(), jpeg(), jpeg(20, 30));
             EXPECT_TRUE(written);
             for (auto& n : {written->name, written->originalName, written->placeholderName}) names.insert(n);
             return names;
         }, Outcome::Swept, 0},
        {"a file nobody named", [&] {
             files::atomicWrite(workDoc->docAbsolutePath() + "/scan.jpg", jpeg());
             return std::set<std::string>{};
         }, Outcome::Swept, 1},
    };
    for (bool besideLaunch : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (besideLaunch ? ", beside the launch" : ""));
            freshTree();
            auto mayGo = c.damage();
            reopen();  // the next launch
            auto before = fileNames(home.documents());
            auto report = besideLaunch ? sweepBesideLaunch(home.documents()) : launchSweep();
            auto after = fileNames(home.documents());
            EXPECT_EQ(report.outcome, c.outcome);
            EXPECT_EQ(report.recovered, c.recovered);
            EXPECT_EQ(recoveredFiles(home.documents()), c.recovered);
            // Nothing went but what the store recorded as going.
            for (auto& name : before)
                if (!mayGo.contains(name)) { EXPECT_EQ(after.count(name), before.count(name)) << name; }
            for (auto& name : mayGo)
                if (c.outcome == Outcome::Swept) { EXPECT_EQ(after.count(name), 0u) << name; }
            // Every live page of a swept store is where its row looks for it.
            if (c.outcome != Outcome::Swept) continue;
            auto live = dm()->dataArrayFromTableName("VqFile", coredata::Predicate::withFormat("isDelete != '1'"));
            ASSERT_TRUE(live);
            for (auto& row : *live) {
                auto p = std::dynamic_pointer_cast<VqFile>(row);
                if (!p->file_doc() || !files::isSafeComponent(p->name())) continue;
                EXPECT_TRUE(exists(p->fileImagePath())) << p->fileImagePath();
            }
        }
    }
}

// The sweep beside the launch plans from what it read and carries the plan
// out later: whatever changed in between is left as it is. A file nobody
// named that is rewritten, or that a row saved meanwhile names, stays where
// it is; a page brought back meanwhile keeps its files; a file listed as
// going meanwhile stays listed for the next launch.
TEST_F(FileStoreFixture, SweepBesideLaunchLeavesWhatChangedAfterItLooked) {
    struct Case {
        const char* what;
        std::function<void()> before;  // the library as the last run left it
        std::function<void()> meanwhile;
        std::function<void()> expect;
    };
    std::string stray, going;
    std::shared_ptr<VqFile> deleted;
    std::set<std::string> deletedNames;
    std::string deletedName;
    const Case cases[] = {
        {"a file nobody named, rewritten", [&] { files::atomicWrite(stray, jpeg()); },
         [&] { EXPECT_TRUE(files::atomicWrite(stray, jpeg(20, 30))); },
         [&] { EXPECT_TRUE(exists(stray)); }},
        {"a file nobody named, named by a row saved", [&] { files::atomicWrite(stray, jpeg()); },
         [&] {
             auto page = insert<VqFile>();
             page->setName("scan.jpg");
             page->setIsSave(true);
             page->setFile_doc(current(workDoc));
             ASSERT_TRUE(page->file_doc());
             EXPECT_TRUE(dm()->save());
         },
         [&] { EXPECT_TRUE(exists(stray)); }},
        {"a deleted page brought back", [&] {
             deleted = workDoc->files().front();
             deletedName = deleted->name();
             deletedNames = namesOf(deleted);
             deleted->setIsDelete("1");
             EXPECT_TRUE(dm()->save());
         },
         [&] {
             deleted = pageNamed(deletedName);
             ASSERT_TRUE(deleted);
             deleted->setIsDelete("0");
             EXPECT_TRUE(dm()->save());
         },
         [&] {
             for (auto& n : deletedNames) EXPECT_TRUE(exists(workDoc->docAbsolutePath() + "/" + n)) << n;
         }},
        {"a page file listed as going", [] {},
         [&] { EXPECT_TRUE(goingpages::record({going})); },
         [&] { EXPECT_EQ(goingpages::recorded(), std::vector<std::string>{going}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        stray = workDoc->docAbsolutePath() + "/scan.jpg";
        going = workDoc->docAbsolutePath() + "/20240315093012999.jpg";
        c.before();
        reopen();  // the next launch
        passFileClock(home.documents());
        std::optional<SweepReport> report;
        startSweepAndWaitForItsPlan(report);
        ASSERT_FALSE(report) << "carried out before the main loop ran";
        c.meanwhile();
        ASSERT_TRUE(foundation::drainForTests());
        ASSERT_TRUE(report);
        EXPECT_EQ(report->outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(report->recovered, 0u);
        EXPECT_EQ(recoveredFiles(home.documents()), 0u);
        c.expect();
    }
}

// The launch sweep reads the library a while after the launch: what was
// begun in between (a capture or an import still open, its page not saved
// or its file written before its row) is left as it is, even when the sweep
// has to run whole on the main loop; what the last run left half made goes
// as at the launch.
TEST_F(FileStoreFixture, SweepAfterTheLaunchLeavesWhatWasBegunSince) {
    struct Case {
        const char* what;
        std::function<void()> before;  // the library as the last run left it
        std::function<void()> since;   // begun after the launch, before the sweep reads
        std::function<void()> expect;
    };
    std::string openName, openFile, leftoverName, leftoverFile, unlinkedName, written;
    auto openCapture = [&] {
        auto p = page(current(workDoc), 3, false);
        ASSERT_TRUE(p);
        openName = p->name();
        openFile = p->fileImagePath();
    };
    auto captureStillOpen = [&] {
        auto p = pageNamed(openName);
        ASSERT_TRUE(p) << "the open capture's page was deleted";
        EXPECT_FALSE(p->isSave());
        EXPECT_TRUE(exists(openFile));
    };
    const Case cases[] = {
        {"a capture open", [] {}, openCapture, captureStillOpen},
        {"a page the last run left not saved, and a capture open",
         [&] {
             auto p = page(top, 3, false);
             leftoverName = p->name();
             leftoverFile = p->fileImagePath();
             foundation::RunLoop::main().advance(1);  // the capture's page is named otherwise
         },
         openCapture,
         [&] {
             EXPECT_FALSE(pageNamed(leftoverName));
             EXPECT_FALSE(exists(leftoverFile));
             captureStillOpen();
         }},
        {"a page whose link was lost, and a capture open",
         [&] {
             auto p = top->files().front();
             unlinkedName = p->name();
             p->setFile_doc(nullptr);
             EXPECT_TRUE(dm()->save());
         },
         openCapture,
         [&] {
             auto p = pageNamed(unlinkedName);
             ASSERT_TRUE(p);
             ASSERT_TRUE(p->file_doc());
             EXPECT_EQ(p->file_doc()->docPk(), top->docPk());
             captureStillOpen();
         }},
        {"a new document whose page file is written before its row", [] {},
         [&] {
             auto d = doc("New");
             ASSERT_TRUE(files::createDirectories(d->docAbsolutePath()));
             written = d->docAbsolutePath() + "/20240315093012555.jpg";
             EXPECT_TRUE(files::atomicWrite(written, jpeg()));
         },
         [&] { EXPECT_TRUE(exists(written)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        c.before();
        reopen();  // the next launch
        passFileClock(home.documents());
        std::optional<SweepReport> report;
        startLaunchSweep([&](const SweepReport& r) { report = r; }, 1.0);
        c.since();
        foundation::RunLoop::main().advance(1.0);
        ASSERT_TRUE(foundation::drainForTests());
        ASSERT_TRUE(report) << "the sweep never reported";
        EXPECT_EQ(report->outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(recoveredFiles(home.documents()), 0u);
        c.expect();
    }
}

// Rows to repair take the whole sweep to the main loop, where the lists
// already built from those rows are told to build again.
TEST_F(FileStoreFixture, SweepBesideLaunchRepairsLinksAndHasTheListsBuiltAgain) {
    buildTree();
    auto unlinked = top->files().front();
    const std::string file = unlinked->fileImagePath();
    unlinked->setFile_doc(nullptr);
    ASSERT_TRUE(dm()->save());
    int rebuilt = 0;
    auto observer = std::make_shared<int>();
    VQNotification::addObserver(observer, [&](const foundation::Notification&) { ++rebuilt; }, "VQNotiDocHadChanged");
    auto report = sweepBesideLaunch(home.documents());
    EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
    EXPECT_EQ(unlinked->file_doc(), top);
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(rebuilt, 1);
}

// The list of going files: the last line of a path counts (a new file is
// struck off once its row is saved), and a line cut short by a crash takes
// nothing for going.
TEST_F(FileStoreFixture, GoingListReadsOnlyWholeLinesAndTheLastWordOfEachPath) {
    const std::string a = (home.documents() / "Documents/A/1.jpg").string();
    EXPECT_TRUE(goingpages::record({a, "/elsewhere/2.jpg", a + ".x"}));
    goingpages::strikeOff({a + ".x"});
    goingpages::strikeOff({a});
    EXPECT_TRUE(goingpages::record({a}));  // listed again after it was struck off: going
    files::atomicWrite(home.documents() / ".pages-going",
                       files::readText(home.documents() / ".pages-going", 1 << 20).value() + "Documents/A/3.j");
    EXPECT_EQ(goingpages::recorded(), (std::vector<std::string>{a, "/elsewhere/2.jpg"}));
    goingpages::forget();
    EXPECT_TRUE(goingpages::recorded().empty());
    EXPECT_EQ(goingpages::pageNameOf(".placeholder_1.jpg"), "1.jpg");
    EXPECT_EQ(goingpages::pageNameOf(".original_"), ".original_");
}

// Files and directories put into the documents tree through the Wi-Fi
// transfer page are the user's: the sweep never moves, recovers or deletes
// them, whatever their names (a deleted page's, a deleted folder's or a
// deleted document's directory name; a file at the top named like a key, as
// earlier versions let the page save), while in the library's own
// directories (named by a key of either form) it still removes what the
// store recorded as going and keeps aside what nobody names.
TEST_F(FileStoreFixture, SweepLeavesWhatTheTransferPagePutWhereItWasPut) {
    struct Case {
        const char* what;
        std::string path;  // relative to the documents tree
        bool directory;
    };
    for (bool besideLaunch : {false, true}) {
        SCOPED_TRACE(besideLaunch ? "beside the launch" : "at the launch");
        freshTree();
        // A page deleted (its file removed) and downloaded earlier; a folder
        // and a document deleted.
        auto deletedPage = top->files().front();
        const std::string deletedName = deletedPage->name();
        VQUserClass::DeleteFile(deletedPage);
        auto gone = folder("Old");
        VQUserClass::DeleteFolder(gone);
        auto goneDoc = doc("Gone");
        const std::string goneKey = goneDoc->docPk();
        VQUserClass::DeleteDoc(goneDoc);
        auto goneToo = doc("Gone too");
        const std::string goneTooKey = goneToo->docPk();
        VQUserClass::DeleteDoc(goneToo);
        // Documents keyed otherwise than this app keys them (from a backup):
        // one deleted, one live with a page.
        auto legacy = doc("Legacy");
        legacy->setDocPk("legacy-key");
        dm()->save();
        VQUserClass::DeleteDoc(legacy);
        auto restored = doc("Restored");
        restored->setDocPk("restored-key");
        dm()->save();
        ASSERT_TRUE(page(restored, 1));
        const std::string keyName = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
        const Case cases[] = {
            {"a plain upload", "notes.txt", false},
            {"an upload named like a PDF", "scan.pdf", false},
            {"a directory made with /create", "Made", true},
            {"a file in a directory made with /create", "Made/inside.txt", false},
            {"an empty directory made with /create", "Empty", true},
            {"an upload into a directory named like a deleted folder", "Old/a.txt", false},
            {"an upload named like a deleted page", deletedName, false},
            {"the same in a directory of the user's", "Made/" + deletedName, false},
            {"an upload named like a deleted page's thumbnail", "Made/.placeholder_" + deletedName, false},
            {"a directory named like a live folder", "Work/b.txt", false},
            {"a directory named like a deleted document", "Gone/c.txt", false},
            {"an upload named like a key", keyName, false},
            {"an upload named like a key, lower case", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", false},
            {"an upload named by a deleted document's key", goneTooKey, false},
            {"an upload named by a deleted document's key of another form", "legacy-key", false},
        };
        const std::string root = VQUserClass::DocumentPath() + "/";
        for (const auto& c : cases) {
            if (c.directory) ASSERT_TRUE(files::createDirectories(root + c.path));
            else ASSERT_TRUE(files::createDirectories(fs::path(root + c.path).parent_path()) &&
                             files::atomicWrite(root + c.path, std::string_view("mine")));
        }
        // The library's own: a deleted page's file left in its document's
        // directory goes, an unknown file there is kept aside.
        const std::string leftBehind = top->docAbsolutePath() + "/" + deletedName;
        ASSERT_TRUE(files::atomicWrite(leftBehind, jpeg()));
        const std::string unknown = top->docAbsolutePath() + "/unknown.jpg";
        ASSERT_TRUE(files::atomicWrite(unknown, jpeg()));
        const std::string unknownRestored = restored->docAbsolutePath() + "/unknown.jpg";
        ASSERT_TRUE(files::atomicWrite(unknownRestored, jpeg()));
        const std::string goneDirectory = root + goneKey;
        ASSERT_TRUE(files::createDirectories(goneDirectory) && files::atomicWrite(goneDirectory + "/x.jpg", jpeg()));

        reopen();  // the next launch
        auto report = besideLaunch ? sweepBesideLaunch(home.documents()) : launchSweep();
        EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
        for (const auto& c : cases) EXPECT_TRUE(exists(root + c.path)) << c.what;
        EXPECT_FALSE(exists(leftBehind));
        EXPECT_FALSE(exists(goneDirectory + "/x.jpg"));
        EXPECT_FALSE(exists(unknown));
        EXPECT_FALSE(exists(unknownRestored));
        EXPECT_EQ(report.recovered, 2u);
        EXPECT_EQ(recoveredFiles(home.documents()), 2u);
    }
}

// Unsaved work belongs to the device and the run that made it: the launch
// clears a page not saved only when it is this device's (or has no device,
// as older versions left it) and its run is over (none recorded, its lock
// file gone, or its process killed). Another device's capture in progress
// (two homes sharing one iCloud folder) and a running copy's stay, rows and
// files.
TEST_F(FileStoreFixture, SweepClearsOnlyItsOwnDevicesLeftoversFromRunsThatAreOver) {
    // A run whose process is alive: a child holding the run's lock until told.
    struct LiveRun {
        pid_t pid = -1;
        std::string id = VQUserClass::getUniqueUUID();
        explicit LiveRun(const fs::path& runs) {
            fs::create_directories(runs);
            int ready[2];
            if (::pipe(ready) != 0) return;
            pid = ::fork();
            if (pid == 0) {
                int fd = ::open((runs / id).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
                ::flock(fd, LOCK_EX);
                char c = 1;
                (void)!::write(ready[1], &c, 1);
                ::pause();
                ::_exit(0);
            }
            char c;
            (void)!::read(ready[0], &c, 1);
            ::close(ready[0]);
            ::close(ready[1]);
        }
        ~LiveRun() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    };
    const fs::path runs = home.path() / "runs";
    struct Case {
        const char* what;
        std::string device, run;
        bool cleared;
    };
    for (bool besideLaunch : {false, true}) {
        SCOPED_TRACE(besideLaunch ? "beside the launch" : "at the launch");
        LiveRun running(runs);
        // A run killed halfway: a child that begins its own run and dies.
        std::string killedRun;
        int reported[2];
        ASSERT_EQ(::pipe(reported), 0);
        ASSERT_TRUE(testsupport::killedInChild([] { DataManager::resetSharedInstance(); }, [&] {
            auto id = unsavedwork::thisOwner().run;
            (void)!::write(reported[1], id.data(), id.size());
            foundation::setStopAt("killed-run");
            foundation::stopPoint("killed-run");
        }));
        char buffer[64] = {};
        killedRun.assign(buffer, std::max<ssize_t>(0, ::read(reported[0], buffer, sizeof buffer)));
        ::close(reported[0]);
        ::close(reported[1]);
        ASSERT_EQ(killedRun.size(), 36u);
        ASSERT_TRUE(exists((runs / killedRun).string()));  // its lock file stays: the kernel dropped the lock
        freshTree();
        VQUserDefaults::SaveData(foundation::Value("DEVICE-1"), "MUUIDStr");  // the settings went with the tree
        ASSERT_EQ(unsavedwork::thisOwner().device, "DEVICE-1");

        const Case cases[] = {
            {"this device's, no run recorded", "DEVICE-1", "", true},
            {"this device's, a run whose lock file is gone", "DEVICE-1", VQUserClass::getUniqueUUID(), true},
            {"this device's, a run killed halfway", "DEVICE-1", killedRun, true},
            {"no device, as older versions left it", "", "", true},
            {"this device's, a copy still running", "DEVICE-1", running.id, false},
            {"another device's, no run recorded", "DEVICE-2", "", false},
            {"another device's, a run that is over", "DEVICE-2", VQUserClass::getUniqueUUID(), false},
            {"another device's, a run named like a running one", "DEVICE-2", running.id, false},
        };
        std::vector<std::pair<std::string, std::set<std::string>>> made;  // each page's name and files
        for (const auto& c : cases) {
            auto p = page(workDoc, 10 + static_cast<std::int64_t>(made.size()), false);
            ASSERT_TRUE(p);
            p->setUserID(c.device);
            p->setFileOther5(c.run);
            ASSERT_TRUE(dm()->save());
            made.emplace_back(p->name(), namesOf(p));
        }
        reopen();  // the next launch
        auto report = besideLaunch ? sweepBesideLaunch(home.documents()) : launchSweep();
        EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(report.recovered, 0u);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(static_cast<bool>(pageNamed(made[i].first)), !cases[i].cleared);
            for (auto& n : made[i].second)
                if (!n.empty()) { EXPECT_EQ(exists(workDoc->docAbsolutePath() + "/" + n), !cases[i].cleared) << n; }
        }
        EXPECT_FALSE(exists((runs / killedRun).string()));  // a run found over leaves no file
        EXPECT_TRUE(exists((runs / running.id).string()));
    }
}
