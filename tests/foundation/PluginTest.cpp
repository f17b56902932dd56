/*
 * Loads modules by name and checks both outcomes: a typed table to call through, or null with a
 * reason in the error string.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Plugin.h"
#include "tests/foundation/PluginFixture.h"

TEST(Plugin, OpensAModuleOnceAndCallsThroughItsTable) {
    std::string error;
    auto* table = foundation::plugin<PluginFixtureTable>("fixture", &error);
    ASSERT_TRUE(table) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(table->twice(21), 42);
    // A repeated load must give back the same table pointer, not a second copy.
    EXPECT_EQ(foundation::plugin<PluginFixtureTable>("fixture"), table);
}

TEST(Plugin, AMissingModuleIsNullWithItsReasonLoggedOnce) {
    foundation::LogCapture log;
    std::string error;
    EXPECT_FALSE(foundation::loadPlugin("no-such-module", &error));
    EXPECT_NE(error.find("liblumadoc-no-such-module.so"), std::string::npos) << error;
    EXPECT_FALSE(foundation::loadPlugin("no-such-module", &error));
    EXPECT_FALSE(error.empty());
    // Two failed loads leave one line, so the repeat adds nothing to the log.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("liblumadoc-no-such-module.so"));
}
