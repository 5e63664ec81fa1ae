/*
 * Trims by walking a byte range inward from both ends, with SpaceAt measuring the white-space
 * character at each step, and copies out what is left.
 */
#include "client/text.h"

namespace text {

namespace {
// Length in bytes of a white-space character at s[i], or 0.
size_t SpaceAt(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
    return 0;
}
}  // namespace

std::string Trim(std::string_view s) {
    size_t b = 0;
    while (b < s.size()) {
        const size_t n = SpaceAt(s, b);
        if (!n) break;
        b += n;
    }
    size_t e = s.size();
    while (e > b) {
        // Testing for exactly 1 takes single bytes here; the two-byte space is recognised from its
        // first byte, at e - 2.
        if (SpaceAt(s, e - 1) == 1) {
            e -= 1;
        } else if (e - b >= 2 && SpaceAt(s, e - 2) == 2) {
            e -= 2;
        } else {
            break;
        }
    }
    return std::string(s.substr(b, e - b));
}

}  // namespace text
