// The font atlas cache file.
//
//   the file ........... magic, format version, key, payload length and hash, payload
//   the payload ........ flags, texture size, white pixel and line UVs, fonts with their glyphs,
//                        then the alpha texture as it is (a plain byte per pixel)
//   Capture / Restore .. between an ImFontAtlas and an AtlasImage
//   Encode / Decode .... between an AtlasImage and the bytes; decoding checks every length first
//   Read / Write ....... the file itself: owner-only, written through a rename, a few kept
#include "platform/gui_font_cache.h"
#include "platform/private_files.h"

#include <fcntl.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace plat::gui::detail {

namespace {

constexpr char kMagic[8] = {'K', 'R', 'D', 'A', 'T', 'L', 'A', 'S'};
// Raise this whenever the field order or a field width in EncodeAtlas changes. DecodeAtlas answers
// Stale for any other number, before it reads the key or payload, so old files are not misread
// under a new layout.
constexpr uint32_t kFormat = 1;
constexpr size_t kLines = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;
static_assert(kLines == std::size(AtlasImage{}.uvLines), "the line UV table follows ImGui's");
// One packed 32-bit word plus nine floats, 40 bytes. DecodeAtlas divides by this to bound the
// glyph count, so it must match what EncodeAtlas writes for each glyph.
constexpr size_t kGlyphBytes = 4 + 9 * 4;
// Five floats, three 16-bit characters, the surface metric and the glyph count: 34 bytes. It only
// sizes the reserve in EncodeAtlas.
constexpr size_t kFontBytes = 5 * 4 + 3 * 2 + 4 + 4;
// The largest accepted texture side, 32768. Two such sides multiply to 2^30, so the pixel count
// computed while decoding cannot overflow.
constexpr int kMaxSide = 1 << 15;
constexpr size_t kMaxFonts = 256;
constexpr off_t kMaxFile = off_t(1) << 30;

// Appends raw values in the machine's own byte order to a vector owned by the caller. Fields are
// put one at a time, so no struct padding reaches the file.
struct Writer {
    std::vector<unsigned char>& out;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    }
    // The static type of v decides how many bytes are written. Where the caller gives no cast, the
    // type of the AtlasImage field therefore sets the file layout and has to match the Get in
    // DecodeAtlas.
    template <class T>
    void Put(T v) {
        Bytes(&v, sizeof v);
    }
};

// Every read is checked against what is left; after the first short read all reads give zero.
struct Reader {
    const unsigned char* p;
    size_t left;
    bool ok = true;
    // A short read zeroes dst, leaves p and left where they were and clears ok for good. Callers
    // can thus read a group of fields and test ok once, before any of the values is used as a
    // size.
    bool Take(void* dst, size_t n) {
        if (!ok || n > left) {
            ok = false;
            std::memset(dst, 0, n);
            return false;
        }
        std::memcpy(dst, p, n);
        p += n;
        left -= n;
        return true;
    }
    template <class T>
    T Get() {
        T v{};
        Take(&v, sizeof v);
        return v;
    }
    // Gathers the check over many reads: finite can only turn from true to false. A short read
    // yields 0, which is finite, so ok has to be tested as well.
    float Float(bool& finite) {
        const float v = Get<float>();
        finite = finite && std::isfinite(v);
        return v;
    }
};

// Call it directly after the failing system call, as any later call may overwrite errno.
std::string Errno() {
    return std::strerror(errno);
}

