// The library seeder: its command line, and what it writes through the store.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "scripts/tools/SeedLibrary.h"
#include "store/DataManager.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"
#include "tests/support/TempHome.h"

namespace {

// Runs the seeder in-process against a throwaway home and then reads the store back through
// DataManager. The shared instance is reset on both sides of a test, so that no test works with a
// store opened by another.
class SeedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { DataManager::resetSharedInstance(); }
    // The clock is process-wide too. Going back to real time keeps a date set during one test out
    // of the next.
    void TearDown() override {
        DataManager::resetSharedInstance();
        foundation::Clock::useReal();
    }
    // Fetches a table's rows as T, with the whole table as the result when no format is given. A
    // failed fetch looks the same as an empty table, so tests assert the size before they index.
    template <class T>
    std::vector<std::shared_ptr<T>> rows(const char* table, const std::string& format = "",
                                         std::vector<foundation::Value> args = {}) {
        auto found = DataManager::shareInstance()->dataArrayFromTableName(
            table, format.empty() ? nullptr : coredata::Predicate::withFormat(format, std::move(args)));
        std::vector<std::shared_ptr<T>> out;
        // A row of another type stays in the result as a null pointer, so the size still counts
        // the rows fetched.
        for (auto& r : found.value_or(DataManager::ObjectList{})) out.push_back(std::dynamic_pointer_cast<T>(r));
        return out;
    }
    // Goes through the same parse and run as the command line. If parsing fails the test is marked
    // failed, the result is false and `printed` is left untouched.
    bool seed(std::vector<std::string> args, std::string* printed = nullptr) {
        // The home goes in front: {"--folder", "A"} becomes {"--home", path, "--folder", "A"}.
        args.insert(args.begin(), {"--home", home.path().string()});
        std::string error;
        auto options = seedtool::parse(args, &error);
        EXPECT_TRUE(options) << error;
        if (!options) return false;
        std::ostringstream out;
        // Both stream arguments are one buffer, so `printed` holds everything run writes to
        // either.
        bool ok = seedtool::run(*options, out, out);
        if (printed) *printed = out.str();
        return ok;
    }
    // Built before SetUp and destroyed after TearDown, so the directory is still there when the
    // store is reset.
    testsupport::TempHome home;
};

TEST_F(SeedLibraryTest, CommandLineIsReadOrRefused) {
    std::string error;
    // Six options give four steps, because an age makes no step of its own but applies to those
    // after it: Work comes before any age and gets 0, Sub gets 3, Plain gets 0 again.
    auto o = seedtool::parse({"--home", "/h", "--folder", "Work", "--days-ago", "3", "--folder", "Sub@Work", "--doc",
                              "a@b@Sub:2:star", "--days-ago", "0", "--doc", "Plain:0"},
                             &error);
    ASSERT_TRUE(o) << error;
    ASSERT_EQ(o->steps.size(), 4u);
    EXPECT_EQ(o->steps[0].daysAgo, 0);
    EXPECT_EQ(o->steps[1].parent, "Work");
    EXPECT_EQ(o->steps[1].daysAgo, 3);
    EXPECT_EQ(o->steps[2].name, "a@b");  // the last "@" names the folder
    EXPECT_EQ(o->steps[2].parent, "Sub");
    EXPECT_EQ(o->steps[2].pages, 2);
    EXPECT_TRUE(o->steps[2].star);
    EXPECT_FALSE(o->steps[3].star);
    EXPECT_EQ(o->steps[3].daysAgo, 0);

    // Each list breaks one rule: no home, no page count, a count that is no number, a negative
    // age, an unknown option, an option without its value.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--folder", "X"},
                                         {"--home", "/h", "--doc", "NoPages"},
                                         {"--home", "/h", "--doc", "X:many"},
                                         {"--home", "/h", "--days-ago", "-1"},
                                         {"--home", "/h", "--bogus", "1"},
                                         {"--home"}})
        EXPECT_FALSE(seedtool::parse(bad, &error)) << bad.back();
}

TEST_F(SeedLibraryTest, WritesFoldersDocumentsPagesStarsAndDates) {
    std::string printed;
    ASSERT_TRUE(seed({"--folder", "Work", "--folder", "Sub@Work", "--days-ago", "10", "--doc", "Old@Sub:2:star",
                      "--days-ago", "0", "--doc", "Top:1"},
                     &printed));
    EXPECT_NE(printed.find("folder \"Work\""), std::string::npos) << printed;

    auto work = rows<VqFolder>("VqFolder", "name == %@", {"Work"});
    auto sub = rows<VqFolder>("VqFolder", "name == %@", {"Sub"});
    ASSERT_EQ(work.size(), 1u);
    ASSERT_EQ(sub.size(), 1u);
    // The parent is recorded twice, as a key and as an object, and the two must agree.
    EXPECT_EQ(sub[0]->folderFk(), work[0]->folderPk());
    EXPECT_EQ(sub[0]->father_folder(), work[0]);
    EXPECT_TRUE(foundation::files::isDirectory(home.documents() / "Folders/Work/sub_Folder/Sub"));

    auto old = rows<VqDoc>("VqDoc", "name == %@", {"Old"});
    ASSERT_EQ(old.size(), 1u);
    EXPECT_TRUE(old[0]->isSave());
    EXPECT_TRUE(old[0]->isStar());
    EXPECT_EQ(old[0]->docFk(), sub[0]->folderPk());
    // Ten days are 864,000 seconds. The two minutes of tolerance cover the time between writing
    // the row and reading it.
    double age = foundation::Clock::now().timeIntervalSince(*old[0]->createDate());
    EXPECT_NEAR(age, 10 * 86400.0, 120);
    auto pages = old[0]->files();
    ASSERT_EQ(pages.size(), 2u);
    for (auto& p : pages) {
        EXPECT_TRUE(foundation::files::isRegularFile(p->fileImagePath())) << p->fileImagePath();
        EXPECT_TRUE(foundation::files::isRegularFile(p->filePlaceholderImagePath()));
        EXPECT_GT(p->fileSize(), 1000);
    }
    EXPECT_EQ(old[0]->coverFile(), pages[0]);

    auto top = rows<VqDoc>("VqDoc", "name == %@", {"Top"});
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->docFk(), "");
    EXPECT_FALSE(top[0]->isStar());
    // The second age option took effect within the same run: Top is new although Old was dated ten
    // days back.
    EXPECT_NEAR(foundation::Clock::now().timeIntervalSince(*top[0]->createDate()), 0, 120);
}

TEST_F(SeedLibraryTest, SameNamesGetNumbersAndAMissingFolderFailsOnlyItsStep) {
    // The document for the unknown folder makes the whole run return false, yet the two steps
    // after it are still carried out.
    EXPECT_FALSE(seed({"--folder", "A", "--folder", "A", "--doc", "D@Nowhere:1", "--doc", "D:0", "--doc", "D:0"}));
    auto names = rows<VqFolder>("VqFolder");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->name(), "A");
    EXPECT_EQ(names[1]->name(), "A(1)");
    auto docs = rows<VqDoc>("VqDoc");
    // The failed step left no row behind, or there would be three.
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]->name(), "D(1)");
}

}  // namespace
