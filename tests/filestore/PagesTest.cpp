#include <functional>
#include <set>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "platform/coreimage/Image.h"
#include "platform/foundation/Environment.h"
#include "store/GoingPages.h"
#include "store/NewPageFiles.h"
#include "store/PageNames.h"
#include "tests/filestore/FileStoreFixture.h"

namespace files = foundation::files;

TEST_F(FileStoreFixture, NewPageIsNamedByTimePageSizeAndOrderWithItsSiblings) {
    VQUserClass::Setting()->setDefaultPdfSize(3);
    auto d = doc("Scan");
    auto f = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), d, jpeg(400, 600), true, 4);
    ASSERT_TRUE(f);
    f->setFile_doc(d);  // the caller links the new row
    EXPECT_EQ(f->name(), "202403150930123004.jpg");
    EXPECT_EQ(f->fileOriginImageName(), ".original_202403150930123004.jpg");
    EXPECT_EQ(f->filePlaceholderName(), ".placeholder_202403150930123004.jpg");
    EXPECT_EQ(f->fileOrder(), 4);
    EXPECT_EQ(f->fileType(), "jpg");
    EXPECT_EQ(f->fileSize(), static_cast<double>(jpeg().size()));
    EXPECT_TRUE(f->fileCropImageName().empty());
    auto thumb = coreimage::Image::fromFile(d->docAbsolutePath() + "/" + f->filePlaceholderName());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 100);
    EXPECT_EQ(thumb->height(), 150);
    EXPECT_TRUE(files::readBytes(f->fileOriginImagePath(), 1 << 30) == jpeg(400, 600));

    // The same order in the same second never overwrites: the next second is taken.
    auto g = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(10, 10), d, jpeg(10, 10), false, 4);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name(), "202403150930133004.jpg");
    EXPECT_TRUE(g->filePlaceholderName().empty());
    EXPECT_TRUE(files::readBytes(f->fileImagePath(), 1 << 30) == jpeg());
}

TEST_F(FileStoreFixture, RewritingASavedPageMakesNewFilesTheSweepKeepsOnlyTheNewest) {
    auto d = doc("Scan");
    auto f = page(d, 1);
    std::string first = f->name();
    foundation::RunLoop::main().advance(5);
    auto img = coreimage::Image::fromMat(cv::Mat(60, 40, CV_8UC3, cv::Scalar(0, 0, 0)));
    ASSERT_TRUE(VQUserClass::ChangeImageWithFile(f, nullptr, img));
    std::string second = f->name();
    foundation::RunLoop::main().advance(5);
    std::vector<std::uint8_t> data = jpeg(30, 30);
    ASSERT_TRUE(VQUserClass::ChangeImageWithFile(f, &data, nullptr));
    std::string third = f->name();
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(f->fileSize(), static_cast<double>(data.size()));
    EXPECT_EQ(f->filePlaceholderName(), ".placeholder_" + third);
    EXPECT_EQ(f->userID(), "DEVICE-1");
    std::string dir = d->docAbsolutePath();
    EXPECT_TRUE(exists(dir + "/" + first));

    VQUserClass::ChangeCropImageWithFile(f, img);
    VQUserClass::ClearUnSaveDoc();
    auto left = *files::listDirectory(dir);
    EXPECT_EQ(left, (std::vector<std::string>{".original_" + first, ".placeholder_" + third, third}));
}

