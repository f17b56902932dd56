#include <gtest/gtest.h>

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
