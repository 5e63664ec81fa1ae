/*
 * Checks how binary packets are read, written and searched for text. A reader takes a packet and a
 * position by reference, then moves the position past what it took, so calls made in a row walk
 * through the packet; a read that fails throws WireError and leaves the position alone. Input
 * comes either from literal byte lists, which pin the exact layout, or from PacketWriter, whose
 * first byte is the opcode, so such reads start at position 1. The JSON search is also compared
 * with a slow reference search on pseudo-random packets. The tests share only the small helpers at
 * the top and keep no state between them.
 */
#include "net/wire.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Takes ints rather than bytes so that computed values such as v >> 8 can stand in the braces: a
// list of uint8_t would reject them as narrowing. The cast keeps the low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

std::vector<uint8_t> Bytes(std::string_view s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

Packet P(const std::vector<uint8_t>& v) {
    return Packet(v);
}

}  // namespace

// ---- readers ---------------------------------------------------------------------------------------

TEST(WireRead, LittleEndianValuesAndAdvance) {
    // Offsets 0-3 hold the U32, 4-5 two 0xFF bytes, 6-9 the number -1000 (0xFFFFFC18, low byte
    // first) and 10-13 the float 1.0 (0x3F800000). The bytes at 4 are read three times, as U16,
    // I16 and U8, to tell the signed reading from the unsigned one.
    const auto b =
        Bytes({0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x18, 0xFC, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F});
    size_t at = 0;
    EXPECT_EQ(Wire::U32(P(b), at), 0x04030201u);
    EXPECT_EQ(at, 4u);
    size_t at2 = 4;
    EXPECT_EQ(Wire::U16(P(b), at2), 65535);  // unsigned, not -1
    at2 = 4;
    EXPECT_EQ(Wire::I16(P(b), at2), -1);
    EXPECT_EQ(at2, 6u);
    EXPECT_EQ(Wire::I32(P(b), at2), -1000);
    EXPECT_EQ(at2, 10u);
    EXPECT_EQ(Wire::F32(P(b), at2), 1.0f);
    EXPECT_EQ(at2, 14u);
    size_t at3 = 4;
    EXPECT_EQ(Wire::U8(P(b), at3), 0xFF);
    EXPECT_EQ(at3, 5u);
}

// Each case starts a read that cannot finish. The start and the position in the message differ
// when a text's length was read but its body does not fit: for {9, 3, 'a', 'b'} read from 1, the
// message names 2, where the body begins.
TEST(WireRead, PastTheEndThrowsAndNamesTheRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t at;
        size_t pos;  // the position the message names
        // A lambda per reader gives readers with different return types one signature; the value
        // read is dropped, since only the exception and the position matter here.
        std::function<void(Packet, size_t&)> read;
    };
    const std::vector<Case> cases = {
        {"U8", {}, 0, 0, [](Packet p, size_t& a) { Wire::U8(p, a); }},
        {"U8", {1, 2}, 2, 2, [](Packet p, size_t& a) { Wire::U8(p, a); }},
        {"U16", {9, 1}, 1, 1, [](Packet p, size_t& a) { Wire::U16(p, a); }},
        {"I16", {9, 1}, 1, 1, [](Packet p, size_t& a) { Wire::I16(p, a); }},
        {"U32", {9, 1, 2, 3}, 1, 1, [](Packet p, size_t& a) { Wire::U32(p, a); }},
        {"I32", {9, 1, 2, 3}, 1, 1, [](Packet p, size_t& a) { Wire::I32(p, a); }},
        {"F32", {9, 1, 2, 3}, 1, 1, [](Packet p, size_t& a) { Wire::F32(p, a); }},
        {"Angle", {9, 1}, 1, 1, [](Packet p, size_t& a) { Wire::Angle(p, a); }},
        {"Str (длина)", {9}, 1, 1, [](Packet p, size_t& a) { Wire::Str(p, a); }},
        // The length byte promises 3 bytes, the packet holds 2.
        {"Str (текст)", {9, 3, 'a', 'b'}, 1, 2, [](Packet p, size_t& a) { Wire::Str(p, a); }},
        {"Str16 (длина)", {9, 1}, 1, 1, [](Packet p, size_t& a) { Wire::Str16(p, a); }},
        {"Str16 (текст)", {9, 0x00, 0x01, 'a'}, 1, 3, [](Packet p, size_t& a) { Wire::Str16(p, a); }},
        // A position already beyond the end.
        {"U16", {9}, 5, 5, [](Packet p, size_t& a) { Wire::U16(p, a); }},
    };
    for (const auto& c : cases) {
        // A copy of the start, so that it can be compared with c.at after the throw.
        size_t at = c.at;
        try {
            c.read(P(c.bytes), at);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const WireError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.what), std::string::npos) << m;
            EXPECT_NE(m.find("позиции " + std::to_string(c.pos)), std::string::npos) << m;
            EXPECT_NE(m.find("длина пакета " + std::to_string(c.bytes.size())), std::string::npos) << m;
        }
        // This matters most for Str and Str16, which have already got through the length when the
        // body turns out too short: the position must go back to the length, not stay behind it.
        EXPECT_EQ(at, c.at) << c.what << ": a failed read must not advance";
    }
}

