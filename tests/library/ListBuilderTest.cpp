// The list builder: section keys and orders in every sort, the Starred
// folder's place, the flat list, counts, and the folder-depth rule.
#include <set>

#include "library/model/VQPublicLists.h"
#include "store/Localization.h"
#include "store/VQDate.h"
#include "tests/shell/ShellTest.h"

namespace {

using foundation::Date;

// 2024-03-15 09:30:12 UTC, a Friday (the clock of ShellTest).
constexpr double kNow = 1710495012;
// Ages in these tests are whole or part days before kNow, so 0.01 of a day is 864 seconds, or 14
// minutes 24 seconds.
constexpr double kDay = 86400;

// Each test saves rows, picks a sort through order(), runs build() and compares the copied result.
// Settings and rows stay in force between builds within a test, so a second build sees what the
// first one left.
class ListBuilderTest : public ShellTest {
protected:
    // What the builder handed to its callback, copied out so that it can be read after the call.
    // titles, keys and names run in parallel: names[i] holds the items under keys[i].
    struct Built {
        std::vector<std::string> titles;  // sectionTitle of each key
        std::vector<VQSectionKey> keys;
        std::vector<std::vector<std::string>> names;  // per section
        std::vector<std::string> all;
        std::string count;
    };
    static std::string nameOf(const VQListItem& item) { return item->valueForKey("name").asString(); }
    // A null folder means the top level. The result is filled through references to locals, so the
    // callback has to run before GetFolderByFolder returns; the call count checks that it ran
    // exactly once.
    Built build(const std::shared_ptr<VqFolder>& folder = nullptr) {
        Built b;
        int calls = 0;
        VQPublicLists::GetFolderByFolder(folder, "", [&](auto& titles, auto& sections, auto& all, auto& count) {
            ++calls;
            b.keys = titles;
            for (auto& t : titles) {
                b.titles.push_back(VQPublicLists::sectionTitle(t));
                std::vector<std::string> names;
                for (auto& item : sections.at(t)) names.push_back(nameOf(item));
                b.names.push_back(names);
            }
            for (auto& item : all) b.all.push_back(nameOf(item));
            b.count = count;
        });
        EXPECT_EQ(calls, 1);
        return b;
    }
    // ascending turns the order round, and with subtitles off the builder returns one section
    // under an empty key instead of one per group.
    void order(const std::string& sortBy, bool ascending, bool subtitles) {
        set("AllScannerSortBy", sortBy);
        set("AllScannerSortByAD", ascending);
        set("ShowSubtitle", subtitles);
    }
    // A negative modifiedDaysAgo means the same age as creation, because 0 is a real age (now).
    // For example doc("apple", 5, 1) was created five days ago and changed one day ago.
    std::shared_ptr<VqDoc> doc(const std::string& name, double createdDaysAgo, double modifiedDaysAgo = -1,
                               const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name, in);
        d->setCreateDate(Date{kNow - createdDaysAgo * kDay});
        d->setModifyDate(Date{kNow - (modifiedDaysAgo < 0 ? createdDaysAgo : modifiedDaysAgo) * kDay});
        dm()->save();
        return d;
    }
    // Places the folder by hand after saving it, without asking CanCreateFolder, so a test can
    // build chains deeper than the rule allows.
    std::shared_ptr<VqFolder> folder(const std::string& name, double daysAgo,
                                     const std::shared_ptr<VqFolder>& parent = nullptr) {
        auto f = savedFolder(VQUserClass::getUniqueUUID(), name);
        f->setCreateDate(Date{kNow - daysAgo * kDay});
        f->setModifyDate(Date{kNow - daysAgo * kDay});
        if (parent) {
            // The parent is linked twice, by key and by object; both are set so that code
            // following either one finds it.
            f->setFolderFk(parent->folderPk());
            f->setFather_folder(parent);
        }
        dm()->save();
        return f;
    }
    static std::vector<std::string> v(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
};

TEST_F(ListBuilderTest, NewLibraryIsOneFlatSectionWithTheStarredFolderRecreatedWhenMissing) {
    Built b = build();
    EXPECT_EQ(b.keys, std::vector<VQSectionKey>{VQSectionKey("")});
    EXPECT_EQ(b.names, std::vector<std::vector<std::string>>{v({"Starred"})});
    EXPECT_EQ(b.count, "1 Folder");

    // Deleted: the next build makes it again, with its fixed key and dates.
    auto starred = dm()->objectFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {VQPublicLists::kStarredFolderKey}));
    // Stops here when the row is missing, so that nothing null is passed to the delete below.
    ASSERT_TRUE(starred);
    dm()->deleteManageObject(starred);
    dm()->save();
    // The document gives the list a second section beside the star, which is why two keys are
    // expected.
    doc("Zed", 0);
    order("AllScannerSortByCreate", true, true);
    b = build();
    ASSERT_EQ(b.keys.size(), 2u);
    EXPECT_EQ(b.keys[0], VQSectionKey("★"));
    auto again = std::dynamic_pointer_cast<VqFolder>(dm()->objectFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {VQPublicLists::kStarredFolderKey})));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name(), "Starred");
    EXPECT_EQ(again->createDate()->secondsSince1970, 0);
    EXPECT_EQ(again->modifyDate()->secondsSince1970, 0);
    EXPECT_EQ(b.count, "1 Folder & 1 Doc");
}

