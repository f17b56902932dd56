// The library cell: what a document, a folder and the Starred folder show in
// each form, its date line rules, and its select button.
#include <opencv2/imgcodecs.hpp>

#include "library/lists/VQDocCollectionCell.h"
#include "library/model/VQPublicLists.h"
#include "platform/render/Renderer.h"
#include "scripts/tools/SeedLibrary.h"
#include "shell/VQPlaceholderScreens.h"
#include "store/Localization.h"
#include "tests/shell/ShellTest.h"

namespace {

using foundation::Date;
using uikit::Color;

class CellTest : public ShellTest {
protected:
    std::shared_ptr<VqDoc> docWithPages(const std::string& name, int pages) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name);
        for (int i = 1; i <= pages; ++i) {
            auto jpeg = seedtool::drawnPage(name, i, pages);
            addPage(d, std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), i);
        }
        dm()->save();
        return d;
    }
    static void addPage(const std::shared_ptr<VqDoc>& d, const std::vector<std::uint8_t>& bytes, int order) {
        auto f = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, d, bytes, true, order);
        f->setFilePk(VQUserClass::getUniqueUUID());
        f->setFileFk(d->docPk());
        f->setFile_doc(d);
        f->setIsSave(true);
    }
    static std::shared_ptr<VQDocCollectionCell> cell(bool list) {
        auto c = std::make_shared<VQDocCollectionCell>(list);
        c->setFrame(list ? uikit::Rect{0, 0, 390, 72} : uikit::Rect{0, 0, 186.5, 144});
        c->setIsList(list);
        return c;
    }
    const Color kBlue = Color::rgb255(233, 243, 255);
};

struct Recorder : VQDocCollectionCellDelegate {
    std::vector<int> kinds;
    void docCellActionDelegate(int kind, const std::shared_ptr<coredata::ManagedObject>&, VQDocCollectionCell&) override {
        kinds.push_back(kind);
    }
};

TEST_F(CellTest, DocumentThumbnailsFollowTheirPages) {
    auto empty = savedDoc("E", "Empty");
    auto c = cell(false);
    c->setVqDoc(empty);
    EXPECT_EQ(c->docImage->image(), uikit::Image::named("icon_doc"));
    EXPECT_EQ(c->docImage->backgroundColor(), kBlue);
    EXPECT_TRUE(c->bgImageView->isHidden());
    EXPECT_EQ(c->docCount->currentTitle(), "0");
    auto l = cell(true);
    l->setVqDoc(empty);
    EXPECT_EQ(l->docImage->image(), uikit::Image::named("icon_doc_list"));
    EXPECT_EQ(l->docImage->backgroundColor(), Color::clear());

    auto one = docWithPages("One", 1), two = docWithPages("Two", 2);
    c->setVqDoc(one);
    EXPECT_TRUE(c->bgImageView->isHidden());
    EXPECT_EQ(c->docImage->contentMode(), uikit::ContentMode::ScaleAspectFill);
    c->setVqDoc(two);
    EXPECT_FALSE(c->bgImageView->isHidden());
    EXPECT_EQ(c->docCount->currentTitle(), "2");
    foundation::drainForTests();
    ASSERT_TRUE(c->docImage->image());  // the cover arrived from the loader

    // The cover's file is gone: its stand-in picture on light blue.
    std::filesystem::remove(two->coverFile()->fileImagePath());
    c->setVqDoc(two);
    ASSERT_TRUE(c->docImage->image());  // the loading picture, not an empty card
    EXPECT_EQ(c->docImage->image(), uikit::Image::named("doc_loading"));
    EXPECT_EQ(c->docImage->contentMode(), uikit::ContentMode::ScaleAspectFit);
    EXPECT_EQ(c->docImage->backgroundColor(), kBlue);
    two->setIsStar(true);
    c->setVqDoc(two);
    EXPECT_FALSE(c->starIcon->isHidden());
}

// A card's thumbnail, much wider than a page, shows the page's head: on a
// page red above and blue below, the thumbnail is red down to its bottom.
TEST_F(CellTest, AThumbnailShowsTheTopOfItsPage) {
    cv::Mat page(484, 343, CV_8UC3, cv::Scalar(255, 0, 0));        // blue (BGR)...
    page(cv::Rect(0, 0, 343, 242)).setTo(cv::Scalar(0, 0, 255));   // ...under a red top half
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", page, jpeg));
    auto d = savedDoc(VQUserClass::getUniqueUUID(), "Card");
    addPage(d, jpeg, 1);
    dm()->save();
    auto c = cell(false);
    c->layoutIfNeeded();
    c->setVqDoc(d);
    foundation::drainForTests();
    c->layoutIfNeeded();
    ASSERT_TRUE(c->docImage->image());
    render::Renderer renderer;
    auto canvas = renderer.render(*c, 1);
    ASSERT_TRUE(canvas);
    const uikit::Rect thumb = c->docImage->frame();
    for (double y : {thumb.minY() + 3, thumb.maxY() - 3}) {
        auto px = canvas->pixelAtPoint({thumb.midX(), y});
        EXPECT_GT(px.r, 0.7) << "at y " << y;
        EXPECT_LT(px.b, 0.3) << "at y " << y;
    }
}