TEST(WireRead, ReadsThatEndExactlyAtTheEnd) {
    // The packet has 12 bytes: opcode, two for U16, three for Str, two for the empty Str16 and
    // four for U32. The position goes 1, 3, 6, 8, 12, so the last read ends exactly at the size. A
    // bounds check that is off by one would throw here, and the U8 that follows must throw.
    const auto b = PacketWriter(9).U16(7).Str("ab").Str16("").U32(5).Take();
    size_t at = 1;
    EXPECT_EQ(Wire::U16(P(b), at), 7);
    EXPECT_EQ(Wire::Str(P(b), at), "ab");
    EXPECT_EQ(Wire::Str16(P(b), at), "");
    EXPECT_EQ(Wire::U32(P(b), at), 5u);
    EXPECT_EQ(at, b.size());
    EXPECT_THROW(Wire::U8(P(b), at), WireError);
}

// The scale is 2π / 65535, not 2π / 65536. That is why 32768 gives 3.1416407, slightly more than
// π, and why the largest value reaches the full circle. The float comparison is tight enough to
// tell the two divisors apart.
TEST(WireRead, Angle) {
    struct Case {
        int v;
        float radians;
    } cases[] = {
        {0, 0.0f},
        {65535, 6.2831855f},  // 2π in single precision: the same direction as 0
        {32768, 3.1416407f},
        {16384, 1.5708203f},
    };
    for (const auto& c : cases) {
        const auto b = Bytes({c.v & 0xFF, c.v >> 8});
        size_t at = 0;
        EXPECT_FLOAT_EQ(Wire::Angle(P(b), at), c.radians) << c.v;
        EXPECT_EQ(at, 2u);
    }
    size_t at = 0;
    const auto full = Bytes({0xFF, 0xFF});
    // Compares with 2π in double precision, so the tolerance has to cover the rounding of the
    // float result, about 2e-7.
    EXPECT_NEAR(Wire::Angle(P(full), at), 2 * std::numbers::pi, 1e-6);
}

// ---- texts -----------------------------------------------------------------------------------------

