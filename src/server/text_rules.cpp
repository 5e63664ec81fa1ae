/*
 * Text is read one code point at a time through plat::utf8::Next, and small inclusive range tables
 * sort each point into control, bidi or invisible. StripControls repairs and goes on, CheckName
 * stops at the first fault, and FaultWords puts that fault into words. Each loop moves on by
 * step.len, so it ends only if Next reports a non-zero length for broken input too.
 */
#include "server/text_rules.h"

#include "platform/utf8.h"

namespace server::TextRules {

namespace {

struct Range {
    char32_t from, to;
};

// Both ends of a range count, so a single character is written with equal ends. The scan is
// linear, and the order of the ranges doesn't matter.
bool In(char32_t c, std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (c >= r.from && c <= r.to) return true;
    return false;
}

}  // namespace

bool IsControl(char32_t c) {
    return plat::utf8::IsControl(c);
}

bool IsBidiControl(char32_t c) {
    return In(c, {{0x061C, 0x061C}, {0x200E, 0x200F}, {0x202A, 0x202E}, {0x2066, 0x2069}});
}

// U+200E–U+200F and U+2066–U+2069 fall in gaps between these ranges because IsBidiControl holds
// them; a check for hidden characters needs both functions.
bool IsInvisible(char32_t c) {
    return In(c, {
                     {0x00AD, 0x00AD},    // soft hyphen
                     {0x034F, 0x034F},    // combining grapheme joiner
                     {0x115F, 0x1160},    // Hangul fillers: drawn blank
                     {0x17B4, 0x17B5},    // Khmer inherent vowels
                     {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
                     {0x200B, 0x200D},    // zero-width space, non-joiner, joiner
                     {0x2060, 0x2065},    // word joiner, invisible operators
                     {0x206A, 0x206F},    // deprecated format characters
                     {0x3164, 0x3164},    // Hangul filler
                     {0xFE00, 0xFE0F},    // variation selectors
                     {0xFEFF, 0xFEFF},    // zero-width no-break space (byte order mark)
                     {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
                     {0xFFF9, 0xFFFB},    // interlinear annotation
                     {0x1D173, 0x1D17A},  // musical formatting
                     {0xE0000, 0xE007F},  // tag characters
                     {0xE0100, 0xE01EF},  // variation selectors supplement
                 });
}

// Each control character gets its own `with`: "a\r\nb" with a space becomes "a", two spaces, "b".
// Bidi and invisible characters pass through.
std::string StripControls(std::string_view text, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto step = plat::utf8::Next(text, i);
        if (!step.ok) {
            out += "\xEF\xBF\xBD";
        } else if (IsControl(step.cp)) {
            out += with;
        } else {
            out.append(text.substr(i, step.len));
        }
        i += step.len;
    }
    return out;
}

// An empty name gives None. step.cp is looked at only once step.ok holds.
NameFault CheckName(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        const auto step = plat::utf8::Next(name, i);
        if (!step.ok) return NameFault::BadUtf8;
        if (IsControl(step.cp)) return NameFault::Control;
        if (IsBidiControl(step.cp)) return NameFault::Bidi;
        if (IsInvisible(step.cp)) return NameFault::Invisible;
        i += step.len;
    }
    return NameFault::None;
}

const char* FaultWords(NameFault fault) {
    switch (fault) {
        case NameFault::None:
            return "";
        case NameFault::BadUtf8:
            return "испорченные знаки";
        case NameFault::Control:
            return "управляющие знаки";
        case NameFault::Bidi:
            return "знаки смены направления письма";
        case NameFault::Invisible:
            return "невидимые знаки";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto step = plat::utf8::Next(text, i);
        char32_t c = step.cp;
        if (!step.ok) {
            out.append(text.substr(i, step.len));
            i += step.len;
            continue;
        }
        // А–Я lie 0x20 below а–я, while U+0400–U+040F lie 0x50 below theirs: Ё U+0401 becomes ё
        // U+0451. Other letters stay as they are, and broken bytes were copied unchanged above.
        if (c >= 'A' && c <= 'Z')
            c += 32;
        else if (c >= 0x410 && c <= 0x42F)
            c += 0x20;
        else if (c >= 0x400 && c <= 0x40F)
            c += 0x50;
        plat::utf8::Append(out, c);
        i += step.len;
    }
    return out;
}

}  // namespace server::TextRules
