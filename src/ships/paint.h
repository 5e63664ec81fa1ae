#pragma once
// Paint: ship paint codes and the per-class hull tables the paint costs are measured on. Shared with
// the server, which charges for a new livery by the same Cost the dyeworks shows.
//
// A paint code is seven characters of Digits: the dye colours of the six parts (0 = the model's own
// material, 1…10 the dyes, 10 written "a") and the sail pattern (0…5). Codes from the server are
// cleaned on arrival so that every code in use is valid.
#include <glm/glm.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

class Paint {
  public:
    static constexpr int Parts = 6;     // paintable parts
    static constexpr int Colors = 10;   // dye colours 1…10; 0 = not painted
    static constexpr int Patterns = 5;  // sail patterns 1…5; 0 = none
    static constexpr int Len = 7;       // characters of a paint code
    static constexpr const char* None = "0000000";
    static constexpr int Hull = 0, Deck = 1, Port = 2, Trim = 3, Mast = 4, Sail = 5;
    static constexpr std::string_view Digits = "0123456789abcdefghijklmnopqrstuvwxyz";

    // Painted area per part, as factors of length × beam (masts and sails: per mast; ports: per lid).
    static constexpr float AreaHull = 0.68f, AreaDeck = 0.75f, AreaTrim = 0.08f;
    static constexpr float AreaMastEach = 0.158f, AreaSailEach = 1.11f;
    static constexpr float AreaPortLid = 0.8f;
    static constexpr float Coverage = 125;  // area one unit of dye covers
    static constexpr int Labour = 4;        // the yard's charge, a multiple of the dye price
    static constexpr int DyePrice = 52;     // gold per unit of dye

    static const std::array<std::string, Parts> PartNames;
    static const std::array<std::string, Parts> PartHints;
    static const std::array<std::string, Colors> ColorNames;  // colour c at index c − 1
    static const std::array<glm::vec3, Colors> ColorRgb;      // colour c at index c − 1
    static const std::array<std::string, Patterns + 1> PatternNames;

    // Per-class hull size, masts and guns (index = ship class). The server's tables message may
    // replace them with longer tables; everything reads the tables in force.
    static std::vector<float> Length;
    static std::vector<float> Beam;
    static std::vector<int> Masts;
    static std::vector<int> GunsPerSide;

    // The value of character `part` (0…6) of a code: its position in Digits, 0 for a missing or
    // foreign character. Characters are counted as code points, not bytes.
    static int At(std::string_view s, int part);
    static int PatternOf(std::string_view s) { return At(s, 6); }
    // Seven characters: parts clamped to 0…10 (missing parts 0), the pattern clamped to 0…5.
    static std::string Pack(const std::vector<int>& parts, int pattern);
    // Always a valid seven-character code: "" → "0000000", "zzzzzzz" → "aaaaaa5".
    static std::string Clean(std::string_view s);

    // The sail texture of a pattern: "sail_" + p for 1…5, else "sail".
    static std::string SailTexture(int pattern);
    // The painted area of a part on a hull class; 0 for a class outside the tables or another part.
    static float Area(int cls, int part);
    // Gold for painting one part: whole units of dye, priced with the labour.
    static int PartCost(int cls, int part);
    // Gold for repainting from one code to another: every part whose colour changes, and the sails
    // once more for a new pattern.
    static int Cost(int cls, std::string_view from, std::string_view to);
};
