/*
 * Checks the helpers for button insets, view frames, corner masks, separators, borders, arrays,
 * UTF-8 bytes and image geometry, largely by running tables of inputs against exact numbers. The
 * tests share KitTest and build their own views, so none depends on another. View and button
 * helpers change the object they are given, and the test then reads that object. Corner masks need
 * one more step: the work is queued, so the mask exists only after idle().
 */
#include "shell/ui/VQView.h"
#include "tests/shell_ui/KitTest.h"

using namespace uikit;

namespace {

// Four different values, so an inset that a helper leaves alone can be told from one it sets to
// zero.
const EdgeInsets kUntouched{1, 2, 3, 4};

// A 100 x 60 button with a 20 x 20 image and the title "Scan" (20 x 12 with
// the fixed measurer at 10 points).
std::shared_ptr<Button> button(ContentHorizontalAlignment h = ContentHorizontalAlignment::Center) {
    auto b = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 100, 60});
    b->setImage(Image::fromColor(Color::red(), {20, 20}));
    b->setTitle("Scan");
    b->titleLabel()->setFont(Font::system(10));
    b->contentHorizontalAlignment = h;
    // Both insets start at the marker, so a style that sets just one of them is seen to leave the
    // other as it was.
    b->imageEdgeInsets = kUntouched;
    b->titleEdgeInsets = kUntouched;
    return b;
}

}  // namespace

TEST_F(KitTest, ImageAndTitlePlacementInsets) {
    using H = ContentHorizontalAlignment;
    // The insets expected after the call, in the order top, left, bottom, right.
    struct Case {
        unsigned style;
        H align;
        EdgeInsets image, title;
    };
    const double s = 6;
    // The image is 20 x 20, the title 20 x 12 and the gap 6. Centred style 0 parts the two by half
    // the gap, 3 each way. Style 1 swaps them, so each travels 20 + 3 = 23. Styles 2 and 3 stack
    // them: the image moves by 12 + 6 = 18 and the title by 20 + 6 = 26. Styles 4 and 7 change
    // nothing.
    const Case cases[] = {
        {0, H::Left, kUntouched, {0, 6, 0, 0}},
        {0, H::Right, {0, 0, 0, 6}, kUntouched},
        {0, H::Center, {0, -3, 0, 3}, {0, 3, 0, -3}},
        {1, H::Left, {0, 26, 0, 0}, {0, -20, 0, 0}},
        {1, H::Right, {0, 0, 0, -20}, {0, 0, 0, 26}},
        {1, H::Center, {0, 23, 0, -23}, {0, -23, 0, 23}},
        {2, H::Center, {-18, 0, 0, -20}, {0, -20, -26, 0}},
        {2, H::Left, {11, 40, 0, -40}, {0, 20, -26, 0}},  // (60-20-12-6)/2, (100-20)/2; 50-20-10
        {3, H::Center, {18, 0, 0, -20}, {0, -20, 26, 0}},
        {3, H::Left, {18, 0, 0, -20}, {0, -20, 26, 0}},
        {4, H::Center, kUntouched, kUntouched},
        {7, H::Left, kUntouched, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " align " << int(c.align));
        // A new button for each row, because the insets stay on the button and would carry over
        // into the next case.
        auto b = button(c.align);
        VQButton::imagePositionStyle(*b, c.style, s);
        EXPECT_EQ(b->imageEdgeInsets, c.image);
        EXPECT_EQ(b->titleEdgeInsets, c.title);
    }

    // Style 2 measures the title shown in the button's state.
    auto sel = button();
    sel->setTitle("Scanned", ControlStateSelected);  // 35 wide
    sel->setSelected(true);
    VQButton::imagePositionStyle(*sel, 2, s);
    // Seven letters at 5 points make 35; a -20 here would mean the normal title had been measured.
    EXPECT_EQ(sel->imageEdgeInsets, (EdgeInsets{-18, 0, 0, -35}));

    // The callback form sets the button up first and always takes the centred row.
    auto cb = button(H::Left);
    cb->setTitle("");
    VQButton::imagePositionStyle(*cb, 2, s, [](Button& b) { b.setTitle("Scan"); });
    // The plain form would give {11, 40, 0, -40} for a left-aligned button. Here the centred row
    // applies, and its -20 is the width of the title the callback set.
    EXPECT_EQ(cb->imageEdgeInsets, (EdgeInsets{-18, 0, 0, -20}));
    EXPECT_EQ(cb->titleEdgeInsets, (EdgeInsets{0, -20, -26, 0}));
}

