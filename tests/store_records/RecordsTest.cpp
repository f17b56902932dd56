// The records: model defaults, relationships with their inverse, paths,
// and the computed pages, cover and size of a document.
#include "platform/coredata/Predicate.h"
#include "store/VQUserClass.h"
#include "tests/store_records/RecordsFixture.h"

using coredata::Predicate;
using foundation::Value;

namespace {

// Adds a page builder and a list of page keys, so a test can state its pages in one line each and
// compare their order at once.
class RecordsTest : public RecordsFixture {
protected:
    // Links the page to its document twice: by the fileFk string, which predicates query, and by
    // the relationship, which doc_file() follows. The key is read from the document at the time of
    // the call, so a test that queries by fileFk must set docPk first, as the one with "D2" does.
    // The row is not saved here.
    std::shared_ptr<VqFile> page(const std::shared_ptr<VqDoc>& doc, const std::string& pk, std::int64_t order,
                                 bool saved = true, bool cover = false) {
        auto p = insert<VqFile>();
        p->setFilePk(pk);
        p->setFileFk(doc->docPk());
        p->setFile_doc(doc);
        p->setFileOrder(order);
        p->setIsSave(saved);
        p->setIsCover(cover);
        return p;
    }
    // Keeps the order of the pages, so a comparison checks the order as well as the members.
    std::vector<std::string> keys(const std::vector<std::shared_ptr<VqFile>>& pages) {
        std::vector<std::string> out;
        for (auto& p : pages) out.push_back(p->filePk());
        return out;
    }
    using Keys = std::vector<std::string>;
};

TEST_F(RecordsTest, NewRowsHoldTheModelDefaults) {
    auto folder = insert<VqFolder>();
    auto doc = insert<VqDoc>();
    auto file = insert<VqFile>();
    EXPECT_EQ(folder->valueForKey("folderFk"), Value(""));
    EXPECT_EQ(doc->valueForKey("docFk"), Value(""));
    EXPECT_EQ(file->valueForKey("fileFk"), Value(""));
    for (auto& o : std::vector<std::shared_ptr<coredata::ManagedObject>>{folder, doc, file})
        EXPECT_EQ(o->valueForKey("isDelete"), Value("0")) << o->className();
    EXPECT_FALSE(doc->isSave());
    EXPECT_TRUE(insert<Setting>()->valueForKey("defaultPdfSize").isNil());
    // A folder made at the top level without setting its parent key is found there.
    auto top = dm()->dataArrayFromTableName("VqFolder", Predicate::withFormat("folderFk == %@ && isDelete != %@", {"", "1"}));
    // The check must stop the test when there is no result, since the next line dereferences it.
    // The one match is the folder inserted above, found through its default empty key and its "0"
    // mark.
    ASSERT_TRUE(top);
    EXPECT_EQ(top->size(), 1u);
    EXPECT_EQ(doc->className(), "VqDoc");
}

TEST_F(RecordsTest, RelationshipsKeepTheirInverse) {
    auto work = insert<VqFolder>();
    auto sub = insert<VqFolder>();
    auto doc = insert<VqDoc>();
    ASSERT_TRUE(sub->setFather_folder(work));
    ASSERT_TRUE(doc->setDoc_folder(sub));
    auto p = page(doc, "P1", 1);
    EXPECT_EQ(work->sub_folder(), std::vector<std::shared_ptr<VqFolder>>{sub});
    EXPECT_EQ(sub->folder_doc(), std::vector<std::shared_ptr<VqDoc>>{doc});
    EXPECT_EQ(doc->doc_file(), std::vector<std::shared_ptr<VqFile>>{p});
    ASSERT_TRUE(dm()->save());

    reopen();
    // No predicate is needed, as only one document has been saved at this point.
    auto docAgain = std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName("VqDoc"));
    ASSERT_TRUE(docAgain);
    EXPECT_EQ(keys(docAgain->doc_file()), Keys{"P1"});
    auto parent = docAgain->doc_folder();
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->folder_doc().front(), docAgain);
    ASSERT_TRUE(parent->father_folder());
    EXPECT_EQ(parent->father_folder()->sub_folder().front(), parent);

    // A page moved to another document leaves the first one's set.
    auto other = insert<VqDoc>();
    // The page is fetched before the move, because afterwards it can no longer be reached through
    // this document.
    auto pageAgain = docAgain->doc_file().front();
    // Only the page's side is set. The two checks below show that both documents' page sets follow
    // from it.
    pageAgain->setFile_doc(other);
    EXPECT_TRUE(docAgain->doc_file().empty());
    EXPECT_EQ(other->doc_file().front(), pageAgain);

    // A parent of the other store is refused.
    setICloud(true);
    // With the switch on, new rows go to the iCloud store, while docAgain still belongs to the
    // local one. A relationship cannot join the two, so the setter returns false and the old
    // parent stays.
    auto cloudFolder = insert<VqFolder>();
    EXPECT_FALSE(docAgain->setDoc_folder(cloudFolder));
    EXPECT_EQ(docAgain->doc_folder(), parent);
}

