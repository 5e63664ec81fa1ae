// Ship models. glTF coordinates: +z is the bow, +y up, +x the port side; the origin is the
// waterline at mid-length. Each model is a hull node (planking, deck, gun-port lids, trim, bowsprit)
// and one node per mast (spars and tops) with its sails as a child node; the main mast carries the
// masthead flag and a staff at the stern carries the ensign, both sharing one flag mesh.
//
// Materials are named by the paintable parts ("Hull", "Deck", "Port", "Trim", "Mast", "Sail") and
// "Flag"; the game recolours them by these names. The stern windows ("Glass") are not painted.
//
//   measures of the classes
//   hull
//   masts, sails and flags
//   the document
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include "assetgen/geometry.h"
#include "assetgen/ships.h"
#include "ships/paint.h"

namespace assetgen {

namespace {

constexpr float kPi = glm::pi<float>();
constexpr float kUnits = 0.7f;  // scene metres per game unit

// MGlass: the stern windows, a material outside the painted parts (they stay dark whatever the paint).
enum Mat { MHull, MDeck, MPort, MTrim, MMast, MSail, MFlag, MGlass, MCount };

// ---- hull ----------------------------------------------------------------------------------------

// The hull's shape as functions of t (0 at the transom, 1 at the stem).
struct HullShape {
    const ShipSpec& s;
    int rows;         // gun decks
    float bulwark;    // rail over deck
    float freeboard;  // rail height amidships
    float draft;      // keel depth
    static constexpr float kRowGap = 1.5f;

