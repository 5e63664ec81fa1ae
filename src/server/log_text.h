#pragma once
// Text from outside as it may appear in a log line: control characters shown as \xNN (no forged
// lines), invalid UTF-8 replaced, and cut short.
#include <string>
#include <string_view>

namespace server {

std::string LogText(std::string_view text, size_t maxChars = 64);

}  // namespace server