TEST_F(ListBuilderTest, NameOrderKeysAndPlacesStarAndHashInBothDirections) {
    doc("apple", 5, 1);
    // Inside a letter the change date decides. Avocado changed three days ago and apple one day
    // ago, so avocado leads when ascending; ordering by name or by creation date would put apple
    // first.
    doc("avocado", 1, 3);  // changed before apple: first in ascending order
    folder("Banana", 2);
    doc("中文", 2);          // zhong: Z
    doc("1st", 2);
    doc("Éclair", 2);      // not an ASCII letter: #
    doc("", 2);            // no name: #
    struct Case {
        bool ascending;
        std::vector<std::string> titles;
        std::vector<std::string> a;
    } cases[] = {
        {true, v({"★", "A", "B", "Z", "#"}), v({"avocado", "apple"})},
        {false, v({"★", "#", "Z", "B", "A"}), v({"apple", "avocado"})},
    };
    // The star stays on top in both directions while the rest turns round, so # is last when
    // ascending and comes straight after the star when descending.
    for (auto& c : cases) {
        order("AllScannerSortByName", c.ascending, true);
        Built b = build();
        EXPECT_EQ(b.titles, c.titles) << c.ascending;
        auto a = std::find(b.titles.begin(), b.titles.end(), "A") - b.titles.begin();
        EXPECT_EQ(b.names[a], c.a);
        EXPECT_EQ(b.names[0], v({"Starred"}));
        auto at = [&](const char* t) { return b.names[std::find(b.titles.begin(), b.titles.end(), t) - b.titles.begin()]; };
        EXPECT_EQ(at("Z"), v({"中文"}));
        EXPECT_EQ(at("#").size(), 3u);  // "1st", "Éclair" and the nameless one
    }
    // All items in the order they were fetched: the folders, then the documents.
    Built b = build();
    // Compared as a set because the test fixes that the two folders precede the documents, not
    // which folder comes first.
    EXPECT_EQ(std::set<std::string>(b.all.begin(), b.all.begin() + 2), (std::set<std::string>{"Starred", "Banana"}));
    EXPECT_EQ(b.count, "2 Folders & 6 Docs");
}

