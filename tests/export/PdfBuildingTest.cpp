// The PDF builder: page sizes and placement, JPEG pages embedded as they are,
// the size styles, every kind of page read back by qpdf and poppler, and the
// join of single-page files.
#include <cstdio>  // before jpeglib.h
#include <cstdlib>
#include <map>

#include <jpeglib.h>

#include "export/JpegInfo.h"

#include "platform/foundation/Bundle.h"
#include "store/VQPageSize.h"

#include "Tools/Image/ImageCompression.h"
#include "tests/export/ExportFixture.h"

namespace files = foundation::files;

using PdfBuilding = ExportFixture;

namespace {

// Gives bare names, not paths. A folder that cannot be listed counts as empty, and the length test
// keeps the substr start from wrapping below zero on short names.
std::vector<std::string> pdfsIn(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& n : files::listDirectory(dir).value_or(std::vector<std::string>{}))
        if (n.size() > 4 && n.substr(n.size() - 4) == ".pdf") out.push_back(n);
    return out;
}

// Inserts an EXIF block holding only the orientation tag after the JPEG's SOI.
std::vector<std::uint8_t> withExifOrientation(std::vector<std::uint8_t> jpeg, std::uint8_t orientation) {
    std::vector<std::uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0,
                                         0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
    // A JPEG segment's length counts its own two bytes but not the marker before it. The 32
    // payload bytes give 34, written high byte first as 0x00 0x22.
    auto len = static_cast<std::uint16_t>(payload.size() + 2);
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1, static_cast<std::uint8_t>(len >> 8),
                                      static_cast<std::uint8_t>(len & 0xFF)};
    app1.insert(app1.end(), payload.begin(), payload.end());
    // The block goes in after the two bytes of the SOI marker, so the input must hold at least
    // those two.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

// A CMYK JPEG of one flat colour, as print workflows write them.
std::vector<std::uint8_t> cmykJpeg(int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size zero, libjpeg allocates the memory itself and leaves it to the
    // caller to free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults are derived from in_color_space, so the input format must be set before this
    // call. For CMYK input they keep four components in the file.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    // One row with every sample at 40 is written h times, which makes the picture flat.
    std::vector<JSAMPLE> row(static_cast<size_t>(w) * 4, 40);
    for (int y = 0; y < h; ++y) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // out and size are final only once compression has finished, so the copy into bytes has to
    // wait for this call.
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return bytes;
}

}  // namespace

TEST_F(PdfBuilding, ImagesAreCentredAndOnlyEverScaledDownToFitThePage) {
    // The rectangles follow from the page size. On A4 a 300 pixel square sits at (595.28 - 300) /
    // 2 = 147.64 across and (841.89 - 300) / 2 = 270.945 up. The 1200 x 400 picture shrinks by
    // 595.28 / 1200, which makes it 198.43 high. On the card the height of 155.91 is the limit,
    // leaving (240.94 - 155.91) / 2 = 42.515 at each side.
    struct Case {
        int w, h;
        std::uint64_t pageStyle;
        double x, y, iw, ih;  // expected rectangle, points
    } cases[] = {
        {300, 300, 1, 147.64, 270.945, 300, 300},              // smaller than A4: own size, centred
        {1200, 400, 1, 0, 321.74, 595.28, 198.43},             // wide: page width, centred vertically
        {400, 2000, 1, 213.45, 0, 168.38, 841.89},             // tall: page height, centred across
        {300, 300, 5, 42.515, 0, 155.91, 155.91},              // on the landscape business card
        {300, 300, 9, 147.64, 270.945, 300, 300},              // no such row: A4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " style " + std::to_string(c.pageStyle));
        auto jpeg = photo(c.w, c.h);
        std::string path = VQPublicPDF::ReturnPdfpagebyImage({jpeg, nullptr}, "page", nullptr, c.pageStyle);
        ASSERT_EQ(path, staging() + "/page.pdf");
        auto pdf = readPdf(path);
        ASSERT_TRUE(pdf);
        ASSERT_EQ(pdf->pages.size(), 1u);
        auto size = *VQPageSizeInPoints(c.pageStyle <= 5 ? c.pageStyle : 1);
        EXPECT_NEAR(pdf->pages[0].width, size.width, 0.01);
        EXPECT_NEAR(pdf->pages[0].height, size.height, 0.01);
        ASSERT_EQ(pdf->pages[0].images.size(), 1u);
        const auto& image = pdf->pages[0].images[0];
        EXPECT_NEAR(image.x, c.x, 0.02);
        EXPECT_NEAR(image.y, c.y, 0.02);
        EXPECT_NEAR(image.w, c.iw, 0.02);
        EXPECT_NEAR(image.h, c.ih, 0.02);
        // The JPEG is embedded as it is.
        EXPECT_EQ(image.filter, "/DCTDecode");
        EXPECT_TRUE(image.raw == jpeg);
        // Every case writes the same page.pdf, so removing it keeps a case from reading the result
        // of the one before.
        files::removeFile(path);
    }
}

