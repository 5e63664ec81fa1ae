/*
 * Makes outside text fit for one log line by quoting it and escaping it character by character.
 * The masked form cuts the text first and then takes the same path, so both escape alike.
 */
#include "server/log_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/utf8.h"

namespace server {

std::string LogText(std::string_view text, size_t maxChars) {
    std::string out = "\"";
    size_t chars = 0;
    for (size_t i = 0; i < text.size();) {
        // Tested before the next character is read, so text of exactly maxChars gets no ellipsis.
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

std::string MaskedLogText(std::string_view text) {
    const size_t chars = plat::utf8::Chars(text);
    // Rounded down: 2 characters show none, 5 show one, 9 show two.
    const size_t shown = std::min<size_t>(2, chars / 3);
    std::string out = LogText(plat::utf8::FirstChars(text, shown), shown);
    if (shown < chars) out.insert(out.size() - 1, "…");
    return fmt::format("{} ({} characters)", out, chars);
}

}  // namespace server
