// The font atlas cache: a cached atlas is the atlas FreeType builds, to the glyph and the pixel;
// a stale, torn or forged cache is rebuilt without reading past its end; the file is the owner's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/gui_backend.h"
#include "platform/gui_font_cache.h"
#include "platform/gui_fonts.h"
#include "platform/log.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace detail = plat::gui::detail;
using detail::AtlasImage;
using detail::CacheVerdict;

namespace {

// Everything of a built atlas that drawing reads, copied out so two builds can be compared.
struct Snapshot {
    // Holds plain copies, so a snapshot stays usable after Shutdown has destroyed the atlas it
    // came from.
    struct Font {
        float fontSize, scale, ascent, descent, fallbackAdvance;
        // The fallback glyph is kept as its code point, 0 when there is none: ImFont holds a
        // pointer into its own glyph array, which differs between two builds even when the glyph
        // is the same.
        ImWchar fallbackChar, ellipsisChar, dotChar, fallbackGlyph;
        int surface;
        // True only if the font is loaded and also points back to the context's own atlas.
        bool loaded;
        std::vector<ImFontGlyph> glyphs;
        std::vector<float> indexAdvance;
        std::vector<ImWchar> indexLookup;
        std::vector<ImU8> pages;
    };
    int w = 0, h = 0;
    bool built = false;
    std::vector<unsigned char> alpha;
    ImVec2 uvScale, uvWhite;
    std::vector<ImVec4> uvLines;
    std::vector<Font> fonts;
};

// Reads the atlas of the current ImGui context, so it has to run between Start and Shutdown.
Snapshot Take() {
    ImFontAtlas& a = *ImGui::GetIO().Fonts;
    Snapshot s;
    s.built = a.IsBuilt();
    s.w = a.TexWidth;
    s.h = a.TexHeight;
    // A null texture leaves alpha empty, which ExpectSame reports as a failure. The size_t cast
    // makes the multiplication run in the wider type.
    if (a.TexPixelsAlpha8) s.alpha.assign(a.TexPixelsAlpha8, a.TexPixelsAlpha8 + size_t(s.w) * s.h);
    s.uvScale = a.TexUvScale;
    s.uvWhite = a.TexUvWhitePixel;
    s.uvLines.assign(std::begin(a.TexUvLines), std::end(a.TexUvLines));
    for (ImFont* f : a.Fonts) {
        Snapshot::Font o{f->FontSize,
                         f->Scale,
                         f->Ascent,
                         f->Descent,
                         f->FallbackAdvanceX,
                         f->FallbackChar,
                         f->EllipsisChar,
                         f->DotChar,
                         ImWchar(f->FallbackGlyph ? f->FallbackGlyph->Codepoint : 0),
                         f->MetricsTotalSurface,
                         f->IsLoaded() && f->ContainerAtlas == &a,
                         {f->Glyphs.begin(), f->Glyphs.end()},
                         {f->IndexAdvanceX.begin(), f->IndexAdvanceX.end()},
                         {f->IndexLookup.begin(), f->IndexLookup.end()},
                         {std::begin(f->Used4kPagesMap), std::end(f->Used4kPagesMap)}};
        s.fonts.push_back(std::move(o));
    }
    return s;
}

// Floats are compared exactly, with no tolerance: a cached glyph must come back with the very
// values that were built.
bool SameGlyph(const ImFontGlyph& a, const ImFontGlyph& b) {
    return a.Codepoint == b.Codepoint && a.Visible == b.Visible && a.Colored == b.Colored &&
           a.AdvanceX == b.AdvanceX && a.X0 == b.X0 && a.Y0 == b.Y0 && a.X1 == b.X1 && a.Y1 == b.Y1 &&
           a.U0 == b.U0 && a.V0 == b.V0 && a.U1 == b.U1 && a.V1 == b.V1;
}

// The ASSERT lines guard the indexing below them: sizes must match before elements are compared in
// pairs. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectSame(const Snapshot& a, const Snapshot& b) {
    EXPECT_TRUE(a.built && b.built);
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    EXPECT_FALSE(a.alpha.empty());
    EXPECT_TRUE(a.alpha == b.alpha) << "the texture differs";
    EXPECT_EQ(a.uvScale.x, b.uvScale.x);
    EXPECT_EQ(a.uvScale.y, b.uvScale.y);
    EXPECT_EQ(a.uvWhite.x, b.uvWhite.x);
    EXPECT_EQ(a.uvWhite.y, b.uvWhite.y);
    EXPECT_NE(a.uvWhite.x, 0);  // a real white pixel, not the default
    for (size_t i = 0; i < a.uvLines.size(); ++i) {
        // uvLines is copied from a fixed-size array in Take, so both sides have the same length
        // and need no size check.
        EXPECT_TRUE(std::memcmp(&a.uvLines[i], &b.uvLines[i], sizeof(ImVec4)) == 0) << "line UVs " << i;
    }
    ASSERT_EQ(a.fonts.size(), b.fonts.size());
    for (size_t i = 0; i < a.fonts.size(); ++i) {
        const Snapshot::Font &x = a.fonts[i], &y = b.fonts[i];
        SCOPED_TRACE("font " + std::to_string(i) + " of size " + std::to_string(x.fontSize));
        EXPECT_EQ(x.fontSize, y.fontSize);
        EXPECT_EQ(x.scale, y.scale);
        EXPECT_EQ(x.ascent, y.ascent);
        EXPECT_EQ(x.descent, y.descent);
        EXPECT_EQ(x.fallbackAdvance, y.fallbackAdvance);
        EXPECT_EQ(x.fallbackChar, y.fallbackChar);
        EXPECT_EQ(x.fallbackGlyph, y.fallbackGlyph);
        EXPECT_EQ(x.ellipsisChar, y.ellipsisChar);
        EXPECT_EQ(x.dotChar, y.dotChar);
        EXPECT_EQ(x.surface, y.surface);
        EXPECT_TRUE(x.loaded && y.loaded);
        EXPECT_EQ(x.indexAdvance, y.indexAdvance);
        EXPECT_EQ(x.indexLookup, y.indexLookup);
        EXPECT_EQ(x.pages, y.pages);
        ASSERT_EQ(x.glyphs.size(), y.glyphs.size());
        for (size_t g = 0; g < x.glyphs.size(); ++g) {
            EXPECT_TRUE(SameGlyph(x.glyphs[g], y.glyphs[g]))
                << "glyph U+" << std::hex << x.glyphs[g].Codepoint;
        }
    }
}

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters when the new contents are shorter than the old: no tail of the previous file
// may survive.
void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// With the error code, a folder that is missing or cannot be opened gives an empty list instead of
// an exception. The order of the names is whatever the file system returns.
std::vector<std::string> AtlasFiles(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    return names;
}