    explicit HullShape(const ShipSpec& spec) : s(spec) {
        rows = s.gunsPerSide <= 10 ? 1 : (s.gunsPerSide <= 24 ? 2 : 3);
        bulwark = std::min(0.95f, 0.5f + 0.06f * s.beam);
        // The lowest row of ports stays a metre above the water.
        freeboard = 1.0f + bulwark - 0.45f + static_cast<float>(rows - 1) * kRowGap;
        draft = 0.28f * s.beam + 0.3f;
    }
    float Z(float t) const { return (t - 0.5f) * s.length; }
    float HalfBeam(float t) const {
        if (t < 0.5f) return s.beam * 0.5f * (0.72f + 0.28f * std::sin(t / 0.5f * kPi * 0.5f));
        const float u = (t - 0.5f) / 0.5f;
        return s.beam * 0.5f * std::pow(std::max(0.0f, std::cos(u * kPi * 0.5f)), 0.6f);
    }
    float Rail(float t) const {
        const float q = 2 * t - 1;
        const float sheer = s.length * (q > 0 ? 0.03f : 0.022f) * q * q;
        const float stern = s.sternRise * std::pow(std::max(0.0f, 1 - t / 0.3f), 1.5f);
        const float bow = s.bowRise * std::pow(std::max(0.0f, (t - 0.8f) / 0.2f), 1.5f);
        return freeboard + sheer + stern + bow;
    }
    float Deck(float t) const { return Rail(t) - bulwark; }
    float Keel(float t) const {
        float k = -draft;
        if (t > 0.82f) k *= 1 - 0.7f * std::pow((t - 0.82f) / 0.18f, 1.4f);
        if (t < 0.04f) k *= 0.85f + 0.15f * t / 0.04f;
        return k;
    }
    // The port half of the section at t, keel to rail: (x, y) points.
    std::vector<glm::vec2> Section(float t) const {
        const float w = HalfBeam(t), k = Keel(t), r = Rail(t);
        return {{0, k},
                {0.45f * w, k * 0.92f},
                {0.85f * w, k * 0.5f},
                {w, 0.3f * freeboard},
                {s.tumblehome * w, r}};
    }
    // The planking's half-breadth at height y (between the bilge and the rail).
    float WidthAt(float t, float y) const {
        const auto p = Section(t);
        for (size_t i = 1; i < p.size(); ++i)
            if (y <= p[i].y || i + 1 == p.size()) {
                const float f =
                    std::clamp((y - p[i - 1].y) / std::max(1e-4f, p[i].y - p[i - 1].y), 0.0f, 1.0f);
                return p[i - 1].x + (p[i].x - p[i - 1].x) * f;
            }
        return p.back().x;
    }
    // The centre of gun-port row r (0 the top one) at t.
    float RowY(int r, float t) const { return Deck(t) + 0.45f - static_cast<float>(r) * kRowGap; }
};

glm::vec3 P(float side, const glm::vec2& xy, float z) {
    return {side * xy.x, xy.y, z};
}

void BuildHull(const HullShape& h, Part parts[MCount]) {
    const ShipSpec& s = h.s;
    constexpr int kStations = 18;
    std::vector<float> ts;
    for (int i = 0; i <= kStations; ++i) {
        const float f = static_cast<float>(i) / kStations;
        ts.push_back(f < 0.5f ? f
                              : 0.5f + (1 - std::pow(1 - (f - 0.5f) * 2, 1.3f)) * 0.5f);  // denser at the bow
    }
    const float thick = 0.12f;
    for (float side : {1.0f, -1.0f}) {
        for (size_t i = 0; i + 1 < ts.size(); ++i) {
            const float t0 = ts[i], t1 = ts[i + 1], z0 = h.Z(t0), z1 = h.Z(t1);
            const auto a = h.Section(t0), b = h.Section(t1);
            // Planking, keel to rail.
            for (size_t e = 0; e + 1 < a.size(); ++e) {
                const glm::vec2 d = (a[e + 1] - a[e]) + (b[e + 1] - b[e]);
                const glm::vec3 hint(side * d.y, -d.x, 0);
                parts[MHull].Quad(P(side, a[e], z0), P(side, a[e + 1], z0), P(side, b[e + 1], z1),
                                  P(side, b[e], z1), hint);
            }
            // Bulwark inside, rail cap, deck.
            const glm::vec2 ra = a.back(), rb = b.back();
            const glm::vec2 ia(std::max(0.0f, ra.x - thick), ra.y), ib(std::max(0.0f, rb.x - thick), rb.y);
            const glm::vec2 da(ia.x, h.Deck(t0)), db(ib.x, h.Deck(t1));
            parts[MTrim].Quad(P(side, ia, z0), P(side, ib, z1), P(side, db, z1), P(side, da, z0),
                              {-side, 0, 0});
            parts[MTrim].Quad(P(side, ra, z0), P(side, rb, z1), P(side, ib, z1), P(side, ia, z0), {0, 1, 0});
            if (side > 0)
                parts[MDeck].Quad(P(1, da, z0), P(1, db, z1), P(-1, db, z1), P(-1, da, z0), {0, 1, 0});
            // Wales: an ochre band behind each row of ports, standing a little off the planking.
            if (t0 > 0.04f && t1 < 0.95f)
                for (int r = 0; r < h.rows; ++r) {
                    const float y00 = h.RowY(r, t0) - 0.5f, y01 = h.RowY(r, t0) + 0.45f;
                    const float y10 = h.RowY(r, t1) - 0.5f, y11 = h.RowY(r, t1) + 0.45f;
                    const float off = 0.03f;
                    parts[MTrim].Quad({side * (h.WidthAt(t0, y00) + off), y00, z0},
                                      {side * (h.WidthAt(t1, y10) + off), y10, z1},
                                      {side * (h.WidthAt(t1, y11) + off), y11, z1},
                                      {side * (h.WidthAt(t0, y01) + off), y01, z0}, {side, 0, 0});
                }
        }
    }
    // Transom: a fan over the stern section, trim bands and dark stern windows on its face.
    {
        const float t = ts.front(), z = h.Z(t);
        const auto sec = h.Section(t);
        const glm::vec3 c(0, (sec.front().y + sec.back().y) * 0.5f, z);
        for (float side : {1.0f, -1.0f})
            for (size_t e = 0; e + 1 < sec.size(); ++e)
                parts[MHull].Tri(c, P(side, sec[e], z), P(side, sec[e + 1], z), {0, 0, -1});
        parts[MHull].Tri(c, P(1, sec.back(), z), P(-1, sec.back(), z), {0, 0, -1});
        // Inner face of the stern bulwark and its cap.
        const glm::vec2 r = sec.back();
        const float zi = z + thick, deck = h.Deck(t);
        parts[MTrim].Quad({r.x, r.y, zi}, {-r.x, r.y, zi}, {-r.x, deck, zi}, {r.x, deck, zi}, {0, 0, 1});
        parts[MTrim].Quad({r.x, r.y, z}, {-r.x, r.y, z}, {-r.x, r.y, zi}, {r.x, r.y, zi}, {0, 1, 0});
        const float zo = z - 0.03f;
        const float top = r.y - 0.15f, w = r.x * 0.97f;
        parts[MTrim].Quad({w, top, zo}, {-w, top, zo}, {-w, top - 0.3f, zo}, {w, top - 0.3f, zo}, {0, 0, -1});
        const float low = std::max(0.4f, top - 0.55f - static_cast<float>(h.rows) * 0.9f);
        parts[MTrim].Quad({w * 0.95f, low + 0.25f, zo}, {-w * 0.95f, low + 0.25f, zo}, {-w * 0.95f, low, zo},
                          {w * 0.95f, low, zo}, {0, 0, -1});
        // Windows between the bands.
        const int windows = std::max(2, static_cast<int>(w * 2 / 1.4f));
        const float wy0 = low + 0.45f, wy1 = top - 0.5f;
        if (wy1 > wy0 + 0.3f)
            for (int i = 0; i < windows; ++i) {
                const float cx =
                    -w * 0.8f + (1.6f * w) * (static_cast<float>(i) + 0.5f) / static_cast<float>(windows);
                const float hw = std::min(0.35f, w * 0.6f / static_cast<float>(windows));
                parts[MGlass].Quad({cx + hw, wy1, zo - 0.01f}, {cx - hw, wy1, zo - 0.01f},
                                   {cx - hw, wy0, zo - 0.01f}, {cx + hw, wy0, zo - 0.01f}, {0, 0, -1});
            }
    }
    // Gun-port lids, rows stacked from the upper deck down.
    int left = s.gunsPerSide;
    for (int r = 0; r < h.rows; ++r) {
        const int rowsLeft = h.rows - r;
        const int n = (left + rowsLeft - 1) / rowsLeft;
        left -= n;
        const float t0 = 0.14f, t1 = r == 0 ? 0.82f : 0.78f;
        for (int i = 0; i < n; ++i) {
            const float t =
                n == 1 ? 0.5f : t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(n - 1);
            const float y = h.RowY(r, t);
            for (float side : {1.0f, -1.0f}) {
                const float x = h.WidthAt(t, y) + 0.09f;
                parts[MPort].Box({side * x, y, h.Z(t)}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                 {0.06f, 0.3f, 0.32f});
            }
        }
    }
    // Bowsprit.
    const float zb = h.Z(1.0f), yb = h.Rail(1.0f);
    parts[MMast].Prism({0, yb - 0.4f, zb - 0.05f * s.length}, {0, yb + 0.1f * s.length, zb + 0.2f * s.length},
                       0.09f + 0.005f * s.length, 0.05f + 0.002f * s.length, 6);
}

// ---- masts, sails and flags --------------------------------------------------------------------------

struct MastPlan {
    std::string name, sailsName;
    float t = 0.5f;
    float height = 10, spread = 1;  // spread: yard lengths over the main mast's
};

std::vector<MastPlan> MastsOf(const ShipSpec& s) {
    switch (s.masts) {
        case 1:
            return {{"Грот-мачта", "Паруса грот-мачты", 0.56f, 1.0f, 1.0f}};
        case 2:
            return {{"Фок-мачта", "Паруса фок-мачты", 0.68f, 0.93f, 0.95f},
                    {"Грот-мачта", "Паруса грот-мачты", 0.4f, 1.0f, 1.0f}};
        default:
            return {{"Фок-мачта", "Паруса фок-мачты", 0.76f, 0.92f, 0.95f},
                    {"Грот-мачта", "Паруса грот-мачты", 0.52f, 1.0f, 1.0f},
                    {"Бизань-мачта", "Паруса бизань-мачты", 0.24f, 0.78f, 0.78f}};
    }
}

// One mast in its own frame (foot at the origin): spars and tops, and its sails.
void BuildMast(const ShipSpec& s, float height, float spread, Part& spars, Part& tops, Part& sails) {
    const float r0 = 0.1f + 0.008f * s.length;
    spars.Prism({0, -0.3f, 0}, {0, height, 0}, r0, r0 * 0.55f, 6);
    const int count = s.length >= 25 ? 3 : 2;
    const float weights[3] = {1.0f, 0.82f, 0.66f};
    float total = 0;
    for (int k = 0; k < count; ++k) total += weights[k];
    const float foot = 0.2f * height, top = 0.92f * height;
    float y = foot;
    float below = 1.75f * s.beam * spread * 0.5f;  // half the foot of the lowest sail
    for (int k = 0; k < count; ++k) {
        const float y1 = y + (top - foot) * weights[k] / total;
        const float yard = 1.7f * s.beam * spread * std::pow(0.72f, static_cast<float>(k)) * 0.5f;
        const float rz = r0 * 1.6f;
        spars.Prism({yard, y1, rz}, {-yard, y1, rz}, r0 * 0.45f, r0 * 0.45f, 4);
        if (k + 1 < count)
            tops.Box({0, y1 + 0.12f, -0.1f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {r0 * 4.5f, 0.07f, r0 * 3.5f});
        const float wTop = yard * 0.95f, wBot = k == 0 ? below : below * 0.98f, yTop = y1 - 0.1f,
                    yBot = y + 0.15f;
        const float belly = 0.14f * (wTop + wBot);
        sails.Cloth(
            [=](float u, float v) {
                const float half = wTop + (wBot - wTop) * v;
                const float bulge = std::pow(std::max(0.0f, std::sin(kPi * u)), 0.8f) *
                                    (0.65f * std::sin(kPi * v) + 0.35f * v);
                return glm::vec3(half * (1 - 2 * u), yTop + (yBot - yTop) * v, rz + 0.12f + belly * bulge);
            },
            6, 4);
        below = yard;
        y = y1;
    }
}

// The flag cloth: hoist at the origin, flying aft (−z) and hanging down; uv 0…1 from hoist to fly,
// top to bottom.
void BuildFlag(float length, Part& flag) {
    const float height = length * 0.62f;
    flag.Cloth(
        [=](float u, float v) {
            const float ripple = 0.07f * length * u * std::sin(kPi * 3.0f * u + 0.6f);
            return glm::vec3(ripple, -height * v, -length * u);
        },
        8, 2);
}

MeshDef MeshOf(std::string name, std::initializer_list<std::pair<Mat, Part*>> parts) {
    MeshDef m;
    m.name = std::move(name);
    for (const auto& [mat, part] : parts) {
        if (part->prim.indices.empty()) continue;
        part->prim.material = mat;
        m.primitives.push_back(std::move(part->prim));
    }
    return m;
}

}  // namespace

std::vector<ShipSpec> ShipSpecs() {
    static const char* const names[] = {"Sloop", "Brig", "Frigate", "Galleon", "Fluyt", "ShipOfTheLine"};
    // Class character: raised ends and how much the sides fall in towards the rail.
    static const float stern[] = {0.3f, 0.5f, 0.9f, 2.4f, 1.4f, 1.6f};
    static const float bow[] = {0.2f, 0.3f, 0.5f, 1.4f, 0.5f, 0.8f};
    static const float tumble[] = {0.92f, 0.9f, 0.88f, 0.84f, 0.72f, 0.86f};
    std::vector<ShipSpec> out;
    for (int c = 0; c < 6; ++c) {
        ShipSpec s;
        s.name = names[c];
        s.length = Paint::Length.at(static_cast<size_t>(c)) * kUnits;
        s.beam = Paint::Beam.at(static_cast<size_t>(c)) * kUnits;
        s.masts = Paint::Masts.at(static_cast<size_t>(c));
        s.gunsPerSide = Paint::GunsPerSide.at(static_cast<size_t>(c));
        s.sternRise = stern[c];
        s.bowRise = bow[c];
        s.tumblehome = tumble[c];
        out.push_back(s);
    }
    return out;
}

Document Ship(const ShipSpec& s) {
    Document doc;
    doc.materials = {
        {"Hull", {0.33f, 0.21f, 0.12f, 1}, -1, false, 0.85f},
        {"Deck", {0.68f, 0.55f, 0.37f, 1}, -1, false, 0.9f},
        {"Port", {0.1f, 0.09f, 0.08f, 1}, -1, false, 0.8f},
        {"Trim", {0.76f, 0.56f, 0.22f, 1}, -1, false, 0.7f},
        {"Mast", {0.45f, 0.32f, 0.19f, 1}, -1, false, 0.85f},
        {"Sail", {0.94f, 0.91f, 0.83f, 1}, -1, false, 1.0f},
        {"Flag", {1, 1, 1, 1}, 0, false, 1.0f},
        {"Glass", {0.07f, 0.09f, 0.12f, 1}, -1, false, 0.3f},
    };
    const Image neutral = Flag(0);
    doc.images.push_back({"flag_neutral", Png(neutral.width, neutral.height, neutral.rgba)});

    const HullShape h(s);
    Part hull[MCount];
    BuildHull(h, hull);
    doc.meshes.push_back(MeshOf("Остов", {{MHull, &hull[MHull]},
                                          {MDeck, &hull[MDeck]},
                                          {MPort, &hull[MPort]},
                                          {MTrim, &hull[MTrim]},
                                          {MGlass, &hull[MGlass]},
                                          {MMast, &hull[MMast]}}));
    doc.nodes.push_back({"Остов", {}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), 0, {}});
    doc.roots.push_back(0);

