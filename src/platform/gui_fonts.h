#pragma once
// The font atlas of the GUI layer: the interface font at every size the screens use, rasterised at
// size × GUI scale pixels, with symbol fonts merged in for the characters it lacks, and the few
// characters beyond 16-bit ImWchar mapped to private-use code points with glyphs drawn by us.
// Only the GUI layer's own files (and its tests) include this.
#include <string>
#include <string_view>
#include <vector>

struct ImFont;

namespace plat::gui::detail {

// Font sizes (UI units) the atlas holds; a request for another size draws the nearest one scaled.
const std::vector<float>& AtlasSizes();

// Where built atlases are kept, one file per scale ("": nowhere, every build runs FreeType).
void SetAtlasCacheDir(const std::string& dir);
// Reads the cached atlas of a scale from dir on a thread of its own, so the file's reading and
// decoding overlap whatever the caller does next (opening the window). The next BuildAtlas waits
// for it and uses it if it is what that build would load; EndAtlasPreload waits and drops it.
void StartAtlasPreload(const std::string& dir, float scale);
void EndAtlasPreload();
// Builds the atlas of the current ImGui context for the given GUI scale, or loads it from the
// cache when that was built from the same font files. Logs the missing-font warning once. False
// only when not even the fallback font could be built.
bool BuildAtlas(float scale, std::string& error);
float AtlasScale();         // the scale the atlas was last built for (0: never)
bool AtlasFromCache();      // it was loaded from the cache, not rasterised
bool InterfaceFontFound();  // the real interface font is in the atlas

// The font to draw text of pixelSize pixels (em size) with, and the ImGui draw size that gives it.
ImFont* FontForPixels(float pixelSize, float& drawSize);

// Text as the atlas draws it: characters beyond 16-bit ImWchar that the atlas carries are replaced
// by their private-use stand-ins; anything else passes unchanged.
std::string MapText(std::string_view utf8);
// True when the text needs no mapping (the common case, checked without allocating).
bool NeedsMapping(std::string_view utf8);

// Code points of a text (control characters aside) that the built atlas cannot draw.
std::vector<char32_t> MissingGlyphs(std::string_view utf8);

}  // namespace plat::gui::detail
