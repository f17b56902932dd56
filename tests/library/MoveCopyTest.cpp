// Moving and copying documents and pages, records and files together: every
// outcome leaves rows that name files that are there, and the launch sweep
// after it deletes nothing a row still needs.
#include <algorithm>
#include <functional>
#include <set>

#include "library/model/VQMoveCopy.h"
#include "library/model/VQPublicLists.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/StopPoint.h"
#include "store/LaunchSweep.h"
#include "tests/filestore/FileStoreFixture.h"
#include "tests/support/KilledChild.h"

namespace files = foundation::files;

namespace {

class MoveCopyTest : public FileStoreFixture {
protected:
    MoveCopyTest() { buildTree(); }

    template <class T>
    std::vector<std::shared_ptr<T>> rows(const std::string& format = "", std::vector<foundation::Value> args = {}) {
        auto found = dm()->dataArrayFromTableName(
            T::kEntityName, format.empty() ? nullptr : coredata::Predicate::withFormat(format, std::move(args)));
        std::vector<std::shared_ptr<T>> out;
        for (auto& r : found.value_or(DataManager::ObjectList{})) out.push_back(std::dynamic_pointer_cast<T>(r));
        return out;
    }
    // Every live page's image, original and thumbnail exist.
    static void expectPagesOnDisk(const std::shared_ptr<VqDoc>& d) {
        for (auto& p : d->files()) {
            EXPECT_TRUE(exists(p->fileImagePath())) << p->fileImagePath();
            EXPECT_TRUE(exists(p->fileOriginImagePath())) << p->fileOriginImagePath();
            EXPECT_TRUE(exists(p->filePlaceholderImagePath())) << p->filePlaceholderImagePath();
        }
    }
    static std::vector<std::int64_t> orders(const std::shared_ptr<VqDoc>& d) {
        std::vector<std::int64_t> out;
        for (auto& p : d->files()) out.push_back(p->fileOrder());
        return out;
    }
    static bool sameBytes(const std::string& a, const std::string& b) {
        auto x = files::readBytes(a, 1 << 30), y = files::readBytes(b, 1 << 30);
        return x && y && *x == *y;
    }
};

TEST_F(MoveCopyTest, DocumentMoveOutcomes) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool moves;
    } cases[] = {
        {"success", [] {}, true},
        {"missing source", [this] { files::removeAll(top->docAbsolutePath()); }, true},
        {"failing move",  // the destination's directory cannot hold anything
         [this] {
             files::removeAll(receipts->folderPath());
             files::createExclusive(receipts->folderPath(), std::string_view("not a directory"));
         },
         false},
        {"name clash",  // something already stands where the directory must go
         [this] { files::createDirectories(receipts->folderPath() + "/" + top->docPk()); }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh top-level document named like the destination's own one.
        top = doc("Taxi");
        page(top, 1);
        page(top, 2);
        c.arrange();
        bool hadDirectory = exists(top->docAbsolutePath());
        std::string oldPath = top->docAbsolutePath();
        auto before = receipts->modifyDate();
        foundation::RunLoop::main().advance(5);

        EXPECT_EQ(VQMoveCopy::MoveDoc(top, receipts), c.moves);
        reopen();
        top = rows<VqDoc>("docPk == %@", {top->docPk()}).front();
        receipts = rows<VqFolder>("folderPk == %@", {receipts->folderPk()}).front();
        if (c.moves) {
            EXPECT_EQ(top->docFk(), receipts->folderPk());
            EXPECT_EQ(top->docAbsolutePath(), receipts->folderPath() + "/" + top->docPk());
            EXPECT_EQ(top->name(), "Taxi(1)");  // free among the destination's documents
            EXPECT_NE(receipts->modifyDate(), before);
            EXPECT_FALSE(exists(oldPath));
        } else {
            EXPECT_EQ(top->docFk(), "");
            EXPECT_EQ(top->name(), "Taxi");
            EXPECT_EQ(receipts->modifyDate(), before);
            EXPECT_EQ(top->docAbsolutePath(), oldPath);
        }
        if (hadDirectory) {
            VQUserClass::ClearUnSaveDoc();
            ASSERT_EQ(top->files().size(), 2u);
            expectPagesOnDisk(top);
        }
        VQUserClass::DeleteDoc(top);
        files::removeAll(receipts->folderPath());
        files::createDirectories(receipts->folderPath());
    }
}