TEST_F(RecordsTest, PathsFollowTheFolderChainAndRefuseUnusableNames) {
    auto work = insert<VqFolder>();
    work->setName("Work");
    auto sub = insert<VqFolder>();
    sub->setName("Receipts");
    sub->setFather_folder(work);
    const std::string folders = VQUserClass::FolderPath();
    EXPECT_EQ(work->folderPath(), folders + "/Work");
    // A child's directory lies below a sub_Folder directory of its parent, not directly in the
    // parent's own.
    EXPECT_EQ(sub->folderPath(), folders + "/Work/sub_Folder/Receipts");

    auto doc = insert<VqDoc>();
    doc->setDocPk("D1");
    doc->setName("Old name");
    // The absolute path ends in the document's key and docPath() in its name, so renaming a
    // document does not move the directory its pages are in.
    EXPECT_EQ(doc->docAbsolutePath(), VQUserClass::DocumentPath() + "/D1");
    EXPECT_EQ(doc->docPath(), VQUserClass::DocumentPath() + "/Old name");
    doc->setDoc_folder(sub);
    EXPECT_EQ(doc->docAbsolutePath(), folders + "/Work/sub_Folder/Receipts/D1");
    EXPECT_EQ(doc->folderName(), "Receipts");

    auto p = insert<VqFile>();
    p->setName("202403150930121004.jpg");
    p->setFileOriginImageName(".original_202403150930121004.jpg");
    EXPECT_EQ(p->fileImagePath(), "");  // no document yet
    p->setFile_doc(doc);
    const std::string dir = doc->docAbsolutePath();
    EXPECT_EQ(p->fileImagePath(), dir + "/202403150930121004.jpg");
    EXPECT_EQ(p->fileOriginImagePath(), dir + "/.original_202403150930121004.jpg");
    EXPECT_EQ(p->filePlaceholderImagePath(), p->fileOriginImagePath());  // no thumbnail name yet
    EXPECT_EQ(p->fileCropImagePath(), "");
    p->setFilePlaceholderName(".placeholder_202403150930121004.jpg");
    p->setFileCropImageName(".crop_202403150930121004.jpg");
    EXPECT_EQ(p->filePlaceholderImagePath(), dir + "/.placeholder_202403150930121004.jpg");
    EXPECT_EQ(p->fileCropImagePath(), dir + "/.crop_202403150930121004.jpg");

    // Names that are not one path component never reach the disk as paths.
    for (const char* bad : {"", "..", "a/../../x"}) {
        p->setName(bad);
        EXPECT_EQ(p->fileImagePath(), "") << bad;
        doc->setDocPk(bad);
        EXPECT_EQ(doc->docAbsolutePath(), "") << bad;
        // The original image's name is still a good one here. This path is empty because the
        // document's directory, which it is built on, is empty.
        EXPECT_EQ(p->fileOriginImagePath(), "") << bad;
    }
    // A folder named with a slash keeps its name; its directory is a stand-in inside Folders.
    work->setName("a/b");
    EXPECT_EQ(work->folderPath(), folders + "/" + VQUserClass::folderDirectoryName("a/b"));
    EXPECT_EQ(work->name(), "a/b");
    // A parent chain that loops has no path instead of no end.
    work->setFather_folder(sub);
    EXPECT_EQ(sub->folderPath(), "");
    // The loop above left a bad key in the document. A good one is put back, so that the empty
    // path below can only come from the folder chain.
    doc->setDocPk("D1");
    EXPECT_EQ(doc->docAbsolutePath(), "");
}

// Sizes are summed in bytes and shown in decimal units, with M used only above 1000 K. So 500000 +
// 499999 gives 999.999 K, which rounds to "1000.00 K", and exactly 1000000 stays in K too, while
// one byte more gives "1.00 M".
TEST_F(RecordsTest, DocSizeAroundItsThresholds) {
    struct Case { std::vector<double> sizes; const char* text; };
    const Case cases[] = {
        {{}, "0.00 K"},
        {{1234}, "1.23 K"},
        {{500000, 499999}, "1000.00 K"},  // 999.999 K is not above 1000
        {{1000000}, "1000.00 K"},
        {{1000000, 1}, "1.00 M"},
        {{2000000, 500000}, "2.50 M"},
    };
    // Each case gets its own document, so the pages of one case never add to the sum of the next.
    for (const auto& c : cases) {
        auto doc = insert<VqDoc>();
        // Unsaved pages count too.
        for (size_t i = 0; i < c.sizes.size(); ++i)
            page(doc, "P" + std::to_string(i), std::int64_t(i), /*saved=*/i % 2 == 0)->setFileSize(c.sizes[i]);
        EXPECT_EQ(doc->docSize(), c.text);
    }
}