TEST(WireUtf8, InvalidSequencesBecomeReplacementWhileDecodeFails) {
    // U+FFFD in UTF-8. A sequence cut short after a good beginning gives one replacement for all
    // its bytes, as with E2 82. A byte that cannot start or continue a character gives one of its
    // own, so E0 80 AF gives three: 80 is not allowed after E0.
    const std::string R = "\xEF\xBF\xBD";
    // The same bytes go through both decoders: lossy is what the readers return, valid is whether
    // Decode returns a text at all. In the table the literal before "A" is split because a hex
    // escape takes in every hex digit that follows, and A is one.
    struct Case {
        std::string bytes;
        std::string lossy;
        bool valid;
    } cases[] = {
        {"plain", "plain", true},
        {"капитан", "капитан", true},
        {"\xF0\x9F\x9A\xA2", "\xF0\x9F\x9A\xA2", true},  // U+1F6A2, four bytes
        {"\xEF\xBF\xBF", "\xEF\xBF\xBF", true},          // U+FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last code point
        {"a\x80z", "a" + R + "z", false},                // stray continuation byte
        {"\xC0\x80", R + R, false},                      // overlong NUL
        {"\xC1\xBF", R + R, false},                      // overlong
        {"\xE0\x80\xAF", R + R + R, false},              // overlong three-byte form
        {"\xF0\x80\x80\xAF", R + R + R + R, false},      // overlong four-byte form
        {"\xED\xA0\x80", R + R + R, false},              // surrogate U+D800
        {"\xED\xBF\xBF", R + R + R, false},              // surrogate U+DFFF
        {"\xF4\x90\x80\x80", R + R + R + R, false},      // above U+10FFFF
        {"\xF5\x80", R + R, false},
        {"\xFF", R, false},
        {"ok\xE2\x82", "ok" + R, false},  // truncated at the end: one replacement
        {"\xE2\x82"
         "A",
         R + "A", false},  // truncated before an ASCII letter
        {"\xF0\x9F\x9A"
         "б",
         R + "б", false},  // truncated before a valid letter
    };
    for (const auto& c : cases) {
        const auto packet = PacketWriter(6).Str(c.bytes).Take();
        size_t at = 1;
        EXPECT_EQ(Wire::Str(P(packet), at), c.lossy) << c.bytes;
        // The position moves by the bytes in the packet, not by the length of the result, which
        // may be longer: a single FF becomes three bytes.
        EXPECT_EQ(at, packet.size());
        // Decode takes a start and a length. The text starts at 2, after the opcode and the
        // one-byte length.
        const auto decoded = Wire::Decode(P(packet), 2, c.bytes.size());
        EXPECT_EQ(decoded.has_value(), c.valid) << c.bytes;
        if (c.valid) {
            EXPECT_EQ(*decoded, c.bytes);
        }
        const auto long16 = PacketWriter(6).Str16(c.bytes).Take();
        at = 1;
        EXPECT_EQ(Wire::Str16(P(long16), at), c.lossy) << c.bytes;
    }
}

// The range may touch the end but not pass it: start 1 with length 3 would end at 4 in a packet of
// 3. Start 3 with length 0 is an empty text, while start 4 fails although nothing would be read,
// so the start is checked as well as the end.
TEST(WireUtf8, DecodeRangeOutsideThePacketFails) {
    const auto b = Bytes("abc");
    EXPECT_EQ(Wire::Decode(P(b), 1, 2), "bc");
    EXPECT_FALSE(Wire::Decode(P(b), 1, 3));
    EXPECT_FALSE(Wire::Decode(P(b), 4, 0));
    EXPECT_EQ(Wire::Decode(P(b), 3, 0), "");
}

// Counts and cuts go by characters, not bytes: two Cyrillic letters are four bytes. A byte that is
// not valid UTF-8 counts as one character, and asking for more characters than there are returns
// the whole text.
TEST(WireUtf8, CharactersAndCuts) {
    EXPECT_EQ(plat::utf8::Chars("абв"), 3u);
    EXPECT_EQ(plat::utf8::Chars("a\xFF"
                                "b"),
              3u);
    EXPECT_EQ(plat::utf8::FirstChars("абвгд", 2), "аб");
    EXPECT_EQ(plat::utf8::FirstChars("аб", 5), "аб");
}

// Whitespace around the number and one sign are accepted, then only digits up to the end.
// Everything else, including a number outside int32, gives 0, so a caller cannot tell a bad text
// from a real zero.
TEST(Wire, ParseInt) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"  -17 ", -17},
        {"+5", 5},
        {"\t7\r\n", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"+-1", 0},
        {"12a", 0},
        {"1 2", 0},
        {"0x10", 0},
        {"1.5", 0},
        {"٣", 0},  // only ASCII digits
    };
    for (const auto& c : cases) EXPECT_EQ(Wire::ParseInt(c.text), c.value) << '"' << c.text << '"';
}

