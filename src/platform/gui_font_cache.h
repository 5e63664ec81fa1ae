#pragma once
// The built font atlas on disk: everything ImGui keeps of an atlas once it is built (the alpha
// texture, every font's glyphs and metrics, the white pixel and the anti-aliased line UVs), behind
// a key naming what it was built from, so a start with the same fonts and scale skips FreeType.
// Only the GUI layer's font code (and its tests) include this.
#include <cstdint>
#include <string>
#include <vector>

struct ImFontAtlas;

namespace plat::gui::detail {

// A built atlas as plain data. The pixels are not owned: they point into the atlas captured or
// into the file bytes decoded, which must outlive the image.
struct AtlasImage {
    struct Glyph {
        uint32_t codepoint = 0;
        bool visible = false, colored = false;
        float advance = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    struct Font {
        float emPx = 0;  // the em size in pixels it was built for (the font layer's own record)
        float fontSize = 0, scale = 1, ascent = 0, descent = 0;
        uint16_t fallbackChar = 0, ellipsisChar = 0, dotChar = 0;
        int32_t metricsSurface = 0;
        std::vector<Glyph> glyphs;
    };
    uint32_t flags = 0;  // the font layer's own bits
    int width = 0, height = 0;
    const unsigned char* alpha = nullptr;  // width × height
    float uvScale[2] = {}, uvWhite[2] = {};
    float uvLines[64][4] = {};
    std::vector<Font> fonts;
};

// The built state of atlas; emPx gives each font's em size. False when the atlas holds something
// the cache does not carry (colour glyphs, no alpha texture, a font count other than emPx's).
bool CaptureAtlas(const ImFontAtlas& atlas, const std::vector<float>& emPx, AtlasImage& out);
// Replaces whatever atlas holds with the image: texture, fonts with their lookup tables, ready to draw.
void RestoreAtlas(const AtlasImage& image, ImFontAtlas& atlas);

// The hash that seals the payload against torn and flipped bytes.
uint64_t PayloadHash(const unsigned char* p, size_t n);
// The cache file's bytes for image under key.
std::vector<unsigned char> EncodeAtlas(const AtlasImage& image, const std::string& key);
enum class CacheVerdict { Fits, Stale, Broken };
// Stale: a whole cache of another key or format; Broken: anything else that is not a whole cache
// (why says what). Only Fits fills out, whose pixels then point into bytes.
CacheVerdict DecodeAtlas(const std::vector<unsigned char>& bytes, const std::string& key, AtlasImage& out,
                         std::string& why);

// The file's bytes; false (why empty) when there is no such file, false with why on a read error.
bool ReadCacheFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why);
// Writes bytes to path through a temporary file and a rename, owner-only (0600), making its
// folder (0700) when missing; then keeps only the keep newest "atlas-*" files of that folder.
bool WriteCacheFile(const std::string& path, const std::vector<unsigned char>& bytes, size_t keep,
                    std::string& why);
// Marks a cache file as just used, so the pruning above keeps it.
void TouchCacheFile(const std::string& path);

}  // namespace plat::gui::detail
