/*
 * Checks the two ways a layout reaches the program: JSON text turned into a view tree, and a
 * builder function registered under a name that a controller loads by. Both yield a root view and
 * a map of outlets by name, and the JSON also names constraints that code can change later.
 * Classes and layouts must be registered before something asks for them by name. A name nobody
 * registered still gives a view, with a line in the log.
 */
#include "UiTest.h"

#include "platform/foundation/Log.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Layouts.h"

using namespace uikit;

namespace {
// The flag is set only through the constructor, so finding it true shows that the registered
// factory built the view.
class ZoomThing : public View {
public:
    explicit ZoomThing(bool fromCoder) : fromCoder(fromCoder) {}
    std::string className() const override { return "VQZoomImage"; }
    bool fromCoder;
};

// The big slider's frame says x = 0 while its left constraint says -253; the test expects the
// constraint to win. An entry's "to" names either the superview or another view's outlet.
const char* kLayout = R"({
  "view": {"class": "View", "frame": [0, 0, 1024, 1366], "backgroundColor": "#F7F9FA",
    "subviews": [
      {"class": "View", "outlet": "sliderView", "frame": [0, 0, 80, 1366], "autoresizingMask": ["flexibleHeight"]},
      {"class": "View", "outlet": "bigSliderView", "frame": [0, 0, 253, 1366],
       "constraints": [
         {"attribute": "left", "to": "superview", "constant": -253, "outlet": "bigSliderViewLeft"},
         {"attribute": "top", "to": "superview"},
         {"attribute": "bottom", "to": "superview"},
         {"attribute": "width", "constant": 253}]},
      {"class": "Label", "outlet": "sliderTitleLbl", "text": "Lumadoc", "textAlignment": "center",
       "font": {"size": 20, "weight": 700}, "textColor": "#000000",
       "constraints": [
         {"attribute": "top", "to": "sliderView", "toAttribute": "bottom", "constant": 10},
         {"attribute": "centerX", "to": "superview"}]},
      {"class": "Button", "outlet": "recentsBtn", "tag": 100, "title": "Recents", "frame": [0, 200, 253, 50]},
      {"class": "VQZoomImage", "outlet": "ImageView", "frame": [300, 0, 200, 200]}
    ]}
})";
}  // namespace

TEST_F(UiTest, LayoutFromJsonBindsOutletsConstraintsAndCustomClasses) {
    Layouts::registerClass("VQZoomImage", [](const foundation::Value&) { return std::make_shared<ZoomThing>(true); });
    auto r = Layouts::loadFromJson(kLayout);
    ASSERT_TRUE(r);
    // The cast gives null if the loader fell back to a plain view for the custom class.
    auto zoom = std::dynamic_pointer_cast<ZoomThing>(r->outlets.at("ImageView"));
    ASSERT_TRUE(zoom);
    EXPECT_TRUE(zoom->fromCoder);
    EXPECT_EQ(r->outlets.at("recentsBtn")->tag, 100);
    EXPECT_EQ(std::static_pointer_cast<Button>(r->outlets.at("recentsBtn"))->currentTitle(), "Recents");
    r->root->layoutIfNeeded();
    EXPECT_EQ(r->outlets.at("bigSliderView")->frame(), (Rect{-253, 0, 253, 1366}));
    auto title = r->outlets.at("sliderTitleLbl");
    // The title hangs 10 below the slider view: 1366 + 10 = 1376. Its centre is that of the 1024
    // wide root.
    EXPECT_EQ(title->frame().y(), 1376);
    EXPECT_EQ(title->frame().midX(), 512);
    auto left = r->constraintOutlets.at("bigSliderViewLeft");
    left->setConstant(0);
    r->root->layoutIfNeeded();
    EXPECT_EQ(r->outlets.at("bigSliderView")->frame().x(), 0);
}

TEST_F(UiTest, ControllerLoadsItsViewFromARegisteredLayoutByName) {
    Layouts::registerLayout("VQSettingVC", [](Layouts::Result& out) {
        out.root = std::make_shared<View>(Rect{0, 0, 390, 844});
        auto table = std::make_shared<TableView>(Rect{0, 0, 390, 844}, TableView::Style::Grouped);
        out.root->addSubview(table);
        // The key must match the one given to outletAs() in the controller below.
        out.outlets["tableView"] = table;
    });
    struct SettingVC : ViewController {
        SettingVC() : ViewController("VQSettingVC") {}
        std::shared_ptr<TableView> table;
        // Relies on the outlets being in place by the time viewDidLoad() runs.
        void viewDidLoad() override { table = outletAs<TableView>("tableView"); }
    };
    auto vc = std::make_shared<SettingVC>();
    EXPECT_FALSE(vc->isViewLoaded());
    // The first call to view() is what loads the layout; constructing the controller does not.
    vc->view();
    ASSERT_TRUE(vc->table);
    EXPECT_EQ(vc->table->style(), TableView::Style::Grouped);
    EXPECT_TRUE(Layouts::hasLayout("VQSettingVC"));

    // Must exist before view() is called below, since the line is logged during that call.
    foundation::LogCapture capture;
    auto missing = std::make_shared<ViewController>("NoSuchLayout");
    EXPECT_TRUE(missing->view());  // an empty view, and a log line
    EXPECT_TRUE(capture.contains("NoSuchLayout"));
}