// ---- probe helpers ---------------------------------------------------------------------------------

TEST(WireProbe, FindJson) {
    // The field at is the offset of the opening bracket in the whole packet, opcode included; -1
    // means that nothing must be found. In the case with the rejected candidate, {x} takes offsets
    // 1-3 and a space 4, so the answer is 5.
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        uint8_t open, close;
        int at;
        std::string text;
    };
    // Joins raw bytes, a text and more raw bytes, so that a case can put stray brackets or binary
    // data right after the JSON and check that the search stops at the matching bracket.
    auto with = [](std::initializer_list<int> head, std::string_view body, std::initializer_list<int> tail) {
        auto v = Bytes(head);
        v.insert(v.end(), body.begin(), body.end());
        for (int b : tail) v.push_back(static_cast<uint8_t>(b));
        return v;
    };
    const std::vector<Case> cases = {
        {"followed by other bytes", with({40, 7, 0}, R"({"a":1,"b":"x"})", {0, 0xFF, '}'}), '{', '}', 3,
         R"({"a":1,"b":"x"})"},
        {"brace inside a string", with({40}, R"({"s":"}{","n":{"m":2}})", {}), '{', '}', 1,
         R"({"s":"}{","n":{"m":2}})"},
        {"escaped quote inside a string", with({40}, R"({"s":"a\"}b","k":1})", {9}), '{', '}', 1,
         R"({"s":"a\"}b","k":1})"},
        {"short candidate rejected, next start wins", with({40}, R"({x} {"key":"value"})", {}), '{', '}', 5,
         R"({"key":"value"})"},
        {"array", with({40, 1}, R"(["alpha","beta"])", {}), '[', ']', 2, R"(["alpha","beta"])"},
        {"unclosed", with({40}, R"({"key":"value")", {}), '{', '}', -1, ""},
        {"no quote", with({40}, "{12345678}", {}), '{', '}', -1, ""},
        {"control character", with({40}, "{\"a\":\x01\"bcdef\"}", {}), '{', '}', -1, ""},
        {"invalid UTF-8 inside", with({40}, "{\"a\":\"\xFF\xFE\",\"b\":1}", {}), '{', '}', -1, ""},
        {"the opcode byte is not a start", with({'{'}, R"("abcdefgh":1})", {}), '{', '}', -1, ""},
        {"inner object when the outer one is broken", with({40}, "{\x01 {\"inner\":true}", {}), '{', '}', 4,
         R"({"inner":true})"},
    };
    for (const auto& c : cases) {
        const auto found = Wire::FindJson(P(c.packet), c.open, c.close);
        if (c.at < 0) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        // Has to be an ASSERT, because the next lines dereference the result.
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->at, c.at) << c.name;
        EXPECT_EQ(found->text, c.text) << c.name;
    }
}

// The search as first written: every start rescanned to its end. Quadratic, so only for small
// packets here; the real one must find exactly what this finds.
std::optional<TextAt> FindJsonByRescanning(Packet p, uint8_t open, uint8_t close) {
    const size_t n = p.size();
    // Starts at 1, since byte 0 is the opcode and may happen to equal the opening bracket.
    for (size_t s = 1; s < n; ++s) {
        if (p[s] != open) continue;
        int depth = 0;
        bool inString = false, escape = false;
        // Begins at the opening bracket itself, so depth becomes 1 on the first step and cannot
        // fall below zero before the matching bracket ends the loop.
        for (size_t c = s; c < n; ++c) {
            const uint8_t b = p[c];
            // Must come before the other checks: the byte after a backslash is skipped whatever it
            // is, so an escaped quote does not end the string.
            if (escape) {
                escape = false;
                continue;
            }
            // Brackets inside a string do not count. In {"s":"}{"} only the first and the last
            // bracket change the depth.
            if (inString) {
                if (b == '\\') {
                    escape = true;
                } else if (b == '"') {
                    inString = false;
                }
                continue;
            }
            if (b == '"') {
                inString = true;
            } else if (b == open) {
                ++depth;
            } else if (b == close && --depth == 0) {
                // Both brackets belong to the text, hence the + 1. When the candidate is not valid
                // UTF-8 or does not look like JSON, the scan of this start ends and the next
                // opening bracket is tried, which may lie inside the rejected text.
                auto text = Wire::Decode(p, s, c - s + 1);
                if (text && Wire::LooksLikeJson(*text)) return TextAt{static_cast<int>(s), std::move(*text)};
                break;
            }
        }
    }
    return std::nullopt;
}