// Every test gets its own temporary folder and a log sink that collects lines. Start brings the
// GUI up, Build replaces the atlas at a given scale, and AtlasFromCache tells where the latest
// atlas came from.
class FontCache : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::log::SetSink([this](plat::log::Level, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        // Runs even after a test that has already shut down, so Shutdown has to accept a second
        // call. It comes before the sink is removed, and the sink must go before the fixture dies
        // because its lambda captures this.
        detail::Shutdown();
        plat::log::SetSink(nullptr);
    }
    // Init also makes the scale-1 atlas, so tests can ask AtlasFromCache straight after Start. An
    // empty cacheDir turns the cache off.
    void Start(const std::string& cacheDir) {
        std::string error;
        ASSERT_TRUE(detail::Init(error, cacheDir)) << error;
    }
    void Build(float scale) {
        std::string error;
        ASSERT_TRUE(detail::BuildAtlas(scale, error)) << error;
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : lines) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // Declared before dir, which is initialised from it. The fixture does not create dir itself;
    // tests rely on that to see how the folder gets made.
    test::TempDir tmp{"kordavea-fonts"};
    std::string dir = tmp / "Fonts";
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(FontCache, CachedAtlasIsTheBuiltAtlasGlyphForGlyph) {
    for (float scale : {1.0f, 1.35f}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Start("");  // no cache: FreeType
        Build(scale);
        EXPECT_FALSE(detail::AtlasFromCache());
        // The reference copy has to be taken before Shutdown, since Take reads the live context.
        const Snapshot fresh = Take();
        detail::Shutdown();

        Start(dir);  // scale 1: built and written the first time, read from the file the second
        // In the first round the folder is empty, so Start builds: false. In the 1.35 round Start
        // finds the scale-1 file left by the first round: true, and 1.35 itself still has to be
        // built once below.
        EXPECT_EQ(detail::AtlasFromCache(), scale != 1.0f);
        if (scale != 1.0f) {
            Build(scale);
            EXPECT_FALSE(detail::AtlasFromCache());
        }
        Build(scale);  // from the file just written
        EXPECT_TRUE(detail::AtlasFromCache());
        ExpectSame(fresh, Take());

        // What the GUI layer answers about it is the same too.
        EXPECT_TRUE(detail::InterfaceFontFound());
        EXPECT_TRUE(detail::MissingGlyphs("Залп — ✦ ⚓ № 🍻").empty());
        // The result keeps the order of the text and leaves out the space, which the atlas has.
        // 0x1F99C does not fit 16 bits, hence char32_t.
        EXPECT_EQ(detail::MissingGlyphs("中 🦜"), (std::vector<char32_t>{0x4E2D, 0x1F99C}));
        EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, 0);  // input data released
        float drawSize = 0;
        EXPECT_NE(detail::FontForPixels(13 * scale, drawSize), nullptr);
        EXPECT_EQ(detail::AtlasScale(), scale);
        detail::Shutdown();
    }
    // The lines of both rounds are still collected here. A file that simply does not exist yet
    // must be reported neither as broken nor as stale.
    EXPECT_FALSE(Logged("испорчен"));
    EXPECT_FALSE(Logged("устарел"));
}

