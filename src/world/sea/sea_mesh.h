#pragma once
// The animated sea: a flat ring-graded grid that follows the camera in whole steps of its innermost
// ring and is raised by the sea shader, plus the game-side height and slope queries that ships,
// wrecks and buoys use to sit on the same water.
#include <glm/glm.hpp>

#include <array>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/scene.h"
#include "world/sea/wave.h"

class SeaMesh : public plat::Behaviour {
  public:
    SeaMesh() { order = 10; }  // end of frame: after the chase camera, before the floating things

    // ---- settings -------------------------------------------------------------------------------
    float near = 2.6f;           // width of the innermost ring
    int rings = 96;              // rings on each side of the centre
    float grow = 1.055f;         // each ring this much wider than the one inside it
    plat::MaterialPtr material;  // preset, or made from the sea shader at start
    std::string shaderPath = "Shaders/Sea";
    std::string shaderName = "Sea/Water";  // the name the loaded shader declares

    // ---- built at start ---------------------------------------------------------------------------
    plat::MeshPtr mesh;
    std::vector<glm::vec3> verts;
    plat::Transform* cam = nullptr;  // the main camera's transform, refreshed every frame
    glm::vec2 anchor{0};             // snapped scene x and z of the grid centre

    // ---- shared by the whole program ------------------------------------------------------------------
    static inline float WindAngle = 0;  // radians in the scene plane (the negated game wind direction)
    static inline std::array<Wave::Part, Wave::Count> Parts{};
    static inline float WaveTime = 0;  // the wave clock, game seconds
    static inline bool ready = false;  // a sea has a material and built parts

    static float HeightAt(float x, float z);
    static void SlopeAt(float x, float z, float& dx, float& dz);
    static glm::vec4 Pack(int i);  // (dx, dy, length, height) of part i, as the shader takes it

    // Ring radii r[0..rings]: r[0] = 0, each ring `grow` times wider than the one inside it.
    static std::vector<float> Radii(float near, int rings, float grow);
    // Grid centre for a camera at scene (x, z): whole steps of `near`, halves to even.
    static glm::vec2 AnchorFor(float near, float camX, float camZ);

    void Start() override;
    void LateUpdate() override;
    void Build();
    void Push();
};
