#include <functional>

#include "store/LaunchSweep.h"
#include "tests/filestore/FileStoreFixture.h"

namespace files = foundation::files;

TEST_F(FileStoreFixture, DeletingAFolderTombstonesEverythingBelowIt) {
    buildTree();
    auto unsaved = doc("Draft", receipts, false);
    auto unsavedPage = page(unsaved, 1, false);
    std::string workDir = work->folderPath();
    ASSERT_TRUE(exists(workDir));

    const std::string workKey = work->folderPk();
    foundation::RunLoop::main().advance(5);
    EXPECT_TRUE(VQUserClass::DeleteFolder(work));
    EXPECT_FALSE(exists(workDir));
    // Each tombstone keeps its place in the tree and holds no name; none is a child any more.
    for (auto& f : {work, receipts}) {
        EXPECT_EQ(f->isDelete(), "1");
        EXPECT_EQ(f->name(), "");
        EXPECT_EQ(f->userID(), "DEVICE-1");
        EXPECT_EQ(f->modifyDate(), foundation::Clock::now());
    }
    EXPECT_EQ(receipts->folderFk(), workKey);
    EXPECT_EQ(receipts->father_folder(), work);
    EXPECT_TRUE(work->sub_folder().empty());
    // The names are free at once, and a new folder of one is a new row.
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk("", "Work"), "Work");
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk(workKey, "Receipts"), "Receipts");
    auto again = VQUserClass::searchFolder("", "Work");
    EXPECT_NE(again, work);
    EXPECT_NE(again->folderPk(), workKey);
    dm()->deleteManageObject(again);
    // Deleting a deleted folder changes nothing, its date neither.
    foundation::RunLoop::main().advance(5);
    EXPECT_TRUE(VQUserClass::DeleteFolder(work));
    EXPECT_LT(work->modifyDate()->secondsSince1970, foundation::Clock::now().secondsSince1970);
    for (auto& d : {workDoc, receiptDoc}) {
        EXPECT_EQ(d->isDelete(), "1");
        EXPECT_EQ(d->docFk(), "");
        EXPECT_FALSE(d->doc_folder());
    }
    auto tombstones = dm()->dataArrayFromTableName("VqFile", coredata::Predicate::withFormat("isDelete = '1'"));
    EXPECT_EQ(tombstones->size(), 4u);
    EXPECT_TRUE(unsaved->isDeleted() || !unsaved->managedObjectContext());  // never saved: gone outright
    EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("name = 'Draft'"))->size(), 0u);
    EXPECT_TRUE(exists(top->docAbsolutePath()));
    EXPECT_EQ(std::count(drive->calls.begin(), drive->calls.end(), "folder Work"), 1);
}

TEST_F(FileStoreFixture, DeletingPagesAndDocuments) {
    buildTree();
    auto pages = top->files();
    ASSERT_EQ(pages.size(), 2u);
    std::string image = pages[0]->fileImagePath(), original = pages[0]->fileOriginImagePath();
    VQUserClass::DeleteFile(pages[0]);
    EXPECT_FALSE(exists(image));
    EXPECT_FALSE(exists(original));
    EXPECT_EQ(pages[0]->isDelete(), "1");
    EXPECT_EQ(pages[0]->fileFk(), "");
    EXPECT_EQ(top->files().size(), 1u);

    // An unsaved document goes with its directory; its row is deleted, not tombstoned.
    auto draft = doc("Draft", nullptr, false);
    page(draft, 1, false);
    std::string dir = draft->docAbsolutePath();
    VQUserClass::DeleteDoc(draft);
    EXPECT_FALSE(exists(dir));
    EXPECT_EQ(dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("name = 'Draft'"))->size(), 0u);

    // A document without a key has no directory: its folder's directory stays.
    auto keyless = insert<VqDoc>();
    keyless->setName("No key");
    keyless->setDoc_folder(work);
    dm()->save();
    VQUserClass::DeleteDoc(keyless);
    EXPECT_TRUE(exists(work->folderPath()));
    EXPECT_TRUE(exists(workDoc->docAbsolutePath()));
}

