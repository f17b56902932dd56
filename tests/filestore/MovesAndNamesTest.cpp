/*
 * Checks how the file store copies, moves and renames items on disk, moves pages between
 * documents, finds or revives records by name, picks free sibling names and groups records. Four
 * of the five tests first build the fixture's tree. Copies, moves and lookups by document key
 * report through callbacks that must run before the call returns, since the captured results are
 * read right after it. Steps within a test build on each other, so their order matters.
 */
#include "tests/filestore/FileStoreFixture.h"

namespace files = foundation::files;

TEST_F(FileStoreFixture, CopiesAndMovesTakeNumberedNames) {
    buildTree();
    std::string root = VQUserClass::DocumentPath();
    std::string src = top->docAbsolutePath();
    std::string reported;
    VQUserClass::CopyItemAtPathWithDestinationByName(src, root + "/Copy", [&](bool ok, const std::string& n, const std::string&) {
        EXPECT_TRUE(ok);
        reported = n;
    });
    EXPECT_EQ(reported, "Copy");
    VQUserClass::CopyItemAtPathWithDestinationByName(src, root + "/Copy", [&](bool ok, const std::string& n, const std::string& p) {
        EXPECT_TRUE(ok);
        reported = n;
        EXPECT_EQ(p, root + "/Copy(1)");
    });
    EXPECT_EQ(reported, "Copy(1)");
    // Dot files count too: two pages, each with image, original and thumbnail, make six entries on
    // both sides.
    EXPECT_EQ(files::listDirectory(root + "/Copy(1)")->size(), files::listDirectory(src)->size());
    // The source Copy(1) is still in place while the name is chosen, so Copy and Copy(1) both
    // count as taken and the move ends at Copy(2).
    VQUserClass::MoveItemAtPathWithDestinationByName(root + "/Copy(1)", root + "/Copy", [&](bool ok, const std::string& n, const std::string&) {
        EXPECT_TRUE(ok);
        reported = n;
    });
    EXPECT_EQ(reported, "Copy(2)");
    VQUserClass::CopyItemAtPathWithDestinationByName(root + "/missing", root + "/Copy", [&](bool ok, const std::string& n, const std::string&) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(n, "");
    });

    // Renaming an item to the name it already has succeeds, although that name exists on disk.
    EXPECT_TRUE(VQUserClass::ReNameWithPath(root + "/Copy", "Copy"));
    EXPECT_TRUE(VQUserClass::ReNameWithPath(root + "/Copy", "Renamed"));
    EXPECT_TRUE(exists(root + "/Renamed"));
    EXPECT_FALSE(VQUserClass::ReNameWithPath(root + "/Renamed", "Copy(2)"));  // never onto an existing item
    EXPECT_FALSE(VQUserClass::ReNameWithPath(root + "/Renamed", "../escape"));
}

TEST_F(FileStoreFixture, MovingAPageCarriesItsRecordedSiblings) {
    buildTree();
    auto p = top->files()[0];
    // page() makes no crop, so one is added here to give the move all four kinds of file.
    VQUserClass::ChangeCropImageWithFile(p, coreimage::Image::fromMat(cv::Mat(5, 5, CV_8UC3, cv::Scalar(0))));
    // Taken before the move, so the later checks look at the old places whatever the record names
    // by then.
    std::string oldImage = p->fileImagePath(), oldOriginal = p->fileOriginImagePath();
    std::string newName;
    bool success = false;
    VQUserClass::MoveFile(p, workDoc, [&](bool ok, const std::string& n, const std::shared_ptr<VqDoc>& d) {
        success = ok;
        newName = n;
        EXPECT_EQ(d, workDoc);
    });
    ASSERT_TRUE(success);
    // The first 14 characters are the time and are skipped; then comes the page-size digit 1 and
    // the order 003, as workDoc already holds orders 1 and 2.
    EXPECT_EQ(newName.substr(14), "1003.jpg");  // third page of the target
    std::string dir = workDoc->docAbsolutePath();
    for (const char* prefix : {"", ".original_", ".placeholder_", ".crop_"})
        EXPECT_TRUE(exists(dir + "/" + prefix + newName)) << prefix;
    EXPECT_FALSE(exists(oldImage));
    EXPECT_FALSE(exists(oldOriginal));

    // A page without thumbnail or crop name moves with what it has.
    auto q = top->files()[1];
    files::removeFile(q->filePlaceholderImagePath());
    q->setFilePlaceholderName("");
    VQUserClass::MoveFile(q, receiptDoc, [&](bool ok, const std::string& n, const std::shared_ptr<VqDoc>&) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(exists(receiptDoc->docAbsolutePath() + "/.original_" + n));
        EXPECT_FALSE(exists(receiptDoc->docAbsolutePath() + "/.placeholder_" + n));
    });
    // A page whose file is gone does not move.
    auto r = workDoc->files()[0];
    // Only the page image goes. The original stays behind to show that a failed move leaves the
    // siblings where they were.
    files::removeFile(r->fileImagePath());
    VQUserClass::MoveFile(r, top, [&](bool ok, const std::string& n, const std::shared_ptr<VqDoc>&) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(n, "");
    });
    EXPECT_TRUE(exists(r->fileOriginImagePath()));  // nothing moved
}

