// The GUI font atlas.
//
//   the character set ........ kRanges, kAstral (characters drawn through low stand-ins)
//   font files ................ FontFile: one copy of each file's bytes, only while a build runs
//   building .................. one ImFont per size, symbol fonts merged, astral glyphs drawn by us
//   the cache ................. the built atlas per scale in "Fonts/" of the data folder
//   text helpers .............. MapText, MissingGlyphs
#include "platform/gui_fonts.h"

#include <fmt/format.h>
#include <ft2build.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <stb/stb_truetype.h>
#include <sys/stat.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>

#include "platform/app.h"
#include "platform/gui.h"
#include "platform/gui_font_cache.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace plat::gui::detail {

namespace {

// Every character the client's texts use. Letters come from the interface font; the symbol
// ranges from whichever merged font has each one. A new symbol in a screen text needs an entry
// here (the atlas test scans the sources and says which).
constexpr std::pair<char32_t, char32_t> kRanges[] = {
    {0x0020, 0x007E},                                      // Basic Latin
    {0x00A0, 0x00FF},                                      // Latin-1 (« » × · ° …)
    {0x0400, 0x045F},                                      // Cyrillic
    {0x0490, 0x0491}, {0x2010, 0x2027},                    // dashes, quotes, • …
    {0x2030, 0x203A},                                      // ‰ ′ ″ ‹ ›
    {0x2116, 0x2116},                                      // №
    {0x2122, 0x2122}, {0x20AC, 0x20AC}, {0x2190, 0x2199},  // arrows
    {0x21BB, 0x21BB}, {0x21E6, 0x21E9}, {0x2212, 0x2212},  // minus
    {0x221E, 0x221E}, {0x2248, 0x2248}, {0x2260, 0x2260}, {0x2264, 0x2265},
    {0x2302, 0x2302}, {0x23F1, 0x23F3}, {0x25A0, 0x25FF},  // geometric shapes: ▲ ▶ ▸ ▼ ◀ ● ◆ …
    {0x2600, 0x2606},                                      // ☀ ☁ ★ ☆
    {0x2610, 0x2612}, {0x2620, 0x2620}, {0x2638, 0x263A}, {0x2660, 0x2667},
    {0x2690, 0x269C},                    // ⚐ ⚑ ⚓ ⚔ ⚖ ⚙ …
    {0x26A0, 0x26A1}, {0x26F5, 0x26F5},  // ⛵
    {0x2705, 0x2705}, {0x2713, 0x2718},  // ✓ ✔ ✕ ✖ ✗ ✘
    {0x2720, 0x272A},                    // ✦ ✧ …
    {0x2731, 0x2734}, {0x2744, 0x2744}, {0x2764, 0x2764}, {0x2795, 0x2797},
    {0x27A4, 0x27A4}, {0x2B50, 0x2B50},
};

// Characters drawn through a stand-in in the C1 control range, whose glyphs we rasterise: those
// beyond 16-bit ImWchar, and the replacement character, whose code U+FFFD would stretch every
// font's lookup tables to 64k entries (13 sizes × 6 bytes an entry: 5 MB for one glyph). Text is
// mapped to the stand-ins before it is drawn; C1 controls in text show as the replacement.
struct Astral {
    char32_t code, standIn;
};
constexpr char32_t kReplacementStandIn = 0x0080;
constexpr Astral kAstral[] = {
    {0xFFFD, kReplacementStandIn},  // �
    {0x1F37B, 0x0081},              // 🍻
    {0x1F3C6, 0x0082},              // 🏆
    {0x1F4B0, 0x0083},              // 💰
    {0x1F381, 0x0084},              // 🎁
    {0x1F3F4, 0x0085},              // 🏴
};

const std::vector<float> kSizes = {9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 28};

const char* const kSymbolFonts[] = {
    "/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
};

struct FontFile {
    std::string path;
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    bool ok = false;
    float lineToEm = 1;  // (ascent − descent) / em: ImGui sizes fonts by that height, we by the em

