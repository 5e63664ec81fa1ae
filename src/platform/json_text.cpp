#include "platform/json_text.h"

#include <vector>

namespace plat {

JsonTooDeep::JsonTooDeep()
    : nlohmann::json::exception(
          600, "[json.exception.too_deep.600] вложенность JSON глубже 256 уровней: текст не принят") {}

namespace {

using json = nlohmann::json;

// Depth is bounded by the parse, so this recursion is too.
void DropNullMembers(json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end();) {
            if (it->is_null()) {
                it = j.erase(it);
            } else {
                DropNullMembers(*it);
                ++it;
            }
        }
    } else if (j.is_array()) {
        for (auto& e : j) DropNullMembers(e);
    }
}

}  // namespace

json ParseJsonText(std::string_view text, JsonTextOptions options) {
    // The parser itself keeps its own stack; the check stops it before the tree gets deep. Values
    // are only adjusted here, never discarded (discarding inside objects is unreliable in the
    // library's callback parser).
    json j = json::parse(text, [&options](int depth, json::parse_event_t event, json& v) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kJsonMaxDepth)
            throw JsonTooDeep();
        if (options.clampFloats && event == json::parse_event_t::value && v.is_number_float()) {
            constexpr double lo = -2147483648.0, hi = 2147483647.0;
            const double d = v.get<double>();
            if (d < lo) v = lo;
            if (d > hi) v = hi;
        }
        return true;
    });
    DropNullMembers(j);
    return j;
}

std::optional<json> TryParseJsonText(std::string_view text, JsonTextOptions options) {
    try {
        return ParseJsonText(text, options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string JsonEscape(std::string_view text) {
    // Every control character is escaped as JSON requires, so a body is always valid JSON and says
    // exactly what was typed; other bytes (UTF-8 included) pass as they are.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

}  // namespace plat
