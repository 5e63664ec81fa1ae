// Every character the client can show must be in the font atlas: the texts of the sources are
// scanned, so a screen text with a new symbol fails here until the atlas covers it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/gui_backend.h"
#include "platform/gui_fonts.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using plat::gui::detail::MissingGlyphs;

namespace {

// Appends one code point as one to four bytes. The lead byte carries the top bits and each
// following byte six more: U+0410 gives D0 90, U+2014 gives E2 80 94 and U+1F37B gives F0 9F 8D
// BB.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The string literals of a C++ source ("…", u8"…", L"…", R"d(…)d" and friends) with their escapes
// decoded into UTF-8 bytes; comments and character literals are skipped.
std::vector<std::string> StringLiterals(const std::string& src) {
    std::vector<std::string> out;
    const size_t n = src.size();
    // The cast matters: where char is signed, UTF-8 bytes are negative, and isalnum is undefined
    // for such values.
    auto identChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Each pass starts outside comments and literals, and every branch either moves i forward or
    // leaves the loop. Comments and character literals are tested before the quote, so a quote
    // inside them does not open a string.
    for (size_t i = 0; i < n;) {
        const char c = src[i];
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            i = src.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
            continue;
        }
        if (c == '\'') {  // a character literal (or a digit separator: skipping one char is harmless)
            // A backslash steps over two characters, so an escaped quote does not end the literal
            // early. The scan also stops at the line end.
            size_t j = i + 1;
            while (j < n && src[j] != '\'' && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        if (c != '"') {
            ++i;
            continue;
        }
        // The prefix right before the quote: R marks a raw string.
        size_t p = i;
        while (p > 0 && identChar(src[p - 1])) --p;
        // The loop has already passed the prefix as ordinary characters, so it is recovered by
        // walking back from the quote. The whole identifier is compared: in BAR"x" the prefix is
        // BAR, which ends in R but does not make a raw string.
        const std::string prefix = src.substr(p, i - p);
        const bool raw =
            !prefix.empty() && prefix.back() == 'R' &&
            (prefix == "R" || prefix == "u8R" || prefix == "LR" || prefix == "uR" || prefix == "UR");
        std::string text;
        if (raw) {
            const size_t open = src.find('(', i + 1);
            if (open == std::string::npos) break;
            // For R"d(abc)d" the text between quote and parenthesis is d, so the end mark is )d"
            // and anything before it, quotes and backslashes included, is taken as it stands.
            const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
            const size_t end = src.find(close, open + 1);
            // A raw string without its end mark stops the scan; the literals found so far are
            // still returned.
            if (end == std::string::npos) break;
            out.push_back(src.substr(open + 1, end - open - 1));
            i = end + close.size();
            continue;
        }
        size_t j = i + 1;
        while (j < n && src[j] != '"' && src[j] != '\n') {
            // A backslash that is the very last character of the source has nothing to escape and
            // is kept as text, which also keeps the read of src[j + 1] in range.
            if (src[j] != '\\' || j + 1 >= n) {
                text += src[j++];
                continue;
            }
            const char e = src[j + 1];
            // j now stands behind the escape letter; the numeric cases below read their remaining
            // digits from there.
            j += 2;
            switch (e) {
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7': {
                    // An octal escape has at most three digits: the first is already in e, the
                    // loop takes up to two more. For \101 v goes 1, 8, 65, which is the letter A.
                    uint32_t v = e - '0';
                    for (int k = 0; k < 2 && j < n && src[j] >= '0' && src[j] <= '7'; ++k)
                        v = v * 8 + (src[j++] - '0');
                    text += char(v);
                    break;
                }
                case 'x': {
                    uint32_t v = 0;
                    // Unlike octal, a hex escape runs on for as long as hex digits follow. For
                    // \xe2 v becomes 14 and then 14 * 16 + 2 = 226.
                    while (j < n && std::isxdigit(static_cast<unsigned char>(src[j]))) {
                        v = v * 16 + std::stoul(std::string(1, src[j++]), nullptr, 16);
                    }
                    text += char(v);  // a byte of a UTF-8 sequence written out
                    break;
                }
                case 'u':
                case 'U': {
                    const int len = e == 'u' ? 4 : 8;
                    const uint32_t v = std::stoul(src.substr(j, len), nullptr, 16);
                    j += len;
                    AppendUtf8(text, v);
                    break;
                }
                default:
                    text += e;
                    break;
            }
        }
        // Adjacent literals are stored separately and not joined as the compiler would do. Empty
        // ones are stored too.
        out.push_back(text);
        i = j + 1;
    }
    return out;
}

// Makes U+2014 out of 0x2014. The cast to an integer makes the stream print a number.
std::string Hex(char32_t c) {
    std::ostringstream s;
    s << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(c);
    return s.str();
}

class FontAtlas : public ::testing::Test {
  protected:
    // Init() can succeed without the interface font, as the fallback test below shows, so the font
    // is checked separately. A failed ASSERT here keeps the test body from running, while
    // TearDown() still runs.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(plat::gui::detail::Init(error)) << error;
        ASSERT_TRUE(plat::gui::detail::InterfaceFontFound())
            << "the interface font is missing from " << plat::App::ResourceDir()
            << " (build the kordavea_resources target)";
    }
    void TearDown() override { plat::gui::detail::Shutdown(); }
};

}  // namespace