TEST_F(KitTest, EdgeInsetFamilyUsesHalfTheSpacing) {
    struct Case {
        unsigned style;
        EdgeInsets image, title;
    };
    // The stacked styles use half the gap too: the image moves by 12 + 3 = 15 and the title by 20
    // + 3 = 23, where imagePositionStyle gives 18 and 26. Style 4 resets both insets here instead
    // of leaving them, so its row does not expect the marker.
    const Case cases[] = {
        {0, {0, -3, 0, 3}, {0, 3, 0, -3}},
        {1, {0, 23, 0, -23}, {0, -23, 0, 23}},
        {2, {-15, 0, 0, -20}, {0, -20, -23, 0}},
        {3, {0, 0, -15, -20}, {-23, -20, 0, 0}},
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto b = button();
        VQButton::layoutButtonWithEdgeInsetsStyle(*b, c.style, 6);
        EXPECT_EQ(b->imageEdgeInsets, c.image);
        EXPECT_EQ(b->titleEdgeInsets, c.title);
    }
}

TEST_F(KitTest, FramePiecesKeepWhatTheyDoNotSet) {
    // One view goes through the whole chain, so each expected frame builds on the one before and
    // the order of the calls matters.
    View v(Rect{10, 20, 100, 50});
    // setBottom and setRight move the view and keep its size: 200 - 50 = 150 for y, then 300 - 100
    // = 200 for x.
    VQView::setBottom(v, 200);
    EXPECT_EQ(v.frame(), (Rect{10, 150, 100, 50}));
    VQView::setRight(v, 300);
    EXPECT_EQ(v.frame(), (Rect{200, 150, 100, 50}));
    // setXx and setYy keep the origin and move the far edge, so the size changes: 250 - 200 = 50
    // wide, then 160 - 150 = 10 high.
    VQView::setXx(v, 250);
    EXPECT_EQ(v.frame(), (Rect{200, 150, 50, 50}));
    VQView::setYy(v, 160);
    EXPECT_EQ(v.frame(), (Rect{200, 150, 50, 10}));
    VQView::setCenterX(v, 100);
    EXPECT_EQ(v.frame(), (Rect{75, 150, 50, 10}));
    VQView::moveBy(v, {5, -5});
    EXPECT_EQ(v.frame(), (Rect{80, 145, 50, 10}));
    // Scaling multiplies the size and leaves the origin alone, so the view's centre moves.
    VQView::scaleBy(v, 2);
    EXPECT_EQ(v.frame(), (Rect{80, 145, 100, 20}));
    EXPECT_EQ(VQView::bottomRight(v), (Point{180, 165}));

    struct Fit {
        Size start, target, expected;
    };
    // The last row needs both steps: fitting 400 x 400 to the height 200 gives 200 x 200, still
    // wider than 100, so the width step brings it to 100 x 100.
    const Fit fits[] = {
        {{200, 100}, {400, 400}, {200, 100}},  // never enlarged
        {{100, 200}, {400, 100}, {50, 100}},   // taller: to the height
        {{300, 100}, {150, 400}, {150, 50}},   // wider: to the width
        {{400, 400}, {100, 200}, {100, 100}},  // both, height first
    };
    for (const auto& f : fits) {
        View w(Rect{5, 5, f.start.width, f.start.height});
        VQView::fitInSize(w, f.target);
        EXPECT_EQ(w.frame(), (Rect{{5, 5}, f.expected}));
    }
}

TEST_F(KitTest, RoundedCornersUseTheSizeTheViewHasWhenTheQueuedWorkRuns) {
    auto v = std::make_shared<View>(Rect{0, 0, 50, 50});
    VQView::cornerRadius(*v, 10, RectCornerTopLeft | RectCornerTopRight);
    EXPECT_FALSE(v->layer().mask);  // deferred to the main loop
    // The resize falls between the call and the queued work, so the mask must fit 200 x 80 and not
    // the 50 x 50 of the call.
    v->setFrame({0, 0, 200, 80});
    idle();
    ASSERT_TRUE(v->layer().mask);
    EXPECT_EQ(v->layer().mask->path.bounds(), (Rect{0, 0, 200, 80}));
    EXPECT_EQ(v->layer().contentsScale, 3);
    // A corner of radius 10 here would have its centre at {10, 70}, about 11.3 points from {2,
    // 78}, and would cut this point off.
    EXPECT_TRUE(v->layer().mask->path.contains({2, 78}));   // the bottom corners stay square
    EXPECT_FALSE(v->layer().mask->path.contains({1, 1}));   // the top ones are rounded
    // A view away from its superview's origin (a sheet below the screen) keeps its mask on itself.
    auto sheet = std::make_shared<View>(Rect{0, 844, 390, 238});
    VQView::cornerRadius(*sheet, 10, RectCornerTopLeft | RectCornerTopRight);
    idle();
    ASSERT_TRUE(sheet->layer().mask);
    // The mask lies in the sheet's own coordinates. With the sheet's y of 844 it would fall wholly
    // outside the 238 points of height and hide the sheet.
    EXPECT_EQ(sheet->layer().mask->frame, (Rect{0, 0, 390, 238}));
    auto first = v->layer().mask;
    VQView::cornerRadius(*v, 5, RectCornerAllCorners);
    idle();
    EXPECT_NE(v->layer().mask, first);  // a second call replaces the mask
}