// The naming rule of page files, for every way a page file is named: time,
// page-size digit, the page's own order in three digits; a clash with the
// page or any sibling of another file takes the next second, never another
// order. The virtual clock stands at 2024-03-15 09:30:12 UTC.
TEST_F(FileStoreFixture, EveryPageFileIsNamedByTimePageSizeAndItsOwnOrder) {
    struct Case {
        const char* what;
        std::int64_t pageSize, order;
        std::vector<std::string> taken;  // names already in the directory
        const char* expected;
    };
    const Case cases[] = {
        {"new page, order 1", 1, 1, {}, "202403150930121001.jpg"},
        {"order 10", 1, 10, {}, "202403150930121010.jpg"},
        {"order 999", 0, 999, {}, "202403150930120999.jpg"},
        {"order past 999 keeps its digits", 5, 1000, {}, "2024031509301251000.jpg"},
        {"page size 3", 3, 2, {}, "202403150930123002.jpg"},
        {"rotate: its own file of this second is taken", 1, 2, {"202403150930121002.jpg"}, "202403150930131002.jpg"},
        {"filter: a clash with an original", 1, 2, {".original_202403150930121002.jpg"}, "202403150930131002.jpg"},
        {"crop: a clash with a crop copy", 1, 2, {".crop_202403150930121002.jpg"}, "202403150930131002.jpg"},
        {"signature: a clash with a thumbnail", 1, 2, {".placeholder_202403150930121002.jpg"}, "202403150930131002.jpg"},
        {"retake: two seconds taken", 1, 3, {"202403150930121003.jpg", "202403150930131003.jpg"}, "202403150930141003.jpg"},
        {"another order's file is no clash", 1, 2, {"202403150930121003.jpg"}, "202403150930121002.jpg"},
    };
    auto d = doc("Scan");
    const std::string dir = d->docAbsolutePath();
    ASSERT_TRUE(VQUserClass::NewDocsByPath(dir));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto old = files::listDirectory(dir);
        ASSERT_TRUE(old);
        for (const auto& name : *old) files::removeFile(dir + "/" + name);
        for (const auto& name : c.taken) ASSERT_TRUE(files::atomicWrite(dir + "/" + name, jpeg(4, 4)));
        VQUserClass::Setting()->setDefaultPdfSize(c.pageSize);
        EXPECT_EQ(pagenames::freePageName(dir, c.order), c.expected);
        EXPECT_EQ(newpage::writeFiles(dir, newpage::fileNamer(), c.order, jpeg(4, 4), {}, {})->name, c.expected);
    }
}

// Each rewrite of a saved page (what rotate, crop, filter, signature and
// retake all end in) writes one new page file named by the page's own
// order, lists the older one as going and leaves the original; the next
// launch's sweep leaves only the newest.
TEST_F(FileStoreFixture, ARewriteWritesOneFileByTheRuleAndListsTheOlderAsGoing) {
    auto d = doc("Scan");
    page(d, 1);
    auto f = page(d, 2);
    const std::string dir = d->docAbsolutePath();
    const std::string first = f->name();
    auto data = jpeg(30, 30);
    // Two rewrites in the second the page was written: each takes the next free second.
    ASSERT_TRUE(VQUserClass::ChangeImageWithFile(f, &data, nullptr));
    const std::string second = f->name();
    ASSERT_TRUE(VQUserClass::ChangeImageWithFile(f, nullptr, coreimage::Image::fromData(data)));
    const std::string third = f->name();
    EXPECT_EQ(second, "202403150930131002.jpg");
    EXPECT_EQ(third, "202403150930141002.jpg");
    auto going = goingpages::recorded();
    for (const auto& old : {first, second})
        EXPECT_NE(std::find(going.begin(), going.end(), dir + "/" + old), going.end()) << old;
    EXPECT_EQ(f->fileOriginImageName(), ".original_" + first);
    foundation::drainForTests();
    VQUserClass::ClearUnSaveDoc();
    for (const auto& old : {first, second}) EXPECT_FALSE(exists(dir + "/" + old)) << old;
    EXPECT_TRUE(exists(dir + "/" + third));
    EXPECT_TRUE(exists(dir + "/.original_" + first));
}