// Keeps the newest keep cache files of dir; a temporary file left by a crashed write goes once it
// is old enough not to belong to a write in progress.
void Prune(const fs::path& dir, size_t keep) {
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> caches;
    const auto now = fs::file_time_type::clock::now();
    // If the directory can't be opened, ec is set and the iterator equals the end, so nothing is
    // pruned.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 is a "starts with" test. Files under other names are neither
        // counted nor removed.
        if (name.rfind("atlas-", 0) != 0 || !e.is_regular_file(ec)) continue;
        const auto when = e.last_write_time(ec);
        // The file may have vanished since it was listed, for example pruned by another process.
        if (ec) continue;
        // Temporary files don't count towards keep. Only their age decides.
        if (name.find(".tmp-") != std::string::npos) {
            if (now - when > std::chrono::minutes(10)) fs::remove(e.path(), ec);
            continue;
        }
        caches.emplace_back(when, e.path());
    }
    if (caches.size() <= keep) return;
    // Newest first, so everything from index keep on is surplus: with five caches and keep = 3,
    // indices 3 and 4 are removed. The times compared are those TouchCacheFile refreshes.
    std::sort(caches.begin(), caches.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = keep; i < caches.size(); ++i) fs::remove(caches[i].second, ec);
}

}  // namespace

