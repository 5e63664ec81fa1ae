#pragma once
// UTF-8: one step decoder and the few measures built on it (counting, cutting at a character
// boundary). Everything in the program that counts or cuts UTF-8 text uses these.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::utf8 {

struct Step {
    size_t len;   // bytes taken: the whole sequence, or the maximal invalid subpart
    bool ok;      // a valid sequence
    char32_t cp;  // the code point (U+FFFD when not ok)
};

// Well-formed sequences after Unicode's table 3-7: overlong forms, surrogates, code points above
// U+10FFFF, stray continuation bytes and truncated sequences are invalid. i < s.size().
Step Next(std::string_view s, size_t i);

// Characters (code points); an invalid subsequence counts as one.
size_t Chars(std::string_view s);
// The first n characters.
std::string_view FirstChars(std::string_view s, size_t n);
// The longest prefix of at most maxBytes bytes that does not end inside a character.
std::string_view CutBytes(std::string_view s, size_t maxBytes);
// Appends the code point as UTF-8 (one to four bytes; the caller keeps it a valid scalar value).
void Append(std::string& out, char32_t c);
// At most maxChars characters, with "…" added when something was cut.
std::string Shorten(std::string_view s, size_t maxChars);
// A control character: C0 (U+0000–U+001F), DEL or C1 (U+0080–U+009F).
constexpr bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace plat::utf8