TEST_F(CellTest, AThumbnailFilledBeforeTheCellHasItsSizeIsDrawnOnceItHasIt) {
    // A list off screen (under a pushed screen or on the other tab) fills its
    // cells before they are laid out; shown later, they must draw the same as
    // cells laid out first.
    auto d = docWithPages("Cover", 1);
    auto early = std::make_shared<VQDocCollectionCell>(false);
    early->setIsList(false);
    early->setVqDoc(d);
    foundation::drainForTests();
    early->setFrame({0, 0, 186.5, 144});
    early->layoutIfNeeded();

    auto laidOut = cell(false);
    laidOut->layoutIfNeeded();
    laidOut->setVqDoc(d);
    foundation::drainForTests();
    laidOut->layoutIfNeeded();
    ASSERT_TRUE(early->docImage->image());
    ASSERT_TRUE(laidOut->docImage->image());

    render::Renderer renderer;
    auto want = renderer.render(*laidOut, 1), got = renderer.render(*early, 1);
    ASSERT_TRUE(want && got);
    uikit::Rect thumb = laidOut->docImage->frame();
    int differing = 0, inked = 0;
    for (double y = thumb.minY() + 10; y < thumb.maxY() - 2; y += 3)
        for (double x = thumb.minX() + 10; x < thumb.maxX() - 10; x += 3) {
            auto w = want->pixelAtPoint({x, y}), g = got->pixelAtPoint({x, y});
            if (w != g) ++differing;
            if (w != Color::white()) ++inked;
        }
    EXPECT_GT(inked, 0) << "the page is drawn in the thumbnail";
    EXPECT_EQ(differing, 0);
}

TEST_F(CellTest, DateLineSaysAddedOrModifiedWithTheDayInWords) {
    // Now: 2024-03-15 09:30:12 UTC, a 12-hour device.
    const double now = 1710495012;
    struct Case {
        double create, modify;
        std::string line;
    } cases[] = {
        {now - 3600, now - 3600, "Created today 08:30 AM"},
        {now - 5 * 86400, now - 86400 + 300, "Modified yesterday 09:35 AM"},
        {now - 2 * 86400, now - 2 * 86400, "Created Mar 13 09:30 AM"},
        {now - 10 * 86400, now - 60, "Modified today 09:29 AM"},
        {now - 10 * 86400, now - 10 * 86400 + 2 * 86400, "Created Mar 05 09:30 AM"},  // whole days apart count as added
        {now - 400 * 86400, now - 400 * 86400 + 60, "Modified 2023/02/09 09:31 AM"},
    };
    for (auto& c : cases)
        EXPECT_EQ(VQDocCollectionCell::dateLine(Date{c.create}, Date{c.modify}), c.line) << c.line;
    // A grid card too narrow for the line breaks it before the time.
    EXPECT_EQ(VQDocCollectionCell::dateLine(Date{now - 3600}, Date{now - 3600}, "\n"), "Created today\n08:30 AM");
    EXPECT_EQ(VQDocCollectionCell::dateLine(Date{now - 400 * 86400}, Date{now - 400 * 86400 + 60}, "\n"),
              "Modified 2023/02/09\n09:31 AM");
}