// Every saved page the mirrored store's save writes goes up, whichever
// operation saved it, from the turn after its save (what the operation does
// in the mirror itself right after the save comes first); a page the save
// does not make saved, one deleted before that turn, and every page while
// iCloud is off stay on the device.
TEST_F(FileStoreFixture, SavedPagesGoUpFromTheTurnAfterTheirSave) {
    using Names = std::vector<std::string>;
    const auto settled = [this] {
        foundation::RunLoop::main().runUntilIdle();
        drive->calls.clear();
    };
    struct Case {
        const char* what;
        bool iCloudOn;
        std::function<Names(const std::shared_ptr<VqDoc>&)> act;  // the names that must go up
    };
    const Case cases[] = {
        {"a new page saved", true, [&](auto& d) { return Names{page(d, 1)->name()}; }},
        {"a capture's page not yet saved", true,
         [&](auto& d) {
             page(d, 1, false);
             return Names{};
         }},
        {"a capture's page saved into its document", true,
         [&](auto& d) {
             auto f = page(d, 1, false);
             settled();
             f->setIsSave(true);
             dm()->save();
             return Names{f->name()};
         }},
        {"a saved page rewritten", true,
         [&](auto& d) {
             auto f = page(d, 1);
             settled();
             auto data = jpeg(30, 30);
             if (!VQUserClass::ChangeImageWithFile(f, &data, nullptr)) return Names{"the rewrite failed"};
             return Names{f->name()};
         }},
        {"a page deleted in the turn of its save", true,
         [&](auto& d) {
             VQUserClass::DeleteFile(page(d, 1));
             return Names{};
         }},
        {"a new page saved with iCloud off", false,
         [&](auto& d) {
             page(d, 1);
             return Names{};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VQUserDefaults::SaveData(foundation::Value(c.iCloudOn ? "1" : "0"), "iCloudIsOn");
        auto d = doc("Scan");
        settled();
        const auto expected = c.act(d);
        // Nothing before the turn after the save. (A later save of the same
        // page, as its thumbnail's, sends it again: the copy skips what the mirror holds.)
        const auto sent = [&] {
            std::set<std::string> out;
            for (const auto& call : drive->calls)
                if (call.starts_with("add ")) out.insert(call.substr(4));
            return out;
        };
        EXPECT_TRUE(sent().empty());
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(sent(), std::set<std::string>(expected.begin(), expected.end()));
        EXPECT_EQ(VQiCloudDrive::pagesWaiting(), 0u);
    }
}

TEST_F(FileStoreFixture, RewritingAnUnsavedPageKeepsItsNameAndSkipsTheMirror) {
    auto d = doc("Scan", nullptr, false);
    auto f = page(d, 1, false);
    std::string name = f->name();
    foundation::RunLoop::main().advance(5);
    auto data = jpeg(20, 20);
    ASSERT_TRUE(VQUserClass::ChangeImageWithFile(f, &data, nullptr));
    EXPECT_EQ(f->name(), name);
    EXPECT_TRUE(files::readBytes(f->fileImagePath(), 1 << 30) == data);
    EXPECT_TRUE(drive->calls.empty());
    EXPECT_FALSE(VQUserClass::ChangeImageWithFile(f, nullptr, nullptr));
}

TEST_F(FileStoreFixture, QueuedThumbnailSkipsAPageDeletedMeanwhile) {
    auto d = doc("Scan");
    auto kept = page(d, 1);
    auto gone = page(d, 2);
    files::removeFile(kept->filePlaceholderImagePath());
    auto img = coreimage::Image::fromMat(cv::Mat(50, 50, CV_8UC3, cv::Scalar(1, 2, 3)));
    std::thread worker([&] {
        VQUserClass::ChangePlaceholderWithFile(kept, img);
        VQUserClass::ChangePlaceholderWithFile(gone, img);
    });
    worker.join();
    VQUserClass::DeleteFile(gone);
    ASSERT_TRUE(foundation::drainForTests());
    EXPECT_TRUE(exists(kept->filePlaceholderImagePath()));
    EXPECT_FALSE(exists(d->docAbsolutePath() + "/.placeholder_" + gone->name()));
}

TEST_F(FileStoreFixture, SettingRowIsAdoptedOrCreatedWithDefaults) {
    auto other = insert<Setting>();
    other->setUserID("OTHER");
    auto second = insert<Setting>();
    second->setUserID("OTHER-2");
    dm()->save();
    auto s = VQUserClass::Setting();
    EXPECT_EQ(s, other);
    EXPECT_EQ(s->userID(), "DEVICE-1");
    reopen();
    EXPECT_EQ(VQUserClass::Setting()->userID(), "DEVICE-1");
    dm()->clearWholeTableByName("Setting");
    auto fresh = VQUserClass::Setting();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->defaultPdfSize(), 1);
    EXPECT_TRUE(fresh->showPageDetails());
    EXPECT_EQ(fresh->other1(), "1");
}

TEST_F(FileStoreFixture, SignatureImageIsWrittenAsPng) {
    auto img = coreimage::Image::fromMat(cv::Mat(10, 20, CV_8UC4, cv::Scalar(0, 0, 0, 0)));
    ASSERT_TRUE(VQUserClass::SaveSignature(img));
    auto back = coreimage::Image::fromFile(VQUserClass::SignaturePath() + "/Lumadoc_signature.png");
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->hasAlpha());
    EXPECT_FALSE(VQUserClass::SaveSignature(nullptr));
}