TEST(FontAtlasScanner, FindsLiteralsAndDecodesEscapes) {
    // The outer delimiter x lets the sample contain a raw string of its own, and keeps the escapes
    // undecoded so that the scanner has to decode them. Five literals are expected: the two
    // comments and the quote in the character literal do not count.
    const std::string src = R"x(
        // "не строка в комментарии ✗"
        /* "и здесь ✗" */
        char q = '"';
        auto a = "Залп"; auto b = u8"✦ " "\u2014\xe2\x80\xa6";
        auto c = R"d(сырая "строка" ⚓)d";
        auto d = "экранированная \"кавычка\" №";
    )x";
    const auto lits = StringLiterals(src);
    ASSERT_EQ(lits.size(), 5u);
    EXPECT_EQ(lits[0], "Залп");
    EXPECT_EQ(lits[1], "✦ ");
    EXPECT_EQ(lits[2], "—…");
    EXPECT_EQ(lits[3], "сырая \"строка\" ⚓");
    EXPECT_EQ(lits[4], "экранированная \"кавычка\" №");
}

TEST_F(FontAtlas, EveryCharacterInTheSourcesIsDrawable) {
    std::map<char32_t, std::string> missing;  // code point → first file using it
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KORDAVEA_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        ++files;
        for (const std::string& lit : StringLiterals(ss.str())) {
            // emplace keeps an existing entry, so a character used in several files is reported
            // once, with the first file the directory walk met.
            for (char32_t c : MissingGlyphs(lit)) missing.emplace(c, entry.path().string());
        }
    }
    // With a wrong folder nothing would be scanned and nothing would be missing; the file count
    // keeps such a run from passing.
    EXPECT_GT(files, 10);
    for (const auto& [c, file] : missing)
        ADD_FAILURE() << Hex(c) << " is not in the font atlas (used in " << file << ")";
}

TEST_F(FontAtlas, CoversTheInterfaceSymbolsAtEveryScale) {
    std::string cyrillic;
    // The range holds the 64 letters from А to я. Ё (U+0401) and ё (U+0451) lie outside it and are
    // added by hand.
    for (char32_t c = 0x410; c <= 0x44F; ++c) AppendUtf8(cyrillic, c);
    cyrillic += "Ёё";
    const std::string symbols = "— … « » № × ◀ ▶ ▲ ▼ ▸ › • ✦ ✔ ⚔ ⚖ 🍻 − ✓ ★ ⚓ ●";
    for (float scale : {1.0f, 1.35f, 2.6f}) {
        std::string error;
        ASSERT_TRUE(plat::gui::detail::BuildAtlas(scale, error)) << error;
        for (const std::string& text : {cyrillic, symbols}) {
            for (char32_t c : MissingGlyphs(text)) ADD_FAILURE() << Hex(c) << " missing at scale " << scale;
        }
    }
    // The check itself can fail: characters nobody put in the atlas are reported.
    EXPECT_EQ(MissingGlyphs("中 🦜 ok"), (std::vector<char32_t>{0x4E2D, 0x1F99C}));
}

