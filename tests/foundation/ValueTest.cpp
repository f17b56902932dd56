/*
 * Checks that Value reads loosely but compares strictly: the readers convert between types, while
 * equality needs the same type and content.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Value.h"

using foundation::Value;

TEST(Value, LooseReadersAcceptWhatOldWritersLeft) {
    // Text reads as an integer from its leading number: " 12x" gives 12, while "YES" gives 0 and
    // is still true as a Boolean. 2.5 loses its fraction and gives 2.
    struct Case {
        Value v;
        bool b;
        long long i;
        std::string s;
    } cases[] = {
        {Value(true), true, 1, "1"},       {Value(false), false, 0, "0"},   {Value("1"), true, 1, "1"},
        {Value("0"), false, 0, "0"},       {Value(1), true, 1, "1"},        {Value("YES"), true, 0, "YES"},
        {Value("abc"), false, 0, "abc"},   {Value(" 12x"), true, 12, " 12x"}, {Value(), false, 0, ""},
        {Value(2.5), true, 2, "2.5"},      {Value("-3"), true, -3, "-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.asBool(), c.b) << c.s;
        EXPECT_EQ(c.v.asInt(), c.i) << c.s;
        EXPECT_EQ(c.v.asString(), c.s);
    }
}

TEST(Value, ContainersCompareByContentAndMissingKeysAreNil) {
    Value a(foundation::Dictionary{{"contentType", 6}, {"list", foundation::Array{1, "x"}}});
    Value b(foundation::Dictionary{{"contentType", 6}, {"list", foundation::Array{1, "x"}}});
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a["missing"].isNil());
    EXPECT_EQ(a["list"].array().size(), 2u);
    // Both sides read as 1 through asInt(), yet they differ in type and so are unequal.
    EXPECT_FALSE(Value(1) == Value(true));
    EXPECT_FALSE(Value("1") == Value(1));
}
