#pragma once
// Reading JSON texts that come from outside the program: the network, the world file, the data
// folder. Every such text goes through here, so two rules hold everywhere:
//   - nesting deeper than kJsonMaxDepth is refused as malformed: a legitimate text never comes
//     close, and the library's writer and the mappings recurse once per level;
//   - a member whose value is null counts as absent, so a null where a plain value is expected
//     keeps the field's default instead of failing the whole record. Nulls inside arrays stay:
//     they keep their places.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr int kJsonMaxDepth = 256;

// Thrown for a text nested deeper than kJsonMaxDepth.
class JsonTooDeep : public nlohmann::json::exception {
  public:
    JsonTooDeep();
};

struct JsonTextOptions {
    // A fractional number beyond the int32 range (1e300, say) is clamped into it: mapped onto an
    // integer field it would otherwise be converted out of range, which is undefined.
    bool clampFloats = false;
};

// Throws nlohmann::json::exception for malformed or too deep text.
nlohmann::json ParseJsonText(std::string_view text, JsonTextOptions options = {});

// None for malformed or too deep text.
std::optional<nlohmann::json> TryParseJsonText(std::string_view text, JsonTextOptions options = {});

// The text as the inside of a JSON string: quotes, backslashes and every control character escaped,
// other bytes (UTF-8 included) as they are.
std::string JsonEscape(std::string_view text);

}  // namespace plat
