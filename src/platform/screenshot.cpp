/*
 * Prepares a captured RGBA frame and saves it as a PNG. FlipRows and MakeOpaque edit the pixels in
 * place, and WritePng encodes them into memory before it opens the file. The functions share no
 * state, and error is written only on failure.
 */
#include "platform/screenshot.h"

#include <fmt/format.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// The one PNG encoder of the program, private to this file (texture.cpp keeps its own decoder).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace plat::shot {

void FlipRows(std::vector<uint8_t>& rgba, int width, int height) {
    if (width <= 0 || height <= 1) return;
    const size_t row = static_cast<size_t>(width) * 4;
    // A buffer too short for the stated size is left as it is.
    if (rgba.size() < row * static_cast<size_t>(height)) return;
    std::vector<uint8_t> tmp(row);
    // With height 5, rows 0 and 4 swap, then 1 and 3; the middle row 2 stays.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rgba.data() + row * static_cast<size_t>(top);
        uint8_t* b = rgba.data() + row * static_cast<size_t>(bottom);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

void MakeOpaque(std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

namespace {
// Encoder callback: context is the output vector, and appending keeps the result right however
// many pieces arrive.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
    // The size must match exactly, and the cast makes the whole product size_t, so it cannot
    // overflow int.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        error = fmt::format("Снимок {}: нет кадра нужного размера ({}x{})", path, width, height);
        return false;
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(Append, &png, width, height, 4, rgba.data(), width * 4) || png.empty()) {
        error = fmt::format("Снимок {}: не удалось закодировать PNG", path);
        return false;
    }
    // Encoded in memory first, so a failing disk is reported with the system's reason.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) {
        error = fmt::format("Снимок {}: не открыл файл: {}", path, std::strerror(errno));
        return false;
    }
    // On a short write the early return still closes the file, through the unique_ptr.
    if (std::fwrite(png.data(), 1, png.size(), f.get()) != png.size()) {
        error = fmt::format("Снимок {}: не записал файл: {}", path, std::strerror(errno));
        return false;
    }
    // Taken out of the unique_ptr so the result of fclose can be checked and the file is not
    // closed twice. Buffered bytes may reach the disk only at the close, so a full disk can first
    // show up here.
    FILE* raw = f.release();
    if (std::fclose(raw) != 0) {
        error = fmt::format("Снимок {}: не записал файл: {}", path, std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace plat::shot
