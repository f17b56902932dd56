// Store files: creation in WAL mode, columns added in place, refusal of a
// file that is no database, the look that tells a store from a damaged file,
// and the seed copy by SQLite's backup.
#include <gtest/gtest.h>

#include <functional>

#include "platform/coredata/StoreFileCheck.h"
#include "platform/foundation/Files.h"
#include "tests/coredata/TestModel.h"
#include "tests/support/TempHome.h"

using foundation::Value;
namespace files = foundation::files;

namespace {

TEST(StoreFile, AddsColumnsTheModelGainedAndKeepsTheRows) {
    testsupport::TempDir dir;
    auto file = dir.path() / "old.sqlite";
    {
        coredata::Error e;
        // Version 1 of the model has no "weight" column. The block ends before the file is opened
        // again, which releases the old context and store.
        auto oldModel = testmodel::model(1, /*withWeight=*/false);
        auto store = coredata::PersistentStore::open(file, oldModel, &e);
        ASSERT_TRUE(store) << e.description();
        auto ctx = coredata::ManagedObjectContext::make(oldModel, store);
        ctx->insertNewObject("Book")->setValue(Value("kept"), "title");
        ASSERT_FALSE(ctx->save());
    }
    // Makes sure the column is really absent; without this the test could pass on a file that had
    // it from the start.
    EXPECT_EQ(testmodel::count(file, "SELECT count(*) FROM pragma_table_info('Book') WHERE name = 'weight'"), 0);

    coredata::Error e;
    auto newModel = testmodel::model(2, true);
    // Opening with the newer model is all that is asked of the caller: no separate upgrade step
    // comes before the fetch.
    auto store = coredata::PersistentStore::open(file, newModel, &e);
    ASSERT_TRUE(store) << e.description();
    EXPECT_EQ(store->schemaVersion(), 2);
    auto ctx = coredata::ManagedObjectContext::make(newModel, store);
    auto rows = ctx->execute({"Book", nullptr, {}});
    ASSERT_TRUE(rows);
    // The row written under the old model is still there, so the table was extended and not
    // created anew.
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front()->valueForKey("title"), Value("kept"));
    EXPECT_EQ(rows->front()->valueForKey("weight"), Value(1.5));  // the model's default fills the new column
    sqlite3* db = nullptr;
    // A connection of its own shows the mode as kept in the file. SQLite stores WAL in the
    // database header, so it holds for later connections as well.
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    // The statement has to be finalized first, since sqlite3_close refuses to close a connection
    // with statements still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(StoreFile, AFileThatIsNoDatabaseDoesNotOpen) {
    testsupport::TempDir dir;
    auto file = dir.path() / "junk.sqlite";
    files::atomicWrite(file, std::string_view("this is not a database, not even close to one............"));
    coredata::Error e;
    // The failure is a null pointer plus a code in e; nothing is created in place of the junk.
    EXPECT_EQ(coredata::PersistentStore::open(file, testmodel::model(), &e), nullptr);
    EXPECT_EQ(e.code, coredata::kErrorStoreOpen);
    EXPECT_EQ(files::readText(file, 1 << 30)->substr(0, 7), "this is");  // left as it was
}

