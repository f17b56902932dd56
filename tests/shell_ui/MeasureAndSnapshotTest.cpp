#include <filesystem>

#include "platform/render/Renderer.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/BaseViewController.h"
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQArrowView.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQStringMeasure.h"
#include "shell/ui/VQViewSnapshot.h"
#include "store/Localization.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

TEST_F(KitTest, TextHeightAndWidthCappedBySampleLines) {
    // Fixed measurer at 10 points: Latin 5 wide, CJK 10, lines 12 high.
    const Font f = Font::system(10);
    struct Case {
        std::string text;
        double width;
        int lines;
        double height;
    };
    const Case heights[] = {
        {std::string(30, 'a'), 50, 0, 36},  // three lines of ten
        {std::string(30, 'a'), 50, 2, 24},  // capped at two sample lines
        {std::string(30, 'a'), 50, 5, 36},  // the cap only lowers
        {"short", 200, 1, 12},
        {"", 100, 3, 0},
    };
    for (const auto& c : heights)
        EXPECT_DOUBLE_EQ(VQStringMeasure::getStrHeightFont(c.text, f, c.width, c.lines), c.height) << c.text;
    // The width of one line within a height, capped at n times the sample's 20.
    EXPECT_DOUBLE_EQ(VQStringMeasure::getStrWidthFont(std::string(12, 'a'), f, 12, 0), 60);
    EXPECT_DOUBLE_EQ(VQStringMeasure::getStrWidthFont(std::string(12, 'a'), f, 12, 2), 40);
    EXPECT_DOUBLE_EQ(VQStringMeasure::getStrWidthFont("文件", f, 12, 1), 20);
}

TEST_F(KitTest, SnapshotIsTheViewAtItsBoundsAndScaleOne) {
    auto v = std::make_shared<View>(Rect{40, 40, 30, 20});
    v->setBackgroundColor(Color::red());
    auto inner = std::make_shared<View>(Rect{10, 0, 10, 20});
    inner->setBackgroundColor(Color::blue());
    v->addSubview(inner);
    auto image = VQViewSnapshot::snapshot(*v);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 30);
    EXPECT_EQ(image->pixelHeight(), 20);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->pixel(2, 10), Color::red());
    EXPECT_EQ(image->pixel(15, 10), Color::blue());
    View empty;
    EXPECT_FALSE(VQViewSnapshot::snapshot(empty));
}

namespace {

struct NoRows : TableViewDataSource {
    int numberOfRows(TableView&, int) override { return 0; }
    TableViewCellPtr cellForRow(TableView&, const IndexPath&) override { return nullptr; }
};

}  // namespace

// A sample screen with an empty list, the arrow menu and a status message,
// drawn as the app draws it.
TEST_F(KitTest, SampleScreenShowsEmptyStateArrowMenuAndStatusMessage) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    PlaceHolderView::install();
    VQHUD::configure();
    auto screen = std::make_shared<BaseViewController>();
    screen->setTitle("All Scans");
    auto nav = std::make_shared<BaseNavigationController>(screen);
    auto window = showWindow(nav);
    auto content = screen->view();
    content->setBackgroundColor(VQColor::VQTableBgColor());

    auto rows = std::make_shared<NoRows>();
    auto table = std::make_shared<TableView>(content->bounds(), TableView::Style::Plain);
    table->setBackgroundColor(VQColor::VQTableBgColor());
    table->dataSource = rows;
    PlaceHolderView::setDefaultNoDataText(*table, localizedText("title_Noitems"));
    PlaceHolderView::setDefaultNoDataImage(*table, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(*table, VQColor::VQNoDataColor());
    content->addSubview(table);
    table->reloadData();

    auto menu = VQArrowView::initWithFrame({0, 0, 56, 60}, {195, 140},
                                           {"icon_camera_flash_open", "sort_sel", "icon_back", "popover_icon_star",
                                            "icon_toast_flash_open 3"},
                                           {localizedText("Button_Share"), "OCR", localizedText("Button_Save"),
                                            localizedText("Button_Cover"), localizedText("Button_Delete")},
                                           content);
    menu->BtnSize = {56, 60};
    menu->arrowHeight = 8;
    menu->radius = 6;
    menu->setMaxCount(5);
    content->addSubview(menu);
    menu->DrawArrow();
    VQHUD::horizontalShowImage(Image::named("icon_camera_flash_open"), localizedText("title_FlashOn"));
    advance(0.3);  // faded in

    render::Renderer renderer;
    auto canvas = renderer.render(*window, 2);
    ASSERT_TRUE(canvas);
    auto out = std::filesystem::temp_directory_path() / "lumadoc-kit-sample.png";
    ASSERT_TRUE(canvas->writePNG(out));

    auto near = [](Color a, Color b) {
        return std::fabs(a.r - b.r) < 0.06 && std::fabs(a.g - b.g) < 0.06 && std::fabs(a.b - b.b) < 0.06;
    };
    // The menu body (dark grey over the light list) just below its arrow, inside the body.
    Point body = menu->convertPoint({menu->bounds().width() - 8, 20}, nullptr);
    EXPECT_TRUE(near(canvas->pixelAtPoint(body), Color::rgb255(111, 112, 112))) << canvas->pixelAtPoint(body).r * 255;
    // Beside the arrow, above the body, the list shows through.
    Point beside = menu->convertPoint({4, 2}, nullptr);
    EXPECT_TRUE(near(canvas->pixelAtPoint(beside), VQColor::VQTableBgColor()));
    // The message box sits in the middle of the window.
    auto box = ProgressHUD::shared().hudView();
    Point boxEdge = box->convertPoint({4, box->bounds().height() / 2}, nullptr);
    EXPECT_TRUE(near(canvas->pixelAtPoint(boxEdge), Color::rgb255(120, 121, 121)));
    // The empty state's text is under its image, in the lower half of the list's centre.
    auto placeholder = PlaceHolderView::currentPlaceHolder(*table);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->titleLabel->text(), localizedText("title_Noitems"));
}
