/*
 * Checks that a list gets a placeholder view when a reload finds no rows, and loses it at the next
 * reload that finds one. The fixture wires a table to a fake data source, and a test changes the
 * fake's counts or the list's own text, image and colour, calls reloadData(), then reads the
 * result from the list. Such changes are followed by a reload here, because the reload is the step
 * that picks between placeholder and plain background. A list without a text gets the default
 * look; one with a text gets the chosen look.
 */
#include "shell/ui/PlaceHolderView.h"
#include "shell/ui/VQColor.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

namespace {

// One fake serves both kinds of list, so the same counts can drive a table or a collection.
// counts[s] is unchecked: a list may ask only for sections below counts.size().
struct Rows : TableViewDataSource, CollectionViewDataSource {
    std::vector<int> counts;  // rows (items) per section
    // Tell how often a list asked; rowAsks staying at 0 shows that no section was queried.
    int sectionAsks = 0, rowAsks = 0;
    // The comma operator bumps the counter first and then yields the section count.
    int numberOfSections(TableView&) override { return ++sectionAsks, int(counts.size()); }
    int numberOfRows(TableView&, int s) override { return ++rowAsks, counts[s]; }
    TableViewCellPtr cellForRow(TableView&, const IndexPath&) override { return std::make_shared<TableViewCell>(); }
    int numberOfSections(CollectionView&) override { return ++sectionAsks, int(counts.size()); }
    int numberOfItems(CollectionView&, int s) override { return ++rowAsks, counts[s]; }
    CollectionViewCellPtr cellForItem(CollectionView&, const IndexPath&) override {
        return std::make_shared<CollectionViewCell>();
    }
};

// Counts direct subviews by their class name text, so a placeholder left over from an earlier
// reload shows up as 2.
int placeholdersOn(const View& list) {
    int n = 0;
    for (auto& s : list.subviews()) n += s->className() == "DefaultView";
    return n;
}

}  // namespace

class EmptyStateTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        PlaceHolderView::install();
        // The fixture keeps its own pointer to the fake, so a test can change the counts after the
        // table is wired up.
        rows = std::make_shared<Rows>();
        table = std::make_shared<TableView>(Rect{0, 0, 320, 500}, TableView::Style::Plain);
        table->dataSource = std::static_pointer_cast<TableViewDataSource>(rows);
    }
    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableView> table;
};

TEST_F(EmptyStateTest, TwoEmptySectionsShowItAndOneRowRemovesIt) {
    // Emptiness goes by rows, not sections: two sections that hold nothing still count as empty.
    rows->counts = {0, 0};
    table->reloadData();
    auto shown = PlaceHolderView::currentPlaceHolder(*table);
    ASSERT_TRUE(shown);
    EXPECT_EQ(placeholdersOn(*table), 1);
    EXPECT_EQ(table->subviews().back(), shown);  // on top of the list's views
    EXPECT_EQ(shown->frame(), table->bounds());

    // A row in the second section is enough, so the check must not stop at the empty first one.
    rows->counts = {0, 1};
    table->reloadData();
    EXPECT_FALSE(PlaceHolderView::currentPlaceHolder(*table));
    EXPECT_EQ(placeholdersOn(*table), 0);
    ASSERT_TRUE(table->backgroundView());  // a plain view in its place
    EXPECT_EQ(table->backgroundView()->className(), "UIView");
}

TEST_F(EmptyStateTest, ZeroSectionsAndNoDataSourceCountAsEmpty) {
    auto collection = std::make_shared<CollectionView>(Rect{0, 0, 300, 400}, CollectionViewFlowLayout{});
    collection->dataSource = std::static_pointer_cast<CollectionViewDataSource>(rows);
    rows->counts = {};
    collection->reloadData();
    EXPECT_TRUE(PlaceHolderView::currentPlaceHolder(*collection));
    EXPECT_EQ(rows->rowAsks, 0);  // never asked for items

    rows->counts = {3};
    collection->reloadData();
    EXPECT_FALSE(PlaceHolderView::currentPlaceHolder(*collection));

    auto orphan = std::make_shared<TableView>(Rect{0, 0, 100, 100}, TableView::Style::Plain);
    orphan->reloadData();
    EXPECT_TRUE(PlaceHolderView::currentPlaceHolder(*orphan));
}

