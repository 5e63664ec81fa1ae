#pragma once
// A PNG read back for visual checks: RGBA pixels, rows top to bottom. Empty when unreadable.
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

Image LoadPng(const std::string& path);

}  // namespace test
