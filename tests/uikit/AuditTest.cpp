/*
 * Checks the screen audit against small view trees whose geometry can be worked out by hand.
 * Labels go to the cut-text checks, strings to the language tables and to the removal of user
 * data, and whole scenes to inspect(), which returns findings made of a kind, a screen and the
 * text or identifier concerned. Most tests walk a table of cases and print the case on failure.
 * The scene tests share a builder in which later views lie above earlier ones, so the order of
 * calls is part of a case. The last test relies on shared state, the capture target and running
 * animations, and puts the capture back when done.
 */
#include "UiTest.h"

#include "platform/uikit/Audit.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/ScrollView.h"

#include <functional>

using namespace uikit;

namespace uikit::audit {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// Finding. It makes a failed comparison of findings readable.
void PrintTo(const Finding& f, std::ostream* os) { *os << f.kind << " " << f.screen << " " << f.what; }
}  // namespace uikit::audit

// With the fixed measurer a 10-point character is 5 wide and a line 12 high.
TEST_F(UiTest, AuditFindsTextDrawnCut) {
    struct Case {
        const char* what;
        // In a root 100 wide, ten characters take 50 points: they fit a frame of 60, are cut in
        // one of 45, and from x = 70 would run to 120, past the edge.
        Rect frame;
        // Most lines allowed, 0 meaning no limit. Ten letters in a width of 20 go four to a line
        // and need three lines, 36 points: too many for a limit of 2, and too tall for a frame of
        // 24 even without a limit.
        int lines;
        // Mixed text adds up both widths: the A4 value is 110 wide and wraps in 100, while the B5
        // value is exactly 100 and stays on one line. "Compression" in a width of 30 breaks after
        // six letters, leaving "ssion" alone, which counts as cut although both lines fit.
        const char* text;
        bool inScroll;
        bool cut;
    } cases[] = {
        {"one line that fits", {10, 10, 60, 12}, 1, "abcdefghij", false, false},
        {"one line too long", {10, 10, 45, 12}, 1, "abcdefghij", false, true},
        {"two lines that fit", {10, 10, 30, 24}, 2, "abcde fghij", false, false},
        {"needs a third line", {10, 10, 20, 36}, 2, "abcdefghij", false, true},
        {"two lines in a one-line frame", {10, 10, 30, 12}, 2, "abcdefghij", false, true},
        {"any lines, frame too short", {10, 10, 20, 24}, 0, "abcdefghij", false, true},
        {"past the window's edge", {70, 10, 60, 12}, 1, "abcdefghij", false, true},
        {"scrolled partly out of sight", {70, 10, 60, 12}, 1, "abcdefghij", true, false},
        // Wrapped lines: a word broken where no line may break leaves its
        // tail alone; a short last line that starts where lines break (after
        // a space, between Chinese words) is whole (a CJK character is 10
        // wide, the rest 5).
        {"a value's unit whole on its last line", {0, 10, 100, 24}, 2, "A4（21.0 x 29.7 厘米）", false, false},
        {"a value on one line", {0, 10, 100, 24}, 2, "B5（17.6 x 25 厘米）", false, false},
        {"wrapped between words", {0, 10, 50, 24}, 2, "Keep in sync", false, false},
        {"a long word broken between characters", {0, 10, 30, 24}, 2, "Compression", false, true},
        {"running text, any number of lines", {0, 10, 100, 36}, 0, "A4（21.0 x 29.7 厘米）", false, false},
        {"a word's tail with the next word on its line", {0, 10, 90, 24}, 2, "A4（21.0 x 29.7 厘米纸张）", false, false},
        {"a Chinese sentence's short last line", {0, 10, 85, 24}, 2, "开启同步，保持最新。", false, false},
        {"a Chinese sentence needing a third line", {0, 10, 100, 24}, 2,
         "开启 iCloud 同步，让扫描件在您的所有设备上保持最新。", false, true},
        {"a Latin sentence's short last line", {0, 10, 95, 24}, 2, "Keep your scans up to date", false, false},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
        auto label = std::make_shared<Label>(c.frame);
        // The font has to be 10 points for the widths in the table to hold.
        label->setFont(Font::system(10));
        label->numberOfLines = c.lines;
        label->setText(c.text);
        // The scroll view is as large as the root, so the label passes the same edge as in the
        // case before it; what differs is that the rest can be scrolled into view.
        if (c.inScroll) {
            auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 100, 100});
            scroll->addSubview(label);
            root->addSubview(scroll);
        } else {
            root->addSubview(label);
        }
        EXPECT_EQ(audit::labelTextCut(*label), c.cut) << c.what;
    }
}

