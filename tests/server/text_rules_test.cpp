// What the server takes of players' texts: control characters stripped from what it relays, names
// with direction overrides or invisible characters refused, broken UTF-8 handled soundly.
#include <gtest/gtest.h>

#include <string>

#include "server/shell_fixture.h"
#include "server/text_rules.h"

namespace {

using server::TextRules::CheckName;
using server::TextRules::NameFault;
using server::TextRules::StripControls;

TEST(TextRules, StripControlsKeepsEverythingElse) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\x80b"
    // would be read as one number, while "\x80" "b" ends the escape. The NUL case passes its
    // length, 3, since a plain literal would stop at the zero byte. Broken input is replaced, not
    // removed: each bad byte in these cases becomes one U+FFFD (EF BF BD), so the overlong pair C0
    // 80 gives two. Of an escape sequence only the control bytes go, and its printable rest stays
    // as text.
    const Case cases[] = {
        {"plain", "Привет, море!", "Привет, море!"},
        {"line feed and carriage return", "a\nb\r\nc", "abc"},
        {"escape sequence", "\x1b[2J\x1b]0;title\x07ok", "[2J]0;titleok"},
        {"NUL inside", std::string("a\0b", 3), "ab"},
        {"tab and DEL", "a\tb\x7f", "ab"},
        {"C1 controls U+0080 and U+009B (CSI)",
         "a\xC2\x80"
         "b\xC2\x9B"
         "c",
         "abc"},
        {"U+00A0 is not a control",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"a stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"a truncated sequence at the end", "ok\xD0", "ok\xEF\xBF\xBD"},
        {"an overlong NUL is no way round", "a\xC0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"bidi and invisible characters stay in lines",
         "a\xE2\x80\xAE"
         "b\xE2\x80\x8B",
         "a\xE2\x80\xAE"
         "b\xE2\x80\x8B"},
    };
    for (const Case& c : cases) EXPECT_EQ(StripControls(c.in), c.out) << c.name;
    // The second argument is put in place of each stripped control, at the end of the text too:
    // the line feed and the final escape each become a space.
    EXPECT_EQ(StripControls("one\ntwo\x1b", " "), "one two ");
}

// CheckName gives a single fault for a whole name, so each row hides one kind of character and
// expects the class it falls in.
TEST(TextRules, NamesWithHiddenCharactersAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        NameFault fault;
    };
    // Neighbouring code points can fall in different classes: U+200D is Invisible but U+200E is
    // Bidi, and U+2064 is Invisible but U+2066 is Bidi. An empty name has no fault here. The
    // surrogate row has the shape of a three-byte sequence, but UTF-8 forbids the code point it
    // encodes, so it counts as broken. The U+E0100 and U+E0041 rows cover four-byte sequences.
    // "Flint" stands in a literal of its own after an escape because F is a hex digit.
    const Case cases[] = {
        {"Cyrillic", "Капитан Флинт", NameFault::None},
        {"Latin with digits", "Flint_07", NameFault::None},
        {"accents", "Müller-Ñúñez", NameFault::None},
        {"CJK", "船長", NameFault::None},
        {"empty", "", NameFault::None},
        {"line feed", "Flint\nSilver", NameFault::Control},
        {"U+0001, the names record's separator",
         "a\x01"
         "b",
         NameFault::Control},
        {"C1 control", "Flint\xC2\x85", NameFault::Control},
        {"DEL", "Flint\x7f", NameFault::Control},
        {"broken UTF-8", "Flint\xFF", NameFault::BadUtf8},
        {"surrogate", "a\xED\xA0\x80", NameFault::BadUtf8},
        {"LRM U+200E",
         "\xE2\x80\x8E"
         "Flint",
         NameFault::Bidi},
        {"RLM U+200F", "Flint\xE2\x80\x8F", NameFault::Bidi},
        {"LRE U+202A",
         "\xE2\x80\xAA"
         "Flint",
         NameFault::Bidi},
        {"RLO U+202E", "Fl\xE2\x80\xAEtnil", NameFault::Bidi},
        {"LRI U+2066",
         "\xE2\x81\xA6"
         "Flint",
         NameFault::Bidi},
        {"PDI U+2069", "Flint\xE2\x81\xA9", NameFault::Bidi},
        {"Arabic letter mark U+061C", "Flint\xD8\x9C", NameFault::Bidi},
        {"zero-width space U+200B", "Fl\xE2\x80\x8Bint", NameFault::Invisible},
        {"zero-width joiner U+200D", "Flint\xE2\x80\x8D", NameFault::Invisible},
        {"word joiner U+2060", "Fl\xE2\x81\xA0int", NameFault::Invisible},
        {"invisible plus U+2064", "Flint\xE2\x81\xA4", NameFault::Invisible},
        {"byte order mark U+FEFF",
         "\xEF\xBB\xBF"
         "Flint",
         NameFault::Invisible},
        {"soft hyphen U+00AD", "Fl\xC2\xADint", NameFault::Invisible},
        {"Mongolian vowel separator U+180E", "Flint\xE1\xA0\x8E", NameFault::Invisible},
        {"combining grapheme joiner U+034F", "Flint\xCD\x8F", NameFault::Invisible},
        {"variation selector U+FE0F", "Flint\xEF\xB8\x8F", NameFault::Invisible},
        {"variation selector U+E0100", "Flint\xF3\xA0\x84\x80", NameFault::Invisible},
        {"tag character U+E0041", "Flint\xF3\xA0\x81\x81", NameFault::Invisible},
        {"Hangul filler U+3164", "\xE3\x85\xA4", NameFault::Invisible},
    };
    // The row's name is printed on failure, as the characters in question would not show in the
    // output.
    for (const Case& c : cases) EXPECT_EQ(CheckName(c.text), c.fault) << c.name;
}

using RegisterNames = stest::ShellTest;

// Registration refuses a captain name that could pass for another's; the same name without the
// hidden character is taken.
TEST_F(RegisterNames, HiddenCharactersInACaptainNameAreRefused) {
    const std::pair<const char*, std::string> refused[] = {
        {"right-to-left override", "Флинт\xE2\x80\xAE"},
        {"zero-width space", "Фл\xE2\x80\x8Bинт"},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "Флинт"},
        {"line feed", "Флинт\nСильвер"},
    };
    // Numbers the logins hidden0 to hidden3. With a fresh login and address each time, a refusal
    // cannot come from a duplicate of an earlier attempt.
    int n = 0;
    for (const auto& [what, nick] : refused) {
        int status = 0;
        const std::string login = "hidden" + std::to_string(n++);
        const auto reply = Register(login, "secret-pass", nick, login + "@example.org", &status);
        EXPECT_EQ(status, 400) << what;
        // The default is the opposite of what is expected, so a reply without the field fails as
        // well. In the check after it, rfind with position 0 can match only at the very start,
        // which makes it a prefix test.
        EXPECT_EQ(reply.value("ok", true), false) << what;
        // The refusal says what is wrong: the length is right.
        EXPECT_EQ(reply.value("error", "").rfind("Имя капитана не принято: в нём ", 0), 0u) << reply;
    }
    // This is the first refused name without its override character, so the visible letters alone
    // are shown to be acceptable. Here the default is false, and a missing field again counts as
    // failure.
    const auto ok = Register("plain", "secret-pass", "Флинт", "plain@example.org");
    EXPECT_EQ(ok.value("ok", false), true) << ok;
}

}  // namespace
