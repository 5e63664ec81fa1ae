// kordavea_assetpreview: draws every generated model in software (flat shading, depth buffer, back
// faces culled unless the material is double-sided) into one contact sheet, seen from the front
// (+z) and above as the town view sees the buildings, as the game shows them (the loader mirrors x into a
// left-handed frame, which looks the same). Models of the town stand on a pale square of the plan's cell (13
// × 14) to judge their size. Prints the order.
//
//   kordavea_assetpreview OUT.png          the contact sheet
//   kordavea_assetpreview OUT.png NAME     one model, large
//   kordavea_assetpreview OUT.png town     the town on its plan, as the town view's camera sees it
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "assetgen/glb.h"
#include "assetgen/harbour.h"
#include "assetgen/kit.h"
#include "assetgen/props.h"
#include "assetgen/ships.h"

namespace {

using namespace assetgen;

// One triangle ready to draw: corners already in world space and a plain colour, so Render needs
// nothing more from the document.
struct Tri {
    glm::vec3 p[3];
    glm::vec3 colour;
    bool twoSided;
};

// Walks the node tree depth first, handing each node's world matrix down as the parent of its
// children, and flattens the meshes it meets into out.
void Collect(const Document& doc, int node, const glm::mat4& parent, std::vector<Tri>& out) {
    const NodeDef& n = doc.nodes[static_cast<size_t>(node)];
    // A node carries either a full matrix or separate parts; the parts apply scale first, then
    // rotation, then translation.
    const glm::mat4 local = n.useMatrix ? n.matrix
                                        : glm::translate(glm::mat4(1), n.translation) *
                                              glm::mat4_cast(n.rotation) * glm::scale(glm::mat4(1), n.scale);
    const glm::mat4 m = parent * local;
    // A negative mesh index marks a node that only groups others, such as the root made by
    // Kit::Done. Its children are still visited.
    if (n.mesh >= 0)
        for (const auto& prim : doc.meshes[static_cast<size_t>(n.mesh)].primitives) {
            const MaterialDef& mat = doc.materials[static_cast<size_t>(prim.material)];
            // The bound drops an incomplete triple at the end instead of reading past it.
            for (size_t i = 0; i + 2 < prim.indices.size(); i += 3) {
                Tri t{};
                for (int c = 0; c < 3; ++c)
                    t.p[c] = glm::vec3(m * glm::vec4(prim.positions[prim.indices[i + c]], 1));
                t.colour = glm::vec3(mat.color);
                if (mat.image >= 0) t.colour = glm::vec3(0.85f, 0.3f, 0.3f);  // a flag texture: shown red
                t.twoSided = mat.doubleSided;
                out.push_back(t);
            }
        }
    for (int c : n.children) Collect(doc, c, m, out);
}

// Holds a plain pointer, so the document must outlive the Render call and must not move in memory
// meanwhile.
struct Placed {
    const Document* doc;
    glm::mat4 at;
};

// Draws into the square of size pixels whose top left corner is ox, oy in a sheet sheetW pixels
// wide. The eye is a direction and must have length 1, since the facing test and the camera both
// use it; it must not point straight up, where the view's up vector fails.
void Render(const std::vector<Placed>& docs, bool cell, int size, std::vector<uint8_t>& sheet, int sheetW,
            int ox, int oy, const glm::vec3& eye = glm::normalize(glm::vec3(-0.55f, 0.75f, 1.0f))) {
    std::vector<Tri> tris;
    for (const auto& d : docs)
        for (int r : d.doc->roots) Collect(*d.doc, r, d.at, tris);
    if (cell) {
        const glm::vec3 g(0.78f, 0.84f, 0.7f);
        // Just below zero, so that a floor at the model's foot covers it. These corners run so
        // that the normal points down; without the two-sided flag the square would be culled from
        // above.
        tris.push_back({{{-6.5f, -0.01f, -7}, {6.5f, -0.01f, -7}, {6.5f, -0.01f, 7}}, g, true});
        tris.push_back({{{-6.5f, -0.01f, -7}, {6.5f, -0.01f, 7}, {-6.5f, -0.01f, 7}}, g, true});
    }
    // The camera: from the front, to one side and above; orthographic, fitted to the model.
    const glm::mat4 view = glm::lookAt(eye * 100.0f, glm::vec3(0), glm::vec3(0, 1, 0));
    // The bounds start inverted so that the first point sets both. They take in the cell square,
    // which keeps small models small against it.
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (auto& t : tris)
        for (auto& p : t.p) {
            const glm::vec3 v = glm::vec3(view * glm::vec4(p, 1));
            lo = glm::min(lo, glm::vec2(v));
            hi = glm::max(hi, glm::vec2(v));
        }
    // The longer side sets one scale for both axes, so nothing is stretched. The factor leaves a
    // margin: a model 10 wide fills about 330 of 356 pixels.
    const float span = std::max(hi.x - lo.x, hi.y - lo.y) * 1.08f;
    const glm::vec2 mid = (lo + hi) * 0.5f;
    std::vector<float> depth(static_cast<size_t>(size * size), std::numeric_limits<float>::max());
    const glm::vec3 light = glm::normalize(glm::vec3(0.4f, 1.0f, 0.6f));
    for (auto& t : tris) {
        glm::vec3 n = glm::cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
        // A triangle without area has no normal, and normalizing it would give NaN.
        if (glm::length(n) < 1e-9f) continue;
        n = glm::normalize(n);
        // The view is parallel, so one direction serves for every face. A two-sided face seen from
        // behind has its normal turned to the viewer, so it is lit by the side that shows.
        if (glm::dot(n, eye) < 0) {
            if (!t.twoSided) continue;
            n = -n;
        }
        // A face turned away from the light keeps 0.4 of its colour, and one facing it squarely
        // gets all of it.
        const glm::vec3 c = t.colour * (0.4f + 0.6f * std::max(0.0f, glm::dot(n, light)));
        glm::vec3 s[3];
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 v = glm::vec3(view * glm::vec4(t.p[k], 1));
            // Right-handed view of the file: the game shows the model the same way round.
            s[k] = {(0.5f + (v.x - mid.x) / span) * float(size), (0.5f - (v.y - mid.y) / span) * float(size),
                    -v.z};
        }
        // The pixel box is cut to the tile, so a triangle can write neither into a neighbour nor
        // outside the depth buffer.
        const int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
        const int x1 = std::min(size - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
        const int y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
        const int y1 = std::min(size - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        // Twice the signed area on screen. Dividing by it makes the weights positive inside for
        // either winding, so no second facing test is needed; a triangle seen edge-on would divide
        // by zero and is skipped.
        const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        if (std::abs(area) < 1e-9f) continue;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Pixels are sampled at their centres. A centre lying exactly on an edge counts as
                // inside, so neighbouring triangles leave no gap there.
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float w0 = ((s[1].x - px) * (s[2].y - py) - (s[2].x - px) * (s[1].y - py)) / area;
                const float w1 = ((s[2].x - px) * (s[0].y - py) - (s[0].x - px) * (s[2].y - py)) / area;
                const float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                // Plain linear blending of depth is exact here because the projection is parallel.
                const float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
                float& d = depth[static_cast<size_t>(y * size + x)];
                // At equal depth the triangle drawn first stays.
                if (z >= d) continue;
                d = z;
                // The sheet has four bytes a pixel, and the tile's offset is added only here,
                // since depth is indexed within the tile. Alpha is left as the caller filled it.
                uint8_t* p = &sheet[(static_cast<size_t>(oy + y) * static_cast<size_t>(sheetW) +
                                     static_cast<size_t>(ox + x)) *
                                    4];
                for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255);
            }
    }
}

}  // namespace

