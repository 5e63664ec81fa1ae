// Paint codes and the per-class hull tables.
#include "ships/paint.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cmath>

#include "game/ship_tables.h"
#include "net/wire.h"

std::vector<float> Paint::Length = ShipTables::Length();
std::vector<float> Paint::Beam = ShipTables::Beam();
std::vector<int> Paint::Masts = ShipTables::Masts();
std::vector<int> Paint::GunsPerSide = ShipTables::GunsPerSide();

// Indexed by the part constants Hull to Sail, as are the hints below; the order must match the
// character order of a paint code.
const std::array<std::string, Paint::Parts> Paint::PartNames = {"Борт",    "Палуба", "Порты",
                                                                "Обводка", "Мачты",  "Паруса"};
const std::array<std::string, Paint::Parts> Paint::PartHints = {
    "обшивка борта выше воды",        "настил палубы и марсы", "крышки орудийных портов",
    "пояса, лжеборты, отделка кормы", "мачты и реи",           "полотнища парусов"};
const std::array<std::string, Paint::Colors> Paint::ColorNames = {
    "Смоляной", "Кровавый", "Охра",   "Песочный", "Белёный",
    "Медянка",  "Индиго",   "Винный", "Табачный", "Золотой"};
const std::array<glm::vec3, Paint::Colors> Paint::ColorRgb = {
    glm::vec3(0.11f, 0.1f, 0.1f),   glm::vec3(0.62f, 0.17f, 0.13f), glm::vec3(0.76f, 0.52f, 0.18f),
    glm::vec3(0.84f, 0.76f, 0.58f), glm::vec3(0.92f, 0.91f, 0.87f), glm::vec3(0.25f, 0.46f, 0.36f),
    glm::vec3(0.2f, 0.28f, 0.52f),  glm::vec3(0.4f, 0.16f, 0.26f),  glm::vec3(0.35f, 0.26f, 0.16f),
    glm::vec3(0.78f, 0.63f, 0.24f)};
// Indexed by the pattern itself, since entry 0 is no pattern; the colour tables above have no such
// entry.
const std::array<std::string, Paint::Patterns + 1> Paint::PatternNames = {
    "Без рисунка", "Полосы", "Крест", "Косой крест", "Роза ветров", "Череп"};

int Paint::At(std::string_view s, int part) {
    if (part < 0 || part > 6) return 0;
    // Walk code points so a stray multi-byte character takes one place, as it does on screen.
    const std::string_view first = plat::utf8::FirstChars(s, static_cast<size_t>(part) + 1);
    // The two prefixes differ by exactly the wanted character, and are equal when the code ends
    // before it.
    const std::string_view before = plat::utf8::FirstChars(s, static_cast<size_t>(part));
    if (first.size() == before.size()) return 0;  // the code is shorter than part + 1
    const std::string_view ch = first.substr(before.size());
    // A multi-byte character reads as 0 but still fills its place: in "1Ж3" part 1 is 0 and part 2
    // is 3.
    if (ch.size() != 1) return 0;
    const size_t at = Digits.find(ch[0]);
    // Can be as high as 35 for "z"; the limits of colours and patterns are applied in Pack, not
    // here.
    return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

std::string Paint::Pack(const std::vector<int>& parts, int pattern) {
    std::string out(Len, '0');
    for (int i = 0; i < Parts; ++i) {
        // A short list is filled up with 0, so the result has its full length whatever is passed.
        const int v = i < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(i)] : 0;
        out[static_cast<size_t>(i)] = Digits[static_cast<size_t>(std::clamp(v, 0, Colors))];
    }
    out[Parts] = Digits[static_cast<size_t>(std::clamp(pattern, 0, Patterns))];
    return out;
}

// Reads each place leniently and packs it again within limits: "3z" becomes "3a00000".
std::string Paint::Clean(std::string_view s) {
    std::vector<int> parts(Parts);
    for (int i = 0; i < Parts; ++i) parts[static_cast<size_t>(i)] = At(s, i);
    return Pack(parts, PatternOf(s));
}

std::string Paint::SailTexture(int pattern) {
    if (pattern >= 1 && pattern <= Patterns) return "sail_" + std::to_string(pattern);
    return "sail";
}

float Paint::Area(int cls, int part) {
    // Each table is checked on its own, because they can be replaced and need not have equal
    // lengths.
    auto in = [cls](const auto& table) { return cls >= 0 && cls < static_cast<int>(table.size()); };
    if (!in(Length) || !in(Beam)) return 0;
    const auto c = static_cast<size_t>(cls);
    const float a = Length[c] * Beam[c];
    switch (part) {
        case Hull:
            return a * AreaHull;
        case Deck:
            return a * AreaDeck;
        case Port:
            // Guns are counted per side, hence the 2: 10 guns give 10 · 2 · 0.8 = 16, whatever the
            // hull's size.
            return in(GunsPerSide) ? static_cast<float>(GunsPerSide[c]) * 2 * AreaPortLid : 0;
        case Trim:
            return a * AreaTrim;
        case Mast:
            return in(Masts) ? a * AreaMastEach * static_cast<float>(Masts[c]) : 0;
        case Sail:
            return in(Masts) ? a * AreaSailEach * static_cast<float>(Masts[c]) : 0;
        default:
            return 0;
    }
}

int Paint::PartCost(int cls, int part) {
    // Dye is rounded up before pricing, so a started unit is paid in full. A hull of 40 by 10 has
    // a side area of 272, which is 2.18 units, so 3 · 4 · 52 = 624 gold. Area 0 costs nothing.
    return static_cast<int>(std::ceil(Area(cls, part) / Coverage)) * Labour * DyePrice;
}

int Paint::Cost(int cls, std::string_view from, std::string_view to) {
    // Both codes are cleaned first, so the loop can index every part, and two spellings of the
    // same paint, such as "" and "0000000", cost nothing.
    const std::string a = Clean(from), b = Clean(to);
    int cost = 0;
    for (int part = 0; part < Parts; ++part)
        if (a[static_cast<size_t>(part)] != b[static_cast<size_t>(part)]) cost += PartCost(cls, part);
    // Charged on top of a new sail colour, so changing both pays for the sails twice. Removing a
    // pattern is charged as well.
    if (PatternOf(a) != PatternOf(b)) cost += PartCost(cls, Sail);  // the new pattern is sewn on too
    return cost;
}
