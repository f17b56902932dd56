// Predicate formats: what parses, and that the same predicate gives the
// same rows in SQL (stored rows), in the context (pending rows) and on
// objects in memory.
#include <gtest/gtest.h>

#include "platform/coredata/Predicate.h"
#include "tests/coredata/TestModel.h"
#include "tests/support/TempHome.h"

using coredata::ManagedObject;
using coredata::ObjectList;
using coredata::Predicate;
using foundation::Value;

namespace {

TEST(PredicateFormat, ParsesTheFormsTheAppWritesAndRefusesOthers) {
    // args must match the placeholders exactly: one %@ without an argument is refused, and so is
    // an argument without a placeholder.
    struct Case { const char* format; std::vector<Value> args; bool valid; };
    const Case cases[] = {
        {"title = 'a'", {}, true},
        {"title == \"a\"", {}, true},
        {"title!='a'", {}, true},
        {"title ='a'&&state!=%@", {"1"}, true},
        {"title CONTAINS[c] %@", {"a"}, true},
        {"title Contains[c] %@", {"a"}, true},
        {"title contains %@", {"a"}, true},
        {"(title = %@ || title = %@) && state = '0'", {"a", "b"}, true},
        {"title = %@ AND state = %@ or state = %@", {"a", "b", "c"}, true},
        {"shelf = nil", {}, true},
        {"shelf != NIL", {}, true},
        {"order = %d", {1}, true},
        {"order = %ld", {1}, true},
        {"order = %lld", {1}, true},
        {"order = -2", {}, true},
        {"weight = 1.5", {}, true},
        {"title = 'it\\'s'", {}, true},
        {"open = yes", {}, true},
        {"title", {}, false},
        {"title = ", {}, false},
        {"= 'a'", {}, false},
        {"title = 'a", {}, false},
        {"title = %@", {}, false},
        {"title = 'a'", {"extra"}, false},
        {"title CONTAINS[d] 'a'", {}, false},
        {"title < 'a'", {}, false},
        {"(title = 'a'", {}, false},
        {"title = 'a' &&", {}, false},
        {"title = %f", {1.0}, false},
        {"and = 'x'", {}, false},
    };
    for (const auto& c : cases) {
        // A refused format still yields an object to ask. The failure is carried by isValid() and
        // error(), so callers have to check before they use the predicate.
        auto p = Predicate::withFormat(c.format, c.args);
        EXPECT_EQ(p->isValid(), c.valid) << c.format << ": " << p->error();
    }
}

TEST(PredicateFormat, ContainsIsASubstringTestFoldedByICU) {
    // % and _ stand for themselves: "%_" is found in "100%_done" because those two characters
    // occur there side by side.
    EXPECT_TRUE(coredata::textContains("100%_done", "%_", false));
    EXPECT_FALSE(coredata::textContains("100xydone", "%_", false));  // not a LIKE pattern
    // An empty search text matches nothing, unlike the usual substring rule by which it would be
    // found in any text.
    EXPECT_FALSE(coredata::textContains("abc", "", false));
    EXPECT_FALSE(coredata::textContains("abc", "B", false));
    EXPECT_TRUE(coredata::textContains("abc", "B", true));
    // Folding can change the length: ß becomes ss, so both sides turn into "strasse". A comparison
    // letter by letter would miss this.
    EXPECT_TRUE(coredata::textContains("Straße", "STRASSE", true));
    // Case is folded beyond ASCII, É to é, while the accents stay part of the letters.
    EXPECT_TRUE(coredata::textContains("ÉTÉ 2024", "été", true));
    EXPECT_TRUE(coredata::textContains("文件扫描", "扫描", true));
}

// Books and shelves with nil values, quotes, % and _ in names.
class PredicateSemantics : public ::testing::Test {
protected:
    // Each book carries its label's position in "order".
    void fill(const std::shared_ptr<coredata::ManagedObjectContext>& ctx) {
        // The test fills two contexts in turn. Starting afresh keeps the positions at 1 to 8, so
        // the one list of labels fits the books of both.
        labels.clear();
        auto add = [&](const char* label, Value title, Value state) {
            auto b = ctx->insertNewObject("Book");
            b->setValue(title, "title");
            // Set even when it is nil, because otherwise the book would keep its default state "0"
            // and the nil cases would have nothing to match.
            b->setValue(state, "state");
            labels.push_back(label);
            // Taken after the label was added, so positions start at 1: "nil" gets 1, "empty" 2
            // and "pct" 3.
            b->setValue(Value(static_cast<long long>(labels.size())), "order");
        };
        add("nil", Value(), Value());
        add("empty", "", "1");
        add("pct", "Ab%_c", "0");
        add("ab", "aB", "0");
        add("ete-upper", "ÉTÉ", "1");
        add("ete", "été", Value());
        add("quote", "it's \"q\"", "0");
        add("strasse", "Straße", "0");
        // Shelves carry no label. One is open, one is not and one has no value, so "open" alone
        // tells them apart.
        auto shelf = [&](Value open) {
            auto s = ctx->insertNewObject("Shelf");
            s->setValue(open, "open");
        };
        shelf(true);
        shelf(false);
        shelf(Value());
    }

