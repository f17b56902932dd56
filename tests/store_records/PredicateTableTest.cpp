// Every predicate the app's screens and services pass to the store, over a
// small library with nil fields, tombstones, unsaved rows and names holding
// quotes, % and _. Each must give the same rows from stored rows (SQL),
// from unsaved rows (the context) and on objects in memory.
#include <functional>

#include "platform/coredata/Predicate.h"
#include "tests/store_records/RecordsFixture.h"

using coredata::ManagedObject;
using coredata::Predicate;
using foundation::Value;

namespace {

// Keys with a name are used in more than one place, by a row of build() and again by another row
// or a case. The other rows have their key written in place.
const char* kStar = "7C6F98F2-F8F8-4E4E-8F98-BC9CB563CEB4";
const char* kWork = "0B1C2D3E-0000-4000-8000-00000000000A";
const char* kOld = "0B1C2D3E-0000-4000-8000-00000000000B";
const char* kD1 = "D0000000-0000-4000-8000-000000000001";
const char* kD3 = "D0000000-0000-4000-8000-000000000003";
const char* kD5 = "D0000000-0000-4000-8000-000000000005";
const char* kF2 = "F0000000-0000-4000-8000-000000000002";

// Every row carries its label in its last spare field.
std::string labelOf(const std::shared_ptr<ManagedObject>& o) {
    // The first of these fields that holds text is taken as the label. A row without one gives ?,
    // which no case expects, so it shows up as a mismatch.
    for (const char* key : {"folderOther5", "docOther5", "fileOther5", "other5"})
        if (auto v = o->valueForKey(key); v.isString()) return *v.string();
    return "?";
}

class PredicateTable : public RecordsFixture {
protected:
    // Inserts the rows without saving, so the caller decides whether they are pending or stored.
    // The order of insertion counts: the cases compare ordered lists without asking for a sort, so
    // a row added in the middle also belongs in the middle of the expected lists.
    void build() {
        // pk, name, fk and isDelete are Values set by key, so that a row can hold nil, which is
        // not the same as empty text.
        auto folder = [&](const char* label, Value pk, Value name, Value fk, Value isDelete,
                          std::shared_ptr<VqFolder> parent = nullptr) {
            auto f = insert<VqFolder>();
            f->setValue(pk, "folderPk");
            f->setValue(name, "name");
            f->setValue(fk, "folderFk");
            f->setValue(isDelete, "isDelete");
            f->setIsSave(true);
            f->setFolderOther5(label);
            // The relationship is set apart from the text key folderFk, because predicates may ask
            // about either one.
            if (parent) f->setFather_folder(parent);
            return f;
        };
        folder("starred", kStar, "Starred", "", "0");
        auto work = folder("work", kWork, "Work", "", "0");
        // CONTAINS with Work( finds this numbered name, while equality with Work does not.
        folder("work1", "0B1C2D3E-0000-4000-8000-00000000000C", "Work(1)", "", "0");
        folder("receipts", "0B1C2D3E-0000-4000-8000-00000000000D", "Receipts", kWork, "0", work);
        folder("old", kOld, "Old", "", "1");
        // A tombstone like old, but with folderOther2 set to 1, which the folderOther2 != '1' case
        // must skip. It shares the name Work, so the name case without an isDelete test returns it
        // too.
        folder("handled", "0B1C2D3E-0000-4000-8000-00000000000E", "Work", "", "1")->setFolderOther2("1");
        // folderFk and isDelete are nil. Nil differs from any text, so legacy passes isDelete !=
        // '1' and folderFk != '' but fails folderFk = ''. A plain SQL comparison with NULL would
        // drop it from the first two as well.
        folder("legacy", "0B1C2D3E-0000-4000-8000-00000000000F", "Legacy", Value(), Value());
        // Searching for %_ must find this name alone; taken as LIKE wildcards, the two characters
        // would match any name that is not empty.
        folder("odd", "0B1C2D3E-0000-4000-8000-000000000010", "it's 100%_done", "", "0");

        // saved fills the isSave field, a column the predicates ask about. It says nothing of
        // whether the context has been saved.
        auto doc = [&](const char* label, Value pk, Value name, Value fk, Value saved, bool star, Value isDelete,
                       std::shared_ptr<VqFolder> in = nullptr) {
            auto d = insert<VqDoc>();
            d->setValue(pk, "docPk");
            d->setValue(name, "name");
            d->setValue(fk, "docFk");
            d->setValue(saved, "isSave");
            d->setIsStar(star);
            d->setValue(isDelete, "isDelete");
            d->setDocOther5(label);
            if (in) d->setDoc_folder(in);
            return d;
        };
        auto d1 = doc("d1", kD1, "Scan", "", true, false, "0");
        doc("d2", "D0000000-0000-4000-8000-000000000002", "Scan(1)", "", true, true, "0");
        // The accent is for the case-insensitive search: ÉTÉ has to find été, while SQLite's
        // built-in LIKE folds only ASCII letters by default.
        auto d3 = doc("d3", kD3, "Invoice été", kWork, true, true, "0", work);
        doc("d4", "D0000000-0000-4000-8000-000000000004", "Scan", "", false, false, "0");
        // Deleted but still in work, so doc_folder = work returns it while docFk = work with
        // isDelete != '1' does not.
        doc("d5", kD5, "Scan", kWork, true, false, "1", work);
        doc("d6", "D0000000-0000-4000-8000-000000000006", "50% off_sale 'q'", "", true, false, "0");
        // Name, docFk, isSave and isDelete are all nil. Among the cases this row turns up once,
        // for isSave != 1, as nil is not 1.
        doc("d7", "D0000000-0000-4000-8000-000000000007", Value(), Value(), Value(), false, Value());

        auto page = [&](const char* label, Value pk, Value fk, std::shared_ptr<VqDoc> in, bool saved, bool cover,
                        const char* isDelete) {
            auto p = insert<VqFile>();
            p->setValue(pk, "filePk");
            p->setValue(fk, "fileFk");
            p->setIsSave(saved);
            p->setIsCover(cover);
            p->setIsDelete(isDelete);
            p->setFileOther5(label);
            if (in) p->setFile_doc(in);
            return p;
        };
        page("f1", "F0000000-0000-4000-8000-000000000001", kD1, d1, true, true, "0");
        page("f2", kF2, kD1, d1, true, false, "0");
        page("f3", "F0000000-0000-4000-8000-000000000003", kD1, d1, false, false, "0");
        // f4 has an empty text key but still has its document; f5 below has neither. So fileFk =
        // '' with file_doc != nil must give f4 alone.
        page("f4", "F0000000-0000-4000-8000-000000000004", "", d1, true, false, "1");
        page("f5", "F0000000-0000-4000-8000-000000000005", "", nullptr, true, false, "1");
        page("f6", "F0000000-0000-4000-8000-000000000006", kD3, d3, true, true, "0");

        for (auto [label, user] : {std::pair{"s1", "DEVICE-1"}, std::pair{"s2", "OTHER"}}) {
            auto s = insert<Setting>();
            s->setUserID(user);
            s->setOther5(label);
        }
    }

