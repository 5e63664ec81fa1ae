// Readers, UTF-8, ParseInt, the probe's pure helpers and the packet writer.
//
//   readers ......... bounds check, little-endian numbers, angles, texts
//   UTF-8 ........... one step decoder shared by the strict and the lossy decoding
//   ParseInt
//   probe helpers ... FindText, FindJson, FindStr16, LooksLikeJson, Printable, Hex
//   PacketWriter
#include "net/wire.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// ---- readers -------------------------------------------------------------------------------------

// Throws unless n bytes can be read at `at`.
void Need(Packet p, size_t at, size_t n, std::string_view what) {
    if (at > p.size() || p.size() - at < n) {
        throw WireError(
            fmt::format("Чтение за концом пакета: {0} с позиции {1}, нужно байт: {2}, длина пакета {3}", what,
                        at, n, p.size()));
    }
}

uint32_t Le(Packet p, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
    return v;
}

std::string Text(Packet p, size_t& at, size_t lengthBytes, std::string_view what, std::string_view bodyWhat) {
    Need(p, at, lengthBytes, what);
    const size_t n = Le(p, at, lengthBytes);
    Need(p, at + lengthBytes, n, bodyWhat);
    const auto* first = reinterpret_cast<const char*>(p.data() + at + lengthBytes);
    at += lengthBytes + n;
    return Wire::DecodeLossy(std::string_view(first, n));
}

// ---- UTF-8 ---------------------------------------------------------------------------------------

struct Step {
    size_t len;   // bytes taken: the whole sequence, or the maximal invalid subpart
    bool ok;      // a valid sequence
    char32_t cp;  // the code point (U+FFFD when not ok)
};

// Well-formed sequences after Unicode's table 3-7; the second byte's range depends on the lead
// byte, which rules out overlong forms, surrogates and code points above U+10FFFF.
Step Next(std::string_view s, size_t i) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {1, true, c};
    size_t need;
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
        if (b < lo || b > hi) return {k, false, 0xFFFD};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {need + 1, true, cp};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view View(Packet p, size_t at, size_t n) {
    return std::string_view(reinterpret_cast<const char*>(p.data() + at), n);
}

bool IsControl(char32_t c) {
    return c < 32 && c != '\t' && c != '\n' && c != '\r';
}

}  // namespace

// ---- readers -------------------------------------------------------------------------------------

uint8_t Wire::U8(Packet p, size_t& at) {
    Need(p, at, 1, "U8");
    return p[at++];
}

int Wire::U16(Packet p, size_t& at) {
    Need(p, at, 2, "U16");
    const int v = static_cast<int>(Le(p, at, 2));
    at += 2;
    return v;
}

int16_t Wire::I16(Packet p, size_t& at) {
    Need(p, at, 2, "I16");
    const auto v = static_cast<int16_t>(Le(p, at, 2));
    at += 2;
    return v;
}

uint32_t Wire::U32(Packet p, size_t& at) {
    Need(p, at, 4, "U32");
    const uint32_t v = Le(p, at, 4);
    at += 4;
    return v;
}

int32_t Wire::I32(Packet p, size_t& at) {
    Need(p, at, 4, "I32");
    const auto v = static_cast<int32_t>(Le(p, at, 4));
    at += 4;
    return v;
}

float Wire::F32(Packet p, size_t& at) {
    Need(p, at, 4, "F32");
    const float v = std::bit_cast<float>(Le(p, at, 4));
    at += 4;
    return v;
}

float Wire::Angle(Packet p, size_t& at) {
    Need(p, at, 2, "Angle");
    const float v = static_cast<float>(Le(p, at, 2));
    at += 2;
    return v / 65535.0f * kPi * 2.0f;
}

std::string Wire::Str(Packet p, size_t& at) {
    return Text(p, at, 1, "Str (длина)", "Str (текст)");
}

std::string Wire::Str16(Packet p, size_t& at) {
    return Text(p, at, 2, "Str16 (длина)", "Str16 (текст)");
}

// ---- UTF-8 ---------------------------------------------------------------------------------------

std::string Wire::DecodeLossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const Step s = Next(bytes, i);
        if (s.ok) {
            out.append(bytes.substr(i, s.len));
        } else {
            out.append(kReplacement);
        }
        i += s.len;
    }
    return out;
}

bool Wire::ValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const Step s = Next(bytes, i);
        if (!s.ok) return false;
        i += s.len;
    }
    return true;
}

std::optional<std::string> Wire::Decode(Packet p, size_t at, size_t length) {
    if (at > p.size() || p.size() - at < length) return std::nullopt;
    const std::string_view bytes = View(p, at, length);
    if (!ValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

size_t Wire::Chars(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); ++n) i += Next(utf8, i).len;
    return n;
}

std::string_view Wire::FirstChars(std::string_view utf8, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < utf8.size(); ++k) i += Next(utf8, i).len;
    return utf8.substr(0, i);
}