// Random packets over the bytes that matter (brackets of both kinds, quotes, backslashes, a
// control byte, the pieces of valid and broken UTF-8, plain letters), compared with the rescan.
TEST(WireProbe, FindJsonFindsWhatRescanningFinds) {
    // Sixteen entries with the quote listed twice, so that strings open and close more often. D0
    // B0 in this order is one Cyrillic letter; either byte alone, and FF anywhere, makes the text
    // invalid.
    const uint8_t alphabet[] = {'{', '}', '[', ']', '"', '"', '\\', 'a', 'b', ':', ',', 0x01, '\t', 0xD0, 0xB0, 0xFF};
    // A xorshift generator with a fixed seed, so every run tests the same packets. The seed must
    // not be zero, because zero would stay zero for ever.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int found = 0;
    for (int round = 0; round < 100000; ++round) {
        // From 1 to 48 bytes, so there is always an opcode byte, and the limit of 64 given to Hex
        // below shows a failing packet in full.
        std::vector<uint8_t> bytes(1 + next() % 48);
        for (auto& b : bytes) b = alphabet[next() % sizeof alphabet];
        for (const auto& [open, close] : {std::pair<uint8_t, uint8_t>{'{', '}'}, {'[', ']'}}) {
            const auto want = FindJsonByRescanning(P(bytes), open, close);
            const auto got = Wire::FindJson(P(bytes), open, close);
            // First both must agree on whether there is a text; only then are offset and content
            // compared, so neither empty result is dereferenced.
            ASSERT_EQ(static_cast<bool>(got), static_cast<bool>(want)) << Wire::Hex(P(bytes), 64);
            if (!want) continue;
            ++found;
            ASSERT_EQ(got->at, want->at) << Wire::Hex(P(bytes), 64);
            ASSERT_EQ(got->text, want->text) << Wire::Hex(P(bytes), 64);
        }
    }
    // Without this the test could pass with both searches finding nothing in every round.
    EXPECT_GT(found, 500);  // the alphabet does make JSON-looking texts
}

// A text is found only when its two-byte length reaches exactly to the end of the packet. The
// expected offset is that of the length, not of the first letter: after the head {50, 1, 2} it is
// 3.
TEST(WireProbe, FindStr16) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        int at;
        std::string text;
    };
    auto framed = [](std::initializer_list<int> head, std::string_view s) {
        auto v = Bytes(head);
        v.push_back(static_cast<uint8_t>(s.size()));
        v.push_back(static_cast<uint8_t>(s.size() >> 8));
        v.insert(v.end(), s.begin(), s.end());
        return v;
    };
    auto longer = framed({50, 1}, "hello there");
    longer.push_back('!');  // the text no longer runs to the end
    auto lying = framed({50}, "hello there");
    // Index 1 is the low byte of the length, as the head is one byte long: 11 becomes 12 while 11
    // bytes follow.
    lying[1] += 1;  // the length says one byte more than there is
    // The case with the non-printable first byte has one control character in 27, which the ratio
    // would allow, so it is refused for the first byte alone. The next case has two in 38, more
    // than one in twenty; the accepted one has exactly one in 20.
    const std::vector<Case> cases = {
        {"runs to the end", framed({50, 1, 2}, "Капитан Смит"), -1, ""},  // first byte must be ASCII
        {"ASCII first", framed({50, 1, 2}, "Smith, капитан"), 3, "Smith, капитан"},
        {"right after the opcode", framed({50}, "ab"), 1, "ab"},
        {"one byte is too short", framed({50}, "a"), -1, ""},
        {"does not run to the end", longer, -1, ""},
        {"length passes the end", lying, -1, ""},
        {"non-printable first byte",
         framed({50},
                "\x01"
                "abcdefghijklmnopqrstuvwxyz"),
         -1, ""},
        {"too many control characters",
         framed({50},
                "ab\x01\x02"
                "cdefghijklmnopqrstuvwxyz0123456789"),
         -1, ""},
        {"one control in twenty", framed({50}, "abcdefghij\x01klmnopqrs"), 1, "abcdefghij\x01klmnopqrs"},
        {"invalid UTF-8", framed({50}, "abc\xFF"), -1, ""},
        {"empty packet", {}, -1, ""},
    };
    for (const auto& c : cases) {
        const auto found = Wire::FindStr16(P(c.packet));
        if (c.at < 0) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->at, c.at) << c.name;
        EXPECT_EQ(found->text, c.text) << c.name;
    }
}

