#pragma once
// What the back ends need from the GUI layer. Only the back-end files include this.
#include <cstdint>
#include <string>
#include <vector>

struct ImDrawData;

namespace plat::gui::detail {

// Creates the Dear ImGui context and loads the interface fonts (atlas built for scale 1). Built
// atlases are kept in fontCacheDir, one file per scale; without it every build runs FreeType.
bool Init(std::string& error, const std::string& fontCacheDir = {});
void Shutdown();
// Starts reading Init's atlas from fontCacheDir on a thread of its own, so it overlaps what the
// back end does before Init (opening the window). DropPreloadedFonts waits for it and drops it.
void PreloadFonts(const std::string& fontCacheDir);
void DropPreloadedFonts();
// Before ImGui::NewFrame: rebuilds the font atlas when the GUI scale asks for other pixel sizes.
// True when the atlas texture changed and must be uploaded again.
bool PrepareFonts();
// After ImGui::NewFrame / before ImGui::Render: opens and closes the pass (transform back to 1,
// key uses cleared, enabled on, the full-screen host window of the absolute widgets).
void BeginPass();
void EndPass();
// Software rasteriser of ImGui draw data into RGBA pixels (rows top to bottom): the headless
// back end's screenshot. Textures are resolved with Texture::FromGuiId.
bool Rasterize(const ImDrawData* data, int width, int height, std::vector<uint8_t>& rgba);

}  // namespace plat::gui::detail