namespace {

// The same keys in both languages, picked for their edge cases. "PDF" is equal in both, so it is
// not taken for English; "iCloud" counts as Chinese usage because a Chinese text contains it. "?"
// and "%@" both stand for filled-in parts, so "Created today 03:13 PM" matches "Created ?". "Bare"
// is nothing but placeholders and punctuation, and "最近项目 (4)" has its shape without being English.
std::shared_ptr<audit::TextTables> chineseTables() {
    foundation::StringsTable en{{"Button_Cancel", "Cancel"},
                                {"title_Added", "Created ?"},
                                {"Recents", "Recents"},
                                {"Brand", "PDF"},
                                {"Cloud", "Sync with iCloud"},
                                {"Bare", "%@ (%@)"},
                                {"Greeting", "Hello %@, you have %d pages"},
                                {"Pair", "%@ and %@"}};
    foundation::StringsTable zh{{"Button_Cancel", "取消"},
                                {"title_Added", "创建于 ?"},
                                {"Recents", "最近项目"},
                                {"Brand", "PDF"},
                                {"Cloud", "与 iCloud 同步"},
                                {"Bare", "%@ (%@)"},
                                {"Greeting", "%@，您有 %d 页"},
                                {"Pair", "%@和%@"}};
    // The last argument is false for Chinese; the English check further down passes true.
    return std::make_shared<audit::TextTables>(std::vector{en}, std::vector{zh}, false);
}

}  // namespace

// Of the app's own text (what is left once the user's parts are taken out),
// in Chinese: English texts of the tables, and English words the Chinese
// tables do not use, wherever in the code they were written.
TEST_F(UiTest, AuditFindsTheAppsEnglishTextWhereverItWasWritten) {
    auto zh = chineseTables();
    struct Case {
        const char* text;
        // True where the text should be reported as English left on a Chinese screen.
        bool untranslated;
    } cases[] = {
        {"Cancel", true},                       // a text of the tables
        {"Recents (4)", true},                  // with a count
        {"Created today 03:13 PM", true},       // a format filled in
        {"Hello Ann, you have 3 pages", true},
        {"Preview", true},                      // written in the code, in no table
        {"Compose", true},
        {"keyboard", true},
        {"3 Pages", true},
        {"GO TO SETTINGS", true},               // a word in capitals
        {"We keep your documents on this device.", true},
        {"取消", false},
        {"最近项目 (4)", false},
        {"创建于 今天 15:13", false},
        {"PDF", false},                         // the same in both languages
        {"MB", false},                          // an abbreviation in capitals
        {"2.3 MB", false},
        {"与 iCloud 同步", false},
        {"iCloud", false},                      // a name the Chinese tables use
        {"http://192.168.1.5:8080", false},     // addresses and file names
        {"reader@example.com", false},
        {"page1.jpg", false},
        {"12:30", false},
    };
    for (const auto& c : cases) EXPECT_EQ(zh->untranslated(c.text), c.untranslated) << c.text;
    // In English nothing is untranslated.
    foundation::StringsTable en{{"Button_Cancel", "Cancel"}};
    // "Compose" is in neither table, so the second check shows that the language decides here, not
    // whether a text is found.
    audit::TextTables english({en}, {en}, true);
    EXPECT_FALSE(english.untranslated("Cancel"));
    EXPECT_FALSE(english.untranslated("Compose"));
}

// The user's parts of a text are taken out, the longest first; the rest is
// the app's.
TEST_F(UiTest, AuditTakesTheUsersPartsOutOfATextDrawn) {
    struct Case {
        const char* text;
        // The parts are listed in no special order; appPart() has to sort out which goes first.
        std::vector<std::string> user;
        // Each part removed leaves one space, so the words around it do not join up. If "Tax" were
        // taken out first, "Tax/Taxes" would end as " / es" and the leftover would look like the
        // app's own text.
        const char* app;
    } cases[] = {
        {"Invoice March", {"Invoice March"}, " "},
        {"搜索 \"Receipts\"", {"Receipts"}, "搜索 \" \""},
        {"Receipts/Taxes 2025", {"Receipts", "Taxes 2025"}, " / "},
        {"Tax/Taxes", {"Tax", "Taxes"}, " / "},  // "Taxes" goes whole before "Tax"
        {"Cancel", {}, "Cancel"},
    };
    for (const auto& c : cases) EXPECT_EQ(audit::appPart(c.text, c.user), c.app) << c.text;
}