TEST(StoreFile, AFileIsRecognisedAsAStoreOrNotWithoutAByteWritten) {
    using State = coredata::StoreFileState;
    struct Case {
        const char* what;
        // Prepares the file at the given path for one case. An ASSERT inside it leaves only this
        // function, and the case then goes on to its checks.
        std::function<void(const std::filesystem::path&)> make;
        State state;
    };
    // The returned function keeps just the pointer to the statements, which is enough because
    // string literals live as long as the program.
    auto sqlite = [](const char* statements) {
        return [statements](const std::filesystem::path& f) { ASSERT_TRUE(testmodel::sql(f, statements)); };
    };
    const Case cases[] = {
        {"nothing there", [](const auto&) {}, State::Missing},
        {"a store", [](const auto& f) { testmodel::openContext(f); }, State::Store},
        {"an empty file", [](const auto& f) { files::atomicWrite(f, std::string_view()); }, State::Damaged},
        {"no database", [](const auto& f) { files::atomicWrite(f, std::string_view("this is not a database, not even close to one............")); }, State::Damaged},
        {"another program's database", sqlite("CREATE TABLE notes (id INTEGER, body TEXT); INSERT INTO notes VALUES (1, 'x');"), State::Damaged},
        {"a table of the model gone", [](const auto& f) {
             // The context is dropped at once; opening it is only a way to create a complete
             // store, from which one table is then removed.
             testmodel::openContext(f);
             ASSERT_TRUE(testmodel::sql(f, "DROP TABLE Book"));
         }, State::Damaged},
        {"a store of an older model without a later table", [](const auto& f) {
             testmodel::openContext(f);
             // A missing table alone means Damaged, as in the case before. With user_version set
             // back to 0 the file counts as written by an older model, and then the gap is
             // expected.
             ASSERT_TRUE(testmodel::sql(f, "DROP TABLE Shelf; PRAGMA user_version = 0;"));
         }, State::OlderStore},
        {"a directory", [](const auto& f) { files::createDirectories(f); }, State::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        auto file = dir.path() / "store.sqlite";
        c.make(file);
        // Gives no value for a missing path or a directory, so the comparison of before and after
        // works for those cases too.
        auto bytes = [&] { return files::isRegularFile(file) ? files::readBytes(file, 1 << 30) : std::nullopt; };
        auto before = bytes();
        auto inspection = coredata::inspectStoreFile(file, *testmodel::model());
        EXPECT_EQ(inspection.state, c.state) << inspection.reason;
        // The same bytes before and after show that the look wrote nothing, not even to a file it
        // judged damaged.
        EXPECT_EQ(bytes(), before);
        // Opening a database can create its file. The look must not do so, hence a missing path
        // has to be missing afterwards.
        EXPECT_EQ(files::exists(file), c.state != State::Missing);
    }
}

TEST(StoreFile, SeedCopiesAStoreInUseAndLeavesNothingBehindOnFailure) {
    testsupport::TempDir dir;
    auto source = dir.path() / "Lumadoc.sqlite";
    auto ctx = testmodel::openContext(source);
    ctx->insertNewObject("Book")->setValue(Value("committed"), "title");
    // The context stays open during the seeding below, so the source is a store in use, with one
    // committed book and soon a pending one.
    ASSERT_FALSE(ctx->save());
    ctx->insertNewObject("Book")->setValue(Value("pending"), "title");  // not saved: not copied

    auto copy = dir.path() / "Lumadoc-iCloud.sqlite";
    coredata::Error e;
    ASSERT_TRUE(coredata::PersistentStore::seedByBackup(source, copy, &e)) << e.description();
    auto seeded = testmodel::openContext(copy);
    auto rows = seeded->execute({"Book", nullptr, {}});
    ASSERT_TRUE(rows);
    // One row: the backup reads what is committed in the file, and the pending book exists only in
    // the first context's memory.
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front()->valueForKey("title"), Value("committed"));
    // A second seed never replaces an existing store.
    EXPECT_FALSE(coredata::PersistentStore::seedByBackup(source, copy, &e));
    // The copy from before counts as an existing store, so the second call is refused with the
    // seed error.
    EXPECT_EQ(e.code, coredata::kErrorSeed);

    // Two ways to fail before there is anything worth keeping: a source that is no database, and a
    // source that does not exist. Both aim at the same target name.
    auto junk = dir.path() / "junk.sqlite";
    files::atomicWrite(junk, std::string_view("not a database at all, just some bytes that are long enough"));
    auto target = dir.path() / "target.sqlite";
    EXPECT_FALSE(coredata::PersistentStore::seedByBackup(junk, target, &e));
    EXPECT_FALSE(coredata::PersistentStore::seedByBackup(dir.path() / "missing.sqlite", target, &e));
    auto left = files::listDirectory(dir.path());
    ASSERT_TRUE(left);
    // Searches for "target" anywhere in the name, so side files such as target.sqlite-wal would be
    // noticed as well as the target itself.
    for (const auto& name : *left) EXPECT_EQ(name.find("target"), std::string::npos) << name;
}

}  // namespace