TEST_F(ListBuilderTest, DateOrdersMakeOneSectionPerBucketAndOlderMonth) {
    doc("today", 0);
    doc("yesterday", 1);
    doc("this week", 4);     // Mon 11 March
    doc("last week", 10);    // Tue 5 March
    doc("this month", 14);   // Fri 1 March, outside both weeks
    doc("last month", 34);   // 10 February
    // Seventy days back is 5 January 2024, in the clock's own year, so the title is the bare
    // month.
    doc("january", 70);
    // A hundred and one days back is 5 December 2023, an earlier year, so the title carries the
    // year.
    doc("december", 101);
    // Falls in last month by creation and in today by change, so the same row must switch sections
    // when the sort key changes.
    auto modified = doc("created last month, changed today", 34, 0.01);

    order("AllScannerSortByCreate", true, true);
    Built b = build();
    std::vector<std::string> titles{"★",
                                    "2023 Dec",
                                    "Jan",
                                    localizedText("date_LM"),
                                    localizedText("date_TM"),
                                    localizedText("date_LW"),
                                    localizedText("date_TW"),
                                    localizedText("date_yesterday"),
                                    localizedText("date_today")};
    EXPECT_EQ(b.titles, titles);
    // The seconds of a key tell its bucket.
    EXPECT_EQ(int(b.keys[2].date()->secondsSince1970) % 60, 5);
    // Index 3 is last month, marked 4, and index 6 is this week, marked 1; the older month at
    // index 2 is marked 5.
    EXPECT_EQ(int(b.keys[3].date()->secondsSince1970) % 60, 4);
    EXPECT_EQ(int(b.keys[6].date()->secondsSince1970) % 60, 1);
    // Both were created 34 days ago, so the date cannot separate them; the expected order is the
    // one they were saved in.
    EXPECT_EQ(b.names[3], v({"last month", "created last month, changed today"}));

    order("AllScannerSortByCreate", false, true);
    b = build();
    std::vector<std::string> reversed{"★"};
    // Stopping one short of rend() leaves out the star, which was already put in front and does
    // not move.
    reversed.insert(reversed.end(), titles.rbegin(), titles.rend() - 1);
    EXPECT_EQ(b.titles, reversed);

    order("AllScannerSortByModify", true, true);
    b = build();
    EXPECT_EQ(b.titles.back(), localizedText("date_today"));
    // The second document changed about 14 minutes before the clock's time and "today" exactly at
    // it, so it comes first when ascending.
    EXPECT_EQ(b.names.back(), v({"created last month, changed today", "today"}));
    (void)modified;
}

TEST_F(ListBuilderTest, KindOrderPutsStarredFirstInFoldersEitherDirection) {
    doc("b", 1);
    doc("a", 2);
    for (bool ascending : {true, false}) {
        order("AllScannerSortByKind", ascending, true);
        // The direction turns the items inside a section, never the two sections themselves:
        // folders stay above documents.
        Built b = build();
        EXPECT_EQ(b.titles, (std::vector<std::string>{localizedText("Home_Folders"), localizedText("Home_Docs")}));
        EXPECT_EQ(b.names[0], v({"Starred"}));
        EXPECT_EQ(b.names[1], ascending ? v({"a", "b"}) : v({"b", "a"}));
    }
    folder("Work", 3);
    // Still descending from the last pass of the loop. Work would come before Starred by name or
    // by newest date, so this shows that Starred is pinned.
    Built b = build();
    EXPECT_EQ(b.names[0], v({"Starred", "Work"}));
}

TEST_F(ListBuilderTest, AnUnknownSortValueOrdersByCreationDate) {
    doc("new", 0);
    doc("old", 40);
    order("AllScannerSortByBogus", true, true);
    Built b = build();
    ASSERT_EQ(b.titles.size(), 3u);
    EXPECT_EQ(b.names[1], v({"old"}));
    EXPECT_EQ(b.names[2], v({"new"}));
    set("AllScannerSortBy", "");
    set("ShowSubtitle", false);
    // The ascending flag from order() above still holds, so the flat list runs from oldest to
    // newest after Starred.
    b = build();
    EXPECT_EQ(b.names, std::vector<std::vector<std::string>>{v({"Starred", "old", "new"})});
}