TEST_F(FileStoreFixture, RecordImagesFallBackAndRebuild) {
    auto d = doc("Scan");
    EXPECT_FALSE(d->docImage());
    auto second = page(d, 2);
    auto unsavedFirst = page(d, 1, false);
    // The lowest page counts even unsaved; a cover mark wins.
    EXPECT_EQ(d->docImage()->width(), 200);
    files::removeFile(unsavedFirst->fileImagePath());
    EXPECT_EQ(d->docImage()->width(), 160);  // the "doc_loading" image stands in for a missing file
    second->setIsCover(true);
    EXPECT_EQ(d->docImage()->width(), 200);

    // A deleted thumbnail is rebuilt on the next read.
    std::string thumb = second->filePlaceholderImagePath();
    files::removeFile(thumb);
    auto rebuilt = second->filePlaceholderImage();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->width(), 100);
    EXPECT_TRUE(exists(thumb));

    double middle = second->middleSize(), small = second->smallSize();
    EXPECT_GT(middle, 0);
    EXPECT_GT(small, 0);
    EXPECT_LE(small, middle);

    EXPECT_FALSE(VQUserClass::Setting()->signature());
    VQUserClass::SaveSignature(coreimage::Image::fromMat(cv::Mat(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 255))));
    EXPECT_TRUE(VQUserClass::Setting()->signature());
}

TEST_F(FileStoreFixture, CopyingAPageIntoAnotherDocument) {
    auto from = doc("From");
    auto p = page(from, 1);
    auto to = doc("To");
    auto copy = VQUserClass::copyFileWithFolder(nullptr, p->fileImagePath(), to, p->fileOriginImagePath(), "", 3);
    ASSERT_TRUE(copy);
    copy->setFile_doc(to);
    EXPECT_EQ(copy->name().substr(14), "1003.jpg");
    EXPECT_EQ(copy->fileOriginImageName(), ".original_" + copy->name());
    EXPECT_TRUE(copy->filePlaceholderName().empty());  // no thumbnail path given
    EXPECT_TRUE(files::readBytes(copy->fileImagePath(), 1 << 30) == files::readBytes(p->fileImagePath(), 1 << 30));
    EXPECT_TRUE(exists(p->fileImagePath()));  // the source stays
    EXPECT_FALSE(VQUserClass::copyFileWithFolder(nullptr, "/nonexistent.jpg", to, "", "", 4));
    EXPECT_FALSE(VQUserClass::copyFileWithFolder(nullptr, "", to, "", "", 4));
}

TEST_F(FileStoreFixture, APageTheStoreRefusesLeavesNoRowAndNoFile) {
    auto d = doc("Scan");
    std::string dir = d->docAbsolutePath();
    // The store stops taking page rows (a read-only or locked store fails the same way).
    ASSERT_TRUE(sql(localFile(), "CREATE TRIGGER refuse BEFORE INSERT ON VqFile BEGIN SELECT RAISE(ABORT, 'read-only'); END;"));
    EXPECT_EQ(VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), d, jpeg(400, 600), true, 1), nullptr);
    auto left = files::listDirectory(dir);
    EXPECT_TRUE(!left || left->empty());
    EXPECT_FALSE(dm()->localcontext()->hasChanges());
    // The store takes rows again: the next page goes in whole.
    ASSERT_TRUE(sql(localFile(), "DROP TRIGGER refuse"));
    auto f = VQUserClass::SaveFileDataWithFolder(nullptr, jpeg(), d, jpeg(400, 600), true, 1);
    ASSERT_TRUE(f);
    EXPECT_TRUE(exists(dir + "/" + f->name()));
    EXPECT_FALSE(dm()->localcontext()->hasChanges());
}

