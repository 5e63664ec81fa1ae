// Software rasteriser of Dear ImGui draw data, for screenshots without a GPU.
// Triangles with interpolated UV and vertex colour, clip rectangles, textures (the font atlas or our
// own textures by GUI id), alpha blending as the GL back end does it.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/gui_backend.h"
#include "platform/texture.h"

namespace plat::gui::detail {

namespace {

// A view of RGBA pixels, four bytes each, that it does not own: px must stay alive while triangles
// are drawn. The defaults, with px null, make Sample return white.
struct Sampler {
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    bool clamp = true, linear = true;

    // Brings a texel index into 0..n-1. With n = 4, clamping turns -1 into 0 and 4 into 3;
    // repeating turns 4 into 0, and -1 into 3, because % keeps the minus sign and n has to be
    // added back.
    int Wrap(int i, int n) const {
        if (clamp) return std::clamp(i, 0, n - 1);
        i %= n;
        return i < 0 ? i + n : i;
    }
    void Texel(int x, int y, float out[4]) const {
        const uint8_t* p = px + (static_cast<size_t>(Wrap(y, h)) * w + Wrap(x, w)) * 4;
        for (int k = 0; k < 4; ++k) out[k] = p[k] / 255.0f;
    }
    void Sample(float u, float v, float out[4]) const {
        if (!px || w <= 0 || h <= 0) {
            out[0] = out[1] = out[2] = out[3] = 1;
            return;
        }
        // Texel centres lie at half positions, so the shift by 0.5 makes whole numbers fall on
        // centres. With w = 4 and u = 0.5, fx is 1.5: x0 is 1, tx is 0.5, and texels 1 and 2 are
        // mixed equally.
        const float fx = u * w - 0.5f, fy = v * h - 0.5f;
        if (!linear) {
            // Adding 0.5 undoes the shift above, so the nearest texel is the one that contains the
            // point. Neighbours outside the texture are handled by Wrap here and in the linear
            // case.
            Texel(static_cast<int>(std::floor(fx + 0.5f)), static_cast<int>(std::floor(fy + 0.5f)), out);
            return;
        }
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float tx = fx - x0, ty = fy - y0;
        float a[4], b[4], c[4], d[4];
        Texel(x0, y0, a);
        Texel(x0 + 1, y0, b);
        Texel(x0, y0 + 1, c);
        Texel(x0 + 1, y0 + 1, d);
        for (int k = 0; k < 4; ++k) {
            out[k] = (a[k] * (1 - tx) + b[k] * tx) * (1 - ty) + (c[k] * (1 - tx) + d[k] * tx) * ty;
        }
    }
};

void Unpack(ImU32 c, float out[4]) {
    out[0] = ((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f;
    out[1] = ((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f;
    out[2] = ((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f;
    out[3] = ((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
}

// Which side owns a pixel centre lying exactly on an edge: opposite directions give opposite
// answers, so two triangles sharing an edge never both draw it.
bool Owns(float dx, float dy) {
    return dy > 0 || (dy == 0 && dx < 0);
}

struct Target {
    std::vector<uint8_t>& rgba;
    int w, h;
};

// b and c are taken by value because the winding fix below may swap them; the caller's vertices
// stay as they are.
void Triangle(Target& t, const ImDrawVert& a, ImDrawVert b, ImDrawVert c, const ImVec2& off, const ImVec2& sc,
              const float clip[4], const Sampler& tex) {
    auto X = [&](const ImDrawVert& v) { return (v.pos.x - off.x) * sc.x; };
    auto Y = [&](const ImDrawVert& v) { return (v.pos.y - off.y) * sc.y; };
    float ax = X(a), ay = Y(a), bx = X(b), by = Y(b), cx = X(c), cy = Y(c);
    // Twice the signed area. Zero means a degenerate triangle, which covers nothing and would make
    // the weights below divide by zero.
    float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0) return;
    // Both windings are drawn. Swapping whole vertices carries UV and colour along with the
    // positions, and from here on a point inside has all three edge values at or above zero.
    if (area < 0) {
        std::swap(b, c);
        std::swap(bx, cx);
        std::swap(by, cy);
        area = -area;
    }
    // The loop box is the triangle's bounds cut to the image and the clip rectangle, with x1 and
    // y1 exclusive. The writes below rely on it to stay inside the buffer.
    const int x0 =
        std::max({0, static_cast<int>(std::floor(std::min({ax, bx, cx}))), static_cast<int>(clip[0])});
    const int y0 =
        std::max({0, static_cast<int>(std::floor(std::min({ay, by, cy}))), static_cast<int>(clip[1])});
    const int x1 = std::min(
        {t.w, static_cast<int>(std::ceil(std::max({ax, bx, cx}))), static_cast<int>(std::ceil(clip[2]))});
    const int y1 = std::min(
        {t.h, static_cast<int>(std::ceil(std::max({ay, by, cy}))), static_cast<int>(std::ceil(clip[3]))});
    if (x0 >= x1 || y0 >= y1) return;
    float ca[4], cb[4], cc[4];
    Unpack(a.col, ca);
    Unpack(b.col, cb);
    Unpack(c.col, cc);
    // Edge functions: e0 opposite a (b→c), e1 opposite b (c→a), e2 opposite c (a→b).
    auto edge = [](float px, float py, float qx, float qy, float x, float y) {
        return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    // Taken after the swap, in the same order and direction as e0, e1 and e2, so that each flag
    // belongs to its edge value.
    const bool own0 = Owns(cx - bx, cy - by), own1 = Owns(ax - cx, ay - cy), own2 = Owns(bx - ax, by - ay);
    for (int y = y0; y < y1; ++y) {
        const float py = y + 0.5f;
        // The box was rounded outwards, so the exact clip test is made at the pixel centre. With
        // clip[1] = 10.6 the loop starts at row 10, whose centre 10.5 is skipped.
        if (py < clip[1] || py >= clip[3]) continue;
        for (int x = x0; x < x1; ++x) {
            const float px = x + 0.5f;
            if (px < clip[0] || px >= clip[2]) continue;
            const float e0 = edge(bx, by, cx, cy, px, py);
            const float e1 = edge(cx, cy, ax, ay, px, py);
            const float e2 = edge(ax, ay, bx, by, px, py);
            if (e0 < 0 || e1 < 0 || e2 < 0) continue;
            if ((e0 == 0 && !own0) || (e1 == 0 && !own1) || (e2 == 0 && !own2)) continue;
            // The three edge values add up to area, so the weights add up to 1. For corners (0,0),
            // (4,0), (0,4) area is 16; at (1.5, 0.5) the edge values are 8, 6 and 2, giving
            // weights 0.5, 0.375 and 0.125.
            const float wa = e0 / area, wb = e1 / area, wc = e2 / area;
            const float u = wa * a.uv.x + wb * b.uv.x + wc * c.uv.x;
            const float v = wa * a.uv.y + wb * b.uv.y + wc * c.uv.y;
            float s[4];
            tex.Sample(u, v, s);
            float src[4];
            for (int k = 0; k < 4; ++k) src[k] = s[k] * (wa * ca[k] + wb * cb[k] + wc * cc[k]);
            const float sa = std::clamp(src[3], 0.0f, 1.0f);
            if (sa <= 0) continue;
            uint8_t* d = &t.rgba[(static_cast<size_t>(y) * t.w + x) * 4];
            for (int k = 0; k < 3; ++k) {
                // The source colour is not premultiplied, so it is scaled by its alpha here. White
                // at alpha 0.5 over black gives 127.5, stored as 128.
                const float out = src[k] * sa + (d[k] / 255.0f) * (1 - sa);
                d[k] = static_cast<uint8_t>(std::lround(std::clamp(out, 0.0f, 1.0f) * 255));
            }
            // Coverage accumulates: 0.5 over an opaque pixel stays 1, and 0.5 over 0.5 gives 0.75.
            const float outA = sa + (d[3] / 255.0f) * (1 - sa);
            d[3] = static_cast<uint8_t>(std::lround(std::clamp(outA, 0.0f, 1.0f) * 255));
        }
    }
}

}  // namespace

// Draws over what rgba already holds when it has the right size (a scene drawn before); otherwise
// starts from transparent black.
bool Rasterize(const ImDrawData* data, int width, int height, std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0) return false;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    // This happens before the data check, so even a call that fails for lack of draw data leaves a
    // buffer of the right size.
    if (rgba.size() != bytes) rgba.assign(bytes, 0);
    if (!data || !data->Valid) return false;

    Sampler font;
    ImTextureID fontId = nullptr;
    // Without a context the font sampler keeps its null pixels and fontId stays null, so commands
    // with a null texture draw in their vertex colours alone.
    if (ImGui::GetCurrentContext()) {
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        unsigned char* px = nullptr;
        // The atlas keeps ownership of these pixels; they are only borrowed for this call.
        atlas->GetTexDataAsRGBA32(&px, &font.w, &font.h);
        font.px = px;
        font.clamp = true;
        font.linear = true;
        fontId = atlas->TexID;
    }
    Target target{rgba, width, height};
    const ImVec2 off = data->DisplayPos;
    const ImVec2 sc = data->FramebufferScale.x > 0 ? data->FramebufferScale : ImVec2(1, 1);
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // A callback command is skipped without being run.
            if (cmd.UserCallback) continue;
            // Clip rectangles are in the same space as the vertices and get the same offset and
            // scale. At scale 2 with no offset, x from 10 to 60 becomes 20 to 120. Cutting to the
            // image also keeps the lower bounds from being negative.
            const float clip[4] = {std::max(0.0f, (cmd.ClipRect.x - off.x) * sc.x),
                                   std::max(0.0f, (cmd.ClipRect.y - off.y) * sc.y),
                                   std::min(float(width), (cmd.ClipRect.z - off.x) * sc.x),
                                   std::min(float(height), (cmd.ClipRect.w - off.y) * sc.y)};
            if (clip[0] >= clip[2] || clip[1] >= clip[3]) continue;
            Sampler tex;
            if (cmd.TextureId == fontId) {
                tex = font;
            } else if (Texture* t = Texture::FromGuiId(reinterpret_cast<uintptr_t>(cmd.TextureId))) {
                tex.px = t->pixels().empty() ? nullptr : t->pixels().data();
                tex.w = t->width();
                tex.h = t->height();
                tex.clamp = t->clamp();
                tex.linear = t->linear();
            }
            // An unknown texture draws as plain white, tinted by the vertex colours.
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                // Indices count from the command's own VtxOffset, so both offsets are needed to
                // find the vertices. Triangles are blended in list order, later ones over earlier
                // ones.
                const ImDrawIdx* idx = &list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
                const ImDrawVert& a = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[0])];
                const ImDrawVert& b = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[1])];
                const ImDrawVert& c = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + idx[2])];
                Triangle(target, a, b, c, off, sc, clip, tex);
            }
        }
    }
    return true;
}

}  // namespace plat::gui::detail