    // "obj:<entity>:<key>" stands for that row of the store in use.
    Value resolve(const Value& v) {
        const std::string* s = v.string();
        if (!s || s->rfind("obj:", 0) != 0) return v;
        // From obj:VqDoc: and a key, rest starts at VqDoc, the colon is found at 5, and what
        // follows it is the key. Only folders and documents are provided for: any entity but
        // VqFolder is looked up by docPk.
        auto rest = s->substr(4);
        auto colon = rest.find(':');
        std::string entity = rest.substr(0, colon), key = rest.substr(colon + 1);
        std::string field = entity == "VqFolder" ? "folderPk" : "docPk";
        // Looked up anew at each check, because the case list is made before build() has inserted
        // a row and reopen() comes between the two checks.
        return Value(dm()->objectFromTableName(entity, Predicate::withFormat(field + " = %@", {key})));
    }
};

TEST_F(PredicateTable, EveryPredicateOfTheAppGivesTheSameRowsStoredPendingAndInMemory) {
    using L = std::vector<std::string>;
    struct Case { const char* entity; const char* format; std::vector<Value> args; L expected; };
    const std::string work = std::string("obj:VqFolder:") + kWork;
    const std::string d1 = std::string("obj:VqDoc:") + kD1;
    // Cases that look alike differ in spelling (= or ==), spacing or argument type: isStar is
    // compared with true through %@ and with 1 through %d, and both must give d2 and d3. Value()
    // passes nil, so doc_folder != %@ asks for documents that have a folder. An empty search text
    // is expected to find nothing, not everything.
    const Case cases[] = {
        // Folders: the list builder, search, move, iCloud merge and unique names.
        {"VqFolder", "folderPk = %@", {kStar}, L{"starred"}},
        {"VqFolder", "folderPk == %@", {kStar}, L{"starred"}},
        {"VqFolder", "folderPk != %@", {kStar}, L{"work", "work1", "receipts", "old", "handled", "legacy", "odd"}},
        {"VqFolder", "folderFk == %@ && isDelete != %@", {"", "1"}, L{"starred", "work", "work1", "odd"}},
        {"VqFolder", "folderFk = %@ && folderPk != %@ && isDelete != '1'", {"", kStar}, L{"work", "work1", "odd"}},
        {"VqFolder", "folderFk = %@ && isDelete != '1'", {kWork}, L{"receipts"}},
        {"VqFolder", "folderFk = %@ && name = %@", {kWork, "Receipts"}, L{"receipts"}},
        {"VqFolder", "folderFk = %@ && name = %@", {"", "Work"}, L{"work", "handled"}},
        {"VqFolder", "folderFk == %@ && folderPk != %@", {"", kStar}, L{"work", "work1", "old", "handled", "odd"}},
        {"VqFolder", "folderPk != %@ && folderFk != '' && isDelete != '1'", {kStar}, L{"receipts", "legacy"}},
        {"VqFolder", "folderPk = %@ && isDelete !='1'", {kWork}, L{"work"}},
        {"VqFolder", "folderPk = %@ && isDelete != '1'", {kOld}, L{}},
        {"VqFolder", "isDelete = '1' && folderOther2 != '1'", {}, L{"old"}},
        {"VqFolder", "folderFk ='' && isDelete !='1' && folderPk != %@", {kStar}, L{"work", "work1", "odd"}},
        {"VqFolder", "folderFk = '' && name = %@ && isDelete !='1'", {"Work"}, L{"work"}},
        {"VqFolder", "folderFk = %@ && (name CONTAINS %@ || name = %@) && isDelete != '1'", {"", "Work(", "Work"},
         L{"work", "work1"}},
        {"VqFolder", "name Contains[c] %@ && folderPk != %@ && folderFk = %@ && isDelete != '1'", {"rec", kStar, kWork},
         L{"receipts"}},
        {"VqFolder", "name Contains[c] %@ && folderFk = %@ && isDelete != '1'", {"WORK", ""}, L{"work", "work1"}},
        {"VqFolder", "name Contains[c] %@ && folderPk != %@ && isDelete != '1'", {"%_", kStar}, L{"odd"}},
        {"VqFolder", "name Contains[c] %@ && folderPk != %@ && isDelete != '1'", {"IT'S", kStar}, L{"odd"}},
        {"VqFolder", "name Contains[c] %@ && folderPk != %@ && isDelete != '1'", {"e", kStar}, L{"receipts", "legacy", "odd"}},
        {"VqFolder", "name Contains[c] %@ && isDelete != '1'", {""}, L{}},
        {"VqFolder", "isDelete!='1'", {}, L{"starred", "work", "work1", "receipts", "legacy", "odd"}},
        // Documents.
        {"VqDoc", "docPk = %@", {kD1}, L{"d1"}},
        {"VqDoc", "docPk = %@ && isDelete != '1'", {kD5}, L{}},
        {"VqDoc", "docFk = %@ && isDelete != '1'", {kWork}, L{"d3"}},
        {"VqDoc", "docFk == %@ && isSave = %d && isDelete != %@", {"", 1, "1"}, L{"d1", "d2", "d6"}},
        {"VqDoc", "isSave = %d && isDelete != %@", {1, "1"}, L{"d1", "d2", "d3", "d6"}},
        {"VqDoc", "isSave = %d && isDelete != '1'", {1}, L{"d1", "d2", "d3", "d6"}},
        {"VqDoc", "isSave == %d", {1}, L{"d1", "d2", "d3", "d5", "d6"}},
        {"VqDoc", "isSave != %d", {1}, L{"d4", "d7"}},
        {"VqDoc", "isStar = %@", {true}, L{"d2", "d3"}},
        {"VqDoc", "isStar == %@", {true}, L{"d2", "d3"}},
        {"VqDoc", "isStar = %@ ", {true}, L{"d2", "d3"}},
        {"VqDoc", "isStar = %d && isDelete != '1'", {1}, L{"d2", "d3"}},
        {"VqDoc", "name = %@ && docFk = %@", {"Scan", ""}, L{"d1", "d4"}},
        {"VqDoc", "docFk = %@ && name = %@", {"", "Scan"}, L{"d1", "d4"}},
        {"VqDoc", "docFk = %@ && name = %@ && docPk != %@", {"", "Scan", kD1}, L{"d4"}},
        {"VqDoc", "docFk = %@ && (name CONTAINS %@ || name = %@) && isDelete != '1'", {"", "Scan(", "Scan"},
         L{"d1", "d2", "d4"}},
        {"VqDoc", "name Contains[c] %@ && docFk = %@ && isDelete != '1'", {"ÉTÉ", kWork}, L{"d3"}},
        {"VqDoc", "name Contains[c] %@ && isStar = %@ && isDelete != '1'", {"scan", true}, L{"d2"}},
        {"VqDoc", "name Contains[c] %@ && isDelete != '1'", {"50%"}, L{"d6"}},
        {"VqDoc", "name Contains[c] %@ && isDelete != '1'", {"_"}, L{"d6"}},
        {"VqDoc", "name Contains[c] %@ && isDelete != '1'", {"'Q'"}, L{"d6"}},
        {"VqDoc", "docFk != '' && isDelete = '1' && doc_folder != %@", {Value()}, L{"d5"}},
        {"VqDoc", "doc_folder = %@", {work}, L{"d3", "d5"}},
        // Pages.
        {"VqFile", "filePk = %@", {kF2}, L{"f2"}},
        {"VqFile", "fileFk = %@ && isCover = %@", {kD1, true}, L{"f1"}},
        {"VqFile", "fileFk = '' && file_doc != %@", {Value()}, L{"f4"}},
        {"VqFile", "isSave = %@ && isDelete != %@", {true, "1"}, L{"f1", "f2", "f6"}},
        {"VqFile", "isCover = %@", {true}, L{"f1", "f6"}},
        {"VqFile", "isDelete!='1'", {}, L{"f1", "f2", "f3", "f6"}},
        {"VqFile", "file_doc = %@", {d1}, L{"f1", "f2", "f3", "f4"}},
        // The settings row of this device.
        {"Setting", "userID = %@", {"DEVICE-1"}, L{"s1"}},
    };

    // Runs each case two ways, as a fetch and as a filter over objects in memory. mode only labels
    // the messages; whether the rows are pending or stored depends on when this is called.
    auto check = [&](const char* mode) {
        for (const auto& c : cases) {
            std::vector<Value> args;
            for (const auto& a : c.args) args.push_back(resolve(a));
            auto predicate = Predicate::withFormat(c.format, args);
            auto rows = dm()->dataArrayFromTableName(c.entity, predicate);
            // A failed fetch gives no value, which must not pass for the empty list some cases
            // expect. ASSERT_TRUE leaves only this lambda, so a failure ends the current mode but
            // not the test.
            ASSERT_TRUE(rows) << mode << ": " << c.format;
            L got;
            for (auto& r : *rows) got.push_back(labelOf(r));
            EXPECT_EQ(got, c.expected) << mode << ": " << c.format;
            L inMemory;
            // The fetch without a predicate brings in the rows of the entity, and the predicate
            // then picks among them, which has to keep their order.
            for (auto& r : coredata::filtered(*dm()->dataArrayFromTableName(c.entity), predicate))
                inMemory.push_back(labelOf(r));
            EXPECT_EQ(inMemory, c.expected) << mode << " in memory: " << c.format;
        }
    };
    build();
    // Nothing has been saved yet, so the rows exist only in the context.
    check("unsaved");
    ASSERT_TRUE(dm()->save());
    // Without reopening, the context could answer from objects it still holds, and the second
    // round would not show that the rows come back from the file.
    reopen();
    check("stored");
}

}  // namespace