// The atlas read on a thread while the window opens is the one Init would have read itself; a
// broken file read there is reported once and rebuilt; a preload nobody takes is dropped cleanly.
TEST_F(FontCache, PreloadedAtlasIsTheCachedAtlas) {
    Start(dir);  // writes the scale-1 file
    const Snapshot written = Take();
    detail::Shutdown();

    detail::PreloadFonts(dir);
    Start(dir);
    EXPECT_TRUE(detail::AtlasFromCache());
    ExpectSame(written, Take());  // fonts belong to the context's atlas, the lookups work
    float drawSize = 0;
    EXPECT_NE(detail::FontForPixels(13, drawSize), nullptr);
    EXPECT_TRUE(detail::MissingGlyphs("Залп — ⚓").empty());
    detail::Shutdown();

    detail::PreloadFonts(dir + "-elsewhere");  // another folder than Init's: not taken
    Start(dir);
    // Init still reads the file from its own folder, so a preload for the wrong folder costs
    // nothing but the early start.
    EXPECT_TRUE(detail::AtlasFromCache());
    ExpectSame(written, Take());
    detail::Shutdown();

    {
        // Opening for both reading and writing keeps the existing contents; opening for output
        // alone would empty the file.
        std::fstream f(dir + "/atlas-100.bin", std::ios::in | std::ios::out | std::ios::binary);
        // Six bytes in the middle are overwritten and the length stays the same, so the damage
        // shows only in the contents.
        f.seekp(5000);
        f.write("broken", 6);
    }
    detail::PreloadFonts(dir);
    Start(dir);
    EXPECT_FALSE(detail::AtlasFromCache());
    ExpectSame(written, Take());
    // Counts over the whole test, so the earlier undamaged starts must not have logged it either.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("испорчен") != std::string::npos; }),
              1);
    detail::Shutdown();

    detail::PreloadFonts(dir);
    // Dropping must leave the preloader ready for the new request on the next line.
    detail::DropPreloadedFonts();
    detail::PreloadFonts(dir);  // left to Shutdown
}

