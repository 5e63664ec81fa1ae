#pragma once
// Far ships: a coarse stand-in for every part of a ship model, drawn while the part looks small. A
// crowd at a harbour is mostly ships a few dozen pixels long, and each costs the software renderer
// its vertices and triangles however few pixels it covers.
//
// The stand-in clusters the part's vertices on a grid of cubes (Cells across the part's largest
// side), keeping faces that look different ways apart, and drops the triangles that collapse: gun-port
// lids, stern windows and thin staffs vanish, planking and sails keep their outline. It keeps the
// part's sub-meshes (one per material), so paint, flags and instancing work as on the full part.
#include <memory>

#include "platform/mesh.h"

namespace plat {
class GameObject;
}

namespace ShipLod {

inline constexpr int Cells = 12;
// A part turns coarse once its largest half-extent is under this fraction of its distance: about 14
// pixels on an 800-pixel-high view at 60 degrees, where a grid cell is about 2 pixels.
inline constexpr float Below = 0.02f;
// A stand-in saving less than this fraction of the triangles is not worth a draw run of its own.
inline constexpr float MinSaving = 0.25f;

// The stand-in of a readable mesh, or nothing when there is none worth having (no arrays, or too
// little saved).
std::shared_ptr<plat::Mesh> Coarse(const plat::Mesh& full, int cells = Cells);
// Gives every mesh of the model (the template, so every ship made from it) its stand-in, once. A part
// finer than its grid (a sail's cloth, a flag) takes a coarser grid and turns coarse farther off, where
// a cell is again about 2 pixels: Cells, then a half, a third, a quarter or a sixth of them. Twice as
// far off, a grid of half as many cells stands in for the stand-in where that saves as much again.
void Apply(const plat::GameObject& model);

// The sphere of balls and puffs: the built-in one's arrays (so a near ball looks the same), with a
// middle stand-in between it and the built-in coarse one, for balls of a dozen pixels or so (a sphere
// too: clustering a sphere on a grid saves little).
inline constexpr int BallRings = 11, BallSegments = 16;
inline constexpr float BallBelow = 0.02f;
std::shared_ptr<plat::Mesh> BallSphere();

}  // namespace ShipLod
