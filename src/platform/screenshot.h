#pragma once
// Frame captures saved as PNG files (--screenshot).
#include <cstdint>
#include <string>
#include <vector>

namespace plat::shot {

// Reverses the row order of a width × height RGBA image in place (GL reads rows bottom to top).
void FlipRows(std::vector<uint8_t>& rgba, int width, int height);
// A frame is opaque whatever the framebuffer's alpha holds.
void MakeOpaque(std::vector<uint8_t>& rgba);
// Writes RGBA pixels, rows top to bottom, as a PNG file. false with a Russian error text.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error);

}  // namespace plat::shot