TEST_F(KitTest, SeparatorsBordersAndShadows) {
    auto v = std::make_shared<View>(Rect{0, 0, 300, 60});
    // Gets a separator of its own later, to show that removal stops at the direct subviews.
    auto nested = std::make_shared<View>(Rect{0, 0, 100, 30});
    v->addSubview(nested);
    auto plain = std::make_shared<View>();
    v->addSubview(plain);
    // The line ends at the given position: 52 - 1 = 51 here, and 40 - 2 = 38 for the vertical one
    // below.
    EXPECT_EQ(VQView::kAddSeparatorY(*v, 52, Color::red(), 1)->frame(), (Rect{0, 51, 300, 1}));
    EXPECT_EQ(VQView::kAddSeparatorX(*v, 40, Color::red(), 2)->frame(), (Rect{38, 0, 2, 60}));
    // Starts at x 16 and runs to the right edge, which leaves 300 - 16 = 284.
    EXPECT_EQ(VQView::kAddSeparatorXY(*v, 16, 60, Color::red(), 1)->frame(), (Rect{16, 59, 284, 1}));
    // With no thickness given the line is a third of a point.
    EXPECT_EQ(VQView::kAddSeparatorY(*v, 30, Color::red())->frame(), (Rect{0, 30 - 1.0 / 3, 300, 1.0 / 3}));
    VQView::kAddSeparatorY(*nested, 10, Color::red(), 1);
    VQView::borderWidth2(*v, 2, Color::blue(), 4 | 2);  // left and bottom
    // The two views from above, four separators and two border strips. The strips are subviews too
    // and were added last, so they sit at indexes 6 and 7.
    EXPECT_EQ(v->subviews().size(), 2u + 4 + 2);
    EXPECT_EQ(v->subviews()[6]->frame(), (Rect{0, 0, 2, 60}));
    EXPECT_EQ(v->subviews()[7]->frame(), (Rect{0, 58, 300, 2}));

    VQView::kRemoveSeparator(*v);
    ASSERT_EQ(v->subviews().size(), 2u);  // the nested view's separator stays with it
    EXPECT_EQ(nested->subviews().size(), 1u);

    // Lines along the chosen sides; no side gives a shadow instead.
    VQView::borderWidth(*v, 1, Color::red(), 1 | 8, 0);
    auto lines = std::dynamic_pointer_cast<ShapeLayer>(v->layer().sublayers().back());
    ASSERT_TRUE(lines);
    // Each line takes two path elements, its start and its end.
    EXPECT_EQ(lines->path.elements().size(), 4u);  // two lines: top, right
    EXPECT_EQ(lines->path.bounds(), (Rect{0, 0, 300, 60}));
    VQView::borderWidth(*v, 1, Color::black(), 0, 10);
    EXPECT_FLOAT_EQ(v->layer().shadowOpacity, 0.3);
    // The path sticks out 3 points at the top and the sides but 13 at the bottom: -3 + 76 = 73
    // against a height of 60.
    EXPECT_EQ(v->layer().shadowPath->bounds(), (Rect{-3, -3, 306, 76}));
    // With no side chosen this one falls back to the layer's own border, where borderWidth gives a
    // shadow.
    VQView::borderWidth2(*plain, 2, Color::green(), 0);
    EXPECT_EQ(plain->layer().borderWidth, 2);

    VQView::dashBorderWithCorner(*v, 8, Color::red(), Color::clear(), 1, 12, 6);
    auto dash = std::dynamic_pointer_cast<ShapeLayer>(v->layer().sublayers().back());
    EXPECT_EQ(dash->lineDashPattern, (std::vector<double>{12, 6}));
    EXPECT_EQ(v->layer().cornerRadius, 8);
}

