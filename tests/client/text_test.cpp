/*
 * Checks that Trim strips blanks and the no-break space from both ends but keeps inner spaces and
 * broken bytes, and that Chars counts characters: "капитан" is 7, though it takes 14 bytes.
 */
#include "client/text.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

TEST(Text, TrimAndLength) {
    struct Case {
        const char* in;
        const char* trimmed;
        size_t length;  // of the trimmed text
    } cases[] = {
        {"  abc  ", "abc", 3},
        {"\t\r\nабв\n", "абв", 3},
        {"\xC2\xA0капитан\xC2\xA0", "капитан", 7},
        {"", "", 0},
        {"   ", "", 0},
        {"a b", "a b", 3},
        {"\xFF\xFEx", "\xFF\xFEx", 3},  // broken bytes count one each
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::Trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(plat::utf8::Chars(text::Trim(c.in)), c.length) << c.in;
    }
}
