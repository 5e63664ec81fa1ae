#pragma once
// Text from outside as it may appear in a log line: control characters shown as \xNN (no forged
// lines), invalid UTF-8 replaced, and cut short.
#include <string>
#include <string_view>

namespace server {

std::string LogText(std::string_view text, size_t maxChars = 64);

// What a caller typed into a field that may hold a secret by mistake (a password in the login
// field): at most its first two characters, never more than a third of it, and its length, as
// "ab…" (9 characters).
std::string MaskedLogText(std::string_view text);

}  // namespace server
