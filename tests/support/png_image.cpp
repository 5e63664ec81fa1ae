/*
 * Decodes a file with stb_image, forcing four channels, into an Image that owns a copy of the
 * pixels.
 */
#include "support/png_image.h"

#include <stb/stb_image.h>

namespace test {

Image LoadPng(const std::string& path) {
    Image img;
    int n = 0;
    if (uint8_t* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 4)) {
        img.px.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
        stbi_image_free(data);
    }
    return img;
}

}  // namespace test
