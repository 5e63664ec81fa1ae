#pragma once
// The wire format of the game connection: one binary WebSocket message is one packet, byte 0 the
// opcode, the payload after it. Numbers are little-endian, angles are uint16 turn fractions, texts
// are UTF-8 behind a uint8 (Str) or uint16 (Str16) byte length.
//
//   Wire ............. readers (advance a position, throw WireError past the end), UTF-8, ParseInt,
//                      and the pure helpers of the unknown-opcode probe
//   PacketWriter ..... builds packets in the same conventions
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using Packet = std::span<const uint8_t>;

// A read that would pass the end of the packet. Its message (Russian) names the read, the position
// and the packet's length.
class WireError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A text found inside a packet by the probe: its byte offset and the text.
struct TextAt {
    int at = -1;
    std::string text;
};

struct Wire {
    // 2π as the readers compute it, in single precision with π = 3.1415927.
    static constexpr float kPi = 3.1415927f;

    // ---- readers: read at `at` and advance it past what was read ----------------------------------
    // The fixed-size readers are inline: a snapshot reads several per ship, hundreds of ships a time.
    static uint8_t U8(Packet p, size_t& at) {
        Check(p, at, 1, "U8");
        return p[at++];
    }
    static int U16(Packet p, size_t& at) {  // 0 … 65535
        Check(p, at, 2, "U16");
        return static_cast<int>(LeAt(p, at, 2, at));
    }
    static int16_t I16(Packet p, size_t& at) {
        Check(p, at, 2, "I16");
        return static_cast<int16_t>(LeAt(p, at, 2, at));
    }
    static uint32_t U32(Packet p, size_t& at) {
        Check(p, at, 4, "U32");
        return LeAt(p, at, 4, at);
    }
    static int32_t I32(Packet p, size_t& at) {
        Check(p, at, 4, "I32");
        return static_cast<int32_t>(LeAt(p, at, 4, at));
    }
    // Any bits, NaN and infinities included: the reader says what was sent, and both the client and
    // the server read through it. Each use that stores a position checks it for a number there,
    // where it knows what a bad one means (a record skipped, a message refused).
    static float F32(Packet p, size_t& at) {
        Check(p, at, 4, "F32");
        const uint32_t u = LeAt(p, at, 4, at);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    static float Angle(Packet p, size_t& at) {  // radians, v / 65535 × π × 2
        Check(p, at, 2, "Angle");
        return static_cast<float>(LeAt(p, at, 2, at)) / 65535.0f * kPi * 2.0f;
    }
    static std::string Str(Packet p, size_t& at);    // uint8 length, invalid UTF-8 → U+FFFD
    static std::string Str16(Packet p, size_t& at);  // uint16 length, invalid UTF-8 → U+FFFD

    // ---- UTF-8 --------------------------------------------------------------------------------------
    // Every maximal invalid subsequence becomes one U+FFFD (overlong forms, surrogates, code points
    // above U+10FFFF, stray continuation bytes and truncated sequences are invalid).
    static std::string DecodeLossy(std::string_view bytes);
    // Strict: none if any sequence in the range is invalid or the range passes the end.
    static std::optional<std::string> Decode(Packet p, size_t at, size_t length);
    static bool ValidUtf8(std::string_view bytes);

    // Decimal int32 with surrounding white space and a leading sign; anything else, or an
    // out-of-range value, gives 0 (plat::ParseInt32, which the screens use without the wire).
    static int32_t ParseInt(std::string_view text);

    // ---- probe helpers ------------------------------------------------------------------------------
    // A JSON object, then a JSON array, then a uint16-framed text running to the end.
    static std::optional<TextAt> FindText(Packet p);
    static std::optional<TextAt> FindJson(Packet p, uint8_t open, uint8_t close);
    static std::optional<TextAt> FindStr16(Packet p);
    static bool LooksLikeJson(std::string_view text);
    static bool Printable(std::string_view text);
    // "0A FF " per byte, "…" when bytes were left out.
    static std::string Hex(Packet p, size_t max);

    // Throws WireError (naming the read, the position and the length) unless n bytes are there.
    static void Check(Packet p, size_t at, size_t n, std::string_view what) {
        if (at > p.size() || p.size() - at < n) [[unlikely]]
            PastEnd(p, at, n, what);
    }

  private:
    [[noreturn]] static void PastEnd(Packet p, size_t at, size_t n, std::string_view what);
    // n little-endian bytes at `at`; advances next past them.
    static uint32_t LeAt(Packet p, size_t at, size_t n, size_t& next) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[at + i]) << (8 * i);
        next = at + n;
        return v;
    }
};

// Builds a packet: the opcode first, then fields in the order of the calls, little-endian.
class PacketWriter {
  public:
    PacketWriter() = default;
    explicit PacketWriter(uint8_t op) { bytes_.push_back(op); }
    // Writes on after what the buffer holds, in its room: a buffer kept from before needs no allocation.
    explicit PacketWriter(std::vector<uint8_t>&& into) : bytes_(std::move(into)) {}

    PacketWriter& U8(uint8_t v);
    PacketWriter& I8(int8_t v);
    PacketWriter& U16(uint32_t v);  // keeps the low 16 bits
    PacketWriter& I16(int16_t v);
    PacketWriter& U32(uint32_t v);
    PacketWriter& I32(int32_t v);
    PacketWriter& F32(float v);
    // Radians, any value; brought into [0, 2π) and rounded to the nearest turn fraction.
    PacketWriter& Angle(float radians);
    // Texts longer than their length field allows (255 / 65535 bytes) are cut at a character
    // boundary, so the packet always stays well-formed. Callers that must cut differently cut first.
    PacketWriter& Str(std::string_view utf8);
    PacketWriter& Str16(std::string_view utf8);
    PacketWriter& Bytes(std::span<const uint8_t> raw);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    Packet packet() const { return Packet(bytes_); }
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};