TEST_F(CellTest, GridDateLinesFitTheirCardWhateverTheDayAndTheCount) {
    // The longest day words ("yesterday", a date of another year) beside page
    // counts of one to two digits, on the grid cards of each device's grids,
    // each at the size its grid gives it: the line, broken before the time
    // where needed, is never cut and stays on its card.
    const double now = foundation::Clock::now().secondsSince1970;
    struct Day {
        double create, modify;
    } days[] = {{now - 60, now - 60}, {now - 86400 - 60, now - 86400 - 60}, {now - 5 * 86400, now - 86400 + 60},
                {now - 400 * 86400, now - 400 * 86400 + 60}};
    struct Grid {
        const char* name;
        bool pad;
        double width, thumbRatio, selectWidth;
        // The phone's search grid, three small cards to a row, cuts the
        // longest lines (a date of another year, "yesterday" beside a wide
        // count) even at the smallest size: only kept on its card there.
        bool wholeLine = true;
    } grids[] = {
        {"iPhone library", false, 186.5, 126.0 / 163, 26},
        {"iPhone SE library", false, 179, 126.0 / 163, 26},
        {"iPhone search, three to a row", false, (390 - 10) / 3.0, 132.0 / 171, 0, false},
        // The library pane is 491.76 points wide in landscape, two to a row.
        {"iPad library pane in landscape", true, (491.76 - 17) / 2, 126.0 / 163, 26},
        {"iPad folder, three to a row", true, (563 - 20) / 3.0, 132.0 / 171, 26},
    };
    for (int pages : {1, 3, 10}) {
        auto d = docWithPages("Paper " + std::to_string(pages), pages);
        for (const auto& day : days) {
            d->setCreateDate(Date{day.create});
            d->setModifyDate(Date{day.modify});
            for (const auto& grid : grids) {
                useDevice(grid.pad ? uikit::DeviceProfile::ipad() : uikit::DeviceProfile::iphone());
                auto c = std::make_shared<VQDocCollectionCell>(false);
                const auto size = VQDocCollectionCell::gridItemSize(grid.width, grid.thumbRatio);
                c->setFrame({0, 0, size.width, size.height});
                c->setIsList(false);
                c->SelectBtnWidth = grid.selectWidth;
                c->setVqDoc(d);
                c->layoutSubviews();
                const auto& label = *c->DateLbl;
                const uikit::Size drawn = uikit::boundingRect(label.text(), label.font(), {0, 0}, label.numberOfLines);
                const std::string what = label.text() + " on " + grid.name;
                if (grid.wholeLine) { EXPECT_LE(drawn.width, label.bounds().width() + 0.5) << what; }
                EXPECT_LE(label.text().find('\n') == std::string::npos ? 1 : 2, label.numberOfLines) << what;
                EXPECT_GE(label.font().size, 8) << what;
                EXPECT_LE(label.frame().y() + drawn.height, size.height - 4 + 0.5) << what << ": below the card";
            }
        }
    }
}

TEST_F(CellTest, FoldersShowTheirContentsAndTheStarredFolderItsDocuments) {
    auto work = savedFolder("W", "Work");
    auto c = cell(false);
    c->setVqFolder(work);
    EXPECT_EQ(c->folderDetailsLbl->text(), "0 item");
    EXPECT_EQ(c->docImage->image(), uikit::Image::named("folder_nothing"));
    EXPECT_TRUE(c->DateLbl->isHidden());
    EXPECT_FALSE(c->SelectBtn->isHidden());
    for (auto key : {"S1", "S2"}) {
        auto sub = savedFolder(key, key);
        sub->setFolderFk("W");
        sub->setFather_folder(work);
    }
    savedDoc("D", "Doc", work);
    dm()->save();
    c->setVqFolder(work);
    EXPECT_EQ(c->folderDetailsLbl->text(), "2 Folders & 1 Doc");
    EXPECT_EQ(c->docImage->image(), uikit::Image::named("folder_normal"));
    EXPECT_EQ(c->docImage->backgroundColor(), Color::rgb255(255, 247, 225));

    auto starred = savedFolder(VQPublicLists::kStarredFolderKey, "Starred");
    auto rec = std::make_shared<Recorder>();
    c->delegate = rec;
    c->setVqFolder(starred);
    c->setStarDocArray({});
    EXPECT_EQ(c->NameLbl->text(), localizedText("Button_Starred"));
    EXPECT_EQ(c->docImage->image(), uikit::Image::named("icon_folder_star_none"));
    EXPECT_EQ(c->folderDetailsLbl->text(), "0 item");
    EXPECT_TRUE(c->SelectBtn->isHidden());
    c->SelectAction();
    EXPECT_TRUE(rec->kinds.empty());  // the Starred folder never reports
    auto a = savedDoc("a", "a"), b = savedDoc("b", "b"), d = savedDoc("d", "d");
    c->setStarDocArray({a, b, d});
    EXPECT_EQ(c->docImage->image(), uikit::Image::named("icon_folder_star"));
    EXPECT_EQ(c->folderDetailsLbl->text(), "3 Docs");
    c->setVqFolder(work);
    c->SelectAction();
    c->setVqDoc(a);
    c->SelectAction();
    EXPECT_EQ(rec->kinds, (std::vector<int>{1, 0}));

    // In the multi-selection screen the Starred folder is dimmed.
    struct VQSelectVC : VQPlaceholderVC {
        std::string className() const override { return "VQSelectVC"; }
    };
    auto select = std::make_shared<VQSelectVC>();
    c->baseVC = select;
    c->setVqFolder(starred);
    EXPECT_EQ(c->NameLbl->alpha(), 0.3);
    EXPECT_TRUE(c->SelectBtn->isHidden());
    c->setVqFolder(work);
    EXPECT_EQ(c->NameLbl->alpha(), 1);
}

TEST_F(CellTest, ListFormIsKnownFromTheCellWidthWhenNotSet) {
    auto c = std::make_shared<VQDocCollectionCell>(true);
    c->setFrame({0, 0, 390, 72});
    EXPECT_TRUE(c->isList());
    auto g = std::make_shared<VQDocCollectionCell>(false);
    g->setFrame({0, 0, 186, 144});
    EXPECT_FALSE(g->isList());
}

}  // namespace
