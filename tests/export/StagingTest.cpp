// Export staging: what each kind of ticked item becomes in the staging folder
// and the zip, and the faults of names, clashes, failures and folder loops.
#include <zip.h>

#include "export/ExportNames.h"
#include "export/JpegInfo.h"
#include "platform/foundation/AppPaths.h"
#include "store/VQString.h"

#include "tests/export/ExportFixture.h"

namespace files = foundation::files;

class Staging : public ExportFixture {
protected:
    VQShareStaging stage(std::vector<std::shared_ptr<coredata::ManagedObject>> items, std::uint64_t format,
                         std::uint64_t size = 0, bool zip = false) {
        VQShareStaging s;
        s.selectArray = std::move(items);
        s.selectFormatStyle = format;
        s.selectPageStyle = 1;
        s.selectSizeStyle = size;
        s.compressSwitchOn = zip;
        ok = s.dealSelectArray();
        return s;
    }

    // Paths relative to the staging folder.
    static std::vector<std::string> relative(const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (auto& p : paths) out.push_back(std::filesystem::path(p).lexically_relative(staging()).string());
        return out;
    }

    // The entries' names, sorted, or in the archive's own order.
    static std::vector<std::string> zipEntries(const std::string& path, bool sorted = true) {
        std::vector<std::string> out;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        if (!z) return out;
        // Read as the zip format's old code page unless an entry is marked UTF-8.
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) out.push_back(zip_get_name(z, i, ZIP_FL_ENC_STRICT));
        zip_close(z);
        if (sorted) std::sort(out.begin(), out.end());
        return out;
    }

    static std::vector<std::uint8_t> zipEntry(const std::string& path, const std::string& entry) {
        std::vector<std::uint8_t> out;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        zip_stat_t st;
        if (z && zip_stat(z, entry.c_str(), 0, &st) == 0) {
            out.resize(st.size);
            zip_file_t* f = zip_fopen(z, entry.c_str(), 0);
            if (f) {
                zip_fread(f, out.data(), st.size);
                zip_fclose(f);
            }
        }
        if (z) zip_close(z);
        return out;
    }

    bool ok = false;
};

