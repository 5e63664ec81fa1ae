/*
 * Builds a quoted log form of a text one decoded character at a time, so maxChars counts
 * characters and not bytes.
 */
#include "server/log_text.h"

#include <fmt/format.h>

#include "platform/utf8.h"

namespace server {

std::string LogText(std::string_view text, size_t maxChars) {
    std::string out = "\"";
    size_t chars = 0;
    for (size_t i = 0; i < text.size();) {
        // Tested only while text remains: "abc" comes out whole with maxChars 3 and as "ab…" with
        // 2.
        if (chars == maxChars) {
            out += "…";
            break;
        }
        const auto step = plat::utf8::Next(text, i);
        if (!step.ok) {
            out += "\xEF\xBF\xBD";
        } else if (step.cp < 0x20 || step.cp == 0x7F || step.cp == '"' || step.cp == '\\') {
            out += fmt::format("\\x{:02x}", static_cast<unsigned>(step.cp));
        } else {
            out.append(text.substr(i, step.len));
        }
        i += step.len;
        ++chars;
    }
    return out + "\"";
}

}  // namespace server