    bool Has(char32_t c) const { return ok && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0; }
};

std::unique_ptr<FontFile> LoadFontFile(const std::string& path) {
    auto f = std::make_unique<FontFile>();
    f->path = path;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return f;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > (std::streamoff(1) << 30)) return f;
    f->bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(f->bytes.data()), size)) {
        f->bytes.clear();
        return f;
    }
    const int offset = stbtt_GetFontOffsetForIndex(f->bytes.data(), 0);
    if (f->bytes.size() < 12 || offset < 0 || !stbtt_InitFont(&f->info, f->bytes.data(), offset)) return f;
    const float perEm = stbtt_ScaleForMappingEmToPixels(&f->info, 1);
    const float perLine = stbtt_ScaleForPixelHeight(&f->info, 1);
    f->lineToEm = perLine > 0 ? perEm / perLine : 1;
    f->ok = true;
    return f;
}

// Which font draws which characters, with the files' bytes: made for a build and dropped after it.
struct Plan {
    std::unique_ptr<FontFile> main;                  // the interface font (may be missing)
    std::vector<std::unique_ptr<FontFile>> symbols;  // merged fonts, in order of preference
    std::vector<ImWchar> mainRanges;
    std::vector<std::vector<ImWchar>> symbolRanges;  // per symbol font; empty: not merged
    struct AstralGlyph {
        char32_t code, standIn;
        const FontFile* font;
    };
    std::vector<AstralGlyph> astral;  // only those some font has

    bool Owns(const void* data) const {
        if (!data) return false;
        if (data == main->bytes.data()) return true;
        return std::any_of(symbols.begin(), symbols.end(),
                           [&](const auto& f) { return data == f->bytes.data(); });
    }
};

void AddPoint(std::vector<ImWchar>& ranges, char32_t c) {
    // Ranges are (first, last) pairs; extend the last one when c follows it.
    if (ranges.size() >= 2 && ranges.back() + 1u == c) {
        ranges.back() = static_cast<ImWchar>(c);
        return;
    }
    ranges.push_back(static_cast<ImWchar>(c));
    ranges.push_back(static_cast<ImWchar>(c));
}

std::string InterfaceFontPath() {
    return App::ResourceDir() + "/" + kInterfaceFontPath + ".ttf";
}

std::unique_ptr<Plan> MakePlan() {
    auto p = std::make_unique<Plan>();
    p->main = LoadFontFile(InterfaceFontPath());
    for (const char* path : kSymbolFonts) {
        if (std::filesystem::exists(path)) p->symbols.push_back(LoadFontFile(path));
    }
    p->symbolRanges.resize(p->symbols.size());
    for (const auto& [lo, hi] : kRanges) {
        for (char32_t c = lo; c <= hi; ++c) {
            if (p->main->ok ? p->main->Has(c) : c <= 0xFF) {
                AddPoint(p->mainRanges, c);
                continue;
            }
            // Letters never come from the symbol fonts: without the interface font the built-in
            // font serves, as the warning says.
            if (c < 0x2000) continue;
            for (size_t i = 0; i < p->symbols.size(); ++i) {
                if (p->symbols[i]->Has(c)) {
                    AddPoint(p->symbolRanges[i], c);
                    break;
                }
            }
        }
    }
    p->mainRanges.push_back(0);
    for (auto& r : p->symbolRanges) {
        if (!r.empty()) r.push_back(0);
    }
    for (const Astral& a : kAstral) {
        const FontFile* from =
            a.code <= 0xFFFF && p->main->ok && p->main->Has(a.code) ? p->main.get() : nullptr;
        for (auto it = p->symbols.rbegin(); it != p->symbols.rend() && !from; ++it) {
            if ((*it)->Has(a.code)) from = it->get();
        }
        if (from) p->astral.push_back({a.code, a.standIn, from});
    }
    return p;
}

struct Built {
    float scale = 0;
    bool mainFileOk = false;     // the interface font file is there and readable
    bool interfaceFont = false;  // and the atlas was built with it
    bool fromCache = false;
    std::vector<std::pair<float, ImFont*>> fonts;  // em size in pixels, font
    std::string cacheDir;                          // empty: no cache
};
Built built;