// A cut label is a fault unless it holds user data that it truncates on
// purpose; which it is follows the mark set with the text, not the words.
TEST_F(UiTest, AuditTellsNamesShortenedOnPurposeFromCutText) {
    struct Case {
        const char* text;
        // Chooses the setter: setUserText() marks the text as user data, setText() does not.
        bool user;
        LineBreakMode mode;
        // "shortened" needs both the user mark and a truncating mode. Clip drops the end without
        // showing that anything is missing, so even user text is then "cut".
        const char* kind;
    } cases[] = {
        {"Quarterly financial statement", true, LineBreakMode::TruncateMiddle, "shortened"},
        {"Quarterly financial statement", true, LineBreakMode::TruncateTail, "shortened"},
        {"Quarterly financial statement", true, LineBreakMode::Clip, "cut"},
        {"Quarterly financial statement", false, LineBreakMode::TruncateTail, "cut"},  // the app's
        {"Created today 03:13 PM", false, LineBreakMode::TruncateTail, "cut"},
        {"Cancel", true, LineBreakMode::TruncateTail, "shortened"},  // a document the user named "Cancel"
    };
    for (const auto& c : cases) {
        Label label(Rect{0, 0, 40, 12});
        if (c.user) label.setUserText(c.text);
        else label.setText(c.text);
        label.lineBreakMode = c.mode;
        EXPECT_EQ(audit::cutKind(label), c.kind) << c.text;
    }
    // The mark goes with the next plain text (a cell reused for a section title).
    Label label(Rect{0, 0, 40, 12});
    label.setUserText("Quarterly financial statement");
    // The words are the same as before, so this also fails if setting unchanged text returns early
    // and leaves the mark on.
    label.setText("Quarterly financial statement");
    EXPECT_EQ(audit::cutKind(label), "cut");
}

namespace {

// A window-sized root holding a screen that holds the case's views.
struct Scene {
    // Declared before the screen because members are initialised in order and the screen's
    // initialiser uses the root.
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 200, 200});
    std::shared_ptr<View> screen = [this] {
        auto v = std::make_shared<View>(root->bounds());
        root->addSubview(v);
        return v;
    }();
    // Adds a label to the given view, or to the screen when none is given. The 10-point font makes
    // its extent predictable: 5 points a character and 12 a line, whatever the frame's size.
    std::shared_ptr<Label> text(const Rect& frame, const std::string& t, View* in = nullptr) {
        auto l = std::make_shared<Label>(frame);
        l->setFont(Font::system(10));
        l->setText(t);
        (in ? in : screen.get())->addSubview(l);
        return l;
    }
    std::shared_ptr<ImageView> picture(const Rect& frame, View* in = nullptr) {
        auto v = std::make_shared<ImageView>(frame);
        // Stretches the tiny image over the whole frame, so the drawn area equals the frame given
        // in the case.
        v->setContentMode(ContentMode::ScaleToFill);
        v->setImage(Image::fromColor(Color::black(), {4, 4}));
        (in ? in : screen.get())->addSubview(v);
        return v;
    }
    std::shared_ptr<Button> button(const Rect& frame, const std::string& id, View* in = nullptr) {
        auto b = std::make_shared<Button>(ButtonType::Custom, frame);
        // Findings name a button by this identifier, as labels are named by their text.
        b->accessibilityIdentifier = id;
        // The image is as large as the button, so that there is ink over the whole frame to
        // collide with.
        b->setImage(Image::fromColor(Color::black(), {frame.width(), frame.height()}));
        (in ? in : screen.get())->addSubview(b);
        b->layoutIfNeeded();
        return b;
    }
    // A scroll view on the screen, its content of that size, scrolled to `offset`.
    std::shared_ptr<ScrollView> scroller(const Rect& frame, Size content = {}, Point offset = {}) {
        // The defaults give an empty content size and no offset, enough for cases that just need
        // their views to be inside a scroll view. Views go in through the returned pointer.
        auto v = std::make_shared<ScrollView>(frame);
        v->setContentSize(content);
        v->setContentOffset(offset);
        screen->addSubview(v);
        return v;
    }
    // A one-point filled line, as a row's separator.
    std::shared_ptr<View> rule(const Rect& frame) {
        auto v = std::make_shared<View>(frame);
        v->setBackgroundColor(Color::lightGray());
        screen->addSubview(v);
        return v;
    }
    // Lays out first, because a button places its title and image during layout and the audit
    // needs their final frames.
    std::vector<audit::Finding> findings() {
        root->layoutIfNeeded();
        return audit::inspect(*root);
    }
};

}  // namespace