TEST_F(FileStoreFixture, SweepRemovesWhatTheStoreRecordedAndKeepsTheRestAside) {
    buildTree();
    auto draft = doc("Draft");
    page(draft, 1);
    std::string draftDir = draft->docAbsolutePath();
    draft->setIsDelete("1");  // a tombstone whose files were left behind
    draft->setModifyDate(foundation::Clock::now());  // dated as a deletion is, after its pages
    dm()->save();
    std::string stray = top->docAbsolutePath() + "/Export.pdf";
    files::atomicWrite(stray, std::string_view("%PDF"));
    std::string legacy = VQUserClass::DocumentPath() + "/Old name";
    files::createDirectories(legacy + "/inner");
    std::string placeholder = work->folderPath() + "/x.jpg.icloud";
    files::atomicWrite(placeholder, std::string_view("i"));
    std::string outside = (home.path() / "outside").string();
    files::createDirectories(outside);
    files::atomicWrite(outside + "/mine.jpg", std::string_view("x"));
    std::error_code ec;
    std::filesystem::create_directory_symlink(outside, top->docAbsolutePath() + "/link", ec);
    ASSERT_FALSE(ec);
    // A page's name is kept in its own document's directory only.
    const std::string topPage = top->files().front()->name();
    std::string elsewhere = workDoc->docAbsolutePath() + "/" + topPage;
    std::string nested = top->docAbsolutePath() + "/inner/" + topPage;
    files::createDirectories(top->docAbsolutePath() + "/inner");
    for (const auto& path : {elsewhere, nested}) files::atomicWrite(path, std::string_view("x"));

    auto report = launchSweep();
    EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
    EXPECT_FALSE(exists(draftDir));  // recorded: a tombstoned document
    EXPECT_TRUE(exists(legacy));     // outside every document's directory: the user's, as the transfer page made it
    EXPECT_TRUE(exists(placeholder));  // iCloud placeholders are not candidates
    // Nobody recorded these as going: they are moved aside, never deleted.
    EXPECT_EQ(report.recovered, 4u);
    const std::string documents = home.documents().string();
    for (const auto& path : {stray, elsewhere, nested, top->docAbsolutePath() + "/link"}) {
        EXPECT_FALSE(exists(path)) << path;
        EXPECT_TRUE(exists(report.recoveredFolder + "/" + path.substr(documents.size() + 1))) << path;
    }
    EXPECT_TRUE(exists(outside + "/mine.jpg"));  // the link moves, never what it points at
    for (auto& d : {top, workDoc, receiptDoc})
        for (auto& p : d->files()) {
            EXPECT_TRUE(exists(p->fileImagePath()));
            EXPECT_TRUE(exists(p->fileOriginImagePath()));
            EXPECT_TRUE(exists(p->filePlaceholderImagePath()));
        }
    EXPECT_TRUE(log.contains("linkTime"));
}

TEST_F(FileStoreFixture, SweepRestoresLinksFromParentKeys) {
    buildTree();
    auto orphan = doc("Orphan");
    orphan->setDocFk(work->folderPk());
    dm()->save();
    auto p = page(orphan, 1);
    std::string misplaced = p->fileImagePath();  // written while the document was top-level
    ASSERT_FALSE(orphan->doc_folder());
    // A page that lost its link is found again by its parent key, and keeps its files.
    auto unlinked = top->files().front();
    const std::string unlinkedFile = unlinked->fileImagePath();
    unlinked->setFile_doc(nullptr);
    dm()->save();
    VQUserClass::ClearUnSaveDoc();
    EXPECT_EQ(orphan->doc_folder(), work);
    // The directory named by its key moves to where the row now looks for it.
    EXPECT_FALSE(exists(misplaced));
    EXPECT_TRUE(exists(p->fileImagePath()));
    EXPECT_EQ(unlinked->file_doc(), top);
    EXPECT_TRUE(exists(unlinkedFile));
}

namespace {
// Regular files under the two trees of Documents.
size_t pageFiles(const std::filesystem::path& documents) {
    size_t n = 0;
    for (const char* tree : {"Documents", "Folders"}) {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(documents / tree, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec)) ++n;
    }
    return n;
}
}  // namespace

