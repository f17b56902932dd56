// The context: identity, pending changes in fetches, save and its failure,
// relationships and their inverse, deletion, batch delete, two stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/coredata/Predicate.h"
#include "tests/coredata/TestModel.h"
#include "tests/support/TempHome.h"

using coredata::ManagedObject;
using coredata::ObjectList;
using coredata::Predicate;
using foundation::Value;
using testmodel::text;

namespace {

::testing::AssertionResult saves(const std::shared_ptr<coredata::ManagedObjectContext>& ctx) {
    // save() returns an optional error and an empty one means success. Wrapping it in an
    // AssertionResult puts the error's own description into the failure message, which a bare
    // boolean check would lose.
    auto error = ctx->save();
    if (!error) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error->description();
}

// Reads the to-many side: the "books" value is an array whose elements each hold a book object.
// The titles stay in the order the relationship gives them, and the tests below compare that order
// as well as the contents.
std::vector<std::string> booksOf(const std::shared_ptr<ManagedObject>& shelf) {
    std::vector<std::string> out;
    Value books = shelf->valueForKey("books");
    for (auto& v : books.array()) out.push_back(v.objectAs<ManagedObject>()->valueForKey("title").asString());
    return out;
}

// googletest builds a new fixture object for each test, so each one starts with a temporary
// directory and a store file of its own. Within one test, opening a second context on the same
// file() is the way to see what was really saved, since that context shares no objects with the
// first.
class ContextTest : public ::testing::Test {
protected:
    // Only names the path; the file comes into being when a context is opened on it. Raw SQL
    // through testmodel::sql and testmodel::count uses the same path.
    std::filesystem::path file() const { return dir.path() / "store.sqlite"; }

    // Leaves the new book unsaved, so callers that need a stored row must save afterwards. The
    // shelf is set on the book's to-one side alone; nothing here touches the shelf's "books",
    // which has to follow by itself.
    std::shared_ptr<ManagedObject> book(const std::shared_ptr<coredata::ManagedObjectContext>& ctx,
                                        const std::string& title, const std::shared_ptr<ManagedObject>& shelf = nullptr) {
        auto b = ctx->insertNewObject("Book");
        b->setValue(Value(title), "title");
        if (shelf) b->setValue(Value(shelf), "shelf");
        return b;
    }

    // A failed fetch and an empty result both come out as an empty list here. Tests that care
    // about the difference must look at the optional itself, as FailedFetchIsNotAnEmptyResult
    // does.
    std::vector<std::string> titles(const std::optional<ObjectList>& rows) {
        std::vector<std::string> out;
        if (rows)
            for (auto& r : *rows) out.push_back(text(r, "title"));
        return out;
    }

    // Goes through execute(), so unsaved changes of the context count too. Without a predicate all
    // books are returned, and without sort descriptors they come in row order followed by
    // insertion order.
    std::vector<std::string> fetchTitles(const std::shared_ptr<coredata::ManagedObjectContext>& ctx,
                                         std::shared_ptr<const Predicate> p = nullptr,
                                         std::vector<coredata::SortDescriptor> sort = {}) {
        return titles(ctx->execute({"Book", std::move(p), std::move(sort)}));
    }