// Exit codes: 0 when the image is written, 1 when writing fails, 2 for wrong arguments or an
// unknown model.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: kordavea_assetpreview OUT.png [NAME|town]\n");
        return 2;
    }
    // The order here is the order of the sheet and of the printed list, and the strings are the
    // names accepted on the command line.
    std::vector<std::pair<std::string, Document>> models;
    for (const auto& b : Buildings()) models.push_back({b.model, b.make()});
    models.push_back({"HouseSmall", HouseSmall()});
    models.push_back({"PierSection", PierSection()});
    for (int l = 1; l <= 3; ++l) models.push_back({"Fort" + std::to_string(l), Fort(l)});
    models.push_back({"Buoy", Buoy()});
    models.push_back({"FlagPole", FlagPole()});
    models.push_back({"Palm", Palm()});
    models.push_back({"Rock", Rock()});
    for (int n = 1; n <= 3; ++n) models.push_back({"Wreck" + std::to_string(n), Wreck(n)});
    // Tested before the names, so "town" always means the plan.
    if (argc == 3 && std::string(argv[2]) == "town") {
        // The plan at unit scale: rows of four 13 apart, rows 14 apart away from the dock (−z), the
        // pier towards it, the flag pole 14 towards it; fronts (+z) face the camera, which stands
        // behind the town looking at the dock, pitched 37°.
        std::vector<Placed> town;
        std::vector<Document> keep;
        // The entries of town point into keep, so it must not reallocate while it grows. The
        // buildings and the three models after them have to fit in this number.
        keep.reserve(40);
        for (size_t i = 0; i < Buildings().size(); ++i) {
            keep.push_back(Buildings()[i].make());
            // The columns stand at x -19.5, -6.5, 6.5 and 19.5. Building 5 is in column 1 of row
            // 1, at x -6.5, z 14.
            const float x = 13.0f * (float(i % 4) - 1.5f), z = 14.0f * float(i / 4);
            town.push_back({&keep.back(), glm::translate(glm::mat4(1), {x, 0, z})});
        }
        keep.push_back(PierSection());
        // Seven placements share one pier document; only their offsets differ.
        for (int k = 0; k < 7; ++k)
            town.push_back(
                {&keep.back(), glm::translate(glm::mat4(1), {0, 0.6f, -20.0f - kPierSection * float(k)})});
        keep.push_back(FlagPole());
        town.push_back({&keep.back(), glm::translate(glm::mat4(1), {0, 0, -14.0f})});
        keep.push_back(Fort(3));
        // The scale applies first, so the fort shrinks about its own origin and the offset stays
        // in full units.
        town.push_back({&keep.back(), glm::translate(glm::mat4(1), {-36.0f, 0, -30.0f}) *
                                          glm::scale(glm::mat4(1), glm::vec3(0.6f))});
        std::vector<uint8_t> img(static_cast<size_t>(1600 * 1600 * 4), 0);
        for (size_t i = 0; i < img.size(); i += 4)
            img[i] = 150, img[i + 1] = 175, img[i + 2] = 200, img[i + 3] = 255;
        const float pitch = glm::radians(37.0f);
        // Sine and cosine of one angle already give a direction of length 1, as Render needs.
        Render(town, false, 1600, img, 1600, 0, 0, {0, std::sin(pitch), std::cos(pitch)});
        return WriteFile(argv[1], Png(1600, 1600, img)) ? 0 : 1;
    }
    if (argc == 3) {
        for (const auto& [name, doc] : models)
            if (name == argv[2]) {
                std::vector<uint8_t> img(static_cast<size_t>(1000 * 1000 * 4), 0);
                // The background also sets alpha to 255, which Render does not write.
                for (size_t i = 0; i < img.size(); i += 4)
                    img[i] = 150, img[i + 1] = 175, img[i + 2] = 200, img[i + 3] = 255;
                Render({{&doc, glm::mat4(1)}}, false, 1000, img, 1000, 0, 0);
                return WriteFile(argv[1], Png(1000, 1000, img)) ? 0 : 1;
            }
        std::fprintf(stderr, "kordavea_assetpreview: no model %s\n", argv[2]);
        return 2;
    }
    constexpr int kTile = 360, kCols = 6;
    // Rounded up so that a part-filled last row still gets its space: 13 models take 3 rows.
    const int rows = static_cast<int>((models.size() + kCols - 1) / kCols);
    const int w = kTile * kCols, h = kTile * rows;
    std::vector<uint8_t> sheet(static_cast<size_t>(w * h * 4), 0);
    for (size_t i = 0; i < sheet.size(); i += 4) {
        sheet[i] = 150, sheet[i + 1] = 175, sheet[i + 2] = 200, sheet[i + 3] = 255;
    }
    for (size_t i = 0; i < models.size(); ++i) {
        const int col = static_cast<int>(i) % kCols, row = static_cast<int>(i) / kCols;
        // The first 13 entries get the cell square. This counts places in the list above, so a
        // model inserted early shifts which ones have it.
        const bool cell = i <= 12;
        // Each tile is drawn 4 pixels smaller and 2 further in, leaving a 2-pixel border. Model 8
        // is in column 2, row 1, and starts at 722, 362.
        Render({{&models[i].second, glm::mat4(1)}}, cell, kTile - 4, sheet, w, col * kTile + 2,
               row * kTile + 2);
        // Rows and columns are printed from 1, while the model's number counts from 0.
        std::printf("%zu %s (row %d, column %d): %zu triangles\n", i, models[i].first.c_str(), row + 1,
                    col + 1, TriangleCount(models[i].second));
    }
    if (!WriteFile(argv[1], Png(w, h, sheet))) return 1;
    return 0;
}
