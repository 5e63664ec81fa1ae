#pragma once
// What the server takes of the texts players give it. A line relayed to other players (chat, the
// names record, mail) loses its control characters, so nobody can forge lines in another's log or
// send terminal escapes. A name (captain, brotherhood, tag) must also look like what it is: one
// with a direction override or a character that draws nothing could pass for another's, so it is
// refused, not mended.
#include <string>
#include <string_view>

namespace server::TextRules {

// C0 (U+0000–U+001F), DEL and C1 (U+0080–U+009F).
bool IsControl(char32_t c);
// Marks, embeddings, overrides and isolates of the bidirectional algorithm, and the Arabic letter mark.
bool IsBidiControl(char32_t c);
// Characters that draw nothing of their own: zero-width spaces and joiners, invisible operators,
// the byte order mark, the soft hyphen, variation selectors, tag characters, blank fillers.
bool IsInvisible(char32_t c);

// The text without control characters, each replaced by `with` (nothing by default); invalid
// UTF-8 becomes U+FFFD.
std::string StripControls(std::string_view text, std::string_view with = {});

enum class NameFault { None, BadUtf8, Control, Bidi, Invisible };
// The first fault of a name's characters (its length is the caller's rule).
NameFault CheckName(std::string_view name);
// The fault in words, for a refusal: "невидимые знаки" and the like; empty for None.
const char* FaultWords(NameFault fault);

// Lower case for comparing names: ASCII and Cyrillic letters (the names players type here).
std::string FoldCase(std::string_view text);

}  // namespace server::TextRules