TEST_F(FontCache, FileIsTheOwnersOnly) {
    ::umask(0);  // whatever the umask lets through, the cache stays private
    // Start creates both the folder and the file while the mask is 0, so the modes checked below
    // are those the cache code sets itself.
    Start(dir);
    ::umask(022);
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
    ASSERT_EQ(::stat((dir + "/atlas-100.bin").c_str(), &file), 0);
    // The mask strips the file type bits from st_mode and leaves only the permissions.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(AtlasFiles(dir), std::vector<std::string>{"atlas-100.bin"});  // no temporary left
    // A plain alpha texture (1 byte a pixel) and the glyph tables: about a megabyte at scale 1.
    EXPECT_LT(file.st_size, 3 << 20);
}

TEST_F(FontCache, BrokenOrStaleCacheIsRebuiltAndRewritten) {
    Start(dir);
    const Snapshot good = Take();
    const std::string path = dir + "/atlas-100.bin";
    const std::vector<unsigned char> bytes = ReadAll(path);
    // Makes sure the fixed offsets used below, up to 3000, and n / 8, at least 12500, lie well
    // inside the file.
    ASSERT_GT(bytes.size(), 100000u);
    const size_t n = bytes.size();
    using Bytes = std::vector<unsigned char>;
    // Works on a copy, so each case starts from the good file. XOR with a nonzero mask is certain
    // to change the byte.
    auto flip = [&](size_t at) {
        Bytes b = bytes;
        b[at] ^= 0x5A;
        return b;
    };
    struct Case {
        const char* name;
        // A function rather than ready bytes, so each damaged copy is made only when its case
        // runs.
        std::function<Bytes()> make;
        const char* logged;
    };
    // The header starts with 8 bytes of magic, then the format at 8, the key length at 12 and the
    // key at 16. So flip(8) changes the format and flip(20) the key's fifth byte: both count as
    // stale. Damage elsewhere counts as broken.
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, "испорчен"},
        {"torn in the header", [&] { return Bytes(bytes.begin(), bytes.begin() + 10); }, "испорчен"},
        {"torn in the glyphs", [&] { return Bytes(bytes.begin(), bytes.begin() + 3000); }, "испорчен"},
        {"one byte short", [&] { return Bytes(bytes.begin(), bytes.end() - 1); }, "испорчен"},
        {"one byte more",
         [&] {
             Bytes b = bytes;
             b.push_back(0);
             return b;
         },
         "испорчен"},
        {"wrong magic", [&] { return flip(0); }, "испорчен"},
        {"flipped glyph byte", [&] { return flip(n / 8); }, "испорчен"},
        {"flipped last pixel", [&] { return flip(n - 1); }, "испорчен"},
        {"huge key length",
         [&] {
             Bytes b = bytes;
             // Sets the key length to 0xFFFFFFFF, far beyond the file, and adding an offset to it
             // would wrap in 32-bit arithmetic.
             std::memset(&b[12], 0xFF, 4);
             return b;
         },
         "испорчен"},
        {"another format", [&] { return flip(8); }, "устарел"},
        {"another key", [&] { return flip(20); }, "устарел"},
        {"another file in its place", [] { return Bytes(5000, 'x'); }, "испорчен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier case would satisfy Logged.
        lines.clear();
        WriteAll(path, c.make());
        Build(1);
        EXPECT_FALSE(detail::AtlasFromCache());
        EXPECT_TRUE(Logged(c.logged)) << (lines.empty() ? "nothing logged" : lines.back());
        ExpectSame(good, Take());
        // Also requires the encoding to be repeatable: nothing in the file may vary between two
        // builds from the same fonts and scale.
        EXPECT_EQ(ReadAll(path), bytes) << "rewritten as it was";
        // The second build proves that the rewritten file is accepted, not merely present.
        Build(1);
        EXPECT_TRUE(detail::AtlasFromCache());
    }
}