TEST_F(PdfBuilding, DocumentPdfHasEveryPageFileByteForByteAndLeavesNoSinglePages) {
    auto d = docWithPages("Invoice", 3, nullptr, 640, 480);
    // The first argument does not show in the file name, which is made of the document's name and
    // a date.
    std::string path = VQPublicPDF::DocChangeToPdfWithName("ignored", d, 1, 0);
    EXPECT_EQ(path, staging() + "/Invoice_20240315.pdf");
    auto pdf = readPdf(path);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 3u);
    auto files = d->files();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pdf->pages[i].width, 595.28, 0.01);
        EXPECT_NEAR(pdf->pages[i].height, 841.89, 0.01);
        ASSERT_EQ(pdf->pages[i].images.size(), 1u);
        // This width is in pixels, while w is in points. A 640 pixel picture is drawn narrower to
        // fit the 595.28 point page, yet keeps all its pixels.
        EXPECT_EQ(pdf->pages[i].images[0].width, 640);
        EXPECT_TRUE(pdf->pages[i].images[0].raw == bytes(files[i]->fileImagePath())) << "page " << i;
    }
    EXPECT_FALSE(pdf->hasInfo);
    EXPECT_FALSE(pdf->hasOutline);
    EXPECT_FALSE(pdf->encrypted);
    // The pages are joined from single-page files, so both the document's folder and the staging
    // folder are checked for leftovers.
    EXPECT_TRUE(pdfsIn(d->docAbsolutePath()).empty());
    EXPECT_TRUE(pdfsIn(staging()) == std::vector<std::string>{"Invoice_20240315.pdf"});
}

TEST_F(PdfBuilding, MediumAndSmallEmbedTheCompressedBytesAndComeOutSmaller) {
    // Pages over 2000 pixels are reduced before they are compressed.
    auto d = docWithPages("Scan", 2, nullptr, 2400, 1800);
    std::map<std::uint64_t, std::uintmax_t> sizes;
    for (std::uint64_t style : {0, 1, 2}) {
        std::string path = VQPublicPDF::DocChangeToPdfWithName("", d, 1, style);
        auto pdf = readPdf(path);
        ASSERT_TRUE(pdf);
        ASSERT_EQ(pdf->pages.size(), 2u);
        auto page = d->files()[0];
        if (style > 0) {
            // The cap is a share of the page file's size in millions: a size of 1,500,000 gives
            // 1.5 for style 1 and 0.6 for style 2. The expected bytes are made anew by the same
            // function, so the comparison needs compression to repeat exactly.
            double cap = (style == 1 ? 1.0 : 0.4) * page->fileSize() / 1e6;
            EXPECT_TRUE(pdf->pages[0].images[0].raw == compressDataImage(page->fileImage(), cap)) << style;
            EXPECT_EQ(pdf->pages[0].images[0].filter, "/DCTDecode");
        }
        sizes[style] = *files::fileSize(path);
        files::removeFile(path);
    }
    EXPECT_LT(sizes[1], sizes[0]);
    EXPECT_LT(sizes[2], sizes[0]);
    // Small may come out equal to medium, but not larger. Both must be strictly below the
    // uncompressed style.
    EXPECT_LE(sizes[2], sizes[1]);
}