    Part flagPart;
    BuildFlag(0.13f * s.length + 1.0f, flagPart);
    doc.meshes.push_back(MeshOf("Флаг", {{MFlag, &flagPart}}));
    const int flagMesh = static_cast<int>(doc.meshes.size()) - 1;

    const float mainHeight = 0.85f * s.length + 3.0f;
    const auto masts = MastsOf(s);
    for (const auto& m : masts) {
        Part spars, tops, sails;
        const float height = mainHeight * m.height;
        BuildMast(s, height, m.spread, spars, tops, sails);
        doc.meshes.push_back(MeshOf(m.name, {{MMast, &spars}, {MDeck, &tops}}));
        const int mastMesh = static_cast<int>(doc.meshes.size()) - 1;
        doc.meshes.push_back(MeshOf(m.sailsName, {{MSail, &sails}}));
        const int sailMesh = static_cast<int>(doc.meshes.size()) - 1;
        NodeDef mast{
            m.name, {0, h.Deck(m.t), h.Z(m.t)}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), mastMesh,
            {}};
        const int mastNode = static_cast<int>(doc.nodes.size());
        doc.nodes.push_back(mast);
        doc.roots.push_back(mastNode);
        doc.nodes.push_back({m.sailsName, {}, {1, 0, 0, 0}, glm::vec3(1), false, glm::mat4(1), sailMesh, {}});
        doc.nodes[static_cast<size_t>(mastNode)].children.push_back(mastNode + 1);
        if (m.height == 1.0f) {  // the main mast flies the flag at its head
            const float r = (0.1f + 0.008f * s.length) * 0.55f;
            // Turned off the ship's line so that a camera astern sees the cloth, not its edge.
            doc.nodes.push_back({"Флаг",
                                 {0, height - 0.1f, -r},
                                 glm::angleAxis(0.6f, glm::vec3(0, 1, 0)),
                                 glm::vec3(1),
                                 false,
                                 glm::mat4(1),
                                 flagMesh,
                                 {}});
            doc.nodes[static_cast<size_t>(mastNode)].children.push_back(static_cast<int>(doc.nodes.size()) -
                                                                        1);
        }
    }