TEST_F(FontCache, ChangedFontFileMakesTheCacheStale) {
    // The interface font from a folder of our own, so its change time can move.
    const std::string resources = tmp / "res";
    fs::create_directories(resources + "/Fonts");
    const char* before = std::getenv("KORDAVEA_RESOURCES");
    // Copied because setenv may invalidate the pointer from getenv. After that, before is only
    // tested for null, to choose between restoring and unsetting the variable.
    const std::string saved = before ? before : "";
    // The source path is asked for before the variable is changed, while ResourceDir still leads
    // to the real fonts.
    fs::copy_file(plat::App::ResourceDir() + "/Fonts/NotoSans-Regular.ttf",
                  resources + "/Fonts/NotoSans-Regular.ttf");
    setenv("KORDAVEA_RESOURCES", resources.c_str(), 1);
    Start(dir);
    EXPECT_FALSE(detail::AtlasFromCache());
    Build(1);
    EXPECT_TRUE(detail::AtlasFromCache());
    // Access and modification time, in that order. The font's bytes and size stay the same, so
    // only the time can make the cache stale.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (resources + "/Fonts/NotoSans-Regular.ttf").c_str(), times, 0);
    Build(1);
    const bool afterTouch = detail::AtlasFromCache();
    // Read now, because the builds below, with the font removed, could log the same word.
    const bool staleLogged = Logged("устарел");
    // Gone altogether: the fallback atlas is cached under a key of its own.
    fs::remove(resources + "/Fonts/NotoSans-Regular.ttf");
    // Building must succeed even without the interface font; Build asserts that.
    Build(1);
    const bool fallbackFound = detail::InterfaceFontFound();
    Build(1);
    // The second build comes from the file and must still say that the font was not found: a cache
    // hit may not hide the fallback.
    const bool fallbackCached = detail::AtlasFromCache() && !detail::InterfaceFontFound();
    if (before)
        setenv("KORDAVEA_RESOURCES", saved.c_str(), 1);
    else
        unsetenv("KORDAVEA_RESOURCES");
    EXPECT_FALSE(afterTouch);
    EXPECT_TRUE(staleLogged);
    EXPECT_FALSE(fallbackFound);
    EXPECT_TRUE(fallbackCached);
}

// The file name carries the scale times 100. Start writes 100 and the loop writes 110 to 150, six
// files in all; the two oldest, 100 and 110, have to go.
TEST_F(FontCache, KeepsTheNewestFewScales) {
    Start(dir);
    for (float scale : {1.1f, 1.2f, 1.3f, 1.4f, 1.5f}) Build(scale);
    const auto files = AtlasFiles(dir);
    EXPECT_EQ(files.size(), 4u);
    for (const char* kept : {"atlas-120.bin", "atlas-130.bin", "atlas-140.bin", "atlas-150.bin"})
        EXPECT_NE(std::find(files.begin(), files.end(), kept), files.end()) << kept;
}

TEST_F(FontCache, UnwritableFolderWarnsAndStillBuilds) {
    // A plain file in this place stops the folder from being created even for root, whom
    // permission bits would not hold back.
    WriteAll(dir, {'x'});  // a file where the folder should be
    Start(dir);
    EXPECT_TRUE(detail::InterfaceFontFound());
    EXPECT_TRUE(Logged("Не сохранил кэш шрифтов"));
}

