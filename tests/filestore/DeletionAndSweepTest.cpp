#include "tests/filestore/FileStoreFixture.h"

namespace files = foundation::files;

TEST_F(FileStoreFixture, DeletingAFolderTombstonesEverythingBelowIt) {
    buildTree();
    auto unsaved = doc("Draft", receipts, false);
    auto unsavedPage = page(unsaved, 1, false);
    std::string workDir = work->folderPath();
    ASSERT_TRUE(exists(workDir));

    EXPECT_TRUE(VQUserClass::DeleteFolder(work));
    EXPECT_FALSE(exists(workDir));
    for (auto& f : {work, receipts}) {
        EXPECT_EQ(f->isDelete(), "1") << f->name();
        EXPECT_EQ(f->userID(), "DEVICE-1");
    }
    EXPECT_EQ(receipts->folderFk(), "");
    EXPECT_FALSE(receipts->father_folder());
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

TEST_F(FileStoreFixture, SweepRemovesWhatNoLiveRowNames) {
    buildTree();
    auto draft = doc("Draft");
    page(draft, 1);
    std::string draftDir = draft->docAbsolutePath();
    draft->setIsDelete("1");  // a tombstone whose files were left behind
    dm()->save();
    std::string stray = top->docAbsolutePath() + "/Export.pdf";
    files::atomicWrite(stray, std::string_view("%PDF"));
    std::string legacy = VQUserClass::DocumentPath() + "/Old name";
    files::createDirectories(legacy + "/inner");
    std::string placeholder = work->folderPath() + "/x.jpg.icloud";
    files::atomicWrite(placeholder, std::string_view("i"));

    VQUserClass::ClearUnSaveDoc();
    EXPECT_FALSE(exists(draftDir));
    EXPECT_FALSE(exists(stray));
    EXPECT_FALSE(exists(legacy));
    EXPECT_TRUE(exists(placeholder));  // iCloud placeholders are not candidates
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
    VQUserClass::ClearUnSaveDoc();
    EXPECT_EQ(orphan->doc_folder(), work);
    EXPECT_FALSE(exists(misplaced));  // nobody names the old top-level directory any more
}

TEST_F(FileStoreFixture, SweepRefusesWhenTheStoreCannotBeRead) {
    buildTree();
    std::string pagePath = top->files()[0]->fileImagePath();
    reopen();
    // The local store file turns into something SQLite cannot open.
    std::error_code ec;
    std::filesystem::remove(localFile(), ec);
    std::filesystem::remove(home.documents() / "Lumadoc.sqlite-wal", ec);
    std::filesystem::remove(home.documents() / "Lumadoc.sqlite-shm", ec);
    files::createDirectories(localFile());
    VQUserClass::ClearUnSaveDoc();
    EXPECT_TRUE(exists(pagePath));
    EXPECT_TRUE(log.contains("nothing is removed"));
}

TEST_F(FileStoreFixture, SweepRefusesWhenNoLiveRowNamesAnythingButFilesExist) {
    buildTree();
    std::string pagePath = top->files()[0]->fileImagePath();
    for (const char* table : {"VqFolder", "VqDoc", "VqFile"}) dm()->clearWholeTableByName(table);
    dm()->save();
    VQUserClass::ClearUnSaveDoc();
    EXPECT_TRUE(exists(pagePath));
    EXPECT_TRUE(exists(work->folderPath().empty() ? VQUserClass::FolderPath() + "/Work" : work->folderPath()));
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