TEST_F(PdfBuilding, PagesLeftOutOrMissingStillGiveAReadablePdf) {
    // Another size style leaves every page out; a document without pages has none.
    auto d = docWithPages("Scan", 2);
    // An empty path would make readPdf return nothing, so the assert below also shows that a file
    // was written.
    auto none = readPdf(VQPublicPDF::DocChangeToPdfWithName("", d, 1, 3));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->pages.empty());
    auto empty = readPdf(VQPublicPDF::DocChangeToPdfWithName("", doc("Empty"), 1, 0));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->pages.empty());

    // A page whose file is gone, or that claims a picture too large to read,
    // is left out (the share sheet has named it to the user), never drawn
    // as a stand-in picture or embedded as it is.
    auto three = docWithPages("Three", 3);
    files::removeFile(three->files()[1]->fileImagePath());
    // The length of 23 is given because the bytes contain zeros: without it the string would end
    // after the first four.
    files::atomicWrite(three->files()[2]->fileImagePath(),
                       std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\xFF\xDC\xFF\xDC\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23));
    auto pdf = readPdf(VQPublicPDF::DocChangeToPdfWithName("", three, 1, 0));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 1u);
    ASSERT_EQ(pdf->pages[0].images.size(), 1u);
    // The width ties the one remaining page to the first file, the only one left intact.
    EXPECT_EQ(pdf->pages[0].images[0].width, three->files()[0]->fileImage()->width());
}

TEST_F(PdfBuilding, TurnedPhotoIsEncodedUprightOnce) {
    // Stored 400 x 300 and tagged "turn a quarter clockwise": a viewer would not turn it.
    auto d = doc("Turned");
    pageWith(d, 1, withExifOrientation(photo(400, 300), 6));
    auto pdf = readPdf(VQPublicPDF::DocChangeToPdfWithName("", d, 1, 0));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 1u);
    ASSERT_EQ(pdf->pages[0].images.size(), 1u);
    const auto& image = pdf->pages[0].images[0];
    EXPECT_EQ(image.filter, "/DCTDecode");
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 400);
    // Upright, 300 x 400 fits on A4 without scaling, so points equal pixels. Had the sides not
    // been swapped, w would be 400.
    EXPECT_NEAR(image.w, 300, 0.01);
    EXPECT_NEAR(image.h, 400, 0.01);
}

TEST_F(PdfBuilding, CmykPhotoIsEncodedOnceAsColour) {
    auto d = doc("Print");
    auto cmyk = cmykJpeg(120, 80);
    // Makes sure the input really is CMYK. Otherwise the checks below could pass without any
    // conversion.
    ASSERT_TRUE(readJpegInfo(cmyk) && readJpegInfo(cmyk)->cmyk);
    pageWith(d, 1, cmyk);
    auto pdf = readPdf(VQPublicPDF::DocChangeToPdfWithName("", d, 1, 0));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 1u);
    // at(0) throws when the page has no picture, which fails the test instead of reading past an
    // empty vector.
    const auto& image = pdf->pages[0].images.at(0);
    EXPECT_EQ(image.filter, "/DCTDecode");
    // The colour is read from the embedded JPEG itself, not from what the PDF says about it.
    auto info = readJpegInfo(image.raw);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->cmyk);
    EXPECT_EQ(info->components, 3);
    EXPECT_EQ(image.width, 120);
}