// ImGui's allocations while the atlas builds: the font files once each, not once per size.
namespace {
// Bytes held now and the highest value reached since the last reset. They are plain variables
// without locking.
long long live = 0, peak = 0;
void* CountingAlloc(size_t size, void*) {
    void* p = std::malloc(size);
    // The usable size is the block's real size, which may exceed the request. CountingFree can ask
    // for the same number again, so no size has to be stored beside the block.
    if (p) live += static_cast<long long>(malloc_usable_size(p));
    peak = std::max(peak, live);
    return p;
}
void CountingFree(void* p, void*) {
    // The size must be read before the block is freed.
    if (p) live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

TEST_F(FontCache, BuildHoldsNoCopiesOfTheFontFiles) {
    Start("");
    ImGuiMemAllocFunc oldAlloc = nullptr;
    ImGuiMemFreeFunc oldFree = nullptr;
    void* oldData = nullptr;
    ImGui::GetAllocatorFunctions(&oldAlloc, &oldFree, &oldData);
    // Reset after Start, so only Build is measured. Blocks that Start allocated may be freed
    // during Build, which can take live below zero.
    live = peak = 0;
    // Both hooks rest on malloc and free, like ImGui's default allocator, so blocks allocated
    // under one pair can be released under the other.
    ImGui::SetAllocatorFunctions(CountingAlloc, CountingFree);
    Build(1.35f);
    // Put back before the checks and before TearDown, so later allocations are not counted.
    ImGui::SetAllocatorFunctions(oldAlloc, oldFree, oldData);
    // The texture and glyph tables are a few megabytes; 13 copies of the merged files were 67.
    EXPECT_LT(peak, 16ll << 20);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, 0);
}

// The decoder on a small image, byte by byte: every torn length and every flipped byte is refused,
// and payloads forged with a valid hash but impossible contents too.
namespace {

// The image only points at pixels, so the caller's vector must outlive it and must not be resized.
// The 4 × 3 texture holds 0, 20, 40 up to 220, so a shifted or swapped pixel is noticed.
AtlasImage SmallImage(std::vector<unsigned char>& pixels) {
    AtlasImage img;
    img.width = 4;
    img.height = 3;
    pixels.assign(12, 0);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 20);
    img.alpha = pixels.data();
    img.uvScale[0] = 0.25f;
    img.uvScale[1] = 1 / 3.0f;
    for (float size : {10.0f, 20.0f}) {
        AtlasImage::Font f;
        f.emPx = f.fontSize = size;
        f.ascent = size * 0.8f;
        f.descent = -size * 0.2f;
        f.fallbackChar = '?';
        f.glyphs.push_back({'?', true, false, 5, 0, 0, 4, 8, 0, 0, 0.5f, 0.5f});
        // An invisible glyph with an empty box but a real advance, beside the visible one that
        // serves as the fallback.
        f.glyphs.push_back({' ', false, false, 3, 0, 0, 0, 0, 0, 0, 0, 0});
        img.fonts.push_back(f);
    }
    return img;
}

// With the key "key" this is 35. The fields are packed without padding; these offsets must follow
// any change to the encoder's layout.
constexpr size_t kHeader = 8 + 4 + 4 + 3 + 8 + 8;  // magic, format, key length, "key", length, hash
// Offset of the font count: 35 + 12 + 16 + 1024 = 1087. The width is at kHeader + 4 and the height
// at kHeader + 8.
constexpr size_t kFonts = kHeader + 4 + 4 + 4 + 16 + 64 * 16;
// Past the font count, the first font's five floats, three 16-bit characters and one more 32-bit
// value: 1087 + 4 + 20 + 6 + 4 = 1121.
constexpr size_t kFirstGlyphCount = kFonts + 4 + 5 * 4 + 3 * 2 + 4;

// Puts a 32-bit value at offset and seals the payload again.
std::vector<unsigned char> Forge(std::vector<unsigned char> b, size_t at, uint32_t value, size_t cut = 0) {
    // Copied bytewise because these offsets are not aligned for a 32-bit access.
    std::memcpy(&b[at], &value, 4);
    // The cut comes before sealing, so length and hash describe the shortened payload and only a
    // check of the contents can refuse it.
    b.resize(b.size() - cut);
    const uint64_t size = b.size() - kHeader, hash = detail::PayloadHash(b.data() + kHeader, size);
    // Length and hash are the last 16 bytes of the header, at 19 and 27 when the key has three
    // characters.
    std::memcpy(&b[kHeader - 16], &size, 8);
    std::memcpy(&b[kHeader - 8], &hash, 8);
    return b;
}

}  // namespace