// With the fixed measurer "Created today" (13 characters) is 65 x 12.
TEST_F(UiTest, AuditFindsTextCrossingWhatIsDrawnBesideIt) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> build;
        // Compared as a list, so order counts: where two texts collide, both are reported, the one
        // added first coming first. The screen is "UIWindow" in all of them, as the scene has no
        // view controller.
        std::vector<audit::Finding> expected;
    } cases[] = {
        {"a date line under a round select button",
         [](Scene& s) {
             s.text({10, 10, 100, 12}, "Created today");
             // The text runs from 10 to 75 and the button starts at 60, so the last 15 points lie
             // under it.
             s.button({60, 4, 26, 26}, "SelectBtn");
         },
         {{"overlap", "UIWindow", "Created today"}}},
        {"the date ending before the button",
         [](Scene& s) {
             s.text({10, 10, 100, 12}, "Created today");
             // At 80 the button clears the text, which ends at 75, yet still lies within the
             // label's frame, which goes on to 110. What counts is the drawn text, not the frame.
             s.button({80, 4, 26, 26}, "SelectBtn");
         },
         {}},
        {"two texts over each other",
         [](Scene& s) {
             s.text({10, 10, 100, 12}, "Passcode does not match");
             s.text({20, 14, 40, 12}, "1234");
         },
         {{"overlap", "UIWindow", "Passcode does not match"}, {"overlap", "UIWindow", "1234"}}},
        {"a caption wholly on its thumbnail",
         [](Scene& s) {
             s.picture({0, 0, 100, 100});
             // The caption covers 10 to 45 across and 80 to 92 down, all inside the picture. Lying
             // entirely on a picture is fine; crossing its edge is not.
             s.text({10, 80, 60, 12}, "3 Pages");
         },
         {}},
        {"a number running into its icon",
         [](Scene& s) {
             s.picture({10, 10, 16, 16});
             // The icon ends at 26 and the number starts at 20, so it is partly on the icon and
             // partly off it.
             s.text({20, 12, 40, 12}, "12");
         },
         {{"overlap", "UIWindow", "12"}}},
        {"a button's own title touching its image",
         [](Scene& s) {
             auto b = std::make_shared<Button>(ButtonType::Custom, Rect{10, 10, 150, 30});
             b->setImage(Image::fromColor(Color::black(), {20, 20}));
             // With no insets the title starts right where the image ends; a gap of zero is
             // already reported.
             b->setTitle("Rename");
             s.screen->addSubview(b);
         },
         {{"overlap", "UIWindow", "Rename"}}},
        {"a button's own title spaced from its image",
         [](Scene& s) {
             auto b = std::make_shared<Button>(ButtonType::Custom, Rect{10, 10, 150, 30});
             b->setImage(Image::fromColor(Color::black(), {20, 20}));
             b->setTitle("Rename");
             // Insets run top, left, bottom, right, so this moves the title 8 points away from the
             // image.
             b->titleEdgeInsets = {0, 8, 0, 0};
             s.screen->addSubview(b);
         },
         {}},
        {"an icon's transparent margin under its title",
         [](Scene& s) {
             // A 20-point icon whose ink is its middle 10 points.
             std::vector<std::uint8_t> px(20 * 20 * 4, 0);
             // Sets just the alpha of the middle pixels. The ink then ends at x = 25 on the screen
             // while the image view reaches 30; the title at 27 overlaps the view but not the ink.
             for (int y = 5; y < 15; ++y)
                 for (int x = 5; x < 15; ++x) px[(y * 20 + x) * 4 + 3] = 255;
             auto icon = std::make_shared<ImageView>(Rect{10, 10, 20, 20});
             icon->setImage(Image::fromRGBA(20, 20, px));
             s.screen->addSubview(icon);
             s.text({27, 14, 40, 12}, "Recent");
         },
         {}},
        {"an outline through a date row",
         [](Scene& s) {
             auto cell = std::make_shared<View>(Rect{10, 10, 100, 50});
             cell->layer().borderWidth = 2;
             cell->layer().borderColor = Color::black();
             s.screen->addSubview(cell);
             // Inside the cell the label starts at 44, so on the screen it spans 54 to 66, across
             // the bottom border at 58 to 60.
             s.text({10, 44, 80, 12}, "Created today", cell.get());
         },
         {{"overlap", "UIWindow", "Created today"}}},
        {"a framed caption scrolled partly out of its strip (the frame's cut side has no line)",
         [](Scene& s) {
             // The odd offset puts edges between whole points. The first cell spans -35.3 to 44.7,
             // so the strip cuts it at 0, where no border is drawn, and its caption meets nothing
             // there.
             auto strip = s.scroller(Rect{0, 0, 200, 100}, {600, 100}, {45.3, 0});
             for (double x : {10.0, 100.0}) {
                 auto cell = std::make_shared<View>(Rect{x, 10, 80, 80});
                 cell->layer().borderWidth = 2;
                 cell->setClipsToBounds(true);
                 strip->addSubview(cell);
                 // The caption starts just inside the 2-point border and ends at 78, where the
                 // bottom border begins. Touching that line without crossing it must not be
                 // reported, even with fractional positions.
                 s.text({2, 58, 76, 20}, "Original", cell.get());
             }
         },
         {}},
        {"a framed caption across its frame's line, scrolled",
         [](Scene& s) {
             auto strip = s.scroller(Rect{0, 0, 200, 100}, {600, 100}, {45.3, 0});
             auto cell = std::make_shared<View>(Rect{100, 10, 80, 80});
             cell->layer().borderWidth = 2;
             strip->addSubview(cell);
             // From 70 to 90 inside an 80-point cell, the caption lies across the bottom border at
             // 78 to 80. Being in a scrolled strip does not excuse this, since both move together.
             s.text({2, 70, 76, 20}, "Original", cell.get());
         },
         {{"overlap", "UIWindow", "Original"}}},
        {"texts in a list passing under a fixed bar",
         [](Scene& s) {
             auto scroll = s.scroller(Rect{0, 0, 200, 200});
             // Both texts are at the same place, but this one scrolls and the next is fixed, so
             // their meeting is just a moment of scrolling.
             s.text({10, 10, 100, 12}, "Invoice", scroll.get());
             s.text({10, 10, 100, 12}, "All Scans");
         },
         {}},
        {"a subtitle's second line on its row's separator",
         [](Scene& s) {
             s.text({56, 26, 100, 24}, "Keep your scans in sync")->numberOfLines = 2;
             // The text is 115 wide and wraps into two lines, filling 26 to 50; the separator at
             // 49 runs through its last point.
             s.rule({56, 49, 144, 1});
         },
         {{"overlap", "UIWindow", "Keep your scans in sync"}}},
        {"the subtitle in a row tall enough",
         [](Scene& s) {
             s.text({56, 26, 100, 24}, "Keep your scans in sync")->numberOfLines = 2;
             s.rule({56, 61, 144, 1});
         },
         {}},
        {"a screen's texts under a panel slid over them",
         [](Scene& s) {
             s.text({10, 10, 60, 12}, "1 Doc");
             auto panel = std::make_shared<View>(Rect{0, 0, 200, 120});
             // An opaque background hides "1 Doc" completely, so there is nothing on show for
             // "Options" to collide with.
             panel->setBackgroundColor(Color::white());
             s.screen->addSubview(panel);
             s.text({20, 10, 60, 12}, "Options", panel.get());
         },
         {}},
        {"texts under a see-through panel",
         [](Scene& s) {
             s.text({10, 10, 60, 12}, "1 Doc");
             auto panel = std::make_shared<View>(Rect{0, 0, 200, 120});
             // At half opacity the text beneath shows through, so the same layout now counts as a
             // collision.
             panel->setBackgroundColor(Color::white(1, 0.5));
             s.screen->addSubview(panel);
             s.text({20, 10, 60, 12}, "Options", panel.get());
         },
         {{"overlap", "UIWindow", "1 Doc"}, {"overlap", "UIWindow", "Options"}}},
        {"a hidden button",
         [](Scene& s) {
             s.text({10, 10, 100, 12}, "Created today");
             // Same positions as the first case; hiding the button is what removes the finding.
             s.button({60, 4, 26, 26}, "SelectBtn")->setHidden(true);
         },
         {}},
        {"a handle clipped by the picture it edits",
         [](Scene& s) {
             auto editor = std::make_shared<View>(Rect{20, 20, 100, 100});
             editor->setClipsToBounds(true);
             s.screen->addSubview(editor);
             // Three quarters of the handle lie outside the editor, which clips, leaving a 9 by 9
             // corner to see and touch.
             auto handle = std::make_shared<View>(Rect{-9, -9, 18, 18});
             handle->accessibilityIdentifier = "corner1";
             // The handler is empty because what matters is the recogniser being there: it makes a
             // plain view something to touch, which must not be cut off.
             handle->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([](GestureRecognizer&) {}));
             editor->addSubview(handle);
         },
         {{"outside", "UIWindow", "corner1"}}},
        {"a button past the window's edge",
         [](Scene& s) { s.button({190, 10, 26, 26}, "moreBtn"); },
         {{"outside", "UIWindow", "moreBtn"}}},
        {"a button scrolled partly out of its list",
         [](Scene& s) {
             auto scroll = s.scroller(Rect{0, 0, 200, 100}, {200, 300});
             // The button spans 90 to 116 in a list 100 high, but with content 300 high it can be
             // scrolled fully into view.
             s.button({10, 90, 26, 26}, "SelectBtn", scroll.get());
         },
         {}},
        {"a cell's button past the window's edge, its list scrolling only up and down (a window narrower than the grid)",
         [](Scene& s) {
             // The content is as wide as the list, so nothing can bring back the button's part
             // beyond 200; it ends at 211.
             auto scroll = s.scroller(Rect{0, 0, 200, 100}, {200, 300});
             s.button({185, 10, 26, 26}, "SelectBtn", scroll.get());
         },
         {{"outside", "UIWindow", "SelectBtn"}}},
        {"a button at the edge of a strip that scrolls sideways",
         [](Scene& s) {
             // The same button position as above, but the content is 600 wide, so scrolling
             // sideways reveals the rest.
             auto strip = s.scroller(Rect{0, 0, 200, 100}, {600, 100});
             s.button({185, 10, 26, 26}, "SelectBtn", strip.get());
         },
         {}},
    };
    for (const auto& c : cases) {
        // A new scene for each case, so that views from one do not collide with those of the next.
        Scene s;
        c.build(s);
        EXPECT_EQ(s.findings(), c.expected) << c.what;
    }
}

