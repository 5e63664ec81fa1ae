#pragma once
// The one whole-number parser of texts the server or the player gives (fields of the names record,
// the numbers of the JSON records): engine-free, so the wire and the screens share it.
#include <cstdint>
#include <string_view>

namespace plat {

// The decimal number with surrounding white space and one sign allowed; 0 for anything else, an
// empty text or a value outside int32.
inline int32_t ParseInt32(std::string_view text) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
    if (b == e) return 0;
    int64_t v = 0;
    const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v = v * 10 + (text[i] - '0');
        if (v > limit) return 0;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace plat