TEST(FontCacheDecode, RefusesEveryTornOrFlippedOrForgedFile) {
    std::vector<unsigned char> pixels;
    const AtlasImage img = SmallImage(pixels);
    const std::vector<unsigned char> bytes = detail::EncodeAtlas(img, "key");
    AtlasImage out;
    std::string why;
    // The untouched bytes must be accepted first; otherwise the refusals below would prove
    // nothing.
    ASSERT_EQ(detail::DecodeAtlas(bytes, "key", out, why), CacheVerdict::Fits) << why;
    ASSERT_EQ(out.fonts.size(), 2u);
    EXPECT_EQ(out.fonts[1].emPx, 20);
    EXPECT_EQ(out.fonts[0].glyphs[0].u1, 0.5f);
    EXPECT_TRUE(out.fonts[0].glyphs[0].visible);
    EXPECT_EQ(std::memcmp(out.alpha, pixels.data(), pixels.size()), 0);
    // The key has the same length and differs in one letter: an intact file made for other inputs
    // is stale, not broken.
    EXPECT_EQ(detail::DecodeAtlas(bytes, "kez", out, why), CacheVerdict::Stale);

    // Stops one short of the full length, since the whole file fits.
    for (size_t len = 0; len < bytes.size(); ++len) {
        const std::vector<unsigned char> torn(bytes.begin(), bytes.begin() + static_cast<long>(len));
        EXPECT_EQ(detail::DecodeAtlas(torn, "key", out, why), CacheVerdict::Broken) << len;
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<unsigned char> b = bytes;
        b[at] ^= 0x10;
        // Only "not Fits" is required, because a flip in the format or the key gives Stale and
        // other flips give Broken.
        EXPECT_NE(detail::DecodeAtlas(b, "key", out, why), CacheVerdict::Fits) << at;
    }

    const float nan = std::nanf("");
    uint32_t nanBits = 0;
    // Forge writes raw 32-bit values, so the NaN is passed as its bit pattern.
    std::memcpy(&nanBits, &nan, 4);
    struct Forged {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Each value contradicts the rest of the payload. Height 4 needs 16 pixels where 12 are
    // stored; a glyph count of 3 would read the next font's bytes as a glyph; 0x10000 is the first
    // code point past 16 bits. The last case keeps the width at 4 and cuts 5 bytes, leaving 7
    // pixels of 12.
    const Forged forged[] = {
        {"no width", Forge(bytes, kHeader + 4, 0)},
        {"huge height", Forge(bytes, kHeader + 8, 0x7FFFFFFF)},
        {"height one row too many", Forge(bytes, kHeader + 8, 4)},
        {"no fonts", Forge(bytes, kFonts, 0)},
        {"a million fonts", Forge(bytes, kFonts, 1000000)},
        {"no glyphs", Forge(bytes, kFirstGlyphCount, 0)},
        {"glyph count past the end", Forge(bytes, kFirstGlyphCount, 0xFFFFFFF0)},
        {"one glyph more than written", Forge(bytes, kFirstGlyphCount, 3)},
        {"code point beyond 16 bits", Forge(bytes, kFirstGlyphCount + 4, 0x10000)},
        {"not a number in the metrics", Forge(bytes, kFonts + 4 + 12, nanBits)},
        {"pixels torn off", Forge(bytes, kHeader + 4, 4, 5)},
    };
    for (const Forged& f : forged) {
        // Cleared so that the reason checked below comes from this case.
        why.clear();
        EXPECT_EQ(detail::DecodeAtlas(f.bytes, "key", out, why), CacheVerdict::Broken) << f.name;
        EXPECT_FALSE(why.empty()) << f.name;
    }
}