TEST_F(FileStoreFixture, PageFilesWrittenBeforeTheirRowTakeAFreeNameAndGoWithADeletedDocument) {
    VQUserClass::Setting()->setDefaultPdfSize(3);
    auto d = doc("Scan");
    std::string dir = d->docAbsolutePath();
    ASSERT_TRUE(VQUserClass::NewDocsByPath(dir));
    auto namer = newpage::fileNamer();
    auto first = newpage::writeFiles(dir, namer, 4, jpeg(), jpeg(), {});
    // The same order in the same second: the next second, nothing overwritten.
    auto second = newpage::writeFiles(dir, namer, 4, jpeg(10, 10), jpeg(10, 10), jpeg(5, 5));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "202403150930123004.jpg");
    EXPECT_EQ(second->name, "202403150930133004.jpg");
    EXPECT_TRUE(first->placeholderName.empty());
    EXPECT_EQ(second->placeholderName, ".placeholder_202403150930133004.jpg");
    EXPECT_FALSE(newpage::writeFiles(dir, namer, 6, {}, jpeg(), {}));

    auto row = newpage::addRow(d, 4, *first);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name(), first->name);
    EXPECT_EQ(row->fileOrder(), 4);
    EXPECT_EQ(row->fileOriginImageName(), ".original_" + first->name);
    EXPECT_TRUE(row->filePlaceholderName().empty());
    EXPECT_EQ(row->fileSize(), static_cast<double>(jpeg().size()));
    EXPECT_FALSE(dm()->localcontext()->hasChanges());

    // The document went while the second page's files were written: no row, no files.
    dm()->deleteManageObject(d);
    dm()->save();
    EXPECT_FALSE(newpage::addRow(d, 5, *second));
    for (const auto& name : {second->name, second->originalName, second->placeholderName})
        EXPECT_FALSE(exists(dir + "/" + name)) << name;
    EXPECT_TRUE(exists(dir + "/" + first->name));
}

// The placeholder of a page being written is shrunk from the picture its
// bytes were encoded from: the picture and size of the one decoded from the
// bytes, as the page's header gives it (also when the page was encoded
// smaller than the picture); a picture narrower than a placeholder is
// decoded from the bytes as before.
TEST(PagePlaceholder, ShrunkFromThePictureItIsTheOneDecodedFromTheBytes) {
    auto picture = [](int w, int h) {
        cv::Mat m(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 255 / w), uchar(y * 255 / h), 128);
        cv::circle(m, {w / 2, h / 2}, std::min(w, h) / 3, cv::Scalar(20, 90, 200), -1);
        return coreimage::Image::fromMat(m);
    };
    auto smaller = [](const coreimage::ImagePtr& image, int w, int h) {
        cv::Mat m;
        cv::resize(image->mat(), m, {w, h}, 0, 0, cv::INTER_AREA);
        return coreimage::Image::fromMat(m);
    };
    const auto large = picture(1500, 2000), small = picture(60, 90);
    const struct {
        const char* name;
        coreimage::ImagePtr picture;
        std::vector<std::uint8_t> page;
    } cases[] = {
        {"JPEG page", large, large->jpegData(1.0)},
        {"PNG page", large, large->pngData()},
        {"page encoded smaller", large, smaller(large, 1200, 1650)->jpegData(0.8)},
        {"picture narrower than a placeholder", small, small->jpegData(1.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fromBytes = coreimage::Image::fromData(newpage::placeholderData(c.page));
        const auto fromPicture = coreimage::Image::fromData(newpage::placeholderData(c.page, *c.picture));
        ASSERT_TRUE(fromBytes && fromPicture);
        ASSERT_EQ(fromPicture->size(), fromBytes->size());
        EXPECT_EQ(fromPicture->width(), 100);
        EXPECT_LT(cv::norm(fromPicture->mat(), fromBytes->mat(), cv::NORM_L1) / double(fromBytes->mat().total() * 3), 3.0);
    }
}