TEST_F(FontAtlas, AstralGlyphIsDrawnIntoTheAtlas) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    using plat::gui::detail::MapText;
    using plat::gui::detail::NeedsMapping;
    // The mug's four bytes become the two bytes of U+0081, the low code point its glyph is stored
    // under. ImGui's character type has 16 bits by default, too few for U+1F37B.
    EXPECT_EQ(MapText("За 🍻!"), "За \xC2\x81!");
    EXPECT_EQ(MapText("без замен"), "без замен");
    // The replacement character and C1 controls show as the replacement's stand-in.
    EXPECT_TRUE(NeedsMapping("a\xEF\xBF\xBD" "b"));
    // The literal is split before b because b is a hex digit and would otherwise be read as part
    // of the \xBD escape.
    EXPECT_EQ(MapText("a\xEF\xBF\xBD" "b"), "a\xC2\x80" "b");
    EXPECT_TRUE(NeedsMapping("a\xC2\x85" "b"));
    EXPECT_EQ(MapText("a\xC2\x85" "b"), "a\xC2\x80" "b");
    // None of these needs mapping: ÿ is U+00FF, just above the C1 controls, and EF BF is merely
    // the beginning of the replacement character's three bytes.
    EXPECT_FALSE(NeedsMapping("№ ✦ ÿ \xEF\xBF"));
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsAlpha8(&px, &w, &h);
    ASSERT_NE(px, nullptr);
    // A font's lookup table is indexed by code point, so a glyph stored at 0x1F37B would stretch
    // it to more than 127,000 entries.
    for (ImFont* font : atlas->Fonts) {
        // Every stand-in lies low, so the lookup tables stay short; a missing glyph and a broken
        // sequence draw the replacement.
        EXPECT_LT(font->IndexLookup.Size, 0x3000) << font->FontSize;
        EXPECT_EQ(font->FallbackChar, 0x80) << font->FontSize;
        // The variant without fallback returns null for an absent glyph; the plain lookup would
        // hand back the replacement and hide the gap.
        const ImFontGlyph* g = font->FindGlyphNoFallback(0x81);
        ASSERT_NE(g, nullptr);
        ASSERT_GT(g->AdvanceX, 0);
        // Some of its pixels are ink, and it stands on the line like the letters do.
        int ink = 0;
        // U and V are fractions of the texture, so multiplying by its size gives the glyph's pixel
        // box. The texture has one byte per pixel and rows of w bytes.
        for (int y = int(g->V0 * h); y < int(g->V1 * h); ++y) {
            for (int x = int(g->U0 * w); x < int(g->U1 * w); ++x) ink += px[y * w + x] > 0;
        }
        EXPECT_GT(ink, 20) << font->FontSize;
        const ImFontGlyph* letter = font->FindGlyphNoFallback(0x0411);  // Б
        ASSERT_NE(letter, nullptr);
        // Y grows downwards, so these two checks say that the vertical extents of the mug and the
        // letter overlap. The last one bounds how far it may hang down: at most 24 for a font size
        // of 20.
        EXPECT_LT(g->Y0, letter->Y1);
        EXPECT_GT(g->Y1, letter->Y0);
        EXPECT_LE(g->Y1, font->FontSize * 1.2f);
    }
}

TEST(FontAtlasFallback, MissingInterfaceFontWarnsAndFallsBack) {
    const fs::path empty = fs::temp_directory_path() / "kordavea-no-fonts";
    fs::create_directories(empty);
    const char* before = std::getenv("KORDAVEA_RESOURCES");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string saved = before ? before : "";
    setenv("KORDAVEA_RESOURCES", empty.c_str(), 1);
    std::vector<std::string> warnings;
    plat::log::SetSink([&](plat::log::Level level, const std::string& line) {
        if (level == plat::log::Level::Warn) warnings.push_back(line);
    });
    // Results are collected first and checked after the sink and the environment are restored. An
    // ASSERT that failed in between would leave the test at once and pass the changed settings on
    // to later tests.
    std::string error;
    const bool ok = plat::gui::detail::Init(error);
    const bool found = plat::gui::detail::InterfaceFontFound();
    const auto latin = MissingGlyphs("Score: 100");
    const auto cyrillic = MissingGlyphs("Залп");
    plat::gui::detail::BuildAtlas(1.5f, error);  // a rebuild does not warn again
    plat::gui::detail::Shutdown();
    plat::log::SetSink(nullptr);
    if (before)
        setenv("KORDAVEA_RESOURCES", saved.c_str(), 1);
    else
        unsetenv("KORDAVEA_RESOURCES");

    ASSERT_TRUE(ok) << error;
    EXPECT_FALSE(found);
    EXPECT_TRUE(latin.empty());
    // One entry for each of the four letters of the word: the fallback font has Latin but no
    // Cyrillic.
    EXPECT_EQ(cyrillic.size(), 4u);
    // The count also covers the rebuild at scale 1.5 above, and it guards the access to
    // warnings[0] below.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Не нашёл шрифт Fonts/NotoSans-Regular — подписи в браузере останутся без кириллицы");
}