TEST_F(PdfBuilding, PagesSharingAnOrderAreAllKept) {
    auto d = doc("Twins");
    // The widths 200, 210 and 220 tell the pages apart. The first two share order 1, so a
    // single-page file named by order alone would be overwritten, and a width would be missing
    // below.
    pageWith(d, 1, photo(200, 200, 0.9, 1));
    pageWith(d, 1, photo(210, 200, 0.9, 2));
    pageWith(d, 2, photo(220, 200, 0.9, 3));
    auto pdf = readPdf(VQPublicPDF::DocChangeToPdfWithName("", d, 1, 0));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 3u);
    std::vector<int> widths;
    for (auto& p : pdf->pages) widths.push_back(p.images.at(0).width);
    EXPECT_EQ(widths, (std::vector<int>{200, 210, 220}));
    EXPECT_TRUE(pdfsIn(d->docAbsolutePath()).empty());
}

TEST_F(PdfBuilding, ListedPagesGoInItemOrderAndOtherItemsAreSkipped) {
    auto a = docWithPages("A", 2, nullptr, 300, 300);
    auto b = docWithPages("B", 1, nullptr, 500, 300);
    // The whole document in second place is the item to be skipped. The pages of A are listed
    // backwards, so sorting by page order would show.
    std::vector<std::shared_ptr<coredata::ManagedObject>> items = {b->files()[0], a, a->files()[1], a->files()[0]};
    std::string path = VQPublicPDF::DocChangeToPdfWithName("", items, 3, 0);
    EXPECT_EQ(path, staging() + "/2024_03_15.pdf");
    auto pdf = readPdf(path);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 3u);
    EXPECT_TRUE(pdf->pages[0].images.at(0).raw == bytes(b->files()[0]->fileImagePath()));
    EXPECT_TRUE(pdf->pages[1].images.at(0).raw == bytes(a->files()[1]->fileImagePath()));
    EXPECT_TRUE(pdf->pages[2].images.at(0).raw == bytes(a->files()[0]->fileImagePath()));
    EXPECT_NEAR(pdf->pages[0].width, 612.28, 0.01);
    EXPECT_NEAR(pdf->pages[0].height, 790.87, 0.01);
    EXPECT_TRUE(pdfsIn(staging()) == std::vector<std::string>{"2024_03_15.pdf"});
}

TEST_F(PdfBuilding, JoinSkipsAnInputThatCannotBeOpenedAndKeepsEachMediaBox) {
    std::string a4 = VQPublicPDF::ReturnPdfpagebyImage({photo(100, 100), nullptr}, "a", nullptr, 1);
    std::string card = VQPublicPDF::ReturnPdfpagebyImage({photo(100, 100), nullptr}, "b", nullptr, 5);
    std::string broken = staging() + "/broken.pdf";
    ASSERT_TRUE(files::atomicWrite(broken, std::string_view("not a pdf")));
    std::string out = staging() + "/joined.pdf";
    // Four inputs give two pages: the broken and the missing file are logged by name and passed
    // over, and the join still returns its output path.
    EXPECT_EQ(VQPublicPDF::joinPDF({a4, broken, card, staging() + "/missing.pdf"}, out), out);
    auto pdf = readPdf(out);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 2u);
    EXPECT_NEAR(pdf->pages[0].width, 595.28, 0.01);
    EXPECT_NEAR(pdf->pages[1].width, 240.94, 0.01);
    EXPECT_NEAR(pdf->pages[1].height, 155.91, 0.01);
    EXPECT_TRUE(log.contains("broken.pdf"));
    EXPECT_TRUE(log.contains("missing.pdf"));
    // An output that cannot be written is a failure, not a path.
    EXPECT_EQ(VQPublicPDF::joinPDF({a4}, staging() + "/no/such/dir/x.pdf"), "");
}

namespace {

// Runs a command line; its exit status, its output in `out`.
int run(const std::string& command, std::string* out = nullptr) {
    // Standard error is folded into the pipe, so that complaints reach the report as well.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    std::string text;
    // Reads until the command closes its end, so it is not cut off while still writing. Appending
    // by count keeps zero bytes.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    if (out) *out = text;
    // pclose gives the wait status, not the bare exit code: on Linux an exit code of 2 arrives as
    // 512. Only a comparison with 0 is meaningful, and -1 means that the pipe could not be opened.
    return ::pclose(pipe);
}

}  // namespace