// Catches torn or flipped bytes, not tampering: each step is a bijection of the state for a given
// word and of the word for a given state, so a changed word always changes the result.
uint64_t PayloadHash(const unsigned char* p, size_t n) {
    // The length goes into the seed because the tail is padded with zeros: without it, a 9-byte
    // input and the same input with one more zero byte would hash alike.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // The last 0 to 7 bytes. For n = 19 the loop takes words at offsets 0 and 8, and bytes 16 to
    // 18 land here.
    uint64_t tail = 0;
    if (n > i) std::memcpy(&tail, p + i, n - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// Fills out from a built alpha-only atlas; emPx must hold one entry per font, in atlas order. The
// pixels are not copied: out.alpha points into the atlas and is valid only while the atlas keeps
// its texture. On false, out may be partly filled and should not be used.
bool CaptureAtlas(const ImFontAtlas& atlas, const std::vector<float>& emPx, AtlasImage& out) {
    if (!atlas.TexPixelsAlpha8 || atlas.TexPixelsUseColors || atlas.TexWidth <= 0 || atlas.TexHeight <= 0 ||
        atlas.Fonts.Size <= 0 || static_cast<size_t>(atlas.Fonts.Size) != emPx.size() ||
        emPx.size() > kMaxFonts) {
        return false;
    }
    out = AtlasImage{};
    out.width = atlas.TexWidth;
    out.height = atlas.TexHeight;
    out.alpha = atlas.TexPixelsAlpha8;
    out.uvScale[0] = atlas.TexUvScale.x;
    out.uvScale[1] = atlas.TexUvScale.y;
    out.uvWhite[0] = atlas.TexUvWhitePixel.x;
    out.uvWhite[1] = atlas.TexUvWhitePixel.y;
    for (size_t i = 0; i < kLines; ++i) {
        const ImVec4& l = atlas.TexUvLines[i];
        out.uvLines[i][0] = l.x;
        out.uvLines[i][1] = l.y;
        out.uvLines[i][2] = l.z;
        out.uvLines[i][3] = l.w;
    }
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        const ImFont& f = *atlas.Fonts[i];
        // The same limits DecodeAtlas enforces, so a font that would be refused on reading is not
        // written in the first place.
        if (f.Glyphs.Size <= 0 || f.Glyphs.Size >= 0xFFFF) return false;
        AtlasImage::Font font;
        font.emPx = emPx[static_cast<size_t>(i)];
        font.fontSize = f.FontSize;
        font.scale = f.Scale;
        font.ascent = f.Ascent;
        font.descent = f.Descent;
        font.fallbackChar = f.FallbackChar;
        font.ellipsisChar = f.EllipsisChar;
        font.dotChar = f.DotChar;
        font.metricsSurface = f.MetricsTotalSurface;
        font.glyphs.reserve(static_cast<size_t>(f.Glyphs.Size));
        for (const ImFontGlyph& g : f.Glyphs) {
            // The file stores one alpha byte per pixel, which cannot carry a coloured glyph, so
            // the whole capture is given up.
            if (g.Colored) return false;
            font.glyphs.push_back({g.Codepoint, g.Visible != 0, false, g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1,
                                   g.U0, g.V0, g.U1, g.V1});
        }
        out.fonts.push_back(std::move(font));
    }
    return true;
}

// Replaces everything in the atlas with the image. The pixels are copied, so the bytes behind
// image.alpha may be released afterwards. Sizes and counts are not checked here; the image has to
// come from CaptureAtlas or a DecodeAtlas that answered Fits.
void RestoreAtlas(const AtlasImage& image, ImFontAtlas& atlas) {
    atlas.Clear();
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    atlas.TexWidth = image.width;
    atlas.TexHeight = image.height;
    // The atlas frees its pixels and fonts with ImGui's own allocator, so both must be created
    // with IM_ALLOC and IM_NEW.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixels));
    std::memcpy(atlas.TexPixelsAlpha8, image.alpha, pixels);
    atlas.TexPixelsUseColors = false;
    atlas.TexUvScale = ImVec2(image.uvScale[0], image.uvScale[1]);
    atlas.TexUvWhitePixel = ImVec2(image.uvWhite[0], image.uvWhite[1]);
    for (size_t i = 0; i < kLines; ++i) {
        const float* l = image.uvLines[i];
        atlas.TexUvLines[i] = ImVec4(l[0], l[1], l[2], l[3]);
    }
    for (const AtlasImage::Font& font : image.fonts) {
        ImFont* f = IM_NEW(ImFont);
        f->FontSize = font.fontSize;
        f->Scale = font.scale;
        f->Ascent = font.ascent;
        f->Descent = font.descent;
        f->FallbackChar = font.fallbackChar;
        f->EllipsisChar = font.ellipsisChar;
        f->DotChar = font.dotChar;
        f->MetricsTotalSurface = font.metricsSurface;
        f->ContainerAtlas = &atlas;
        f->Glyphs.resize(static_cast<int>(font.glyphs.size()));
        for (size_t i = 0; i < font.glyphs.size(); ++i) {
            const AtlasImage::Glyph& g = font.glyphs[i];
            ImFontGlyph& d = f->Glyphs[static_cast<int>(i)];
            d.Colored = g.colored ? 1 : 0;
            d.Visible = g.visible ? 1 : 0;
            d.Codepoint = g.codepoint;
            d.AdvanceX = g.advance;
            d.X0 = g.x0, d.Y0 = g.y0, d.X1 = g.x1, d.Y1 = g.y1;
            d.U0 = g.u0, d.V0 = g.v0, d.U1 = g.u1, d.V1 = g.v1;
        }
        // Builds the codepoint index and advance table from Glyphs and looks up the fallback
        // glyph, so the glyphs and special characters must be set before it.
        f->BuildLookupTable();
        atlas.Fonts.push_back(f);
    }
    // ImGui counts an atlas as built only with this flag set; Clear has reset it.
    atlas.TexReady = true;
}

// The payload is built first because the header in front of it carries its length and hash. The
// order of the writes is the format: DecodeAtlas reads the same fields in the same order.
std::vector<unsigned char> EncodeAtlas(const AtlasImage& image, const std::string& key) {
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    std::vector<unsigned char> payload;
    size_t glyphs = 0;
    for (const auto& f : image.fonts) glyphs += f.glyphs.size();
    // The 64 covers the fixed fields, which take 32 bytes; each line UV entry adds four floats.
    payload.reserve(64 + kLines * 16 + image.fonts.size() * kFontBytes + glyphs * kGlyphBytes + pixels);
    Writer w{payload};
    w.Put(image.flags);
    w.Put<int32_t>(image.width);
    w.Put<int32_t>(image.height);
    w.Bytes(image.uvScale, sizeof image.uvScale);
    w.Bytes(image.uvWhite, sizeof image.uvWhite);
    w.Bytes(image.uvLines, sizeof image.uvLines);
    w.Put(static_cast<uint32_t>(image.fonts.size()));
    for (const AtlasImage::Font& f : image.fonts) {
        for (float v : {f.emPx, f.fontSize, f.scale, f.ascent, f.descent}) w.Put(v);
        w.Put(f.fallbackChar);
        w.Put(f.ellipsisChar);
        w.Put(f.dotChar);
        w.Put(f.metricsSurface);
        w.Put(static_cast<uint32_t>(f.glyphs.size()));
        for (const AtlasImage::Glyph& g : f.glyphs) {
            // The codepoint takes the low 30 bits, visible bit 30 and coloured bit 31. A visible
            // 'A' (0x41) becomes 0x40000041.
            w.Put((g.codepoint & 0x3FFFFFFFu) | (g.visible ? 1u << 30 : 0) | (g.colored ? 1u << 31 : 0));
            for (float v : {g.advance, g.x0, g.y0, g.x1, g.y1, g.u0, g.v0, g.u1, g.v1}) w.Put(v);
        }
    }
    if (pixels > 0) w.Bytes(image.alpha, pixels);

    std::vector<unsigned char> out;
    // Magic, format, key length, payload length and hash take 8 + 4 + 4 + 8 + 8 = 32 bytes.
    out.reserve(payload.size() + key.size() + 40);
    Writer h{out};
    h.Bytes(kMagic, sizeof kMagic);
    h.Put(kFormat);
    h.Put(static_cast<uint32_t>(key.size()));
    h.Bytes(key.data(), key.size());
    h.Put(static_cast<uint64_t>(payload.size()));
    h.Put(PayloadHash(payload.data(), payload.size()));
    h.Bytes(payload.data(), payload.size());
    return out;
}

// Broken means damaged, with the reason in why; Stale means another format or key; Fits is the one
// verdict that sets out. The alpha pointer in out refers into bytes, so that vector must stay
// alive and unchanged while the image is in use.
CacheVerdict DecodeAtlas(const std::vector<unsigned char>& bytes, const std::string& key, AtlasImage& out,
                         std::string& why) {
    Reader r{bytes.data(), bytes.size()};
    char magic[sizeof kMagic];
    if (!r.Take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
        why = "не файл атласа";
        return CacheVerdict::Broken;
    }
    const auto format = r.Get<uint32_t>();
    if (r.ok && format != kFormat) return CacheVerdict::Stale;
    const auto keySize = r.Get<uint32_t>();
    if (!r.ok || keySize > r.left) {
        why = "обрезан";
        return CacheVerdict::Broken;
    }
    // Only remembered here. Stale is answered after the hash has matched, so a damaged file is
    // reported as Broken even when its key differs too.
    const bool sameKey = keySize == key.size() && std::memcmp(r.p, key.data(), keySize) == 0;
    r.p += keySize;
    r.left -= keySize;
    const auto payloadSize = r.Get<uint64_t>();
    const auto hash = r.Get<uint64_t>();
    // The payload has to end exactly at the end of the file, so both a cut file and one with extra
    // bytes are refused.
    if (!r.ok || payloadSize != r.left) {
        why = r.ok && payloadSize < r.left ? "лишние байты в конце" : "обрезан";
        return CacheVerdict::Broken;
    }
    if (PayloadHash(r.p, r.left) != hash) {
        why = "не сходится контрольная сумма";
        return CacheVerdict::Broken;
    }
    if (!sameKey) return CacheVerdict::Stale;

    AtlasImage img;
    bool finite = true;
    img.flags = r.Get<uint32_t>();
    img.width = r.Get<int32_t>();
    img.height = r.Get<int32_t>();
    for (float& v : img.uvScale) v = r.Float(finite);
    for (float& v : img.uvWhite) v = r.Float(finite);
    for (auto& line : img.uvLines) {
        for (float& v : line) v = r.Float(finite);
    }
    const auto fonts = r.Get<uint32_t>();
    // Checked before fonts sizes the vector below and before width and height are multiplied.
    if (!r.ok || img.width <= 0 || img.height <= 0 || img.width > kMaxSide || img.height > kMaxSide ||
        fonts == 0 || fonts > kMaxFonts) {
        why = "неверные размеры";
        return CacheVerdict::Broken;
    }
    img.fonts.resize(fonts);
    for (AtlasImage::Font& f : img.fonts) {
        for (float* v : {&f.emPx, &f.fontSize, &f.scale, &f.ascent, &f.descent}) *v = r.Float(finite);
        f.fallbackChar = r.Get<uint16_t>();
        f.ellipsisChar = r.Get<uint16_t>();
        f.dotChar = r.Get<uint16_t>();
        f.metricsSurface = r.Get<int32_t>();
        const auto count = r.Get<uint32_t>();
        // ImGui indexes glyphs by 16-bit numbers and wants at least one to fall back on.
        if (!r.ok || count == 0 || count >= 0xFFFF || count > r.left / kGlyphBytes || f.fontSize <= 0) {
            why = "неверные размеры";
            return CacheVerdict::Broken;
        }
        f.glyphs.resize(count);
        for (AtlasImage::Glyph& g : f.glyphs) {
            const auto packed = r.Get<uint32_t>();
            g.codepoint = packed & 0x3FFFFFFFu;
            g.visible = (packed >> 30) & 1;
            g.colored = (packed >> 31) & 1;
            for (float* v : {&g.advance, &g.x0, &g.y0, &g.x1, &g.y1, &g.u0, &g.v0, &g.u1, &g.v1})
                *v = r.Float(finite);
            // The lookup table built in RestoreAtlas grows with the highest codepoint, so this
            // also bounds its size.
            if (g.codepoint > IM_UNICODE_CODEPOINT_MAX || g.colored) {
                why = "неверный символ";
                return CacheVerdict::Broken;
            }
        }
    }
    const size_t pixels = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
    // What remains must be exactly the texture: 1024 by 512 needs 524288 bytes. Non-finite metrics
    // from any of the reads above are rejected here too.
    if (!r.ok || !finite || r.left != pixels) {
        why = !finite ? "не число в метриках" : "неверные размеры";
        return CacheVerdict::Broken;
    }
    img.alpha = r.p;
    out = std::move(img);
    return CacheVerdict::Fits;
}

// On false an empty why means there is simply no file yet; otherwise it holds the reason. True
// says only that bytes were read, perhaps none or too few: DecodeAtlas judges the content.
bool ReadCacheFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
    why.clear();
    bytes.clear();
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) why = Errno();
        return false;
    }
    struct stat st {};
    // Asking the descriptor rather than the path describes the very file that was opened. The size
    // limit is applied before memory is taken for it.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        why = Errno();
    } else if (!S_ISREG(st.st_mode) || st.st_size > kMaxFile) {
        why = "не обычный файл или слишком велик";
        ok = false;
    }
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // read may return less than asked, so it is repeated. A signal interruption is retried;
        // end of file or another error ends the loop with what has arrived.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank while read is decoded as far as it goes and found broken.
        bytes.resize(got);
    }
    ::close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool WriteCacheFile(const std::string& path, const std::vector<unsigned char>& bytes, size_t keep,
                    std::string& why) {
    const fs::path dir = fs::path(path).parent_path();
    std::error_code ec;
    // Creates only the last folder of the path, for the owner alone; its parents must exist.
    // EEXIST is accepted even if the name belongs to a file, which the next check sorts out.
    if (!dir.empty() && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = Errno();
        return false;
    }
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        why = "не папка: " + dir.string();
        return false;
    }
    // Not durable: a cache torn by a crash fails its hash and is built again.
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!ReplacePrivateFile(path, data, false, why)) return false;
    // Runs after the new file is in place, so that file is counted among the newest. Failures to
    // prune don't make the write fail.
    if (!dir.empty()) Prune(dir, keep);
    return true;
}

// A null time sets the modification time to now, so Prune treats a cache that is still being used
// as new. Failure is ignored: the file merely keeps its old place in the order.
void TouchCacheFile(const std::string& path) {
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

}  // namespace plat::gui::detail