TEST_F(MoveCopyTest, MovingToTheTopLevelAndWithinTheSameLevel) {
    std::string inside = workDoc->docAbsolutePath();
    EXPECT_TRUE(VQMoveCopy::anyDocIn({top, workDoc}, work));
    EXPECT_TRUE(VQMoveCopy::MoveDoc(workDoc, work));  // already there: nothing moves
    EXPECT_EQ(workDoc->docAbsolutePath(), inside);

    EXPECT_TRUE(VQMoveCopy::MoveDoc(workDoc, nullptr));
    EXPECT_EQ(workDoc->docFk(), "");
    EXPECT_FALSE(workDoc->doc_folder());
    EXPECT_EQ(workDoc->docAbsolutePath(), VQUserClass::DocumentPath() + "/" + workDoc->docPk());
    expectPagesOnDisk(workDoc);
    EXPECT_TRUE(VQMoveCopy::anyDocIn({workDoc}, nullptr));
    EXPECT_FALSE(VQMoveCopy::anyDocIn({workDoc}, work));
}

TEST_F(MoveCopyTest, DocumentCopyOutcomes) {
    // Rows the document does not show are not copied.
    auto unsaved = page(top, 3, /*saved=*/false);
    auto gone = page(top, 4);
    gone->setIsDelete("1");
    top->setIsStar(true);
    top->files().front()->setFileOther1("recognised");
    dm()->save();
    size_t docsBefore = rows<VqDoc>().size();

    auto copy = VQMoveCopy::CopyDoc(top, work);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "Top copy");
    EXPECT_TRUE(copy->isSave());
    EXPECT_TRUE(copy->isStar());
    EXPECT_EQ(copy->docFk(), work->folderPk());
    EXPECT_NE(copy->docPk(), top->docPk());
    ASSERT_EQ(copy->files().size(), 2u);
    EXPECT_EQ(copy->doc_file().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto a = top->files()[i], b = copy->files()[i];
        EXPECT_NE(a->filePk(), b->filePk());
        EXPECT_EQ(a->fileOrder(), b->fileOrder());
        EXPECT_EQ(a->isCover(), b->isCover());
        EXPECT_EQ(a->fileOther1(), b->fileOther1());
        EXPECT_NE(a->fileImagePath(), b->fileImagePath());
        EXPECT_TRUE(sameBytes(a->fileImagePath(), b->fileImagePath()));
    }
    EXPECT_EQ(VQMoveCopy::CopyDoc(top, work)->name(), "Top copy(1)");

    // No directory and no pages: an empty directory. No directory but pages, or
    // a destination that cannot hold one: nothing, and no row left behind.
    auto empty = doc("Empty");
    auto emptyCopy = VQMoveCopy::CopyDoc(empty, nullptr);
    ASSERT_TRUE(emptyCopy);
    EXPECT_TRUE(files::isDirectory(emptyCopy->docAbsolutePath()));
    docsBefore = rows<VqDoc>().size();
    files::removeAll(workDoc->docAbsolutePath());
    EXPECT_FALSE(VQMoveCopy::CopyDoc(workDoc, nullptr));
    files::removeAll(receipts->folderPath());
    files::createExclusive(receipts->folderPath(), std::string_view("x"));
    auto report = VQMoveCopy::CopyDocs({top, receiptDoc}, receipts);
    EXPECT_EQ(report.done, 0u);
    EXPECT_EQ(report.failed, 2u);
    EXPECT_EQ(rows<VqDoc>().size(), docsBefore);
    reopen();
    EXPECT_EQ(rows<VqDoc>().size(), docsBefore);
    (void)unsaved;
}

// A copy cut short by a dead process, at any step: the next launch shows the
// library as before (the original whole, no copy) and clears the partial
// copy silently, since its directory was listed as going until its rows were
// saved; nothing is kept aside as unknown. Killed after the rows are saved,
// the copy is whole and stays.
TEST_F(MoveCopyTest, CopyCutShortIsClearedSilentlyAtTheNextLaunch) {
    struct Case {
        const char* stopAt;
        bool copySaved;
    } cases[] = {
        {"copy-file-written:1", false},
        {"copy-file-written:4", false},
        {"copy-doc-rows-made", false},
        {"", true},  // not cut short: the copy is saved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        freshTree();
        const auto pagesBefore = orders(top);
        const std::string topKey = top->docPk();
        const bool killed = testsupport::killedInChild([] { DataManager::resetSharedInstance(); }, [&] {
            foundation::setStopAt(c.stopAt);
            auto doc = std::dynamic_pointer_cast<VqDoc>(DataManager::shareInstance()->objectFromTableName(
                "VqDoc", coredata::Predicate::withFormat("docPk = %@", {topKey})));
            auto folder = std::dynamic_pointer_cast<VqFolder>(DataManager::shareInstance()->objectFromTableName(
                "VqFolder", coredata::Predicate::withFormat("folderPk = %@", {work->folderPk()})));
            VQMoveCopy::CopyDoc(doc, folder);
        });
        EXPECT_EQ(killed, !c.copySaved);
        reopen();  // the next launch
        auto report = launchSweep();
        EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(report.recovered, 0u);
        auto inWork = rows<VqDoc>("docFk = %@ && isDelete != '1'", {work->folderPk()});
        EXPECT_EQ(inWork.size(), c.copySaved ? 2u : 1u);
        auto original = rows<VqDoc>("docPk = %@", {topKey});
        ASSERT_EQ(original.size(), 1u);
        EXPECT_EQ(orders(original.front()), pagesBefore);
        expectPagesOnDisk(original.front());
        for (auto& d : inWork) expectPagesOnDisk(d);
        // Nothing under the folder but the directories of its documents and subfolders.
        auto held = files::listDirectory(work->folderPath());
        ASSERT_TRUE(held);
        EXPECT_EQ(held->size(), inWork.size() + 1) << "sub_Folder and the documents' directories";
    }
}

