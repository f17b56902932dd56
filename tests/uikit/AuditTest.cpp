#include "UiTest.h"

#include "platform/uikit/Audit.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"

using namespace uikit;

// With the fixed measurer a 10-point character is 5 wide and a line 12 high.
TEST_F(UiTest, AuditFindsTextDrawnCut) {
    struct Case {
        const char* what;
        Rect frame;
        int lines;
        const char* text;
        bool inScroll;
        bool cut;
    } cases[] = {
        {"one line that fits", {10, 10, 60, 12}, 1, "abcdefghij", false, false},
        {"one line too long", {10, 10, 45, 12}, 1, "abcdefghij", false, true},
        {"two lines that fit", {10, 10, 30, 24}, 2, "abcdefghij", false, false},
        {"needs a third line", {10, 10, 20, 36}, 2, "abcdefghij", false, true},
        {"two lines in a one-line frame", {10, 10, 30, 12}, 2, "abcdefghij", false, true},
        {"any lines, frame too short", {10, 10, 20, 24}, 0, "abcdefghij", false, true},
        {"past the window's edge", {70, 10, 60, 12}, 1, "abcdefghij", false, true},
        {"scrolled partly out of sight", {70, 10, 60, 12}, 1, "abcdefghij", true, false},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
        auto label = std::make_shared<Label>(c.frame);
        label->setFont(Font::system(10));
        label->numberOfLines = c.lines;
        label->setText(c.text);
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
