/*
 * Decodes UTF-8 a step at a time and builds counting and cutting on that step. Next takes at least
 * one byte even from malformed input, so the loops in Chars and FirstChars end and agree on what
 * one character is. CutBytes skips decoding and only looks for a byte that starts a sequence.
 */
#include "platform/utf8.h"

namespace plat::utf8 {

Step Next(std::string_view s, size_t i) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {1, true, c};
    size_t need;
    // These bounds are narrowed for the second byte only: E0 80, ED A0 and F4 90 fail there,
    // before a bad code point is built.
    unsigned lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {1, false, 0xFFFD};
    }
    for (size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return {k, false, 0xFFFD};
        const unsigned b = static_cast<unsigned char>(s[i + k]);
        // The offending byte is not taken: E2 82 41 gives len 2, and the next step reads 41 as
        // "A".
        if (b < lo || b > hi) return {k, false, 0xFFFD};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {need + 1, true, cp};
}

size_t Chars(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) i += Next(s, i).len;
    return n;
}

std::string_view FirstChars(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) i += Next(s, i).len;
    return s.substr(0, i);
}

std::string_view CutBytes(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[k] is the first byte dropped, in range because s is longer than maxBytes. Cutting "€" (E2
    // 82 AC) at 2 backs up to 0.
    size_t k = maxBytes;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    return s.substr(0, k);
}

std::string Shorten(std::string_view s, size_t maxChars) {
    const std::string_view head = FirstChars(s, maxChars);
    std::string out(head);
    // The mark comes on top of maxChars.
    if (head.size() < s.size()) out += "…";
    return out;
}

void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace plat::utf8