TEST_F(Staging, EachItemKindInEachFormat) {
    auto invoice = docWithPages("Invoice", 2);
    auto receipt = docWithPages("Receipt", 1);
    auto work = folder("Work");
    auto sub = folder("Sub", work);
    docWithPages("Plan", 1, work);
    docWithPages("Taxi", 2, sub);
    std::string created = VQString::stringFromDate(*invoice->createDate(), "MM_dd HH_mm_ss");
    auto invoicePages = invoice->files();
    auto p1 = invoicePages[0]->name(), p2 = invoicePages[1]->name();

    struct Case {
        std::string what;
        std::vector<std::shared_ptr<coredata::ManagedObject>> items;
        std::uint64_t format;
        std::vector<std::string> attachments;
    } cases[] = {
        {"documents as PDF, in ticking order", {receipt, invoice}, 0,
         {"Receipt_20240315.pdf", "Invoice_20240315.pdf"}},
        {"document as JPEG", {invoice}, 1, {"Invoice" + created + "/001_" + p1, "Invoice" + created + "/002_" + p2}},
        {"pages as PDF: one file, the walk stops", {invoicePages[1], invoicePages[0], receipt}, 0, {"2024_03_15.pdf"}},
        {"pages as JPEG, in ticking order", {invoicePages[1], invoicePages[0]}, 1, {"001_" + p2, "002_" + p1}},
        {"folder as PDF", {work}, 0, {"Work/Plan_20240315.pdf", "Work/Sub/Taxi_20240315.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stage(c.items, c.format);
        EXPECT_TRUE(ok);
        EXPECT_EQ(relative(s.AttachmentPath), c.attachments);
        for (auto& p : s.AttachmentPath) EXPECT_TRUE(files::isRegularFile(p)) << p;
        if (c.attachments[0] == "2024_03_15.pdf") {
            EXPECT_EQ(readPdf(s.AttachmentPath[0])->pages.size(), 2u);
        }
    }
    // Original JPEG pages are the page files byte for byte.
    auto s = stage({invoice}, 1);
    EXPECT_TRUE(bytes(s.AttachmentPath[0]) == bytes(invoicePages[0]->fileImagePath()));
}

// What leaves as JPEG is JPEG on every road: a page stored as PNG bytes
// (which the library keeps under ".jpg") is converted, a JPEG page passes
// through byte for byte.
TEST_F(Staging, JpegPagesLeaveAsJpegWhateverTheirFileHolds) {
    auto box = folder("Box");
    auto mixed = docWithPages("Mixed", 1, box);
    cv::Mat pixels(500, 400, CV_8UC3, cv::Scalar(240, 240, 230));
    cv::rectangle(pixels, cv::Rect(50, 50, 300, 100), cv::Scalar(20, 20, 20), cv::FILLED);
    auto png = pageWith(mixed, 2, coreimage::Image::fromMat(pixels)->pngData());
    ASSERT_TRUE(png);
    ASSERT_FALSE(readJpegInfo(bytes(png->fileImagePath())));  // the fixture is a PNG page
    auto jpegPage = mixed->files()[0];

    struct Road {
        std::string what;
        std::vector<std::shared_ptr<coredata::ManagedObject>> items;
        std::uint64_t size;
        bool zip;
    } roads[] = {
        {"a document, Original", {mixed}, 0, false},
        {"ticked pages, Original", {png, jpegPage}, 0, false},
        {"a folder zipped, Original", {box}, 0, true},
        {"a document, Medium", {mixed}, 1, false},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        auto st = stage(road.items, 1, road.size, road.zip);
        ASSERT_TRUE(ok);
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> left;  // name, bytes
        if (road.zip) {
            for (auto& e : zipEntries(st.AttachmentPath.at(0)))
                if (e.back() != '/') left.emplace_back(e, zipEntry(st.AttachmentPath[0], e));
        } else {
            for (auto& p : st.AttachmentPath) left.emplace_back(p, bytes(p));
        }
        ASSERT_EQ(left.size(), 2u);
        for (const auto& [where, data] : left) {
            auto info = readJpegInfo(data);
            ASSERT_TRUE(info) << where;
            const bool isPng = where.find(png->name()) != std::string::npos;
            if (road.size != 0) continue;  // Medium shrinks to its byte target
            if (isPng) {
                EXPECT_EQ(std::make_pair(info->width, info->height), std::make_pair(400, 500)) << where;
            } else {
                EXPECT_TRUE(data == bytes(jpegPage->fileImagePath())) << where;
            }
        }
    }
}

TEST_F(Staging, FolderTreeAsJpegZipsWithFolderEntriesAndIdenticalPages) {
    auto top = folder("Folder");
    auto sub = folder("收据", top);
    auto a = docWithPages("Doc", 1, top);
    auto b = docWithPages("Doc", 1, sub);
    auto s = stage({top}, 1, 0, true);
    ASSERT_TRUE(ok);
    ASSERT_EQ(s.AttachmentPath, std::vector<std::string>{VQUserClass::shareZIPPath()});
    EXPECT_FALSE(stagingExists());
    std::string pa = a->files()[0]->name(), pb = b->files()[0]->name();
    EXPECT_EQ(zipEntries(s.AttachmentPath[0]),
              (std::vector<std::string>{"Folder/", "Folder/Doc/", "Folder/Doc/001_" + pa, "Folder/收据/",
                                        "Folder/收据/Doc/", "Folder/收据/Doc/001_" + pb}));
    EXPECT_TRUE(zipEntry(s.AttachmentPath[0], "Folder/收据/Doc/001_" + pb) == bytes(b->files()[0]->fileImagePath()));
    // unzip makes what the entries say: folders and files nobody else may write into.
    zip_t* z = zip_open(s.AttachmentPath[0].c_str(), ZIP_RDONLY, nullptr);
    ASSERT_TRUE(z);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string entry = zip_get_name(z, zip_uint64_t(i), 0);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << entry;
        EXPECT_EQ(attributes >> 16, entry.back() == '/' ? 040755u : 0100644u) << entry;
    }
    zip_close(z);

    // The next zip run replaces the archive.
    auto again = stage({b}, 0, 0, true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(zipEntries(again.AttachmentPath[0]), std::vector<std::string>{"Doc_20240315.pdf"});
}

// A page file's name starts with the time it was taken; a document whose
// first page was moved to the end leaves in its page order on every JPEG
// road of the staging run, by the order of the list, of the zip's entries
// and of the names.
TEST_F(Staging, ReorderedDocumentLeavesInPageOrderOnEveryJpegRoad) {
    auto top = folder("Top");
    auto sub = folder("Sub", top);
    auto loose = docWithPages("Loose", 3);
    auto inTop = docWithPages("InTop", 3, top);
    auto inSub = docWithPages("InSub", 12, sub);  // two digits of pages still sort by name
    for (auto& d : {loose, inTop, inSub}) {
        auto first = d->files().front();
        first->setFileOrder(static_cast<std::int64_t>(d->files().size()) + 1);
    }
    dm()->save();
    // Page file names as the pages now run: the first taken last.
    auto pageNames = [](const std::shared_ptr<VqDoc>& d) {
        std::vector<std::string> out;
        for (auto& f : d->files()) out.push_back(f->name());
        return out;
    };
    ASSERT_LT(pageNames(loose).back(), pageNames(loose).front());  // taken first, now last: its own name sorts first
    const auto ticked = loose->files();
    const std::string created = VQString::stringFromDate(*loose->createDate(), "MM_dd HH_mm_ss");

    struct Case {
        std::string what;
        std::vector<std::shared_ptr<coredata::ManagedObject>> items;
        bool zip;
        std::vector<std::pair<std::string, std::shared_ptr<VqDoc>>> documents;  // directory and its pages, in order
    } cases[] = {
        {"document", {loose}, false, {{"Loose" + created + "/", loose}}},
        {"document zipped", {loose}, true, {{"Loose" + created + "/", loose}}},
        {"ticked pages in page order", {ticked[0], ticked[1], ticked[2]}, false, {{"", loose}}},
        {"folder tree zipped", {top}, true, {{"Top/InTop/", inTop}, {"Top/Sub/InSub/", inSub}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = stage(c.items, 1, 0, c.zip);
        ASSERT_TRUE(ok);
        std::vector<std::string> expected;
        for (const auto& [dir, d] : c.documents) {
            const auto names = pageNames(d);
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string number = std::to_string(i + 1);
                expected.push_back(dir + std::string(3 - number.size(), '0') + number + "_" + names[i]);
            }
        }
        std::vector<std::string> got;
        if (c.zip) {
            for (auto& e : zipEntries(s.AttachmentPath.at(0), false))
                if (e.back() != '/') got.push_back(e);
        } else {
            got = relative(s.AttachmentPath);
        }
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
        // Each name carries its own page: the bytes of the page at that place.
        const auto lastPage = bytes(c.documents.back().second->files().back()->fileImagePath());
        EXPECT_TRUE((c.zip ? zipEntry(s.AttachmentPath[0], got.back()) : bytes(s.AttachmentPath.back())) == lastPage);
    }
}

TEST_F(Staging, SameNamedDocumentsKeepBothFiles) {
    auto first = docWithPages("Invoice", 2);
    auto second = docWithPages("Invoice", 3);
    auto s = stage({first, second}, 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(relative(s.AttachmentPath), (std::vector<std::string>{"Invoice_20240315.pdf", "Invoice_20240315(1).pdf"}));
    EXPECT_EQ(readPdf(s.AttachmentPath[0])->pages.size(), 2u);
    EXPECT_EQ(readPdf(s.AttachmentPath[1])->pages.size(), 3u);

    // As JPEG in a folder: one directory each, numbered.
    auto box = folder("Box");
    docWithPages("Invoice", 2, box);
    docWithPages("Invoice", 3, box);
    auto j = stage({box}, 1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(j.AttachmentPath.size(), 5u);
    auto t = tree(staging() + "/Box");
    EXPECT_EQ(t.size(), 2u + 5u);
    EXPECT_EQ(std::count(t.begin(), t.end(), "Invoice/"), 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), "Invoice(1)/"), 1);
}

TEST_F(Staging, NamesNeverLeaveTheStagingFolder) {
    auto evil = docWithPages("../../evil", 1);
    auto box = folder("..");
    auto inBox = docWithPages("a/b", 1, box);
    auto page = evil->files()[0];
    page->setName("../x.jpg");  // a page name written by something else
    std::string home = foundation::AppPaths::home().string();
    auto before = tree(home);

    for (std::uint64_t format : {0, 1}) {
        SCOPED_TRACE(format);
        auto s = stage({evil, box, page}, format, 0, true);
        ASSERT_TRUE(ok);
        for (auto& e : zipEntries(VQUserClass::shareZIPPath())) {
            EXPECT_EQ(e.find(".."), std::string::npos) << e;
            EXPECT_NE(e[0], '/') << e;
        }
    }
    // Nothing new outside Documents' own staging files.
    auto after = tree(home);
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{"Documents/Lumadoc_share.zip"});
    auto pdf = stage({evil, inBox}, 0);
    EXPECT_EQ(relative(pdf.AttachmentPath), (std::vector<std::string>{"evil_20240315.pdf", "a_b_20240315.pdf"}));
}

TEST_F(Staging, NothingWrittenIsAFailureAndOnlyWrittenFilesAreListed) {
    auto d = docWithPages("Gone", 2);
    files::removeFile(d->files()[0]->fileImagePath());
    // Original JPEG: a page without its file is left out, the other is listed.
    auto one = stage({d}, 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(one.AttachmentPath.size(), 1u);
    files::removeFile(d->files()[1]->fileImagePath());
    auto none = stage({d}, 1);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(none.AttachmentPath.empty());
    // Medium leaves them out too: no loading picture stands in for a page.
    stage({d}, 1, 1);
    EXPECT_FALSE(ok);
    // A size style that writes nothing, zipped or not.
    auto other = docWithPages("Other", 1);
    stage({other}, 1, 3);
    EXPECT_FALSE(ok);
    auto zipped = stage({other}, 1, 3, true);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(zipped.AttachmentPath.empty());
    // An empty folder stages nothing.
    stage({folder("Empty")}, 0, 0, true);
    EXPECT_FALSE(ok);
}

TEST_F(Staging, FolderLoopIsStagedOnce) {
    auto a = folder("A");
    auto b = folder("B", a);
    docWithPages("InA", 1, a);
    docWithPages("InB", 1, b);
    ASSERT_TRUE(a->setFather_folder(b));  // a damaged store: A inside B inside A
    dm()->save();
    auto s = stage({a}, 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(relative(s.AttachmentPath), (std::vector<std::string>{"A/InA_20240315.pdf", "A/B/InB_20240315.pdf"}));
}

TEST(ExportNames, ShownNamesBecomeOneSafeComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"Invoice", "Invoice"},       {"../../evil", "evil"},   {"a/b\\c", "a_b_c"},   {"..", "_"},
        {"", "_"},                    {".hidden", "hidden"},    {"tab\there", "tab_here"},
        {"Report..final", "Report..final"}, {"发票 2024", "发票 2024"},
    };
    for (const auto& [shown, file] : cases) EXPECT_EQ(exportfiles::safeFileName(shown), file) << shown;
    // Long names are cut at a character boundary.
    std::string longName;
    for (int i = 0; i < 100; ++i) longName += "发";
    auto cut = exportfiles::safeFileName(longName);
    EXPECT_LE(cut.size(), 200u);
    EXPECT_EQ(cut.size() % 3, 0u);
}