TEST_F(PdfBuilding, EveryKindOfPageGivesAFileThatQpdfChecksAndPopplerDraws) {
    // A colour JPEG, a grey JPEG, an opaque PNG (encoded as JPEG once) and a
    // PNG with a transparent half (its pixels deflated, the alpha a soft mask).
    auto d = doc("Mixed");
    pageWith(d, 1, photo(120, 160));
    cv::Mat grey(160, 120, CV_8UC1, cv::Scalar(90));
    pageWith(d, 2, coreimage::Image::fromMat(grey)->jpegData(0.9));
    pageWith(d, 3, coreimage::Image::fromMat(cv::Mat(160, 120, CV_8UC3, cv::Scalar(20, 200, 40)))->pngData());
    // The fourth channel is alpha: the picture starts opaque, then its left 60 of 120 columns are
    // cleared.
    cv::Mat halfClear(160, 120, CV_8UC4, cv::Scalar(200, 30, 30, 255));
    halfClear(cv::Rect(0, 0, 60, 160)).setTo(cv::Scalar(0, 0, 0, 0));
    pageWith(d, 4, coreimage::Image::fromMat(halfClear)->pngData());

    std::string path = VQPublicPDF::DocChangeToPdfWithName("", d, 1, 0);
    ASSERT_FALSE(path.empty());
    std::string report;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &report), 0) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;

    auto pdf = readPdf(path);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages.size(), 4u);
    std::vector<std::string> filters;
    for (auto& p : pdf->pages) filters.push_back(p.images.at(0).filter);
    EXPECT_EQ(filters, (std::vector<std::string>{"/DCTDecode", "/DCTDecode", "/DCTDecode", "/FlateDecode"}));
    EXPECT_TRUE(pdf->pages[1].images[0].raw == bytes(d->files()[1]->fileImagePath()));

    // Drawn at one pixel a point: the pictures sit unscaled in the middle of A4.
    std::string prefix = staging() + "/drawn";
    ASSERT_EQ(run("pdftoppm -r 72 -png '" + path + "' '" + prefix + "'", &report), 0) << report;
    auto at = [&](int page, int x, int y) {
        // pdftoppm adds the page number to the prefix and pads it to the width of the highest one.
        // With four pages that is a single digit, but ten or more would need a leading zero.
        auto image = coreimage::Image::fromFile(prefix + "-" + std::to_string(page) + ".png");
        // ASSERT_TRUE would not compile in a lambda that returns a value. After a failed load the
        // black pixel returned instead matches none of the expected colours.
        EXPECT_TRUE(image) << page;
        return image ? image->mat().at<cv::Vec3b>(y, x) : cv::Vec3b();
    };
    // Half of 595.28 x 841.89 rounds to 298 and 421. Taking off half of the 120 x 160 picture puts
    // its corner at 238, 341.
    const int left = 298 - 60, top = 421 - 80;  // the picture's corner on the 596 x 842 render
    // Each channel may be off by up to 12, which leaves room for JPEG loss and the renderer's
    // rounding.
    auto near = [](cv::Vec3b a, cv::Vec3b b) { return cv::norm(a, b, cv::NORM_INF) <= 12; };
    EXPECT_TRUE(near(at(1, 5, 5), {255, 255, 255}));
    EXPECT_TRUE(near(at(2, left + 60, top + 80), {90, 90, 90}));
    EXPECT_TRUE(near(at(3, left + 60, top + 80), {20, 200, 40}));
    EXPECT_TRUE(near(at(4, left + 20, top + 80), {255, 255, 255}));  // the clear half shows the page
    EXPECT_TRUE(near(at(4, left + 100, top + 80), {200, 30, 30}));
}
