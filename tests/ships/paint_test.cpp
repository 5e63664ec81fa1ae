// Paint codes: reading a character, packing, and cleaning whatever the server relays.
#include "ships/paint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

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

TEST(PaintCode, TheSchemeOfTheExampleCode) {
    // A white hull, tar-black deck, ochre port lids, unpainted trim, gold masts, plain sails, the cross.
    const std::string code = "5130a02";
    const char* colours[] = {"Белёный", "Смоляной", "Охра", nullptr, "Золотой", nullptr};
    for (int part = 0; part < Paint::Parts; ++part) {
        const int c = Paint::At(code, part);
        if (!colours[part]) {
            EXPECT_EQ(c, 0) << part;
            continue;
        }
        ASSERT_GE(c, 1) << part;
        EXPECT_EQ(Paint::ColorNames[static_cast<size_t>(c - 1)], colours[part]) << part;
    }
    EXPECT_EQ(Paint::PatternNames[static_cast<size_t>(Paint::PatternOf(code))], "Крест");
    EXPECT_EQ(Paint::ColorRgb[4], glm::vec3(0.92f, 0.91f, 0.87f));
    EXPECT_EQ(Paint::Pack({-3, 12}, 9), "0a00005");
    EXPECT_EQ(Paint::Pack({}, 0), Paint::None);
    EXPECT_EQ(Paint::At("12", 5), 0);
    EXPECT_EQ(Paint::PatternOf(std::string_view{}), 0);
    EXPECT_EQ(Paint::PartNames[Paint::Trim], "Обводка");
    EXPECT_EQ(Paint::PartHints[Paint::Sail], "полотнища парусов");
    const std::pair<int, std::string> sails[] = {
        {0, "sail"}, {1, "sail_1"}, {5, "sail_5"}, {6, "sail"}, {-1, "sail"}};
    for (const auto& [p, name] : sails) EXPECT_EQ(Paint::SailTexture(p), name) << p;
}

TEST(PaintCost, AreasAndPricesOfTheSloop) {
    struct Case {
        int part;
        float area;
        int cost;
    } cases[] = {{Paint::Hull, 81.6f, 208},
                 {Paint::Deck, 90, 208},
                 {Paint::Port, 6.4f, 208},
                 {Paint::Trim, 9.6f, 208},
                 {Paint::Mast, 18.96f, 208},
                 {Paint::Sail, 133.2f, 416},
                 {6, 0, 0},
                 {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Paint::Area(0, c.part), c.area, 1e-3f) << c.part;
        EXPECT_EQ(Paint::PartCost(0, c.part), c.cost) << c.part;
    }
    EXPECT_EQ(Paint::Area(6, Paint::Hull), 0);  // no such class
    EXPECT_EQ(Paint::Area(-1, Paint::Hull), 0);
    // The ship of the line: 60 × 15 hull, 40 guns a side, three masts.
    EXPECT_NEAR(Paint::Area(5, Paint::Port), 64, 1e-3f);
    EXPECT_EQ(Paint::PartCost(5, Paint::Sail), static_cast<int>(std::ceil(60 * 15 * 1.11f * 3 / 125)) * 208);
}

TEST(PaintCost, RepaintsPayForWhatChanges) {
    const struct {
        const char *from, *to;
        int cost;
    } cases[] = {
        {"0000000", "0000000", 0},
        {"0000000", "1111112", 208 * 5 + 416 + 416},  // every part, and the pattern once more
        {"1111112", "1111112", 0},
        {"5130a02", "5130a03", 416},  // only the pattern
        {"5130a02", "6130a02", 208},  // only the hull
        {"", "0000000", 0},           // codes are cleaned first
        {"ZZZZZZZ", "", 0},
        {"0000001", "0000100", 208 + 416},
    };
    for (const auto& c : cases) EXPECT_EQ(Paint::Cost(0, c.from, c.to), c.cost) << c.from << " → " << c.to;

    // The server's longer tables are read as they stand.
    const auto saved = std::make_tuple(Paint::Length, Paint::Beam, Paint::Masts, Paint::GunsPerSide);
    Paint::Length.push_back(100);
    Paint::Beam.push_back(20);
    Paint::Masts.push_back(4);
    Paint::GunsPerSide.push_back(50);
    EXPECT_NEAR(Paint::Area(6, Paint::Hull), 2000 * 0.68f, 1e-2f);
    EXPECT_EQ(Paint::PartCost(6, Paint::Hull), 11 * 208);
    std::tie(Paint::Length, Paint::Beam, Paint::Masts, Paint::GunsPerSide) = saved;
}