TEST_F(ListBuilderTest, StarredFolderListsStarredDocumentsWherever) {
    auto work = folder("Work", 1);
    doc("loose", 1)->setIsStar(true);
    doc("filed", 2, 2, work)->setIsStar(true);
    doc("plain", 3);
    // The stars were set after doc() had saved, so they need a save of their own.
    dm()->save();
    auto starred = std::dynamic_pointer_cast<VqFolder>(dm()->objectFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {VQPublicLists::kStarredFolderKey})));
    // The Starred row may not exist before a first build, so one is run for its side effect and
    // the row is fetched again.
    if (!starred) build();  // makes it
    starred = std::dynamic_pointer_cast<VqFolder>(dm()->objectFromTableName(
        "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {VQPublicLists::kStarredFolderKey})));
    ASSERT_TRUE(starred);
    Built b = build(starred);
    EXPECT_EQ(b.all.size(), 2u);
    EXPECT_EQ(b.count, "2 Docs");
    // The top level lists the loose starred document once and the Starred folder once.
    Built top = build();
    EXPECT_EQ(std::count(top.all.begin(), top.all.end(), "loose"), 1);
    EXPECT_EQ(std::count(top.all.begin(), top.all.end(), "Starred"), 1);
    // "filed" lives in Work, so it shows in the Starred folder through its flag but not at the top
    // level.
    EXPECT_EQ(std::count(top.all.begin(), top.all.end(), "filed"), 0);

    for (auto& name : {"loose", "filed"})
        std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName(
                                             "VqDoc", coredata::Predicate::withFormat("name = %@", {name})))
            ->setIsStar(false);
    b = build(starred);
    EXPECT_TRUE(b.all.empty());
    // Zero takes the singular, and the folder part is left out when there are no folders.
    EXPECT_EQ(b.count, "0 Doc");
}

TEST_F(ListBuilderTest, FolderDepthLimitAndParentLoops) {
    std::vector<std::shared_ptr<VqFolder>> chain{folder("0", 1)};
    // Folder i has i ancestors. Folder 4 may still take a child, which would then have five;
    // folder 5 may not.
    for (int i = 1; i <= 5; ++i) chain.push_back(folder(std::to_string(i), 1, chain.back()));
    EXPECT_TRUE(VQPublicLists::CanCreateFolder(nullptr));
    struct Case {
        int index;
        std::int64_t ancestors;
        bool can;
    } cases[] = {{0, 0, true}, {3, 3, true}, {4, 4, true}, {5, 5, false}};
    for (auto& c : cases) {
        EXPECT_EQ(VQPublicLists::returnFatherCount(chain[c.index]), c.ancestors) << c.index;
        EXPECT_EQ(VQPublicLists::CanCreateFolder(chain[c.index]), c.can) << c.index;
    }
    // A loop from a restore: counted as at the limit, without end-less walking.
    auto a = folder("a", 1), b = folder("b", 1);
    // Only the object link is closed into a loop, not the parent keys, so the count must come from
    // following father_folder.
    a->setFather_folder(b);
    b->setFather_folder(a);
    EXPECT_EQ(VQPublicLists::returnFatherCount(a), VQPublicLists::kFolderDepthLimit);
    EXPECT_FALSE(VQPublicLists::CanCreateFolder(a));
}

TEST_F(ListBuilderTest, IPadVariantUsesLiteralKindsAndTheSearchKeysWhilePopOverIsOpen) {
    auto work = folder("Work", 2);
    folder("Inner", 1, work);
    doc("d2", 3, 1, work);
    doc("d1", 3, 2, work);
    set("SearchSortBy", "SearchSortByKind");
    set("SearchSortByAD", false);
    set("SearchShowSubtitle", true);
    // The main settings ask for names ascending and the search settings for kinds descending, so
    // the section titles reveal which set was read.
    order("AllScannerSortByName", true, true);
    useDevice(uikit::DeviceProfile::ipad());
    bool open = true;
    // The hook reads open by reference, so changing the variable is enough to switch the answer.
    // It has to be removed before the test ends, because open is a local.
    VQPublicLists::setPopContentOpenHook([&] { return open; });
    std::vector<std::string> titles, docs;
    VQPublicLists::iPadGetFolderByFolder(work, "", [&](auto& t, auto& sections, auto&, auto&) {
        for (auto& k : t) titles.push_back(k.asString());
        for (auto& item : sections.at(VQSectionKey("Docs"))) docs.push_back(nameOf(item));
    });
    EXPECT_EQ(titles, v({"Folders", "Docs"}));
    EXPECT_EQ(docs, v({"d2", "d1"}));  // change date, descending
    open = false;
    titles.clear();
    VQPublicLists::iPadGetFolderByFolder(work, "", [&](auto& t, auto&, auto&, auto&) {
        for (auto& k : t) titles.push_back(k.asString());
    });
    EXPECT_EQ(titles, v({"D", "I"}));
    VQPublicLists::setPopContentOpenHook(nullptr);
}

}  // namespace

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "library/model/VQFolderRename.h"
#include "platform/foundation/Files.h"
#include "store/VQiCloudDrive.h"