TEST(WireProbe, FindTextPrefersObjectThenArrayThenStr16) {
    // The array comes first in the packet, yet the object must win: the order of preference is by
    // kind, not by offset.
    const auto both = PacketWriter(60).Str16(R"(["first","x"] {"second":"y"})").Take();
    auto found = Wire::FindText(P(both));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, R"({"second":"y"})");

    const auto array = PacketWriter(60).Str16(R"(["first","x"])").Take();
    found = Wire::FindText(P(array));
    ASSERT_TRUE(found);
    // Offset 3 is the bracket, after the opcode and the two length bytes. A result from the Str16
    // search would have been 1, so this also shows which search answered.
    EXPECT_EQ(found->at, 3);

    const auto plain = PacketWriter(60).U8(1).Str16("just words here").Take();
    found = Wire::FindText(P(plain));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->at, 2);
    EXPECT_EQ(found->text, "just words here");

    EXPECT_FALSE(Wire::FindText(P(Bytes({60, 1, 2, 3}))));
}

TEST(WireProbe, LooksLikeJsonAndPrintableCountCharacters) {
    // 8 bytes but 5 characters: too short.
    EXPECT_FALSE(Wire::LooksLikeJson("\"абв\""));
    EXPECT_TRUE(Wire::LooksLikeJson("\"абвгде\""));
    EXPECT_FALSE(Wire::LooksLikeJson("abcdefgh"));  // no quote
    // Nine characters with quotes, so only the 0x1F can be the reason for the refusal. The tab, CR
    // and LF in the next check are allowed.
    EXPECT_FALSE(
        Wire::LooksLikeJson("\"abc\x1F"
                            "efg\""));  // control character
    EXPECT_TRUE(Wire::LooksLikeJson("{\"a\":\t\r\n1}"));

    // One control character needs at least 20 characters in all.
    EXPECT_TRUE(Wire::Printable("\x01" + std::string(19, 'a')));
    EXPECT_FALSE(Wire::Printable("\x01" + std::string(18, 'a')));
    std::string cyr18 = "\x01";
    for (int i = 0; i < 18; ++i) cyr18 += "ж";  // 37 bytes, 19 characters
    // Counted in bytes this would pass, as 37 is more than 20; in characters it is one short, and
    // one more letter makes it enough.
    EXPECT_FALSE(Wire::Printable(cyr18));
    EXPECT_TRUE(Wire::Printable(cyr18 + "ж"));
    EXPECT_TRUE(Wire::Printable(""));
    EXPECT_TRUE(Wire::Printable("\t\n\r"));
}

// The limit counts bytes, not characters of output. Every byte printed is followed by a space, and
// the ellipsis appears only when something was left out, so a limit equal to the size adds none.
TEST(WireProbe, Hex) {
    const auto b = Bytes({0x01, 0xAB, 0xFF});
    EXPECT_EQ(Wire::Hex(P(b), 48), "01 AB FF ");
    EXPECT_EQ(Wire::Hex(P(b), 3), "01 AB FF ");
    EXPECT_EQ(Wire::Hex(P(b), 2), "01 AB …");
    EXPECT_EQ(Wire::Hex(P(b), 0), "…");
    EXPECT_EQ(Wire::Hex(Packet(), 48), "");
}