// The cache's own bits of AtlasImage::flags.
constexpr uint32_t kFlagMainFile = 1, kFlagInterfaceFont = 2;
// Cache files kept: a window resized across a few scales does not fill the folder.
constexpr size_t kCachesKept = 4;

// A glyph drawn by us into a custom rectangle of the atlas.
struct PendingGlyph {
    int rect;
    ImFont* font;
    ImWchar standIn;
    char32_t code;
    const FontFile* file;
    float emPx;
    int x0, y0, w, h;
};

// The configs point at the plan's bytes marked as owned by the atlas: ImGui copies data it does not
// own once per config, 13 sizes × every merged file. Release takes them back before ImGui frees.
bool AddFonts(ImFontAtlas& atlas, const Plan& plan, float scale, bool useInterfaceFont,
              std::vector<PendingGlyph>& pending) {
    built.fonts.clear();
    for (float size : kSizes) {
        const float em = std::max(1.0f, size * scale);
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = true;
        cfg.OversampleH = 1;
        cfg.PixelSnapH = true;
        ImFont* font = nullptr;
        if (useInterfaceFont) {
            const FontFile& f = *plan.main;
            cfg.SizePixels = em * f.lineToEm;
            font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(f.bytes.data()),
                                              static_cast<int>(f.bytes.size()), cfg.SizePixels, &cfg,
                                              plan.mainRanges.data());
        } else {
            cfg.SizePixels = em;
            font = atlas.AddFontDefault(&cfg);
        }
        if (!font) return false;
        font->FallbackChar = static_cast<ImWchar>(kReplacementStandIn);  // ImGui's own choice without it
        for (size_t i = 0; i < plan.symbols.size(); ++i) {
            if (plan.symbolRanges[i].empty()) continue;
            const FontFile& f = *plan.symbols[i];
            ImFontConfig m;
            m.FontDataOwnedByAtlas = true;
            m.MergeMode = true;
            m.OversampleH = 1;
            m.PixelSnapH = true;
            m.SizePixels = em * f.lineToEm;
            atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(f.bytes.data()),
                                       static_cast<int>(f.bytes.size()), m.SizePixels, &m,
                                       plan.symbolRanges[i].data());
        }
        for (const auto& a : plan.astral) {
            const float s = stbtt_ScaleForMappingEmToPixels(&a.font->info, em);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, lsb = 0;
            stbtt_GetCodepointBitmapBox(&a.font->info, static_cast<int>(a.code), s, s, &x0, &y0, &x1, &y1);
            stbtt_GetCodepointHMetrics(&a.font->info, static_cast<int>(a.code), &advance, &lsb);
            const int w = std::max(1, x1 - x0), h = std::max(1, y1 - y0);
            const int rect = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(a.standIn), w, h,
                                                          std::round(advance * s), ImVec2(float(x0), 0));
            pending.push_back(
                {rect, font, static_cast<ImWchar>(a.standIn), a.code, a.font, em, x0, y0, w, h});
        }
        built.fonts.emplace_back(em, font);
    }
    return true;
}

// Rasterises the astral glyphs into their rectangles and puts them on the baseline.
void DrawPending(ImFontAtlas& atlas, const std::vector<PendingGlyph>& pending) {
    unsigned char* pixels = nullptr;
    int tw = 0, th = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &tw, &th);
    if (!pixels) return;
    std::vector<unsigned char> bitmap;
    for (const PendingGlyph& g : pending) {
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(g.rect);
        if (!r || !r->IsPacked()) continue;
        const float s = stbtt_ScaleForMappingEmToPixels(&g.file->info, g.emPx);
        bitmap.assign(static_cast<size_t>(g.w) * g.h, 0);
        stbtt_MakeCodepointBitmap(&g.file->info, bitmap.data(), g.w, g.h, g.w, s, s,
                                  static_cast<int>(g.code));
        for (int y = 0; y < g.h && r->Y + y < th; ++y) {
            for (int x = 0; x < g.w && r->X + x < tw; ++x) {
                pixels[(r->Y + y) * tw + r->X + x] = bitmap[static_cast<size_t>(y) * g.w + x];
            }
        }
        for (ImFontGlyph& glyph : g.font->Glyphs) {
            if (glyph.Codepoint != g.standIn) continue;
            glyph.Y0 = std::round(g.font->Ascent) + static_cast<float>(g.y0);
            glyph.Y1 = glyph.Y0 + static_cast<float>(g.h);
        }
    }
}

