#pragma once
// The command builders' helpers. The opcodes, their layouts and labels and the sub-operations are
// the protocol's (net/protocol.h); the builders themselves are SeaClient methods (net/commands.cpp).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "net/protocol.h"

// ---- JSON bodies -----------------------------------------------------------------------------------

// One key of a JSON body: a number (written as a decimal integer) or a text (escaped, quoted).
struct JsonField {
    std::string_view key;
    std::variant<int64_t, std::string> value;
    JsonField(std::string_view k, int64_t v) : key(k), value(v) {}
    JsonField(std::string_view k, int v) : key(k), value(int64_t{v}) {}
    JsonField(std::string_view k, std::string v) : key(k), value(std::move(v)) {}
    JsonField(std::string_view k, const char* v) : key(k), value(std::string(v)) {}
};

// A JSON object without white space, {"name":"…","id":7}; no fields gives {}.
std::string JsonBody(std::initializer_list<JsonField> fields = {});

// The label a command's failure warning names ("ремонт", …); empty for an opcode the client never
// sends. Opcode 10 has two: "покупка орудия" here, "перевооружение" for a re-arm.
std::string_view CommandLabel(uint8_t op);
