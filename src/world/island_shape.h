#pragma once
// IslandShape: the analytic terrain of one island. A signed distance to the coastline (a union of
// circles with a bay cut in) becomes a height through a profile: beach, slope, plateau, hills,
// terraces, a flattened town site and an underwater shelf. Mesh samples it on a regular grid into
// coloured triangles. Pure functions, metres, the file's horizontal plane (x, y = file z).
#include <glm/glm.hpp>

#include <vector>

struct IslandShape {
    struct Circle {
        float x = 0, y = 0, r = 0;
    };

    // The bay: a funnel from its apex (the port point) out to sea along angle.
    struct Bay {
        float x = 0, y = 0;
        float angle = 0;      // axis from the apex out to sea, radians
        float halfWidth = 0;  // angular half-width at the outer end, radians
        float length = 0;
    };

    struct Profile {
        float beach = 45;     // half-width of the beach band in signed distance
        float lip = 4;        // height of the beach band's inner edge, depth of its outer edge
        float rise = 140;     // width of the slope from the beach band up to the plateau
        float top = 40;       // plateau height
        float hill = 55;      // hill height at a circle's centre on fully risen ground
        float seabed = 60;    // depth of the sea floor beyond the shelf
        float shelf = 90;     // width of the underwater slope; also the margin of the mesh grid
        float sandUpTo = 5;   // triangles whose highest corner is below this are sand
        float rockFrom = 74;  // triangles whose mean corner height is above this are rock
        float terrace = 9;    // height of one terrace step; 0 turns terraces off
        float cells = 60;     // grid cells along the larger side of the mesh grid
        float soft = 0;       // half-width of the softened bay edge (the mesher sets one cell)
        float townX = 0, townY = 0;
        float townR = 0;  // 0: no town site
        float townH = 0;
    };

    // The meshed island: three unshared corners per triangle.
    struct Grid {
        std::vector<float> x, y, h;  // per corner
        std::vector<int> slot;       // per triangle: 0 sand, 1 grass, 2 rock
        float cell = 0, minX = 0, minY = 0;
        int nx = 0, ny = 0;
        std::vector<float> samples;  // the (nx + 1) × (ny + 1) sampled heights, row-major from minY
        int Triangles() const { return static_cast<int>(slot.size()); }
    };

    using Circles = std::vector<Circle>;

    static Profile Default() { return Profile{}; }
    // The profile with a town site at (x, y); its height is the ground there without the site.
    static Profile WithTown(const Profile& p, float x, float y, float radius, const Circles& circles,
                            const Bay& bay);

    // Distance inside the circle that holds the point most deeply (negative in the water).
    static float Depth(float x, float y, const Circles& circles);
    static bool InBay(const Bay& bay, float x, float y);
    // Positive inside the bay: roughly the distance to its nearest side or its outer end.
    static float BaySlack(const Bay& bay, float x, float y);
    static float Signed(float x, float y, const Circles& circles, const Bay& bay, float soft);
    static float Height(float x, float y, const Circles& circles, const Bay& bay, const Profile& p);

    // Samples the island; sets p.soft to one cell.
    static Grid Mesh(const Circles& circles, const Bay& bay, Profile& p);

    // Mesher steps. Alive: a cell (column i, row j) with any corner above floorAt.
    static bool Alive(const std::vector<float>& heights, int nx, int i, int j, float floorAt);
    // Appends one triangle of corners (x, y, height) with its slot.
    static void Face(Grid& g, int& corner, int& tri, const Profile& p, const glm::vec3& a, const glm::vec3& b,
                     const glm::vec3& c);
};