void Configure(ImFontAtlas& atlas) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
}

// Takes the plan's bytes back from the configs, then drops every input of the build: the fonts
// keep only their glyphs and the texture.
void Release(ImFontAtlas& atlas, const Plan& plan) {
    for (ImFontConfig& c : atlas.ConfigData) {
        if (plan.Owns(c.FontData)) {
            c.FontData = nullptr;
            c.FontDataOwnedByAtlas = false;
        }
    }
    atlas.ClearInputData();
}

bool Build(ImFontAtlas& atlas, const Plan& plan, float scale, bool useInterfaceFont) {
    atlas.Clear();
    Configure(atlas);
    std::vector<PendingGlyph> pending;
    if (!AddFonts(atlas, plan, scale, useInterfaceFont, pending) || !atlas.Build()) {
        Release(atlas, plan);
        atlas.Clear();
        built.fonts.clear();
        return false;
    }
    DrawPending(atlas, pending);
    Release(atlas, plan);
    return true;
}

// ---- the cache

// What a built atlas depends on: this program (its ranges, sizes and drawing code, the ImGui and
// FreeType it was built with), the scale, and each candidate font file by path, size and change
// time. Identity by stat, not by content: a hit then reads no font file at all, and a font
// package update replaces the file with a new time.
std::string CacheKey(float scale) {
    std::string key = fmt::format("imgui {} freetype {}.{}.{} flags {}\nscale {:a}\nsizes", IMGUI_VERSION_NUM,
                                  FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH,
                                  unsigned(ImGuiFreeTypeBuilderFlags_LightHinting), scale);
    for (float size : kSizes) key += fmt::format(" {:a}", size);
    key += "\nranges";
    for (const auto& [lo, hi] : kRanges) key += fmt::format(" {:x}-{:x}", uint32_t(lo), uint32_t(hi));
    key += "\nastral";
    for (const Astral& a : kAstral) key += fmt::format(" {:x}:{:x}", uint32_t(a.code), uint32_t(a.standIn));
    key += "\n";
    auto identify = [&](const std::string& what, const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            key += fmt::format("{} {} {} {}.{:09}\n", what, path, st.st_size, st.st_mtim.tv_sec,
                               st.st_mtim.tv_nsec);
        } else {
            key += fmt::format("{} {} none\n", what, path);
        }
    };
    identify("program", "/proc/self/exe");
    identify("font", InterfaceFontPath());
    for (const char* path : kSymbolFonts) identify("font", path);
    return key;
}

std::string CachePath(float scale) {
    if (built.cacheDir.empty()) return {};
    return fmt::format("{}/atlas-{}.bin", built.cacheDir, std::lround(scale * 100));
}

// An atlas read from the cache on a thread of its own while the window opens; the first
// BuildAtlas waits for it and takes it when it is the one it would have read.
// Made and freed through ImGui's allocator: the context that takes it over frees it so.
struct AtlasDelete {
    void operator()(ImFontAtlas* a) const { IM_DELETE(a); }
};
using AtlasPtr = std::unique_ptr<ImFontAtlas, AtlasDelete>;

struct Preload {
    std::thread thread;
    std::string path, key;
    AtlasPtr atlas;  // null: nothing usable in the cache
    Built found;
};
Preload preload;

void UseFonts(ImFontAtlas& atlas, const std::vector<float>& ems, Built& into) {
    into.fonts.clear();
    for (size_t i = 0; i < ems.size() && i < static_cast<size_t>(atlas.Fonts.Size); ++i)
        into.fonts.emplace_back(ems[i], atlas.Fonts[static_cast<int>(i)]);
}

