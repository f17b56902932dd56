// Search by name over the folder tree: the case-insensitive rule, the order
// of collection, the scopes, what never matches, and a folder loop.
#include "library/model/VQSearch.h"
#include "tests/filestore/FileStoreFixture.h"

namespace {

// Each test builds its tree anew in the constructor. Results are compared as ordered lists of
// names, so these tests pin the order of the hits as well as their presence.
class SearchTest : public FileStoreFixture {
protected:
    SearchTest() { buildTree(); }  // Top; Work/Plan; Work/Receipts/Taxi
    // Reads the name by key, so documents and folders can share one list.
    static std::vector<std::string> names(const VQListItems& items) {
        std::vector<std::string> out;
        for (auto& i : items) out.push_back(i->valueForKey("name").asString());
        return out;
    }
    // A larger secondsAgo means an older row. The gaps of ten seconds or more used here outweigh
    // the time that passes between calls.
    void stamp(const std::shared_ptr<VqDoc>& row, double secondsAgo) {
        row->setModifyDate(foundation::Clock::now().addingSeconds(-secondsAgo));
        dm()->save();
    }
};

using Scope = VQSearch::Scope;

TEST_F(SearchTest, WholeLibraryMatchesAnyCaseDocumentsFirst) {
    auto a = doc("Tax return"), b = doc("OLD TAXES"), unsaved = doc("taxi draft", nullptr, /*saved=*/false);
    auto gone = doc("Tax gone");
    // The row stays in the store with only its flag set, so the search itself must leave it out.
    gone->setIsDelete("1");
    auto taxFolder = folder("Taxes");
    stamp(a, 30);
    stamp(b, 20);
    stamp(unsaved, 10);
    stamp(receiptDoc, 40);
    // The name contains "tax" on purpose: only the special key can keep this folder out of the
    // results.
    auto starred = insert<VqFolder>();
    starred->setFolderPk(VQPublicLists::kStarredFolderKey);
    starred->setName("Starred tax");
    dm()->save();

    // Documents run newest first, at 10, 20, 30 and 40 seconds old, and the matching folder
    // follows them. The unsaved draft counts as a hit.
    EXPECT_EQ(names(VQSearch::search(nullptr, "tAx", Scope::AllFiles)),
              (std::vector<std::string>{"taxi draft", "OLD TAXES", "Tax return", "Taxi", "Taxes"}));
    EXPECT_EQ(names(VQSearch::search(nullptr, "tax", Scope::Folders)), (std::vector<std::string>{"Taxes"}));
    EXPECT_EQ(VQSearch::search(nullptr, "tax", Scope::Docs).size(), 4u);
    EXPECT_TRUE(VQSearch::search(nullptr, "zz", Scope::AllFiles).empty());
    (void)taxFolder;
}

TEST_F(SearchTest, InsideAFolderTheSubFoldersComeFirst) {
    auto inner = folder("Plans old", receipts);
    auto own = doc("Plan B", work);
    stamp(own, 100);
    stamp(workDoc, 50);
    // Work holds Plan, Plan B and Receipts; Receipts holds Taxi and the folder "Plans old".
    doc("Plan C", inner);
    // "Plans old" is found two levels down, through Receipts, which doesn't match itself. Work's
    // own documents end the list, Plan (50 s) before Plan B (100 s).
    EXPECT_EQ(names(VQSearch::search(work, "plan", Scope::AllFiles)),
              (std::vector<std::string>{"Plans old", "Plan C", "Plan", "Plan B"}));
    EXPECT_EQ(names(VQSearch::search(work, "plan", Scope::Folders)), (std::vector<std::string>{"Plans old"}));
    EXPECT_EQ(names(VQSearch::search(work, "plan", Scope::Docs)),
              (std::vector<std::string>{"Plan C", "Plan", "Plan B"}));
    EXPECT_TRUE(VQSearch::showsScopes(work));
    EXPECT_TRUE(VQSearch::showsScopes(nullptr));
}

TEST_F(SearchTest, StarredFindsStarredDocumentsAnywhere) {
    receiptDoc->setIsStar(true);
    top->setIsStar(true);
    dm()->save();
    auto starred = insert<VqFolder>();
    starred->setFolderPk(VQPublicLists::kStarredFolderKey);
    starred->setName("Starred");
    dm()->save();
    // The hits are Top and Taxi, which sit at different depths of the tree.
    EXPECT_EQ(VQSearch::search(starred, "t", Scope::AllFiles).size(), 2u);
    EXPECT_FALSE(VQSearch::showsScopes(starred));
}

TEST_F(SearchTest, AFolderLoopIsSearchedOnce) {
    // A restore can leave two folders naming each other as parent.
    auto a = folder("Loop A"), b = folder("Loop B");
    // The parent is held both as a key and as an object, so both are set on each folder to close
    // the loop.
    a->setFolderFk(b->folderPk());
    a->setFather_folder(b);
    b->setFolderFk(a->folderPk());
    b->setFather_folder(a);
    doc("Loop doc", a);
    dm()->save();
    auto found = VQSearch::search(a, "loop", Scope::AllFiles);
    // The starting folder is listed too, being also a child of Loop B, and nothing appears twice.
    EXPECT_EQ(names(found), (std::vector<std::string>{"Loop A", "Loop doc", "Loop B"}));
}

}  // namespace
