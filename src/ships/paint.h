#pragma once
// Paint: ship paint codes and the per-class hull tables the paint costs are measured on.
//
// A paint code is seven characters of Digits: the dye colours of the six parts (0 = the model's own
// material, 1…10 the dyes, 10 written "a") and the sail pattern (0…5). Codes from the server are
// cleaned on arrival so that every code in use is valid.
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
};
