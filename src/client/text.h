#pragma once
// Small text helpers shared by the screens: trimming UTF-8 text (counting and cutting: platform/utf8.h).
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Without leading and trailing white space (ASCII white space and the no-break space).
std::string Trim(std::string_view s);

}  // namespace text