// Fills atlas from the cache file and records what it holds in into (fonts and file flags).
bool LoadCached(ImFontAtlas& atlas, const std::string& path, const std::string& key, Built& into) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!ReadCacheFile(path, bytes, why)) {
        if (!why.empty()) log::Warn(fmt::format("Не прочитал кэш шрифтов {}: {}", path, why));
        return false;
    }
    AtlasImage image;
    switch (DecodeAtlas(bytes, key, image, why)) {
        case CacheVerdict::Fits:
            break;
        case CacheVerdict::Stale:
            log::Info(fmt::format("Кэш шрифтов {} устарел, собираю атлас заново", path));
            return false;
        case CacheVerdict::Broken:
            log::Warn(fmt::format("Кэш шрифтов {} испорчен ({}), собираю атлас заново", path, why));
            return false;
    }
    RestoreAtlas(image, atlas);
    Configure(atlas);
    std::vector<float> ems;
    for (const auto& f : image.fonts) ems.push_back(f.emPx);
    UseFonts(atlas, ems, into);
    into.mainFileOk = image.flags & kFlagMainFile;
    into.interfaceFont = image.flags & kFlagInterfaceFont;
    TouchCacheFile(path);
    return true;
}

void SaveCached(const ImFontAtlas& atlas, const std::string& path, const std::string& key) {
    AtlasImage image;
    std::vector<float> ems;
    for (const auto& [em, font] : built.fonts) ems.push_back(em);
    if (!CaptureAtlas(atlas, ems, image)) return;
    image.flags = (built.mainFileOk ? kFlagMainFile : 0) | (built.interfaceFont ? kFlagInterfaceFont : 0);
    std::string why;
    if (!WriteCacheFile(path, EncodeAtlas(image, key), kCachesKept, why))
        log::Warn(fmt::format("Не сохранил кэш шрифтов {}: {}", path, why));
}

// With FreeType, from the font files.
bool BuildFresh(ImFontAtlas& atlas, float scale) {
    const auto plan = MakePlan();
    built.mainFileOk = plan->main->ok;
    bool ok = plan->main->ok && Build(atlas, *plan, scale, true);
    built.interfaceFont = ok;
    if (!ok) ok = Build(atlas, *plan, scale, false);
    return ok;
}

const Astral* FindAstral(char32_t c) {
    for (const Astral& a : kAstral) {
        if (a.code == c) return &a;
    }
    return nullptr;
}

// Decodes one UTF-8 character at s[i], advancing i; malformed bytes give U+FFFD.
char32_t NextChar(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra <= 0 || i + extra >= s.size()) {
        ++i;
        return extra == 0 ? b : 0xFFFD;
    }
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (n & 0x3F);
    }
    i += extra + 1;
    return c;
}

}  // namespace

const std::vector<float>& AtlasSizes() {
    return kSizes;
}

bool BuildAtlas(float scale, std::string& error) {
    if (!ImGui::GetCurrentContext()) {
        error = "Нет контекста интерфейса для шрифтов";
        return false;
    }
    ImGuiIO& io = ImGui::GetIO();
    const float s = std::clamp(scale, 0.25f, 4.0f);
    const std::string path = CachePath(s);
    const std::string key = path.empty() ? std::string() : CacheKey(s);
    bool ok = false, read = false;
    if (Preload& p = preload; p.thread.joinable()) {
        p.thread.join();
        // The same file for the same key: what this call would read (and a failure already logged).
        read = !path.empty() && p.path == path && p.key == key;
        if (read && p.atlas) {
            IM_DELETE(io.Fonts);
            io.Fonts = p.atlas.release();
            built.fonts = std::move(p.found.fonts);
            built.mainFileOk = p.found.mainFileOk;
            built.interfaceFont = p.found.interfaceFont;
            ok = true;
        }
        p = {};
    }
    if (!read) ok = !path.empty() && LoadCached(*io.Fonts, path, key, built);
    built.fromCache = ok;
    if (!ok) {
        ok = BuildFresh(*io.Fonts, s);
        if (ok && !path.empty()) SaveCached(*io.Fonts, path, key);
    }
    static bool warned = false;
    if (!built.mainFileOk && !warned) {
        warned = true;
        log::Warn("Не нашёл шрифт Fonts/NotoSans-Regular — подписи в браузере останутся без кириллицы");
    }
    if (!ok) {
        error = "Не удалось собрать атлас шрифтов интерфейса";
        built.scale = 0;
        return false;
    }
    built.scale = s;
    float drawSize = 0;
    io.FontDefault = FontForPixels(13 * s, drawSize);
    return true;
}