// The two pages with order 2 must come out as they were inserted, and still do so after a reopen,
// when the rows are read from the store again.
TEST_F(RecordsTest, FilesAreTheSavedLivePagesInOrder) {
    auto doc = insert<VqDoc>();
    page(doc, "third", 3);
    page(doc, "first", 1);
    page(doc, "unsaved", 2, /*saved=*/false);
    page(doc, "second-a", 2);
    page(doc, "second-b", 2);
    // Order 0 would put this page first, so a deleted page that slipped through would show at
    // once.
    page(doc, "tomb", 0)->setIsDelete("1");
    EXPECT_EQ(keys(doc->files()), (Keys{"first", "second-a", "second-b", "third"}));
    ASSERT_TRUE(dm()->save());
    reopen();
    auto again = std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName("VqDoc"));
    EXPECT_EQ(keys(again->files()), (Keys{"first", "second-a", "second-b", "third"}));
}

TEST_F(RecordsTest, CoverFileRepairsTheMarksDeterministicallyAndSaves) {
    auto doc = insert<VqDoc>();
    EXPECT_EQ(doc->coverFile(), nullptr);

    // No cover: the lowest page gets the mark, also an unsaved one.
    page(doc, "B", 2);
    page(doc, "A", 1, /*saved=*/false);
    auto cover = doc->coverFile();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->filePk(), "A");
    // Nothing here called save(), so a context without changes means coverFile() saved the new
    // mark itself.
    EXPECT_FALSE(dm()->localcontext()->hasChanges());  // saved

    // Several covers: the lowest order keeps it, then the lower key, whatever the row order.
    auto doc2 = insert<VqDoc>();
    doc2->setDocPk("D2");
    page(doc2, "Z", 5, true, true);
    page(doc2, "Y", 3, true, true);
    page(doc2, "X", 3, true, true);
    // The lowest page of all has no mark. It must not win, because an existing mark counts before
    // the order.
    page(doc2, "W", 1, true, false);
    ASSERT_TRUE(dm()->save());
    reopen();
    auto again = std::dynamic_pointer_cast<VqDoc>(dm()->objectFromTableName("VqDoc", Predicate::withFormat("docPk = 'D2'")));
    ASSERT_TRUE(again);
    // Z drops out with order 5. X and Y tie at order 3, and X has the lower key although its row
    // was inserted after Y's.
    EXPECT_EQ(again->coverFile()->filePk(), "X");
    reopen();
    // Reads the rows by predicate instead of asking coverFile() again, which would repair the
    // marks and hide a repair that had not been saved.
    auto covers = dm()->dataArrayFromTableName("VqFile", Predicate::withFormat("fileFk = %@ && isCover = %@", {"D2", true}));
    ASSERT_TRUE(covers);
    ASSERT_EQ(covers->size(), 1u);
    EXPECT_EQ(covers->front()->valueForKey("filePk"), Value("X"));
}

TEST_F(RecordsTest, CoverRepairSavesTheStoreThatHoldsTheDocument) {
    // The switch is on only while the rows are made and saved, which puts them in the iCloud
    // store. It is off again before the repair, so the save has to follow the document and not the
    // switch.
    setICloud(true);
    auto doc = insert<VqDoc>();
    doc->setDocPk("CLOUD");
    page(doc, "only", 1);
    ASSERT_TRUE(dm()->save());
    setICloud(false);  // the merge works on mirrored rows while the switch is off
    auto cloudDoc = std::dynamic_pointer_cast<VqDoc>(dm()->iCloudObjectFromTableName("VqDoc"));
    ASSERT_TRUE(cloudDoc);
    EXPECT_EQ(cloudDoc->coverFile()->filePk(), "only");
    EXPECT_FALSE(dm()->context()->hasChanges());
    // The mark is read through a new manager, so it must come from the store and not from the
    // objects in memory.
    reopen();
    auto pageAgain = dm()->iCloudObjectFromTableName("VqFile");
    EXPECT_TRUE(pageAgain->valueForKey("isCover").asBool());
}

}  // namespace
