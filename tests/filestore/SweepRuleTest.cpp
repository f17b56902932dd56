// The launch sweep's rule, as a table of ways a library is damaged or left
// half made: a page file goes only when the store recorded that it goes (a
// tombstone, an unsaved page, the list of going files, a sibling of one of
// these); every other file nobody names is moved aside whole, and a store
// whose documents lost their page rows removes nothing at all.
#include <functional>
#include <set>

#include "store/GoingPages.h"
#include "store/LaunchSweep.h"
#include "store/NewPageFiles.h"
#include "tests/filestore/FileStoreFixture.h"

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

std::size_t recoveredFiles(const fs::path& documents) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(documents / kRecoveredPagesFolder, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) ++n;
    return n;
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
    auto namesOf = [](const std::shared_ptr<VqFile>& p) {
        return std::set<std::string>{p->name(), p->fileOriginImageName(), p->filePlaceholderName()};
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.documents());
        reopen();
        dm()->localcontext();
        reopen();
        buildTree();
        auto mayGo = c.damage();
        reopen();  // the next launch
        auto before = fileNames(home.documents());
        auto report = launchSweep();
        auto after = fileNames(home.documents());
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.recovered, c.recovered);
        EXPECT_EQ(recoveredFiles(home.documents()), c.recovered);
        // Nothing went but what the store recorded as going.
        for (auto& name : before)
            if (!mayGo.contains(name)) EXPECT_EQ(after.count(name), before.count(name)) << name;
        for (auto& name : mayGo)
            if (c.outcome == Outcome::Swept) EXPECT_EQ(after.count(name), 0u) << name;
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