TEST_F(KitTest, ArrayChunksAndStableSort) {
    std::vector<int> twelve(12);
    for (int i = 0; i < 12; ++i) twelve[i] = i;
    // Twelve by five gives two full chunks and a last one with the two left over.
    auto chunks = VQArray::ArraySeparateByInterval(twelve, 5);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 5u);
    EXPECT_EQ(chunks[2], (std::vector<int>{10, 11}));
    EXPECT_TRUE(VQArray::ArraySeparateByInterval(std::vector<int>{}, 5).empty());
    for (int n : {0, -3}) {  // n below 1: one chunk, never an endless loop
        auto one = VQArray::ArraySeparateByInterval(twelve, n);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0], twelve);
    }

    std::vector<int> numbers{3, 1, 2, 1};
    EXPECT_EQ(VQArray::bubbleAscendingOrderSortWithArray(numbers), (std::vector<int>{1, 1, 2, 3}));
    // The letters record the starting order, so equal keys must come out as b before d and a
    // before c.
    std::vector<std::pair<int, char>> tagged{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    // The keyed form sorts the vector it is given, so the test reads `tagged` itself.
    VQArray::bubbleAscendingOrderSortWithArray(tagged, [](const auto& p) { return p.first; });
    EXPECT_EQ(tagged, (std::vector<std::pair<int, char>>{{1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
}

TEST_F(KitTest, Utf8Repair) {
    using B = std::vector<std::uint8_t>;
    struct Case {
        B in, out;
    };
    // A byte that does not belong to a valid sequence becomes EF BF BD (U+FFFD), and reading goes
    // on at the next byte, so the 28 after C3 survives. The control bytes 07 and 7F are replaced
    // although they are valid UTF-8; tab, line feed and carriage return stay. F4 8F BF BF is
    // U+10FFFF, the highest code point, and F4 90 80 80 lies just above it.
    const Case cases[] = {
        {{0x41, 0xC3, 0x28}, {0x41, 0xEF, 0xBF, 0xBD, 0x28}},
        {{0x07}, {0xEF, 0xBF, 0xBD}},
        {{0xF4, 0x8F, 0xBF, 0xBF}, {0xF4, 0x8F, 0xBF, 0xBF}},
        {{0x09, 0x0A, 0x0D, 0x7E}, {0x09, 0x0A, 0x0D, 0x7E}},
        {{0x7F}, {0xEF, 0xBF, 0xBD}},
        {{0xE4, 0xB8}, {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},  // cut off: one byte at a time
        {{0xED, 0xA0, 0x80}, {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},  // a surrogate
        {{0xE6, 0x97, 0xA0}, {0xE6, 0x97, 0xA0}},
        {{0xF4, 0x90, 0x80, 0x80}, {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}},
    };
    for (const auto& c : cases) EXPECT_EQ(VQData::UTF8Data(c.in), c.out);
    // Valid bytes skip the repair, so the 07 that UTF8Data replaces stays here. The literal is
    // split because \x07b would be read as one hex escape.
    EXPECT_EQ(VQData::utf8String({'a', 0x07, 'b'}), std::string("a\x07" "b"));  // valid: unchanged
    EXPECT_EQ(VQData::utf8String({'a', 0xC3}), "a\xEF\xBF\xBD");
}

TEST_F(KitTest, AspectFitImageGeometryAndColourSublayer) {
    struct Case {
        Size view, image;
        Rect frame;
        double scale;
    };
    // The scale is the smaller of the two side ratios. For 30 x 10 in 90 x 70 these are 3 and 7,
    // so the image becomes 90 x 30 with (70 - 30) / 2 = 20 above it. Small images are enlarged.
    const Case cases[] = {
        {{100, 50}, {200, 200}, {25, 0, 50, 50}, 0.25},
        {{300, 100}, {100, 100}, {100, 0, 100, 100}, 1.0},
        {{90, 70}, {30, 10}, {0, 20, 90, 30}, 3.0},
    };
    for (const auto& c : cases) {
        ImageView iv(Image::fromColor(Color::red(), c.image));
        // The origin {7, 9} must not appear in the result, which is in the image view's own
        // coordinates.
        iv.setFrame({7, 9, c.view.width, c.view.height});
        EXPECT_EQ(VQImageView::contentFrame(iv), c.frame);
        EXPECT_EQ(VQImageView::contentSize(iv), c.frame.size);
        EXPECT_DOUBLE_EQ(VQImageView::contentScale(iv), c.scale);
    }
    View box(Rect{0, 0, 60, 62});
    // The layer comes back already attached to the box, so a caller must not add it again.
    auto line = VQLayer::addSubLayerWithFrame({0, 59.5, 60, 2}, Color::black(), box);
    ASSERT_EQ(box.layer().sublayers().size(), 1u);
    EXPECT_EQ(box.layer().sublayers()[0], line);
    EXPECT_EQ(line->frame, (Rect{0, 59.5, 60, 2}));
    EXPECT_EQ(line->backgroundColor, Color::black());
}
