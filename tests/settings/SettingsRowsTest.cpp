// The settings rows that wrapped into faults on a narrow screen, drawn with
// the real fonts: a switch row's two-line subtitle ran onto the row's
// separator, and a value broken at half the row left "米）" alone on its
// second line. The audit finds each when the old layout is put back, and
// nothing in the rows as they are laid out now.
#include <gtest/gtest.h>

#include "platform/uikit/Audit.h"
#include "platform/uikit/Font.h"
#include "settings/VQSettingsCells.h"

using namespace uikit;

namespace {

class SettingsRowsTest : public ::testing::Test {
protected:
    void SetUp() override { TextMeasurer::setCurrent(TextMeasurer::makePango()); }
    void TearDown() override { TextMeasurer::setCurrent(TextMeasurer::makeFixed()); }
};

// A row of the table, `width` wide and `height` high, with its separator.
std::shared_ptr<View> rowIn(const std::shared_ptr<TableViewCell>& cell, double width, double height) {
    auto root = std::make_shared<View>(Rect{0, 0, width, 200});
    cell->setFrame({0, 0, width, height});
    root->addSubview(cell);
    cell->layoutIfNeeded();
    addRowSeparator(*cell, width, height);
    cell->layoutIfNeeded();
    return root;
}

}  // namespace

TEST_F(SettingsRowsTest, ASwitchRowsSubtitleNeverRunsOntoItsSeparator) {
    struct Case {
        const char* where;
        double width;
        const char *title, *subtitle;
        bool wraps;  // two subtitle lines: in the fixed 52-point row the second met the separator
    } cases[] = {
        {"iPhone SE", 375, "iCloud Sync", "Keep your scans in sync across your devices", true},
        {"iPad portrait, the list pane", 342, "iCloud Sync", "Keep your scans in sync across your devices", true},
        {"iPhone SE, Chinese", 375, "iCloud 同步", "在您的所有设备间同步扫描件", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto cell = std::make_shared<VQSwitchCell_Style>("VQSwitchCell_Style2");
        cell->MainTitle->setText(c.title);
        cell->SubTitle->setText(c.subtitle);
        const double height = cell->rowHeight(c.width);
        EXPECT_TRUE(audit::inspect(*rowIn(cell, c.width, height)).empty());
        if (c.wraps) {  // the fixed 52-point row it had is what the audit must catch
            auto old = std::make_shared<VQSwitchCell_Style>("VQSwitchCell_Style2");
            old->MainTitle->setText(c.title);
            old->SubTitle->setText(c.subtitle);
            EXPECT_EQ(audit::inspect(*rowIn(old, c.width, 52)),
                      (std::vector<audit::Finding>{{"overlap", "UIWindow", c.subtitle}}));
        }
    }
}

TEST_F(SettingsRowsTest, AValueSharesItsRowOnOneLineWhenBothFit) {
    struct Case {
        const char* where;
        double width;
        const char *title, *value;
    } cases[] = {
        {"iPhone SE, Chinese", 375, "默认 PDF 页面尺寸", "A4（21.0 x 29.7 厘米）"},
        {"iPhone SE", 375, "Default PDF Size", "Letter(21.6 x 27.9cm)"},
        {"iPhone SE, Chinese, the business card", 375, "默认 PDF 页面尺寸", "名片（8.5 x 5.5 厘米）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto cell = std::make_shared<VQDefaultCell_Style>("VQDefaultCell_Style2");
        cell->MainTitle->setText(c.title);
        cell->SubTitle->setText(c.value);
        rowIn(cell, c.width, 52);
        EXPECT_FALSE(audit::labelTextCut(*cell->SubTitle));
        EXPECT_FALSE(audit::labelTextCut(*cell->MainTitle));
    }
    // The value held to half the row, as it was: it wraps, and the wrapping
    // keeps "厘米" whole on its second line, which is no cut.
    auto cell = std::make_shared<VQDefaultCell_Style>("VQDefaultCell_Style2");
    cell->MainTitle->setText("默认 PDF 页面尺寸");
    cell->SubTitle->setText("A4（21.0 x 29.7 厘米）");
    rowIn(cell, 375, 52);
    const double right = 375 - 32, half = (right - 16) * 0.5 - 4;
    cell->SubTitle->setFrame({right - 4 - half, 0, half, 52});
    TextMeasureOptions one;
    one.maxLines = 1;
    const Font& font = cell->SubTitle->font();
    ASSERT_GT(TextMeasurer::current().measure(cell->SubTitle->text(), font, one).width, half);
    ASSERT_LE(TextMeasurer::current().measure("厘米）", font, one).width, half);
    EXPECT_FALSE(audit::labelTextCut(*cell->SubTitle));
}
