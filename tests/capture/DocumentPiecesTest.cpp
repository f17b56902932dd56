// The page pager, the More sheet, the information card and the reorder
// screen's position dialog.
#include "documents/ImagePreview.h"
#include "documents/VQDocMoreVC.h"
#include "documents/VQReorderDocVC.h"
#include "platform/uikit/Font.h"
#include "tests/capture/CaptureTest.h"

using namespace uikit;

namespace {

// Keeps every report in call order, so a test can read back() for the latest page shown and
// compare size() to tell whether a call caused a report at all.
struct Reports : ImagePreviewDelegate {
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    std::vector<std::shared_ptr<VqFile>> files;
    void ReturnCurrentIndex(std::int64_t i, std::int64_t n, const std::shared_ptr<VqFile>& f) override {
        seen.push_back({i, n});
        files.push_back(f);
    }
};

}  // namespace

class DocumentPiecesTest : public CaptureTest {};

TEST_F(DocumentPiecesTest, PagerReportsThePageShown) {
    auto doc = makeDoc("Five", true, 5);
    auto pages = doc->files();
    auto preview = ImagePreview::make({0, 0, 390, 600});
    auto reports = std::make_shared<Reports>();
    // The delegate is set before the first setFiles, because that call already reports page 1 of
    // 3. The local shared_ptr keeps the recorder alive for the whole test.
    preview->delegate = reports;
    preview->setFiles({pages[0], pages[1], pages[2]});
    EXPECT_EQ(reports->seen.back(), (std::pair<std::int64_t, std::int64_t>{1, 3}));
    // ScrollToIndex counts from zero while the report counts from one: index 2 is reported as page
    // 3 of 3.
    preview->ScrollToIndex(2);
    EXPECT_EQ(reports->seen.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
    EXPECT_EQ(reports->files.back(), pages[2]);
    // The pager stands on the fifth page when the list shrinks to three, so it has to fall back to
    // the last page left and report 3 of 3.
    preview->setFiles(pages);
    preview->ScrollToIndex(4);
    preview->setFiles({pages[0], pages[1], pages[2]});
    EXPECT_EQ(reports->seen.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
    // An empty list has no page to report, so the count taken here must not change.
    const auto count = reports->seen.size();
    preview->setFiles({});
    EXPECT_EQ(reports->seen.size(), count);
    EXPECT_TRUE(preview->pageViews().empty());
    // Fitting: a small image keeps its size, a wide one takes the width.
    EXPECT_EQ(ImagePreview::fittedSize({100, 50}, {390, 600}), (Size{100, 50}));
    // The scale is 390 / 780 = 0.5, which brings the height from 600 to 300.
    EXPECT_EQ(ImagePreview::fittedSize({780, 600}, {390, 600}), (Size{390, 300}));
}

TEST_F(DocumentPiecesTest, PositionFieldReadsBoundsAndSaturates) {
    using R = VQReorderDetailsVC;
    struct Case {
        const char* text;
        R::Check check;
        std::int64_t value;
    };
    // Each text is read against a limit of 5. Leading digits count and the rest is ignored, so
    // "3abc" gives 3, while text without digits reads as 0. Negative numbers are expected as
    // TooBig, and TooSmall is kept for zero. Numbers beyond 64 bits stop at INT64_MAX or INT64_MIN
    // instead of wrapping round into the range.
    const Case cases[] = {
        {"3", R::Check::InRange, 3},
        {"3abc", R::Check::InRange, 3},
        {"6", R::Check::TooBig, 6},
        {"-1", R::Check::TooBig, -1},
        {"0", R::Check::TooSmall, 0},
        {"abc", R::Check::TooSmall, 0},
        {"", R::Check::Empty, 0},
        {"99999999999999999999999999", R::Check::TooBig, INT64_MAX},
        {"-99999999999999999999999999", R::Check::TooBig, INT64_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = R::readOrder(c.text, 5);
        EXPECT_EQ(r.check, c.check);
        EXPECT_EQ(r.value, c.value);
    }
    // The message names the limit, not the number typed: 6 against 5 pages mentions 5.
    EXPECT_EQ(R::messageFor(R::readOrder("6", 5), 5), "The page number cannot be greater than 5.");
    EXPECT_EQ(R::messageFor(R::readOrder("0", 5), 5), localizedText("alert_MiniNum"));
}

TEST_F(DocumentPiecesTest, ReorderSaveWritesPositionsAndCancelWritesNothing) {
    // The orders have gaps, so untouched values (2, 5, 9) can't be mistaken for the 1, 2, 3 that a
    // save writes.
    auto doc = makeDoc("Gaps", true, 3, {2, 5, 9});
    auto pages = doc->files();
    show(std::make_shared<VQPlaceholderVC>());
    auto reorder = std::make_shared<VQReorderDocVC>();
    reorder->vqDoc = doc;
    reorder->vqFiles = pages;
    push(reorder);
    reorder->movePage(pages[2], 1);
    reorder->CancelAction();
    advance(1);
    EXPECT_EQ(pages[2]->fileOrder(), 9);

    auto again = std::make_shared<VQReorderDocVC>();
    again->vqDoc = doc;
    again->vqFiles = pages;
    std::vector<std::shared_ptr<VqFile>> result;
    again->reorderResult = [&](const std::vector<std::shared_ptr<VqFile>>& r) { result = r; };
    push(again);
    again->movePage(pages[2], 1);
    // The argument is a position from 1 to 3, not a stored order, so 9 is refused even though
    // pages[2] still has fileOrder 9. The list stays as the first move left it: pages[2],
    // pages[0], pages[1].
    again->movePage(pages[0], 9);  // out of range: nothing
    again->SaveAction();
    advance(1);
    EXPECT_EQ(result, (std::vector<std::shared_ptr<VqFile>>{pages[2], pages[0], pages[1]}));
    EXPECT_EQ(pages[2]->fileOrder(), 1);
    EXPECT_EQ(pages[0]->fileOrder(), 2);
    EXPECT_EQ(pages[1]->fileOrder(), 3);
}

TEST_F(DocumentPiecesTest, MoreSheetHeightAndInfoCardValues) {
    auto sheet = std::make_shared<VQDocMoreVC>();
    sheet->imageArray = {"a", "b", "c", "d"};
    useDevice(DeviceProfile::iphoneSE());
    EXPECT_DOUBLE_EQ(sheet->sheetHeight(), 308);

    auto folder = savedFolder(VQUserClass::getUniqueUUID(), "Work");
    auto doc = makeDoc("Report", true, 2);
    doc->setDocFk(folder->folderPk());
    doc->setDoc_folder(folder);
    // An afternoon time tells 14:05 from 02:05. The expected text equals the UTC time, so the
    // dates must be formatted in UTC here.
    doc->setCreateDate(foundation::Date{1710425100});  // 2024-03-14 14:05 UTC
    auto values = VQDocInfoView::valuesForDoc(*doc);
    // Stops the test before the indexes below could read past the end.
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[1], "2024/03/14 14:05");  // the 24-hour time: the pattern has no AM/PM
    EXPECT_EQ(values[3], "2");
    EXPECT_EQ(values[5], localizedText("Home_All_Scan") + "/Work/Report");
}

// The iPad pop-over is 200 points wide unless a title with the room at its
// end needs more: the checked cover row ("Set as Cover" and its check mark)
// was drawn cut at 200.
TEST_F(DocumentPiecesTest, IPadMorePopOverWidensForACheckedTitle) {
    uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
    useDevice(DeviceProfile::ipad());
    auto doc = makeDoc("Report", true, 1);
    ASSERT_EQ(doc->files().size(), 1u);
    auto page = doc->files().front();
    auto sheet = std::make_shared<VQDocMoreVC>();
    sheet->titleArray = {localizedText("Button_Reorder"), localizedText("Button_SetasCover"),
                         localizedText("Button_AddSignature")};
    sheet->imageArray = {"more_options_reorder", "toolbar_icon_cover", "icon_Signature"};
    sheet->docMoreType = 2;
    sheet->vqFile = page;
    page->setIsCover(false);
    // Three rows of 48 points make the height of 144.
    EXPECT_EQ(sheet->popoverSize(), (Size{200, 144}));
    page->setIsCover(true);
    const Font font = Font::named("SFProText-Regular", 17);
    // The very large width and the single line keep the title from wrapping, so this is its full
    // natural width.
    const double cover = boundingRect(localizedText("Button_SetasCover"), font, {1e6, 48}, 1).width;
    // The title needs 100 points beside it, so 200 is enough only for titles up to 100 points
    // wide. The check is a lower bound and allows a wider sheet.
    EXPECT_GE(sheet->popoverSize().width, 56 + cover + 44);
    EXPECT_DOUBLE_EQ(sheet->popoverSize().height, 144);
}