    // The ensign on a staff over the transom, leaning aft.
    {
        const float staffLen = 0.1f * s.length + 2.0f;
        Part staff;
        staff.Prism({0, 0, 0}, {0, staffLen, 0}, 0.07f, 0.04f, 5);
        doc.meshes.push_back(MeshOf("Флагшток", {{MMast, &staff}}));
        const glm::quat lean = glm::angleAxis(-0.25f, glm::vec3(1, 0, 0));
        const int staffNode = static_cast<int>(doc.nodes.size());
        doc.nodes.push_back({"Кормовой флагшток",
                             {0, h.Rail(0) - 0.2f, h.Z(0) + 0.25f},
                             lean,
                             glm::vec3(1),
                             false,
                             glm::mat4(1),
                             static_cast<int>(doc.meshes.size()) - 1,
                             {staffNode + 1}});
        doc.roots.push_back(staffNode);
        doc.nodes.push_back({"Кормовой флаг",
                             {0, staffLen - 0.05f, -0.06f},
                             glm::inverse(lean) * glm::angleAxis(-0.6f, glm::vec3(0, 1, 0)),
                             glm::vec3(0.7f),
                             false,
                             glm::mat4(1),
                             flagMesh,
                             {}});
    }
    return doc;
}

}  // namespace assetgen