namespace {

// Records the folder renames handed to iCloud Drive, with the folder's name at the time.
struct RenameRecordingDrive : VQiCloudDrive {
    std::vector<std::pair<std::string, std::string>> renames;  // (name then, new name)
    void handleFolderFromiCloud(const std::shared_ptr<VqFolder>& folder, int type, const foundation::Value& attributes,
                                const Done&) override {
        // The name is copied at the moment of the call, so a recorded pair of Work and Jobs proves
        // that the drive is told before the row takes its new name.
        if (type == 1) renames.emplace_back(folder->name(), attributes["modified"].asString());
    }
};

// Sets or clears the immutable flag of a directory (nothing in it can be renamed,
// even by root); false where the file system or the user cannot.
bool setImmutable(const std::filesystem::path& dir, bool on) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes and the directory's
    // other flags survive.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST_F(ListBuilderTest, RenamingTellsICloudDriveOnlyAfterTheDirectoryMoved) {
    auto drive = std::make_shared<RenameRecordingDrive>();
    VQiCloudDrive::install(drive);
    auto work = folder("Work", 1);
    // Gives the rename a real directory to move; saving the row is not relied on to make one.
    VQUserClass::CreatePath(work->folderPath());
    EXPECT_EQ(VQFolderRename::ReNameFolder(work, "Jobs"), "Jobs");
    EXPECT_EQ(drive->renames, (std::vector<std::pair<std::string, std::string>>{{"Work", "Jobs"}}));

    // A directory that cannot move leaves the folder and its iCloud copy alone.
    auto folders = home.documents() / "Folders";
    // Where the flag cannot be set, this part is skipped rather than failed.
    if (setImmutable(folders, true)) {
        EXPECT_EQ(VQFolderRename::ReNameFolder(work, "Tasks"), "");
        // Cleared before the checks, since an immutable directory would also block later clean-up
        // of its contents.
        setImmutable(folders, false);
        EXPECT_EQ(work->name(), "Jobs");
        EXPECT_EQ(drive->renames.size(), 1u);
    }
    // The installed drive is shared, so it is taken out again and later renames do not reach this
    // recorder.
    VQiCloudDrive::install(nullptr);
}

TEST_F(ListBuilderTest, RenamingMovesTheSafeDirectoryOrMakesAMissingOne) {
    auto work = folder("Work", 1);
    VQUserClass::CreatePath(work->folderPath());
    auto docs = home.documents() / "Folders";
    EXPECT_EQ(VQFolderRename::ReNameFolder(work, "a/b"), "a/b");
    EXPECT_EQ(work->name(), "a/b");
    EXPECT_FALSE(foundation::files::exists(docs / "Work"));
    // The row keeps the slash, but on disk it would split the path, so another character stands in
    // for it. The literal is broken before b because b is a hex digit and would be read as part of
    // the escape.
    EXPECT_TRUE(foundation::files::isDirectory(docs / "a\xE2\x88\x95" "b"));

    // The directory went missing: the row is renamed and the directory made.
    auto lost = folder("Lost", 1);
    EXPECT_EQ(VQFolderRename::ReNameFolder(lost, "Found"), "Found");
    EXPECT_EQ(lost->name(), "Found");
    EXPECT_TRUE(foundation::files::isDirectory(docs / "Found"));

    // A name a sibling has gets a number; blanks change nothing.
    EXPECT_EQ(VQFolderRename::ReNameFolder(lost, "a/b"), "a/b(1)");
    EXPECT_EQ(VQFolderRename::ReNameFolder(lost, "   "), "");
    EXPECT_EQ(lost->name(), "a/b(1)");
    EXPECT_EQ(VQFolderRename::ReNameFolder(lost, ".."), "..");  // the row keeps it; the directory takes a safe form
    // As a directory name ".." would mean the parent directory, hence the prefix.
    EXPECT_TRUE(foundation::files::isDirectory(docs / "_.."));
}

}  // namespace