TEST_F(EmptyStateTest, DefaultLookIsLaidOutByFramesFromTheBounds) {
    rows->counts = {0};
    table->reloadData();
    auto v = PlaceHolderView::currentPlaceHolder(*table);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->titleLabel->text(), "No more data.");
    EXPECT_EQ(v->titleLabel->textColor(), Color::gray());
    ASSERT_TRUE(v->imageView->image());  // the bundle's placeholder image
    Size is = v->imageView->image()->size();
    // Centred in 320 x 500 and raised by 50. An image of 100 x 80 would sit at x 110, y 160, and
    // the label would start at 240 + 10 = 250.
    EXPECT_EQ(v->imageView->frame(), (Rect{(320 - is.width) / 2, (500 - is.height) / 2 - 50, is.width, is.height}));
    EXPECT_EQ(v->titleLabel->frame(), (Rect{0, v->imageView->frame().maxY() + 10, 320, 40}));

    // Only an image and a colour, no text: still the default look.
    PlaceHolderView::setDefaultNoDataImage(*table, Image::named("empty_doc"));
    PlaceHolderView::setDefaultNoDataColor(*table, Color::red());
    table->reloadData();
    v = PlaceHolderView::currentPlaceHolder(*table);
    EXPECT_EQ(v->titleLabel->text(), "No more data.");
    EXPECT_EQ(v->titleLabel->textColor(), Color::gray());
    // A text that is set but empty counts as no text, so the default look stays.
    PlaceHolderView::setDefaultNoDataText(*table, std::string());
    table->reloadData();
    EXPECT_EQ(PlaceHolderView::currentPlaceHolder(*table)->titleLabel->text(), "No more data.");
}

TEST_F(EmptyStateTest, ChosenLookFollowsTheListsCurrentValues) {
    rows->counts = {0};
    auto doc = Image::named("empty_doc");
    ASSERT_TRUE(doc);
    PlaceHolderView::setDefaultNoDataText(*table, std::string("No items"));
    PlaceHolderView::setDefaultNoDataImage(*table, doc);
    PlaceHolderView::setDefaultNoDataColor(*table, VQColor::VQNoDataColor());
    table->reloadData();
    auto v = PlaceHolderView::currentPlaceHolder(*table);
    // Frames of the chosen look are read after a layout pass; the default look's frames were read
    // straight after the reload.
    v->layoutIfNeeded();
    Size is = doc->size();
    // The image's centre 50 points above the view's centre, the label 10 below it.
    EXPECT_EQ(v->imageView->frame(), (Rect{160 - is.width / 2, 250 - 50 - is.height / 2, is.width, is.height}));
    // For an image 40 high the label starts at 200 + 20 + 10 = 230, since the image ends at 220.
    EXPECT_EQ(v->titleLabel->frame(), (Rect{0, 200 + is.height / 2 + 10, 320, 40}));
    EXPECT_EQ(v->titleLabel->text(), "No items");
    EXPECT_EQ(v->titleLabel->textColor(), Color::rgb255(0, 0, 0, 0.2));
    EXPECT_EQ(v->titleLabel->textAlignment, TextAlignment::Center);

    // A second empty reload with another text: one view, the new text.
    PlaceHolderView::setDefaultNoDataText(*table, std::string("Nothing found"));
    // Image and colour are cleared as well, so nothing of the earlier look may linger on the label
    // or in its position.
    PlaceHolderView::setDefaultNoDataImage(*table, nullptr);
    PlaceHolderView::setDefaultNoDataColor(*table, std::nullopt);
    table->reloadData();
    EXPECT_EQ(placeholdersOn(*table), 1);
    v = PlaceHolderView::currentPlaceHolder(*table);
    v->layoutIfNeeded();
    EXPECT_EQ(v->titleLabel->text(), "Nothing found");
    EXPECT_EQ(v->titleLabel->textColor(), Color::black());  // the label's own colour
    EXPECT_EQ(v->titleLabel->frame().y(), 250 - 40);  // no image: 40 above the centre

    // Values belong to their list.
    auto other = std::make_shared<TableView>(Rect{0, 0, 100, 100}, TableView::Style::Plain);
    EXPECT_FALSE(PlaceHolderView::defaultNoDataText(*other));
    EXPECT_EQ(PlaceHolderView::defaultNoDataText(*table), "Nothing found");
}