// ---- writer ----------------------------------------------------------------------------------------

TEST(PacketWriter, Layout) {
    // U16 keeps the low 16 bits: 0x1FFFE is written as FE FF.
    EXPECT_EQ(PacketWriter(24).U8(2).U16(0x1FFFE).U16(7).Take(), Bytes({24, 2, 0xFE, 0xFF, 7, 0}));
    EXPECT_EQ(PacketWriter(35).I32(-1000).Take(), Bytes({35, 0x18, 0xFC, 0xFF, 0xFF}));
    EXPECT_EQ(PacketWriter(1).I8(-100).I16(-2).Take(), Bytes({1, 0x9C, 0xFE, 0xFF}));
    EXPECT_EQ(PacketWriter(1).F32(1.0f).U32(0x04030201).Take(), Bytes({1, 0, 0, 0x80, 0x3F, 1, 2, 3, 4}));
    // The length counts bytes, not letters: two Cyrillic letters give 4.
    EXPECT_EQ(PacketWriter(2).Str("да").Take(), Bytes({2, 4, 0xD0, 0xB4, 0xD0, 0xB0}));
    EXPECT_EQ(PacketWriter(2).Str16("ok").Take(), Bytes({2, 2, 0, 'o', 'k'}));
    // A writer made without an opcode starts empty, and Bytes appends the data as it is, with no
    // length before it.
    EXPECT_EQ(PacketWriter().Bytes(Bytes({5, 6})).size(), 2u);
}

// A one-byte length allows 255 bytes, but each letter here takes two, so the cut falls at 254,
// which is 127 letters. The length byte must match the shortened text, or the reader would run
// past the end. For Str16 the limit is 65535, reached in full because each x is one byte.
TEST(PacketWriter, OverlongTextsAreCutAtACharacterBoundary) {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "ж";  // 300 bytes
    const auto b = PacketWriter(2).Str(s).Take();
    ASSERT_EQ(b[1], 254);  // 255 would split a letter
    ASSERT_EQ(b.size(), 2u + 254u);
    size_t at = 1;
    const std::string back = Wire::Str(P(b), at);
    EXPECT_TRUE(Wire::ValidUtf8(back));
    EXPECT_EQ(plat::utf8::Chars(back), 127u);

    const std::string big(70000, 'x');
    const auto b16 = PacketWriter(2).Str16(big).Take();
    at = 1;
    EXPECT_EQ(Wire::Str16(P(b16), at).size(), 65535u);
    EXPECT_EQ(at, b16.size());
}

// Goes through all 65536 values, so rounding in the writer has to undo the reader's scaling each
// time; plain truncation could land one lower wherever the float falls just under the whole
// number.
TEST(PacketWriter, AngleRoundTripsEveryWireValue) {
    for (int v = 0; v <= 65535; ++v) {
        const auto b = Bytes({v & 0xFF, v >> 8});
        size_t at = 0;
        const float radians = Wire::Angle(P(b), at);
        const auto w = PacketWriter().Angle(radians).Take();
        const int back = w[0] | (w[1] << 8);
        ASSERT_EQ(back, v == 65535 ? 0 : v) << v;  // 2π is written as 0, the same direction
    }
    struct Case {
        float radians;
        // Angles outside one turn are wrapped first: -π/2 becomes 3π/2, that is 0.75 * 65535 =
        // 49151.25, and 5π becomes π, or 32767.5. The tolerance of 1 covers rounding either way.
        // NaN and infinity have no direction and give 0; converting them straight to an integer
        // would be undefined.
        int v;
    } cases[] = {{-Wire::kPi / 2, 49151}, {Wire::kPi * 5, 32768}, {NAN, 0}, {INFINITY, 0}};
    for (const auto& c : cases) {
        const auto w = PacketWriter().Angle(c.radians).Take();
        EXPECT_NEAR(w[0] | (w[1] << 8), c.v, 1) << c.radians;
    }
}