void SetAtlasCacheDir(const std::string& dir) {
    built.cacheDir = dir;
}

void StartAtlasPreload(const std::string& dir, float scale) {
    EndAtlasPreload();
    if (dir.empty()) return;
    const float s = std::clamp(scale, 0.25f, 4.0f);
    const std::string saved = std::exchange(built.cacheDir, dir);
    preload.path = CachePath(s);
    preload.key = CacheKey(s);
    built.cacheDir = saved;
    preload.thread = std::thread([] {
        AtlasPtr atlas(IM_NEW(ImFontAtlas));
        if (LoadCached(*atlas, preload.path, preload.key, preload.found)) preload.atlas = std::move(atlas);
    });
}

void EndAtlasPreload() {
    if (preload.thread.joinable()) preload.thread.join();
    preload = {};
}

float AtlasScale() {
    return built.scale;
}
bool AtlasFromCache() {
    return built.fromCache;
}
bool InterfaceFontFound() {
    return built.interfaceFont;
}

ImFont* FontForPixels(float pixelSize, float& drawSize) {
    ImFont* best = nullptr;
    float bestEm = 1, bestDiff = 0;
    for (const auto& [em, font] : built.fonts) {
        const float d = std::abs(em - pixelSize);
        if (!best || d < bestDiff) {
            best = font;
            bestEm = em;
            bestDiff = d;
        }
    }
    if (!best) {
        best = ImGui::GetCurrentContext() ? ImGui::GetFont() : nullptr;
        drawSize = pixelSize;
        return best;
    }
    drawSize = pixelSize * best->FontSize / bestEm;
    return best;
}

bool NeedsMapping(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b >> 3) == 30) return true;  // a four-byte sequence starts
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (b == 0xC2 && next >= 0x80 && next <= 0x9F) return true;  // a C1 control
        if (b == 0xEF && next == 0xBF && i + 2 < utf8.size() && utf8[i + 2] == '\xBD') return true;  // U+FFFD
    }
    return false;
}

std::string MapText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        const char32_t c = NextChar(utf8, i);
        const Astral* a = c > 0xFFFF || c == 0xFFFD ? FindAstral(c) : nullptr;
        if (c >= 0x80 && c <= 0x9F) {
            plat::utf8::Append(out, kReplacementStandIn);
        } else if (a) {
            plat::utf8::Append(out, a->standIn);
        } else {
            out.append(utf8.substr(start, i - start));
        }
    }
    return out;
}

std::vector<char32_t> MissingGlyphs(std::string_view utf8) {
    std::vector<char32_t> missing;
    ImFont* font = nullptr;
    if (!built.fonts.empty()) {
        float unused = 0;
        font = FontForPixels(13 * built.scale, unused);
    }
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = NextChar(utf8, i);
        if (plat::utf8::IsControl(c)) continue;
        char32_t drawn = c;
        if (c > 0xFFFF || c == 0xFFFD) {
            // The atlas carries a stand-in's glyph only when some font had the character.
            const Astral* a = FindAstral(c);
            drawn = a ? a->standIn : 0;
        }
        const bool ok =
            font && drawn != 0 && font->FindGlyphNoFallback(static_cast<ImWchar>(drawn)) != nullptr;
        if (!ok && std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
    }
    return missing;
}

}  // namespace plat::gui::detail
