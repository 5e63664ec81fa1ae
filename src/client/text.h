#pragma once
// Small text helpers shared by the screens: trimming and counting characters of UTF-8 text.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Without leading and trailing white space (ASCII white space and the no-break space).
std::string Trim(std::string_view s);
// Characters (code points) of UTF-8 text; a broken byte counts as one character.
size_t Length(std::string_view utf8);

}  // namespace text