TEST_F(MoveCopyTest, PageMoveCarriesSiblingsAndRenumbers) {
    auto source = doc("Source");
    for (int i = 1; i <= 4; ++i) {
        page(source, i);
        foundation::RunLoop::main().advance(1);
    }
    auto pages = source->files();
    pages[2]->setIsCover(true);
    // Page 3 has a crop working copy.
    std::string crop = source->docAbsolutePath() + "/.crop_" + pages[2]->name();
    files::createExclusive(crop, std::string_view("crop"));
    pages[2]->setFileCropImageName(".crop_" + pages[2]->name());
    dm()->save();
    auto p1 = pages[0], p3 = pages[2];
    auto imageOfP3 = files::readBytes(p3->fileImagePath(), 1 << 30);

    // Handed over out of order: they arrive in page order, after the target's two.
    auto r = VQMoveCopy::MovePages({p3, p1}, top);
    EXPECT_EQ(r.done, 2u);
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(top->files().size(), 4u);
    EXPECT_EQ(top->files()[2], p1);
    EXPECT_EQ(top->files()[3], p3);
    EXPECT_EQ(orders(top), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(orders(source), (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(p3->isCover());
    EXPECT_EQ(p3->fileFk(), top->docPk());
    EXPECT_EQ(p3->fileCropImageName(), ".crop_" + p3->name());
    EXPECT_TRUE(exists(p3->fileCropImagePath()));
    EXPECT_FALSE(exists(crop));
    EXPECT_EQ(files::readBytes(p3->fileImagePath(), 1 << 30), imageOfP3);
    expectPagesOnDisk(top);
    expectPagesOnDisk(source);
    VQUserClass::ClearUnSaveDoc();
    expectPagesOnDisk(top);
    // The source lost its cover: reading it flags its first page.
    EXPECT_EQ(source->coverFile(), source->files().front());

    // Pages into their own document: refused, nothing written.
    auto refused = VQMoveCopy::MovePages({top->files()[0]}, top);
    EXPECT_EQ(refused.failed, 1u);
    EXPECT_EQ(orders(top), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(MoveCopyTest, PageWhoseImageDidNotMoveStays) {
    auto pages = top->files();
    std::string lostName = pages[0]->name();
    files::removeFile(pages[0]->fileImagePath());
    auto r = VQMoveCopy::MovePages(pages, workDoc);
    EXPECT_EQ(r.done, 1u);
    EXPECT_EQ(r.failed, 1u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(pages[0]->file_doc(), top);
    EXPECT_EQ(pages[0]->name(), lostName);
    EXPECT_EQ(pages[0]->fileFk(), top->docPk());
    EXPECT_EQ(pages[1]->file_doc(), workDoc);
    EXPECT_EQ(orders(top), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(orders(workDoc), (std::vector<std::int64_t>{1, 2, 3}));
    // Its original and thumbnail did not go either.
    EXPECT_TRUE(exists(pages[0]->fileOriginImagePath()));
}

// A copy holds exactly the files its rows name. What else its source's
// directory holds stays behind: the older files of an edit waiting for the
// launch clean-up, or a file nobody recorded (which the launch sets aside
// for the source alone). The next launch keeps both documents whole.
TEST_F(MoveCopyTest, ACopyHoldsOnlyTheFilesItsRowsName) {
    struct Case {
        const char* before;
        std::function<void()> edit;
        size_t keptAside;
    } cases[] = {
        {"a page rotated", [this] {
             auto bytes = jpeg(300, 200);
             ASSERT_TRUE(VQUserClass::ChangeImageWithFile(top->files()[0], &bytes, nullptr));
         }, 0},
        {"a page cropped, rotated and cropped again", [this] {
             auto p = top->files()[1];
             VQUserClass::ChangeCropImageWithFile(p, coreimage::Image::fromData(jpeg()));
             auto bytes = jpeg(300, 200);
             ASSERT_TRUE(VQUserClass::ChangeImageWithFile(p, &bytes, nullptr));
             VQUserClass::ChangeCropImageWithFile(p, coreimage::Image::fromData(jpeg()));
             ASSERT_FALSE(p->fileCropImageName().empty());
         }, 0},
        {"a page deleted", [this] { VQUserClass::DeleteFile(top->files()[0]); }, 0},
        {"a file nobody recorded", [this] {
             ASSERT_TRUE(files::createExclusive(top->docAbsolutePath() + "/20240101000000300.jpg", std::string_view("x")));
         }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        freshTree();
        reopen();  // the tree as a launch finds it
        top = rows<VqDoc>("name = %@", {"Top"}).front();
        work = rows<VqFolder>("name = %@", {"Work"}).front();
        c.edit();
        auto copy = VQMoveCopy::CopyDoc(top, work);
        ASSERT_TRUE(copy);
        std::set<std::string> named;
        for (auto& p : copy->files())
            for (auto& n : {p->name(), p->fileOriginImageName(), p->filePlaceholderName(), p->fileCropImageName()})
                if (!n.empty()) named.insert(n);
        auto held = files::listDirectory(copy->docAbsolutePath());
        ASSERT_TRUE(held);
        EXPECT_EQ(std::set<std::string>(held->begin(), held->end()), named);

        const std::string topKey = top->docPk(), copyKey = copy->docPk();
        const auto pages = orders(top);
        reopen();  // the next launch
        auto report = launchSweep();
        EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
        EXPECT_EQ(report.recovered, c.keptAside);
        for (const auto& key : {topKey, copyKey}) {
            auto d = rows<VqDoc>("docPk = %@", {key});
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(orders(d.front()), pages);
            expectPagesOnDisk(d.front());
            for (auto& p : d.front()->files()) {
                if (!p->fileCropImageName().empty()) {
                    EXPECT_TRUE(exists(p->fileCropImagePath()));
                }
            }
        }
    }
}

TEST_F(MoveCopyTest, PageCopies) {
    auto fresh = VQMoveCopy::NewDoc(work, "Plan");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name(), "Plan(1)");
    EXPECT_TRUE(files::isDirectory(fresh->docAbsolutePath()));
    auto created = fresh->modifyDate();
    foundation::RunLoop::main().advance(60);

    auto pages = top->files();
    pages[0]->setFileOther1("words");
    dm()->save();
    auto r = VQMoveCopy::CopyPages({pages[1], pages[0]}, fresh, /*targetIsNew=*/true);
    EXPECT_EQ(r.done, 2u);
    ASSERT_EQ(fresh->files().size(), 2u);
    EXPECT_EQ(fresh->modifyDate(), created);
    auto first = fresh->files()[0];
    EXPECT_TRUE(first->isCover());
    EXPECT_FALSE(fresh->files()[1]->isCover());
    EXPECT_EQ(first->fileOther1(), "words");
    EXPECT_EQ(first->createDate(), pages[0]->createDate());
    EXPECT_TRUE(sameBytes(first->fileImagePath(), pages[0]->fileImagePath()));
    EXPECT_TRUE(exists(first->fileOriginImagePath()));
    expectPagesOnDisk(top);  // the sources stay

    // Into their own document: appended at the end; the cover stays.
    auto cover = top->coverFile();
    EXPECT_TRUE(VQMoveCopy::CopyPages({pages[0]}, top).ok());
    EXPECT_EQ(orders(top), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(top->coverFile(), cover);

    // A page without its image is skipped and leaves no row behind.
    files::removeFile(pages[1]->fileImagePath());
    size_t pagesBefore = rows<VqFile>().size();
    auto failed = VQMoveCopy::CopyPages({pages[1]}, workDoc);
    EXPECT_EQ(failed.failed, 1u);
    EXPECT_EQ(rows<VqFile>().size(), pagesBefore);
}

TEST_F(MoveCopyTest, NewFoldersFollowTheLevelAndTheDepthRule) {
    auto sub = VQMoveCopy::NewFolder(work, "Receipts");  // a sibling bears the name
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->name(), "Receipts(1)");
    EXPECT_EQ(sub->folderFk(), work->folderPk());
    EXPECT_TRUE(files::isDirectory(work->folderPath() + "/sub_Folder/Receipts(1)"));
    EXPECT_FALSE(VQMoveCopy::NewFolder(work, "   "));
    auto topLevel = VQMoveCopy::NewFolder(nullptr, "Archive");
    ASSERT_TRUE(topLevel);
    EXPECT_EQ(topLevel->folderFk(), "");
    EXPECT_TRUE(files::isDirectory(VQUserClass::FolderPath() + "/Archive"));

    auto deepest = receipts;
    while (VQPublicLists::CanCreateFolder(deepest)) deepest = VQMoveCopy::NewFolder(deepest, "Level");
    ASSERT_TRUE(deepest);
    EXPECT_FALSE(VQMoveCopy::NewFolder(deepest, "Too deep"));
}

}  // namespace
