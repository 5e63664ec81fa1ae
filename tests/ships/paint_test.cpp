// Paint codes: reading a character, packing, and cleaning whatever the server relays.
#include "ships/paint.h"

#include <gtest/gtest.h>

#include <string>

TEST(PaintCode, CleanAlwaysGivesSevenValidCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "0000000"},
        {"5130a02", "5130a02"},
        {"zzzzzzz", "aaaaaa5"},     // colours clamp to 10, the pattern to 5
        {"ABCDEFG", "0000000"},     // upper case is not in the alphabet
        {"12", "1200000"},          // short codes are filled with 0
        {"1234567890", "1234565"},  // extra characters are dropped
        {"1ж34567", "1034565"},     // a two-byte letter takes one place, and is 0
        {"1\xff"
         "34567",
         "1034565"},  // so does a broken byte
        {"b-9 a.5", "a090a05"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Paint::Clean(in), out) << in;
}

TEST(PaintCode, AtAndPack) {
    EXPECT_EQ(Paint::At("5130a02", 4), 10);
    EXPECT_EQ(Paint::At("5130a02", 7), 0);
    EXPECT_EQ(Paint::At("5130a02", -1), 0);
    EXPECT_EQ(Paint::PatternOf("5130a02"), 2);
    EXPECT_EQ(Paint::Pack({1, 2, 3}, 4), "1230004");
    EXPECT_EQ(Paint::Pack({-1, 11, 0, 0, 0, 0, 0}, -2), "0a00000");
}
