// Readers, UTF-8, ParseInt, the probe's pure helpers and the packet writer.
//
//   readers ......... bounds check, little-endian numbers, angles, texts
//   UTF-8 ........... one step decoder shared by the strict and the lossy decoding
//   ParseInt
//   probe helpers ... FindText, FindJson, FindStr16, LooksLikeJson, Printable, Hex
//   PacketWriter
#include "net/wire.h"

#include "platform/parse_int.h"
#include "platform/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// ---- readers -------------------------------------------------------------------------------------

uint32_t Le(Packet p, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
    return v;
}

std::string Text(Packet p, size_t& at, size_t lengthBytes, std::string_view what, std::string_view bodyWhat) {
    Wire::Check(p, at, lengthBytes, what);
    const size_t n = Le(p, at, lengthBytes);
    Wire::Check(p, at + lengthBytes, n, bodyWhat);
    const auto* first = reinterpret_cast<const char*>(p.data() + at + lengthBytes);
    at += lengthBytes + n;
    return Wire::DecodeLossy(std::string_view(first, n));
}

// ---- UTF-8 ---------------------------------------------------------------------------------------

using plat::utf8::Next;
using plat::utf8::Step;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view View(Packet p, size_t at, size_t n) {
    return std::string_view(reinterpret_cast<const char*>(p.data() + at), n);
}

bool IsControl(char32_t c) {
    return c < 32 && c != '\t' && c != '\n' && c != '\r';
}

}  // namespace

// ---- readers -------------------------------------------------------------------------------------

void Wire::PastEnd(Packet p, size_t at, size_t n, std::string_view what) {
    throw WireError(
        fmt::format("Чтение за концом пакета: {0} с позиции {1}, нужно байт: {2}, длина пакета {3}", what, at,
                    n, p.size()));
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

// ---- ParseInt ------------------------------------------------------------------------------------

int32_t Wire::ParseInt(std::string_view text) {
    return plat::ParseInt32(text);
}

// ---- probe helpers -------------------------------------------------------------------------------

std::optional<TextAt> Wire::FindText(Packet p) {
    if (auto t = FindJson(p, '{', '}')) return t;
    if (auto t = FindJson(p, '[', ']')) return t;
    return FindStr16(p);
}

// Every start (an opening byte after the opcode) is scanned as if alone: outside a string from the
// start, brackets of the other kind ignored, candidate range up to where its depth first returns
// to zero; the first start, in order, whose range decodes and looks like JSON wins. Rescanning from
// every start is quadratic, so this does it in one pass: the string automaton has three states
// (outside, inside, after a backslash inside), starts in the same state at the same byte share the
// rest of their scan, so one stack of pending depth levels per state is enough; when two states
// lead into one, their stacks are joined from the top. A range's checks are differences of prefix
// counts over the packet's UTF-8 steps (an ASCII byte always begins a step, so a range from one
// bracket to another is made of whole steps).
std::optional<TextAt> Wire::FindJson(Packet p, uint8_t open, uint8_t close) {
    const size_t n = p.size();
    if (n < 2) return std::nullopt;
    const std::string_view all = View(p, 0, n);

    // Before byte i: steps that are invalid or control characters, steps, quote bytes.
    std::vector<uint32_t> rejects(n + 1), chars(n + 1), quotes(n + 1);
    uint32_t r = 0, ch = 0, q = 0;
    for (size_t i = 0; i < n;) {
        const Step s = Next(all, i);
        for (size_t k = i; k < i + s.len; ++k) {
            rejects[k] = r;
            chars[k] = ch;
            quotes[k] = q;
        }
        r += !s.ok || IsControl(s.cp);
        ch += 1;
        q += all[i] == '"';
        i += s.len;
    }
    rejects[n] = r;
    chars[n] = ch;
    quotes[n] = q;

    // A depth level: the starts whose depth is this level, as a list threaded through `next`.
    struct Level {
        int32_t head = -1, tail = -1;
    };
    std::vector<int32_t> next(n, -1);
    auto append = [&next](Level& into, const Level& from) {
        if (from.head < 0) return;
        if (into.head < 0) {
            into = from;
        } else {
            next[static_cast<size_t>(into.tail)] = from.head;
            into.tail = from.tail;
        }
    };
    auto join = [&append](std::vector<Level>& into, std::vector<Level>& from) {
        if (from.size() > into.size()) std::swap(into, from);
        for (size_t k = 0; k < from.size(); ++k) append(into[into.size() - 1 - k], from[from.size() - 1 - k]);
        from.clear();
    };

    std::vector<Level> out, in, esc;  // the pending levels of each string state
    size_t best = n, bestEnd = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b == '"') {
            std::swap(out, in);  // outside → inside, inside → outside
            join(in, esc);       // after a backslash → inside
        } else if (b == '\\') {
            std::swap(in, esc);  // inside → after a backslash, after a backslash → inside
        } else {
            if (b == open) {
                Level level;
                if (i >= 1) level.head = level.tail = static_cast<int32_t>(i);
                out.push_back(level);
            } else if (b == close && !out.empty()) {
                const Level done = out.back();
                out.pop_back();
                for (int32_t s = done.head; s >= 0; s = next[static_cast<size_t>(s)]) {
                    const auto start = static_cast<size_t>(s);
                    if (start < best && rejects[i + 1] == rejects[start] && quotes[i + 1] > quotes[start] &&
                        chars[i + 1] - chars[start] >= 8) {
                        best = start;
                        bestEnd = i;
                    }
                }
            }
            join(in, esc);  // after a backslash → inside
        }
    }
    if (best == n) return std::nullopt;
    return TextAt{static_cast<int>(best), std::string(View(p, best, bestEnd - best + 1))};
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
    const std::string_view s = plat::utf8::CutBytes(utf8, 255);
    U8(static_cast<uint8_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

PacketWriter& PacketWriter::Str16(std::string_view utf8) {
    const std::string_view s = plat::utf8::CutBytes(utf8, 65535);
    U16(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

PacketWriter& PacketWriter::Bytes(std::span<const uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
}
