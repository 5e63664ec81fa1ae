// Paint codes and the per-class hull tables.
#include "ships/paint.h"
#include "platform/utf8.h"

#include <algorithm>

#include "net/wire.h"

std::vector<float> Paint::Length = {20, 28, 42, 50, 32, 60};
std::vector<float> Paint::Beam = {6, 8, 11, 13, 9, 15};
std::vector<int> Paint::Masts = {1, 2, 3, 3, 2, 3};
std::vector<int> Paint::GunsPerSide = {4, 8, 16, 20, 8, 40};

int Paint::At(std::string_view s, int part) {
    if (part < 0 || part > 6) return 0;
    // Walk code points so a stray multi-byte character takes one place, as it does on screen.
    const std::string_view first = plat::utf8::FirstChars(s, static_cast<size_t>(part) + 1);
    const std::string_view before = plat::utf8::FirstChars(s, static_cast<size_t>(part));
    if (first.size() == before.size()) return 0;  // the code is shorter than part + 1
    const std::string_view ch = first.substr(before.size());
    if (ch.size() != 1) return 0;
    const size_t at = Digits.find(ch[0]);
    return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

std::string Paint::Pack(const std::vector<int>& parts, int pattern) {
    std::string out(Len, '0');
    for (int i = 0; i < Parts; ++i) {
        const int v = i < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(i)] : 0;
        out[static_cast<size_t>(i)] = Digits[static_cast<size_t>(std::clamp(v, 0, Colors))];
    }
    out[Parts] = Digits[static_cast<size_t>(std::clamp(pattern, 0, Patterns))];
    return out;
}

std::string Paint::Clean(std::string_view s) {
    std::vector<int> parts(Parts);
    for (int i = 0; i < Parts; ++i) parts[static_cast<size_t>(i)] = At(s, i);
    return Pack(parts, PatternOf(s));
}