// ---- ParseInt ------------------------------------------------------------------------------------

int32_t Wire::ParseInt(std::string_view text) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
    if (b == e) return 0;
    int64_t v = 0;
    const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
        if (v > limit) return 0;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

// ---- probe helpers -------------------------------------------------------------------------------

std::optional<TextAt> Wire::FindText(Packet p) {
    if (auto t = FindJson(p, '{', '}')) return t;
    if (auto t = FindJson(p, '[', ']')) return t;
    return FindStr16(p);
}

std::optional<TextAt> Wire::FindJson(Packet p, uint8_t open, uint8_t close) {
    const size_t n = p.size();
    for (size_t s = 1; s < n; ++s) {
        if (p[s] != open) continue;
        int depth = 0;
        bool inString = false, escape = false;
        for (size_t c = s; c < n; ++c) {
            const uint8_t b = p[c];
            if (escape) {
                escape = false;
                continue;
            }
            if (inString) {
                if (b == '\\') {
                    escape = true;
                } else if (b == '"') {
                    inString = false;
                }
                continue;
            }
            if (b == '"') {
                inString = true;
            } else if (b == open) {
                ++depth;
            } else if (b == close && --depth == 0) {
                auto text = Decode(p, s, c - s + 1);
                if (text && LooksLikeJson(*text)) return TextAt{static_cast<int>(s), std::move(*text)};
                break;  // rejected: try the next start
            }
        }
    }
    return std::nullopt;
}

std::optional<TextAt> Wire::FindStr16(Packet p) {
    const size_t len = p.size();
    for (size_t a = 3; a < len; ++a) {
        const size_t n = Le(p, a - 2, 2);
        if (n <= 1 || a + n != len) continue;
        if (p[a] < 32 || p[a] > 126) continue;
        auto text = Decode(p, a, n);
        if (text && Printable(*text)) return TextAt{static_cast<int>(a - 2), std::move(*text)};
    }
    return std::nullopt;
}

bool Wire::LooksLikeJson(std::string_view text) {
    if (text.find('"') == std::string_view::npos) return false;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++chars) {
        const Step s = Next(text, i);
        if (IsControl(s.cp)) return false;
        i += s.len;
    }
    return chars >= 8;
}

bool Wire::Printable(std::string_view text) {
    size_t chars = 0, controls = 0;
    for (size_t i = 0; i < text.size(); ++chars) {
        const Step s = Next(text, i);
        if (IsControl(s.cp)) ++controls;
        i += s.len;
    }
    return chars >= 20 * controls;
}

std::string Wire::Hex(Packet p, size_t max) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const size_t n = std::min(max, p.size());
    std::string out;
    out.reserve(n * 3 + 3);
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 0x0F];
        out += ' ';
    }
    if (n < p.size()) out += "…";
    return out;
}

// ---- PacketWriter --------------------------------------------------------------------------------

namespace {
void PutLe(std::vector<uint8_t>& out, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The longest prefix of at most max bytes that ends on a character boundary.
std::string_view CutBytes(std::string_view s, size_t max) {
    if (s.size() <= max) return s;
    size_t k = max;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    return s.substr(0, k);
}
}  // namespace

PacketWriter& PacketWriter::U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

PacketWriter& PacketWriter::I8(int8_t v) {
    return U8(static_cast<uint8_t>(v));
}

PacketWriter& PacketWriter::U16(uint32_t v) {
    PutLe(bytes_, v & 0xFFFF, 2);
    return *this;
}

PacketWriter& PacketWriter::I16(int16_t v) {
    return U16(static_cast<uint16_t>(v));
}

PacketWriter& PacketWriter::U32(uint32_t v) {
    PutLe(bytes_, v, 4);
    return *this;
}

PacketWriter& PacketWriter::I32(int32_t v) {
    return U32(static_cast<uint32_t>(v));
}

PacketWriter& PacketWriter::F32(float v) {
    return U32(std::bit_cast<uint32_t>(v));
}

PacketWriter& PacketWriter::Angle(float radians) {
    const double turn = static_cast<double>(Wire::kPi) * 2.0;
    double a = std::isfinite(radians) ? std::fmod(static_cast<double>(radians), turn) : 0.0;
    if (a < 0) a += turn;
    // Halves to even, as every rounding on the wire.
    const double v = std::nearbyint(a / turn * 65535.0);
    return U16(static_cast<uint32_t>(std::clamp(v, 0.0, 65535.0)));
}

PacketWriter& PacketWriter::Str(std::string_view utf8) {
    const std::string_view s = CutBytes(utf8, 255);
    U8(static_cast<uint8_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

PacketWriter& PacketWriter::Str16(std::string_view utf8) {
    const std::string_view s = CutBytes(utf8, 65535);
    U16(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

PacketWriter& PacketWriter::Bytes(std::span<const uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
}