    // Turns rows back into labels: a book with order 3 is labels[2], "pct". A book whose order was
    // not set by fill() would index outside the list.
    std::vector<std::string> labelsOf(const ObjectList& rows) {
        std::vector<std::string> out;
        for (auto& r : rows) {
            if (r->entity().name() == "Book") out.push_back(labels[r->valueForKey("order").asInt() - 1]);
            else out.push_back(r->valueForKey("open").isNil() ? "open-nil" : (r->valueForKey("open").asBool() ? "open-yes" : "open-no"));
        }
        return out;
    }

    testsupport::TempDir dir;
    // Position i holds the label of the book whose order is i + 1.
    std::vector<std::string> labels;
};

TEST_F(PredicateSemantics, StoredPendingAndInMemoryAgree) {
    // expected lists the labels in insertion order, since the requests below ask for no sorting;
    // both the rows and their order are compared.
    struct Case { const char* entity; const char* format; std::vector<Value> args; std::vector<std::string> expected; };
    using L = std::vector<std::string>;
    // Nil follows the rules of objects, not of SQL: title != 'aB' includes the book without a
    // title, where a plain SQL comparison with NULL would drop it. CONTAINS with a nil or empty
    // argument matches nothing. CONTAINS 'b' finds "Ab%_c" but not "aB"; with [c] both match.
    const Case cases[] = {
        {"Book", "title = nil", {}, L{"nil"}},
        {"Book", "title = %@", {Value()}, L{"nil"}},
        {"Book", "title != 'aB'", {}, L{"nil", "empty", "pct", "ete-upper", "ete", "quote", "strasse"}},
        {"Book", "state != '1'", {}, L{"nil", "pct", "ab", "ete", "quote", "strasse"}},
        {"Book", "state = %@ && title != nil", {"0"}, L{"pct", "ab", "quote", "strasse"}},
        {"Book", "title CONTAINS 'b'", {}, L{"pct"}},
        {"Book", "title CONTAINS ''", {}, L{}},
        {"Book", "title CONTAINS %@", {Value()}, L{}},
        {"Book", "title Contains[c] %@", {"AB"}, L{"pct", "ab"}},
        {"Book", "title CONTAINS %@", {"%_"}, L{"pct"}},
        {"Book", "title CONTAINS %@", {"_"}, L{"pct"}},
        {"Book", "title CONTAINS[c] %@", {"été"}, L{"ete-upper", "ete"}},
        {"Book", "title CONTAINS[c] %@", {"STRASSE"}, L{"strasse"}},
        {"Book", "title = %@", {"it's \"q\""}, L{"quote"}},
        {"Book", "title = 'it\\'s \"q\"'", {}, L{"quote"}},
        {"Book", "title = %@ || (state = nil && title != nil)", {"aB"}, L{"ab", "ete"}},
        {"Book", "order = %ld || order = %d", {3, 4}, L{"pct", "ab"}},
        {"Shelf", "open = YES", {}, L{"open-yes"}},
        {"Shelf", "open == 1", {}, L{"open-yes"}},
        {"Shelf", "open = %@", {true}, L{"open-yes"}},
        {"Shelf", "open = %d", {0}, L{"open-no"}},
        {"Shelf", "open != %d", {1}, L{"open-no", "open-nil"}},
        {"Shelf", "open = nil", {}, L{"open-nil"}},
    };
    auto file = dir.path() / "p.sqlite";
    // This context is not saved, so its rows exist in memory alone and the predicate is applied to
    // pending objects.
    auto pending = testmodel::openContext(file);
    fill(pending);
    // The same rows again, stored, read by a context that has not seen them.
    {
        // The writer is confined to this block. The context opened afterwards starts without its
        // objects and has to read the rows from the file.
        auto writer = testmodel::openContext(dir.path() / "stored.sqlite");
        fill(writer);
        ASSERT_FALSE(writer->save().has_value());
    }
    auto stored = testmodel::openContext(dir.path() / "stored.sqlite");

    for (const auto& c : cases) {
        auto p = Predicate::withFormat(c.format, c.args);
        // Stops at a format that does not parse; otherwise the fetches would fail and hide the
        // real reason.
        ASSERT_TRUE(p->isValid()) << p->error();
        // The same predicate object is used in all three ways, so any difference comes from how it
        // is evaluated, not from how it was parsed.
        auto fromPending = pending->execute({c.entity, p, {}});
        auto fromStore = stored->execute({c.entity, p, {}});
        ASSERT_TRUE(fromPending && fromStore) << c.format;
        EXPECT_EQ(labelsOf(*fromPending), c.expected) << "pending: " << c.format;
        EXPECT_EQ(labelsOf(*fromStore), c.expected) << "stored: " << c.format;
        // Fetches all rows without a condition and filters the loaded objects afterwards, so here
        // the store has no part in the choice.
        auto all = *stored->execute({c.entity, nullptr, {}});
        EXPECT_EQ(labelsOf(coredata::filtered(all, p)), c.expected) << "in memory: " << c.format;
    }
}

}  // namespace