    // Holds the directory for as long as the fixture lives, which is longer than the contexts
    // opened inside a test body.
    testsupport::TempDir dir;
};

using Titles = std::vector<std::string>;

TEST_F(ContextTest, FetchSeesPendingInsertsAndChangesAndHidesPendingDeletes) {
    auto ctx = testmodel::openContext(file());
    // The order of this list matters: the saved rows come back as a, b, c, d, and the indexes into
    // rows below rely on it.
    for (auto t : {"a", "b", "c", "d"}) book(ctx, t);
    ASSERT_TRUE(saves(ctx));

    // Unsorted: stored rows in row order, then the unsaved inserts in insertion order.
    book(ctx, "new2");
    // "new2" goes in before "new1" so that insertion order and title order differ; a fetch that
    // sorted pending rows by title would fail the next check.
    book(ctx, "new1");
    auto rows = *ctx->execute({"Book", nullptr, {}});
    EXPECT_EQ(titles(rows), (Titles{"a", "b", "c", "d", "new2", "new1"}));

    // A stored row is judged on its values in memory: "b" no longer matches, "d" now does.
    auto notX = Predicate::withFormat("state != 'x'");
    // rows[1] is "b" and rows[3] is "d". The other books keep the default state "0", so state !=
    // 'x' drops just "b", while the store still holds "0" for both changed rows.
    rows[1]->setValue(Value("x"), "state");
    rows[3]->setValue(Value("y"), "state");
    EXPECT_EQ(fetchTitles(ctx, notX), (Titles{"a", "c", "d", "new2", "new1"}));
    EXPECT_EQ(fetchTitles(ctx, Predicate::withFormat("state = 'y'")), (Titles{"d"}));

    // rows[2] is the stored "c" and rows[4] the unsaved "new2". With no predicate "b" is listed
    // again, so a, b, d and new1 remain.
    ctx->deleteObject(rows[2]);
    ctx->deleteObject(rows[4]);  // an unsaved insert simply leaves
    EXPECT_EQ(fetchTitles(ctx), (Titles{"a", "b", "d", "new1"}));
    // The object had no row yet, so there is nothing left to delete at the next save and it is
    // detached from its context at once.
    EXPECT_EQ(rows[4]->managedObjectContext(), nullptr);

    ASSERT_TRUE(saves(ctx));
    // This context has loaded nothing, so its answers come from the file: "c" is gone, "new2" was
    // not written, and the state "x" set on "b" has arrived.
    auto again = testmodel::openContext(file());
    EXPECT_EQ(fetchTitles(again), (Titles{"a", "b", "d", "new1"}));
    EXPECT_EQ(fetchTitles(again, Predicate::withFormat("state = %@", {"x"})), (Titles{"b"}));
}

// Counting and reading properties without objects give what the fetch
// gives, whether the rows come from the store alone or from pending changes
// too, in a context that has loaded nothing and in the one that made them.
TEST_F(ContextTest, CountAndPropertyRowsMatchTheFetch) {
    auto ctx = testmodel::openContext(file());
    auto shelf = ctx->insertNewObject("Shelf");
    // "c" alone gets no shelf, which gives the "shelf = nil" case below one matching row. The
    // std::string is needed because t is a C string, and == on it would compare addresses.
    for (auto t : {"a", "b", "c", "d"}) book(ctx, t, std::string(t) == "c" ? nullptr : shelf);
    ASSERT_TRUE(saves(ctx));
    auto rows = *ctx->execute({"Book", nullptr, {}});
    rows[1]->setValue(Value("1"), "state");  // a tombstone, as the app marks deleted rows
    ASSERT_TRUE(saves(ctx));

    // Takes the fetched objects as the reference and compares count() and fetchProperties() with
    // them, row by row. An ASSERT in the lambda leaves only the lambda, so the later calls of
    // check still run.
    auto check = [&](const std::shared_ptr<coredata::ManagedObjectContext>& c, const char* when) {
        for (const char* format : {"", "state != '1'", "state = '1'", "title = 'none'", "shelf = nil"}) {
            SCOPED_TRACE(std::string(when) + ": " + format);
            // A null predicate selects all rows, so the first round covers the request without any
            // condition. "title = 'none'" covers the opposite end, where all three must agree on
            // zero rows.
            auto predicate = *format ? Predicate::withFormat(format) : nullptr;
            auto objects = c->execute({"Book", predicate, {}});
            ASSERT_TRUE(objects);
            // count() gives an optional, and an empty optional is unequal to any size, so a failed
            // count fails here too instead of passing for zero.
            EXPECT_EQ(c->count({"Book", predicate, {}}), objects->size());
            // The column numbers used below follow the order of the names asked for: 0 is title, 1
            // is shelf, 2 is state.
            auto props = c->fetchProperties({"Book", predicate, {}}, {"title", "shelf", "state"});
            ASSERT_TRUE(props);
            ASSERT_EQ(props->size(), objects->size());
            for (size_t i = 0; i < objects->size(); ++i) {
                const auto& o = (*objects)[i];
                // Keys run parallel to the rows, so index i must mean the same object in both
                // results. This also pins the order of the rows, not just their number.
                EXPECT_EQ(props->keys[i], o->primaryKey());
                EXPECT_EQ(props->at(i, 0), o->valueForKey("title"));
                // Texts read in place: each row's own, "" for a value that is none.
                const auto title = o->valueForKey("title"), state = o->valueForKey("state");
                EXPECT_EQ(props->text(i, 0), title.string() ? *title.string() : "");
                EXPECT_EQ(props->text(i, 2), state.string() ? *state.string() : "");
                // The shelf column holds a number, not a text, so reading it as text gives an
                // empty one even where a shelf is set.
                EXPECT_EQ(props->text(i, 1), "");
                auto target = o->valueForKey("shelf").objectAs<ManagedObject>();
                // A to-one relationship is given as the primary key of its target, without loading
                // the target. No target reads as 0.
                EXPECT_EQ(props->at(i, 1).asInt(), target ? target->primaryKey() : 0);
                EXPECT_EQ(props->at(i, 2), o->valueForKey("state"));
            }
        }
    };
    // First a context with no objects in memory, then the one that made the rows and still holds
    // them; both must give what their own fetch gives.
    check(testmodel::openContext(file()), "stored rows");
    check(ctx, "stored rows, objects loaded");

    // Four unsaved changes at once: "new" is inserted on the shelf, "a" gets state "1", "c" gets a
    // shelf and "d" is deleted. Now state = '1' selects a and b, state != '1' selects c and new,
    // and shelf = nil selects nothing, although the store alone would answer otherwise.
    book(ctx, "new", shelf);
    rows[0]->setValue(Value("1"), "state");
    rows[2]->setValue(Value(shelf), "shelf");
    ctx->deleteObject(rows[3]);
    check(ctx, "pending changes");

    coredata::Error error;
    // One unknown name refuses the whole request; it does not come back as a column of nil values
    // beside the good one.
    EXPECT_EQ(ctx->fetchProperties({"Book", nullptr, {}}, {"title", "nope"}, &error), std::nullopt);
    EXPECT_EQ(error.code, coredata::kErrorInvalidProperty);
    EXPECT_EQ(ctx->fetchProperties({"Shelf", nullptr, {}}, {"books"}), std::nullopt);  // a to-many
    EXPECT_EQ(ctx->count({"Book", Predicate::withFormat("nope = 1"), {}}), std::nullopt);
    // A context can be made without a store. Counting then has no answer at all, which must not be
    // mistaken for a count of 0.
    auto storeless = coredata::ManagedObjectContext::make(testmodel::model(), nullptr);
    EXPECT_EQ(storeless->count({"Book", nullptr, {}}), std::nullopt);
    EXPECT_EQ(storeless->fetchProperties({"Book", nullptr, {}}, {"title"}), std::nullopt);
}

TEST_F(ContextTest, OneObjectPerRowAndDefaultsOnInsert) {
    auto ctx = testmodel::openContext(file());
    auto b = book(ctx, "a");
    // Defaults are in place right after the insert, before any save. "added" starts as nil, so an
    // attribute may also begin without a value.
    EXPECT_EQ(b->valueForKey("state"), Value("0"));
    EXPECT_EQ(b->valueForKey("weight"), Value(1.5));
    EXPECT_TRUE(b->valueForKey("added").isNil());
    ASSERT_TRUE(saves(ctx));
    // Saving gives the inserted object a real key, which is greater than 0; fetchProperties uses 0
    // to say that there is no target.
    EXPECT_GT(b->primaryKey(), 0);
    auto first = ctx->execute({"Book", nullptr, {}});
    auto second = ctx->execute({"Book", Predicate::withFormat("title = 'a'"), {}});
    ASSERT_EQ(first->size(), 1u);
    // These compare shared pointers, not values: both fetches must return the very object the test
    // inserted, so a change made through one reference is seen through the others.
    EXPECT_EQ(first->front(), b);
    EXPECT_EQ(second->front(), b);
}

TEST_F(ContextTest, SortsByKeysWithNilFirstAndKeepsRowOrderOnTies) {
    auto ctx = testmodel::openContext(file());
    // Ties are built in on purpose: a and d agree in both state and order, and b and c share an
    // order but differ in state.
    struct Row { const char* title; Value state; long long order; };
    for (auto& r : {Row{"a", "2", 1}, Row{"b", Value(), 2}, Row{"c", "1", 2}, Row{"d", "2", 1}, Row{"e", "1", 3}}) {
        auto b = book(ctx, r.title);
        // Writing an empty Value replaces the default "0" with nil, which is how "b" gets no state
        // at all.
        b->setValue(r.state, "state");
        b->setValue(Value(r.order), "order");
    }
    ASSERT_TRUE(saves(ctx));
    book(ctx, "f")->setValue(Value("1"), "state");  // pending inserts are sorted with the rest
    // Ascending: nil first (b), then "1" in row order with the pending insert last (c, e, f), then
    // "2" (a, d).
    EXPECT_EQ(fetchTitles(ctx, nullptr, {{"state", true}}), (Titles{"b", "c", "e", "f", "a", "d"}));
    // Descending turns the groups round, so nil comes last. Within "1" the second key puts e (3)
    // before c (2), with f, whose order was not set here, after them. a and d tie on both keys and
    // keep row order; they are not reversed along with the direction.
    EXPECT_EQ(fetchTitles(ctx, nullptr, {{"state", false}, {"order", false}}), (Titles{"a", "d", "e", "c", "f", "b"}));
}

TEST_F(ContextTest, FailedFetchIsNotAnEmptyResult) {
    auto ctx = testmodel::openContext(file());
    coredata::Error error;
    // Four requests that cannot be answered: an attribute the entity lacks, a format that does not
    // parse, a sort by a relationship, and an entity the model lacks. Each must give no result, so
    // that a caller cannot take it for an empty table.
    EXPECT_EQ(ctx->execute({"Book", Predicate::withFormat("nope = 1"), {}}, &error), std::nullopt);
    EXPECT_EQ(error.code, coredata::kErrorInvalidPredicate);
    EXPECT_EQ(ctx->execute({"Book", Predicate::withFormat("title = "), {}}), std::nullopt);
    EXPECT_EQ(ctx->execute({"Book", nullptr, {{"shelf", true}}}), std::nullopt);
    EXPECT_EQ(ctx->execute({"Nothing", nullptr, {}}), std::nullopt);
    // The counterpart: a valid request that matches no row gives a result, and that result is
    // empty.
    auto empty = ctx->execute({"Book", Predicate::withFormat("title = 'none'"), {}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto storeless = coredata::ManagedObjectContext::make(testmodel::model(), nullptr);
    EXPECT_EQ(storeless->execute({"Book", nullptr, {}}, &error), std::nullopt);
    EXPECT_EQ(error.code, coredata::kErrorStoreUnavailable);
    // Without a store objects can still be inserted and used in memory. It is save() that reports
    // the error.
    ASSERT_NE(storeless->insertNewObject("Book"), nullptr);
    EXPECT_TRUE(storeless->save().has_value());
}

TEST_F(ContextTest, FailedSaveLeavesTheStoreAsItWasAndKeepsTheChangesForTheNextSave) {
    auto ctx = testmodel::openContext(file());
    auto kept = book(ctx, "kept");
    auto gone = book(ctx, "to delete");
    ASSERT_TRUE(saves(ctx));
    // Another writer makes the store refuse one title for a while.
    ASSERT_TRUE(testmodel::sql(file(), "CREATE TRIGGER refuse BEFORE INSERT ON Book WHEN NEW.title = 'boom' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

    // These changes cover all kinds of write in one save: two inserted books and a shelf, an
    // update and a delete. The refusal of "boom" has to undo the lot.
    auto shelf = ctx->insertNewObject("Shelf");
    auto fine = book(ctx, "fine", shelf);  // written before the failing row, inside the same transaction
    auto boom = book(ctx, "boom");
    kept->setValue(Value("changed"), "state");
    ctx->deleteObject(gone);
    auto error = ctx->save();
    ASSERT_TRUE(error.has_value());
    // The text raised by the trigger reaches the caller inside the error's description.
    EXPECT_NE(error->description().find("refused"), std::string::npos);

    // The store holds exactly what it held before.
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book"), 2);
    // With two books still stored and none of them changed, the delete and the update were rolled
    // back along with the inserts.
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book WHERE state = 'changed'"), 0);
    // The context still holds every change, and its new objects stay its own:
    // they can still be related to each other.
    EXPECT_TRUE(ctx->hasChanges());
    EXPECT_EQ(fine->managedObjectContext(), ctx);
    EXPECT_EQ(text(kept, "state"), "changed");
    EXPECT_TRUE(gone->isDeleted());
    // The context's view differs from the store's at this point: "to delete" stays hidden although
    // its row is still there, and both new books are listed although they have none.
    EXPECT_EQ(fetchTitles(ctx), (Titles{"kept", "fine", "boom"}));
    // Relating a new book to a shelf whose insert has just failed works only if that shelf still
    // belongs to the context.
    auto late = book(ctx, "late", shelf);
    EXPECT_EQ(late->valueForKey("shelf").objectAs<ManagedObject>(), shelf);

    // Once the store accepts them, the next save writes them all.
    ASSERT_TRUE(testmodel::sql(file(), "DROP TRIGGER refuse"));
    EXPECT_TRUE(saves(ctx));
    // Four books are expected: the three held over from the failed save and "late". The deleted
    // one is gone this time.
    auto reread = testmodel::openContext(file());
    EXPECT_EQ(fetchTitles(reread), (Titles{"kept", "fine", "boom", "late"}));
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book WHERE state = 'changed'"), 1);
    // "fine" and "late" point at the shelf, so its key reached both rows even though its first
    // insert was rolled back.
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book WHERE shelf IS NOT NULL"), 2);
}

TEST_F(ContextTest, ASaveWaitsForAWriteLockHeldBrieflyByAnotherProcess) {
    auto ctx = testmodel::openContext(file());
    book(ctx, "first");
    ASSERT_TRUE(saves(ctx));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once without writing anything, so the save
    // below meets a locked file from its start.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock is given back from a second thread after 300 ms, because this thread is by then
    // blocked inside save(). A save that gave up at once on a busy database would fail.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    book(ctx, "renamed while locked");
    // Not an ASSERT: leaving the test here would destroy a thread that has not been joined, and
    // that ends the whole program.
    EXPECT_TRUE(saves(ctx));
    // The thread uses the connection for its COMMIT, so it must have finished before the
    // connection is closed.
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(fetchTitles(testmodel::openContext(file())), (Titles{"first", "renamed while locked"}));
}

TEST_F(ContextTest, ToManyFollowsTheToOneSideSavedOrNot) {
    auto ctx = testmodel::openContext(file());
    auto left = ctx->insertNewObject("Shelf");
    auto right = ctx->insertNewObject("Shelf");
    auto b1 = book(ctx, "b1", left);
    auto b2 = book(ctx, "b2", left);
    // Pointing at an object inserted after the pointing one.
    auto late = ctx->insertNewObject("Shelf");
    auto b3 = book(ctx, "b3", late);
    // Nothing is saved yet, so these lists can come only from the pending pointers of the books.
    EXPECT_EQ(booksOf(left), (Titles{"b1", "b2"}));
    EXPECT_EQ(booksOf(late), (Titles{"b3"}));
    EXPECT_TRUE(booksOf(right).empty());
    ASSERT_TRUE(saves(ctx));

    auto reopened = testmodel::openContext(file());
    // Unsorted shelves come in row order, which is the order of insertion: 0 is left, 1 is right
    // and 2 is late.
    auto shelves = *reopened->execute({"Shelf", nullptr, {}});
    ASSERT_EQ(shelves.size(), 3u);
    EXPECT_EQ(booksOf(shelves[0]), (Titles{"b1", "b2"}));
    EXPECT_EQ(booksOf(shelves[2]), (Titles{"b3"}));

    // Moving a book moves it between both shelves' sets at once.
    auto b2again = *reopened->execute({"Book", Predicate::withFormat("title = 'b2'"), {}});
    // Only the book's pointer is written. shelves[0] goes from b1, b2 to b1 and shelves[1] from
    // nothing to b2, both before any save.
    ASSERT_TRUE(b2again.front()->setValue(Value(shelves[1]), "shelf"));
    EXPECT_EQ(booksOf(shelves[0]), (Titles{"b1"}));
    EXPECT_EQ(booksOf(shelves[1]), (Titles{"b2"}));
    EXPECT_EQ(b2again.front()->valueForKey("shelf").objectAs<ManagedObject>(), shelves[1]);
    ASSERT_TRUE(saves(reopened));
    // Asks the file itself, by the key of the shelf, so the move is shown to be stored and not
    // just held in memory.
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book WHERE shelf = " + std::to_string(shelves[1]->primaryKey())), 1);
}

TEST_F(ContextTest, DeletingATargetClearsThePointersAtIt) {
    auto ctx = testmodel::openContext(file());
    auto shelf = ctx->insertNewObject("Shelf");
    book(ctx, "b1", shelf);
    book(ctx, "b2", shelf);
    ASSERT_TRUE(saves(ctx));

    auto fresh = testmodel::openContext(file());  // the books are not loaded yet
    auto s = fresh->execute({"Shelf", nullptr, {}})->front();
    // The books that point at the shelf have not been fetched in this context, so clearing their
    // pointers cannot depend on their being in memory.
    fresh->deleteObject(s);
    // In the store both rows still carry the old key at this moment. They must match shelf = nil
    // all the same, since the pending delete already counts as having cleared them.
    auto orphans = fresh->execute({"Book", Predicate::withFormat("shelf = nil"), {}});
    EXPECT_EQ(titles(orphans), (Titles{"b1", "b2"}));
    ASSERT_TRUE(saves(fresh));
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book WHERE shelf IS NULL"), 2);
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Shelf"), 0);
}

TEST_F(ContextTest, ObjectsOfTwoStoresAreNeverRelatedOrDeletedAcross) {
    auto one = testmodel::openContext(file());
    auto other = testmodel::openContext(dir.path() / "other.sqlite");
    auto shelf = other->insertNewObject("Shelf");
    auto b = book(one, "b");
    // Refused by the return value, not by an exception, and the old value stays. A key means
    // something only within its own store, so a pointer across stores could not be saved as one.
    EXPECT_FALSE(b->setValue(Value(shelf), "shelf"));
    EXPECT_TRUE(b->valueForKey("shelf").isNil());
    EXPECT_FALSE(one->deleteObject(shelf));
    EXPECT_FALSE(shelf->isDeleted());
    // A predicate naming an object of the other store matches nothing there.
    auto rows = one->execute({"Book", Predicate::comparison("shelf", Predicate::Operator::Equal, Value(shelf)), {}});
    // The fetch itself succeeds and is empty; an object from another store is no error in a
    // predicate.
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST_F(ContextTest, BatchDeleteEmptiesTheTableAndDropsItsObjects) {
    auto ctx = testmodel::openContext(file());
    auto shelf = ctx->insertNewObject("Shelf");
    auto b = book(ctx, "b", shelf);
    ASSERT_TRUE(saves(ctx));
    // Made after the save, so the batch delete meets both a stored shelf and an unsaved one, each
    // with a book pointing at it.
    auto pendingShelf = ctx->insertNewObject("Shelf");
    auto other = book(ctx, "pending", pendingShelf);

    // Returns an error or nothing, so false means success. It works on the store directly: the
    // counts below change without a save in between.
    ASSERT_FALSE(ctx->batchDeleteAll("Shelf"));
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Shelf"), 0);
    // The stored book is kept, but its pointer column is cleared, so no row is left with the key
    // of a shelf that is gone.
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book WHERE shelf IS NOT NULL"), 0);
    EXPECT_EQ(shelf->managedObjectContext(), nullptr);
    EXPECT_EQ(pendingShelf->managedObjectContext(), nullptr);
    EXPECT_TRUE(ctx->execute({"Shelf", nullptr, {}})->empty());
    // The objects in memory follow as well, for the stored book and for the pending one. A pointer
    // kept here could be written back by the next save.
    EXPECT_TRUE(b->valueForKey("shelf").isNil());
    EXPECT_TRUE(other->valueForKey("shelf").isNil());
    // The other table and its pending insert are untouched.
    EXPECT_EQ(fetchTitles(ctx), (Titles{"b", "pending"}));
    // The pending book must still save after its shelf was dropped; together with "b" that makes
    // two rows.
    ASSERT_TRUE(saves(ctx));
    EXPECT_EQ(testmodel::count(file(), "SELECT count(*) FROM Book"), 2);
}

}  // namespace

// Rows of the caller's own table written alongside a save are in the store
// with the objects' rows or not at all; new objects' keys are known to them.
TEST_F(ContextTest, RowsWrittenAlongsideASaveGoInWithItOrNotAtAll) {
    auto ctx = testmodel::openContext(file());
    // NOTE is not part of the model. It is created through the context's own store, the same one
    // the callback below writes to.
    ASSERT_TRUE(ctx->store()->exec("CREATE TABLE NOTE (PK INTEGER, TITLE TEXT)", nullptr));
    auto shelf = ctx->insertNewObject("Shelf");
    auto a = book(ctx, "a", shelf), b = book(ctx, "b", shelf);
    // Both counts are taken from the file by path, so they show what was committed.
    const auto notes = [&] { return testmodel::count(file(), "SELECT COUNT(*) FROM NOTE"); };
    const auto books = [&] { return testmodel::count(file(), "SELECT COUNT(*) FROM Book"); };

    struct Case {
        const char* what;
        bool alongsideSucceeds;
        long long books, notes;
    };
    // The order of the cases matters, as they share one context: the refused save leaves both
    // books pending, and the accepted one then writes those same books. Each case therefore
    // expects totals, 0 and 0 first, then 2 and 2.
    for (const Case& c : {Case{"refused: neither the books nor the notes", false, 0, 0},
                          Case{"accepted: both, with the books' new keys", true, 2, 2}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::int64_t> keys;
        // The callback runs as part of the save, and its return value decides the outcome: false
        // turns the whole save into an error.
        auto error = ctx->save([&](const coredata::ManagedObjectContext::KeyOf& keyOf) {
            for (auto& o : {a, b}) {
                // keyOf gives the key an object is to have in this save, so the caller's rows can
                // refer to books that are not committed yet.
                keys.push_back(keyOf(*o));
                // A failed insert of a note also returns false, so the books are not stored
                // without their notes.
                if (!ctx->store()->exec("INSERT INTO NOTE VALUES (" + std::to_string(keys.back()) + ", 'x')", nullptr))
                    return false;
            }
            return c.alongsideSucceeds;
        });
        EXPECT_EQ(error.has_value(), !c.alongsideSucceeds);
        EXPECT_EQ(books(), c.books);
        EXPECT_EQ(notes(), c.notes);
        EXPECT_EQ(ctx->hasChanges(), !c.alongsideSucceeds);  // a refused save keeps its changes
        // Keys are handed out in the refused save too. They are compared with the objects' own
        // keys only after the accepted one, when those are final.
        for (auto k : keys) EXPECT_GT(k, 0);
        if (c.alongsideSucceeds) {
            EXPECT_EQ(keys[0], a->primaryKey());
            EXPECT_EQ(keys[1], b->primaryKey());
        }
    }
}

// Which rows a to-one relationship points at, from the store in one query;
// none while changes are pending, which the store does not know.
TEST_F(ContextTest, ReferencedKeysAreTheTargetsOfSavedPointersOnly) {
    auto ctx = testmodel::openContext(file());
    auto full = ctx->insertNewObject("Shelf"), empty = ctx->insertNewObject("Shelf");
    book(ctx, "a", full);
    book(ctx, "b", full);
    book(ctx, "loose");
    ASSERT_TRUE(saves(ctx));
    auto keys = ctx->referencedKeys("Book", "shelf");
    ASSERT_TRUE(keys);
    // Two books point at the same shelf and give one key, as the result is a set. "loose" adds
    // nothing, and the empty shelf is absent because no row points at it.
    EXPECT_EQ(*keys, (std::unordered_set<std::int64_t>{full->primaryKey()}));
    EXPECT_FALSE(ctx->referencedKeys("Book", "title"));  // not a relationship
    EXPECT_FALSE(ctx->referencedKeys("Shelf", "books"));  // to-many: no column
    // One unsaved book is enough to withhold the answer. From the store alone the empty shelf
    // would look unreferenced, though a pending book already points at it.
    book(ctx, "pending", empty);
    EXPECT_FALSE(ctx->referencedKeys("Book", "shelf"));
    ASSERT_TRUE(saves(ctx));
    // Once saved, both shelves are targets, so the set holds two keys.
    EXPECT_EQ(ctx->referencedKeys("Book", "shelf")->size(), 2u);
}