// The status bar covers the window's top safe area: a pane's title there is
// covered, a list scrolled under it is not.
TEST_F(UiTest, AuditFindsFixedTextUnderTheStatusBar) {
    const Rect bar{0, 0, 200, 24};
    Scene fixed;
    // The title starts at 12 and the bar ends at 24, so the two share part of their height.
    fixed.text({16, 12, 100, 20}, "All Scans");
    EXPECT_EQ(audit::inspect(*fixed.root, std::nullopt, bar),
              (std::vector<audit::Finding>{{"overlap", "UIWindow", "All Scans"}}));
    Scene below;
    below.text({16, 30, 100, 29}, "All Scans");
    EXPECT_TRUE(audit::inspect(*below.root, std::nullopt, bar).empty());
    Scene scrolled;
    auto scroll = scrolled.scroller(Rect{0, 0, 200, 200});
    // This text lies completely within the bar's height, deeper than the fixed title above, and is
    // still left out because it can be scrolled clear.
    scrolled.text({16, 10, 100, 12}, "Invoice", scroll.get());
    EXPECT_TRUE(audit::inspect(*scrolled.root, std::nullopt, bar).empty());
}

// A frame drawn while something moves (a panel sliding in, a screen pushed)
// is not judged: only the frame the screen settles on is.
TEST_F(UiTest, AuditJudgesOnlySettledFrames) {
    std::vector<std::string> lines;
    // Judging needs a place for its lines as well as a still screen. The list is a local, so the
    // capture has to be ended before the test returns.
    audit::captureLines(&lines);
    EXPECT_TRUE(audit::judging());
    auto panel = std::make_shared<View>(Rect{0, 200, 100, 100});
    // The panel is in no window: a running animation alone is enough to suspend judging.
    View::animate(0.3, [&] { panel->setFrame({0, 100, 100, 100}); });
    EXPECT_FALSE(audit::judging());
    advance(0.2);
    EXPECT_FALSE(audit::judging());
    // That makes 0.4 in total, past the animation's 0.3; after the first 0.2 it was still running.
    advance(0.2);
    EXPECT_TRUE(audit::judging());
    // Nothing is moving now, so the last check shows that the missing capture by itself turns
    // judging off.
    audit::captureLines(nullptr);
    EXPECT_FALSE(audit::judging());
}