// A store that cannot say which files are the user's never lets the sweep
// delete: every page file stays.
TEST_F(FileStoreFixture, SweepRemovesNothingUnlessTheStoreHoldsTheEarlierRowsAsTheyWere) {
    auto dropStore = [&] {
        for (const char* side : {"", "-wal", "-shm"}) {
            std::error_code ec;
            std::filesystem::remove(home.documents() / (std::string("Lumadoc.sqlite") + side), ec);
        }
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"a store that cannot be opened", [&] { dropStore(); files::createDirectories(localFile()); }},
        {"an empty store file", [&] { dropStore(); files::atomicWrite(localFile(), std::string_view()); }},
        {"a store without its page table", [&] { ASSERT_TRUE(sql(localFile(), "DROP TABLE VqFile")); }},
        {"another program's database", [&] { dropStore(); ASSERT_TRUE(sql(localFile(), "CREATE TABLE t (x)")); }},
        {"no store file at all", [&] { dropStore(); }},
        {"no live document, only the Starred folder", [&] {
             for (const char* table : {"VqFolder", "VqDoc", "VqFile"}) dm()->clearWholeTableByName(table);
             folder("Starred");
             reopen();
         }},
        {"a damaged store kept aside earlier", [&] {
             files::atomicWrite(home.documents() / "Lumadoc.sqlite.damaged-20240101-000000", std::string_view());
             files::createDirectories(VQUserClass::DocumentPath() + "/ITS-DOCUMENT");
             files::atomicWrite(VQUserClass::DocumentPath() + "/ITS-DOCUMENT/page.jpg", std::string_view("jpg"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        reopen();
        c.damage();
        reopen();  // the next launch
        size_t before = pageFiles(home.documents());
        ASSERT_GE(before, 9u);
        VQUserClass::ClearUnSaveDoc();
        EXPECT_EQ(pageFiles(home.documents()), before);
        EXPECT_TRUE(files::isDirectory(VQUserClass::FolderPath() + "/Work/sub_Folder/Receipts"));
        EXPECT_TRUE(log.contains("nothing is removed"));
    }
}

// A save that failed earlier in the launch leaves rows the store does not
// hold: the sweep cannot tell which files they name.
TEST_F(FileStoreFixture, SweepRemovesNothingWhileChangesAreUnsaved) {
    buildTree();
    std::string stray = top->docAbsolutePath() + "/Export.pdf";
    files::atomicWrite(stray, std::string_view("%PDF"));
    top->setName("Renamed");  // not saved
    VQUserClass::ClearUnSaveDoc();
    EXPECT_TRUE(exists(stray));
    EXPECT_TRUE(log.contains("nothing is removed"));
    dm()->save();
    VQUserClass::ClearUnSaveDoc();
    EXPECT_FALSE(exists(stray));
}

TEST_F(FileStoreFixture, DangerousNamesNeverReachOutsideTheirTree) {
    buildTree();
    auto dots = folder("..");
    EXPECT_TRUE(files::isInside(VQUserClass::FolderPath(), dots->folderPath()));
    auto slash = folder("a/b");
    EXPECT_EQ(slash->name(), "a/b");
    EXPECT_TRUE(files::isInside(VQUserClass::FolderPath(), slash->folderPath()));
    auto empty = folder("");
    EXPECT_TRUE(files::isInside(VQUserClass::FolderPath(), empty->folderPath()));
    VQUserClass::DeleteFolder(dots);
    VQUserClass::DeleteFolder(empty);
    EXPECT_TRUE(exists(VQUserClass::FolderPath()));
    EXPECT_TRUE(exists(work->folderPath()));

    auto badKey = doc("Bad");
    badKey->setDocPk("..");
    dm()->save();
    EXPECT_EQ(badKey->docAbsolutePath(), "");
    VQUserClass::DeleteDoc(badKey);
    EXPECT_TRUE(exists(VQUserClass::DocumentPath()));
    EXPECT_TRUE(exists(top->docAbsolutePath()));
    EXPECT_FALSE(VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), badKey, jpeg(), true, 1));
}

TEST_F(FileStoreFixture, FolderCycleEndsDeletionAndHasNoPath) {
    auto a = folder("A");
    auto b = folder("B", a);
    a->setFolderFk(b->folderPk());
    a->setFather_folder(b);
    dm()->save();
    EXPECT_EQ(a->folderPath(), "");
    EXPECT_TRUE(VQUserClass::DeleteFolder(a));
    EXPECT_EQ(a->isDelete(), "1");
    EXPECT_EQ(b->isDelete(), "1");
    EXPECT_TRUE(exists(VQUserClass::FolderPath()));
}

TEST_F(FileStoreFixture, SweepTakesCropCopiesAndTheirNames) {
    buildTree();
    auto pages = workDoc->files();
    ASSERT_EQ(pages.size(), 2u);
    auto cropped = pages[0];
    VQUserClass::ChangeCropImageWithFile(cropped, coreimage::Image::fromData(jpeg()));
    foundation::RunLoop::main().advance(0);
    std::string crop = cropped->fileCropImagePath();
    ASSERT_TRUE(exists(crop));

    VQUserClass::ClearUnSaveDoc();
    EXPECT_FALSE(exists(crop));
    EXPECT_EQ(cropped->fileCropImageName(), "");  // no row names a file that is gone
    EXPECT_EQ(cropped->fileCropImagePath(), "");
    EXPECT_TRUE(exists(cropped->fileImagePath()));
    EXPECT_TRUE(exists(cropped->fileOriginImagePath()));
    std::string key = cropped->filePk();
    reopen();
    auto stored = VQUserClass::GetFileByFilePk(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fileCropImageName(), "");
}

// What a capture still open when the app ended leaves: batch pages not yet
// handed to their document, in a saved document and in a new one, and the
// linked pages of a new document. The launch deletes unsaved documents first.
TEST_F(FileStoreFixture, LaunchLeavesNoUnsavedPageWithoutADocument) {
    buildTree();
    auto batchInSaved = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), top, jpeg(), true, 3);
    auto fresh = doc("Scan", nullptr, false);
    auto batchInNew = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), fresh, jpeg(), true, 1);
    auto linkedInNew = page(fresh, 2, false);
    auto savedStray = page(receiptDoc, 3);  // a saved page whose document is not in this store yet
    savedStray->setFileFk("NOT-YET-SYNCED");
    savedStray->setFile_doc(nullptr);
    dm()->save();
    ASSERT_TRUE(batchInSaved && batchInNew && linkedInNew);
    ASSERT_FALSE(batchInSaved->file_doc());
    std::string batchFile = top->docAbsolutePath() + "/" + batchInSaved->name();
    ASSERT_TRUE(exists(batchFile));

    reopen();  // the next launch: what the last run left unsaved is its leftover
    auto unsavedDocs = dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("isSave != %d", {1}));
    ASSERT_TRUE(unsavedDocs);
    for (auto& row : *unsavedDocs) VQUserClass::DeleteDoc(std::dynamic_pointer_cast<VqDoc>(row));
    VQUserClass::ClearUnSaveDoc();

    EXPECT_FALSE(exists(batchFile));
    reopen();
    auto unsaved = dm()->dataArrayFromTableName("VqFile", coredata::Predicate::withFormat("isSave != %d", {1}));
    ASSERT_TRUE(unsaved);
    EXPECT_TRUE(unsaved->empty()) << unsaved->size() << " unsaved page rows left";
    auto saved = dm()->dataArrayFromTableName("VqFile", coredata::Predicate::withFormat("isSave = %d", {1}));
    EXPECT_EQ(saved->size(), 7u);  // the six of the tree and the stray one
    auto topNow = dm()->dataArrayFromTableName("VqDoc", coredata::Predicate::withFormat("name = 'Top'"));
    for (auto& p : std::dynamic_pointer_cast<VqDoc>(topNow->front())->files()) EXPECT_TRUE(exists(p->fileImagePath()));
}
