// 3D text: quads laid out from the glyphs of the GUI's font atlas.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/components.h"

namespace plat {

namespace {

// Next code point of UTF-8 text; malformed bytes give U+FFFD and advance one byte.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // Unsigned bytes matter here: with a signed char, bytes from 0x80 up would turn negative and
    // the comparisons below would fail. The caller must pass i < s.size().
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    uint32_t cp = 0, min = 0;
    // The lead byte's high bits give the number of continuation bytes, and its low bits start the
    // code point. min is the smallest value that needs this length.
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last byte needed is at i + extra, so it must lie below the size. Stepping one byte lets
    // the next call start again at whatever follows.
    if (i + static_cast<size_t>(extra) >= s.size()) {  // cut short
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char cc = byte(i + k);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 * 64 + 0x29 = 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    // Rejects overlong forms, values past Unicode's end and surrogates. The sequence is well
    // formed in length, so i has already passed all of it: C0 80 gives one U+FFFD, not two.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

// Null means text cannot be laid out yet. The checks also protect later arithmetic: GetMesh
// divides by FontSize.
ImFont* AtlasFont() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (!atlas || atlas->Fonts.Size == 0 || atlas->TexWidth <= 0 || atlas->TexHeight <= 0) return nullptr;
    ImFont* f = atlas->Fonts[0];
    if (!f || f->Glyphs.Size == 0 || f->FontSize <= 0) return nullptr;
    return f;
}

// Changes whenever the atlas is rebuilt (new glyph table, texture or size), so layouts follow it.
uint64_t AtlasStamp(const ImFont* f) {
    const ImFontAtlas* a = f->ContainerAtlas;
    uint64_t h = 1469598103934665603ull;
    // Multiplying after each xor makes the result depend on the order of the values, not just on
    // their set.
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(reinterpret_cast<uintptr_t>(f));
    mix(reinterpret_cast<uintptr_t>(f->Glyphs.Data));
    mix(static_cast<uint64_t>(f->Glyphs.Size));
    uint32_t bits;
    // Copies the float's bits, so any change of value counts without a rounding conversion.
    std::memcpy(&bits, &f->FontSize, 4);
    mix(bits);
    if (a) {
        mix(reinterpret_cast<uintptr_t>(a->TexID));
        mix(static_cast<uint64_t>(a->TexWidth) << 32 | static_cast<uint32_t>(a->TexHeight));
    }
    // A rebuild may reuse the same addresses and sizes; the fallback glyph's place in the texture
    // gives one more sign that the packing moved.
    if (const ImFontGlyph* g = f->FallbackGlyph) {
        float uv[4] = {g->U0, g->V0, g->U1, g->V1};
        for (float v : uv) {
            std::memcpy(&bits, &v, 4);
            mix(bits);
        }
    }
    return h;
}

}  // namespace

// One material is shared by all callers, so changing it changes all text drawn with it. Glyph
// edges are partly transparent, hence the alpha blending.
MaterialPtr TextMesh::FontMaterial() {
    static const MaterialPtr m = [] {
        auto mat = Material::Create(Shader::Unlit());
        mat->name = "Font Material";
        mat->blend = BlendMode::Alpha;
        mat->fontAtlas = true;
        return mat;
    }();
    return m;
}

bool TextMesh::FontReady() {
    return AtlasFont() != nullptr;
}

// Lays the text out again only when a field in the key or the atlas has changed. The component
// keeps ownership of the mesh and refills the same object on a rebuild. Without a usable atlas the
// result is null, even if a mesh was built earlier. A new field that affects layout must join both
// the comparison and the key.
Mesh* TextMesh::GetMesh() {
    ImFont* font = AtlasFont();
    if (!font) return nullptr;
    const uint64_t stamp = AtlasStamp(font);
    // Compared in place: copying the text into a key each frame would allocate.
    if (hasBuilt_ && mesh_ && built_.text == text && built_.fontSize == fontSize &&
        built_.characterSize == characterSize && built_.lineSpacing == lineSpacing &&
        built_.anchor == anchor && built_.alignment == alignment && built_.color == color &&
        built_.atlas == stamp)
        return mesh_.get();
    built_ = Key{text, fontSize, characterSize, lineSpacing, anchor, alignment, color, stamp};
    hasBuilt_ = true;
    if (!mesh_) mesh_ = std::make_shared<Mesh>("Текст");

    // Layout in font pixels, y down from the top of the first line (the atlas's own frame).
    const float px = fontSize > 0 ? static_cast<float>(fontSize) : font->FontSize;
    // Glyph metrics are in pixels at the atlas's size: 32 px text from a 16 px font doubles
    // offsets and advances, while the texture coordinates stay as they are.
    const float scale = px / font->FontSize;
    const float lineH = px * lineSpacing;
    struct Quad {
        float x0, y0, x1, y1, u0, v0, u1, v1;
        int line;
    };
    std::vector<Quad> quads;
    // Starts with one line, so max_element below has something to read and empty text still has a
    // block one line high. A trailing newline adds a line of width 0.
    std::vector<float> widths(1, 0.0f);
    int line = 0;
    float pen = 0;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, i);
        if (cp == '\n') {
            widths.push_back(0);
            ++line;
            pen = 0;
            continue;
        }
        if (cp == '\r') continue;
        // Code points above 0xFFFF are looked up as U+FFFD.
        const ImFontGlyph* g =
            font->FindGlyph(cp <= 0xFFFF ? static_cast<ImWchar>(cp) : static_cast<ImWchar>(0xFFFD));
        if (!g) continue;
        // Blank glyphs such as a space get no quad but still move the pen.
        if (g->Visible)
            quads.push_back({pen + g->X0 * scale, line * lineH + g->Y0 * scale, pen + g->X1 * scale,
                             line * lineH + g->Y1 * scale, g->U0, g->V0, g->U1, g->V1, line});
        pen += g->AdvanceX * scale;
        widths.back() = pen;
    }
    const float blockW = *std::max_element(widths.begin(), widths.end());
    const float blockH = lineH * static_cast<float>(widths.size());
    // Anchors count row by row, three to a row: the remainder picks left, centre or right, the
    // quotient top, middle or bottom. Value 5 gives 5 % 3 = 2 and 5 / 3 = 1, the middle of the
    // right edge.
    const int a = static_cast<int>(anchor);
    const float ax = (a % 3 == 0) ? 0 : (a % 3 == 1) ? blockW * 0.5f : blockW;
    const float ay = (a / 3 == 0) ? 0 : (a / 3 == 1) ? blockH * 0.5f : blockH;
    // Ten font pixels make one unit at characterSize 1, so a 20 px line is 2 units high.
    const float unit = characterSize / 10.0f;

    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> col;
    std::vector<uint32_t> tris;
    pos.reserve(quads.size() * 4);
    for (auto& q : quads) {
        const float w = widths[static_cast<size_t>(q.line)];
        // Lines are aligned within the widest one: in a block 100 wide, a line of 60 moves by 20
        // when centred and by 40 when aligned right.
        const float lineX = alignment == TextAlignment::Left     ? 0
                            : alignment == TextAlignment::Center ? (blockW - w) * 0.5f
                                                                 : blockW - w;
        const float dx = lineX - ax;
        // Subtracting y turns the layout's downward axis into the mesh's upward one and puts the
        // anchor at the origin.
        const auto P = [&](float x, float y) { return glm::vec3((x + dx) * unit, (ay - y) * unit, 0); };
        const uint32_t base = static_cast<uint32_t>(pos.size());
        pos.push_back(P(q.x0, q.y0));  // top left
        pos.push_back(P(q.x1, q.y0));  // top right
        pos.push_back(P(q.x1, q.y1));  // bottom right
        pos.push_back(P(q.x0, q.y1));  // bottom left
        // Same corner order as the positions above; the two must change together.
        uv.insert(uv.end(), {{q.u0, q.v0}, {q.u1, q.v0}, {q.u1, q.v1}, {q.u0, q.v1}});
        // Clockwise seen from -z: the front faces the camera behind the text.
        tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    nrm.assign(pos.size(), glm::vec3(0, 0, -1));
    col.assign(pos.size(), color);
    mesh_->Clear();
    mesh_->SetVertices(std::move(pos));
    mesh_->SetNormals(std::move(nrm));
    mesh_->SetUVs(std::move(uv));
    mesh_->SetColors(std::move(col));
    mesh_->SetTriangles(std::move(tris));
    mesh_->RecalculateBounds();
    return mesh_.get();
}

// May lay the text out first, through GetMesh. Blank glyphs are not counted, and without a font
// the count is 0.
int TextMesh::quadCount() {
    Mesh* m = GetMesh();
    return m ? m->vertexCount() / 4 : 0;
}

// The built mesh and its key are left out, so the copy lays out its own mesh on its first GetMesh
// and the two never share one. A new public setting must be added here to survive cloning.
std::unique_ptr<Component> TextMesh::Clone() const {
    auto c = std::make_unique<TextMesh>();
    c->text = text;
    c->fontSize = fontSize;
    c->characterSize = characterSize;
    c->lineSpacing = lineSpacing;
    c->anchor = anchor;
    c->alignment = alignment;
    c->color = color;
    c->material = material;
    return c;
}

}  // namespace plat