TEST_F(FileStoreFixture, FindOrCreateRevivesATombstoneUnderANewKey) {
    buildTree();
    std::string oldKey = workDoc->docPk();
    VQUserClass::DeleteDoc(workDoc);
    auto again = VQUserClass::searchDoc("", "Plan");  // the tombstone's parent key was cleared
    EXPECT_EQ(again, workDoc);
    EXPECT_EQ(again->isDelete(), "0");
    // The row is the same but its key is not, so a key kept from before the deletion no longer
    // matches it.
    EXPECT_NE(again->docPk(), oldKey);
    auto fresh = VQUserClass::searchDoc(work->folderPk(), "New");
    EXPECT_NE(fresh, workDoc);
    EXPECT_FALSE(fresh->docPk().empty());
    EXPECT_EQ(fresh->docFk(), "");  // the caller sets the parent

    auto live = VQUserClass::searchFolder("", "Work");
    EXPECT_EQ(live, work);
    EXPECT_EQ(live->folderPk(), work->folderPk());

    std::shared_ptr<VqDoc> found;
    VQUserClass::GetDocBydocPk(again->docPk(), [&](std::shared_ptr<VqDoc> d) { found = d; });
    EXPECT_EQ(found, again);
    // found still holds the document from the lookup above, so the next check passes only if the
    // callback runs for an empty key too, and with null.
    VQUserClass::GetDocBydocPk("", [&](std::shared_ptr<VqDoc> d) { found = d; });
    EXPECT_FALSE(found);
    auto anyPage = top->files()[0];
    EXPECT_EQ(VQUserClass::GetFileByFilePk(anyPage->filePk()), anyPage);
    EXPECT_FALSE(VQUserClass::GetFileByFilePk("nope"));
}

TEST_F(FileStoreFixture, SiblingNamesIgnoreTombstonesAndKeepFoldersApartFromDocuments) {
    buildTree();
    doc("Scan", work);
    auto gone = doc("Scan(1)", work);
    VQUserClass::DeleteDoc(gone);
    // The live Scan takes the plain name, while the deleted Scan(1) no longer holds its number, so
    // that number is given out again.
    EXPECT_EQ(VQUserClass::returnNameWithFk(work->folderPk(), "Scan"), "Scan(1)");
    EXPECT_EQ(VQUserClass::returnNameWithFk(work->folderPk(), "Receipts"), "Receipts");  // a folder's name
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk(work->folderPk(), "Receipts"), "Receipts(1)");
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk("", "Plan"), "Plan");
    // A leftover directory the store does not know is not reused for a new folder.
    files::createDirectories(VQUserClass::FolderPath() + "/Ghost");
    EXPECT_EQ(VQUserClass::returnFolderNameWithFk("", "Ghost"), "Ghost(1)");
}

TEST_F(FileStoreFixture, GroupingKeepsOnlyRepeatedValuesNewestFirst) {
    auto a1 = doc("A"), b = doc("B"), a2 = doc("A");
    a1->setModifyDate(foundation::Date{100});
    a2->setModifyDate(foundation::Date{200});
    // B occurs once and is dropped. Both A documents stay, and a2 (date 200) comes before a1 (date
    // 100) although a1 was passed first.
    auto groups = VQUserClass::dicWithArray({a1, b, a2}, "name");
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups["A"].size(), 2u);
    EXPECT_EQ(groups["A"][0], a2);
    EXPECT_EQ(groups["A"][1], a1);
    EXPECT_TRUE(VQUserClass::dicWithArray({}, "name").empty());
}
