#include <gtest/gtest.h>

#include <cstring>

#include "platform/foundation/Environment.h"
#include "store/VQPageSize.h"

TEST(PageSize, SixRowsInPointsFromWholeMillimetres) {
    struct Row {
        const char* name;
        double width, height;  // points, to two decimals
        const char* centimetres;
    };
    const Row rows[] = {
        {"A3", 841.89, 1190.55, "29.7 x 42.0cm"},     {"A4", 595.28, 841.89, "21.0 x 29.7cm"},
        {"B5", 498.90, 708.66, "17.6 x 25.0cm"},      {"Letter", 612.28, 790.87, "21.6 x 27.9cm"},
        {"Legal", 612.28, 1009.13, "21.6 x 35.6cm"},  {"BC", 240.94, 155.91, "8.5 x 5.5cm"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(rows[i].name);
        auto size = VQPageSizeAt(i);
        ASSERT_TRUE(size);
        EXPECT_STREQ(size->name, rows[i].name);
        EXPECT_EQ(VQPageSizeCentimetreText(*size), rows[i].centimetres);
        auto points = VQPageSizeInPoints(i);
        ASSERT_TRUE(points);
        EXPECT_NEAR(points->width, rows[i].width, 0.005);
        EXPECT_NEAR(points->height, rows[i].height, 0.005);
        // Only the business card is landscape.
        EXPECT_EQ(points->width > points->height, i == 5);
    }
    EXPECT_FALSE(VQPageSizeAt(6));
    EXPECT_FALSE(VQPageSizeInPoints(-1));
    // Worked in double precision and kept as float: no rounding to whole points.
    EXPECT_EQ(mmchangetopt(210.0f), static_cast<float>(210.0 * 72.0 / 25.4));
}

// A size reads the same wherever it shows, in the app's language: the
// settings row shows the whole title, the share screen's chip its name and
// measures, all from the one title of the tables, and the measures there
// are the table's own.
TEST(PageSize, OneTitleInTheAppsLanguageForTheSettingsRowAndTheChip) {
    struct Case {
        const char* language;
        int index;
        const char* title, *name, *measures;
    } cases[] = {
        {"en-US", 3, "Letter(21.6 x 27.9cm)", "Letter", "21.6 x 27.9cm"},
        {"en-US", 5, "Business Card(8.5 x 5.5cm)", "Business Card", "8.5 x 5.5cm"},
        {"zh-Hans", 3, "信纸（21.6 x 27.9 厘米）", "信纸", "21.6 x 27.9 厘米"},
        {"zh-Hans", 4, "法律文书（21.6 x 35.6 厘米）", "法律文书", "21.6 x 35.6 厘米"},
        {"zh-Hans", 5, "名片（8.5 x 5.5 厘米）", "名片", "8.5 x 5.5 厘米"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.title);
        foundation::Environment::setPreferredLanguages({c.language});
        const auto& size = VQPageSizeTable()[size_t(c.index)];
        EXPECT_EQ(VQPageSizeTitle(size), c.title);
        const auto parts = VQPageSizeTitlePartsOf(size);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.measures, c.measures);
    }
    for (const char* language : {"en-US", "zh-Hans"}) {
        foundation::Environment::setPreferredLanguages({language});
        for (const auto& size : VQPageSizeTable()) {
            SCOPED_TRACE(std::string(language) + " " + size.name);
            std::string measures = VQPageSizeTitlePartsOf(size).measures;
            if (auto at = measures.find(" 厘米"); at != std::string::npos) measures.replace(at, std::strlen(" 厘米"), "cm");
            EXPECT_EQ(measures, VQPageSizeCentimetreText(size));
        }
    }
    foundation::Environment::reset();
}
