#pragma once
// GLSL programs. Two are built in: "Lit" (one directional sun, ambient, distance fog) and "Unlit"
// (colour × vertex colour × main texture, no light, no fog). Others are resources: "Shaders/Sea" is
// resources/Shaders/Sea.vert and resources/Shaders/Sea.frag, GLSL 3.30 core ("#version 330 core" is
// added when the source has no #version line). A loaded shader is also found by the name its vertex
// source declares on a line of its own: // Shader "Sea/Water"
//
// What the renderer gives every program:
//   attributes  0 a_Position (vec3), 1 a_Normal (vec3), 2 a_UV (vec2), 3 a_Color (vec4); 4 to 7
//               a_Instance0..3 (vec3: an instanced mesh's matrix by columns, the offset last; the
//               identity for other meshes), 8 a_Tint (vec4: white, but in a run of copies whose
//               materials differ only in colour, each copy's colour; _Color is then white). Only
//               the built-in programs place and tint instances.
//   uniforms    u_Model, u_View, u_Proj (mat4), u_NormalMatrix (mat3), u_CameraPos (vec3),
//               u_SunDir (vec3, unit, from the surface towards the sun), u_SunColor, u_Ambient (vec3),
//               u_FogColor (vec3), u_FogStart, u_FogEnd (float; u_FogEnd <= u_FogStart: no fog),
//               u_Time (float, game seconds), _Color (vec4), _MainTex (sampler2D, unit 0; white when
//               the material has none), _MainTex_ST (vec4: uv scale xy, offset zw)
//   and every named parameter of the material under its own name: floats as float, vectors and
//   colours as vec4, textures as sampler2D on units 1 and up.
// Compiling happens on first draw; a program that fails is logged once and its objects are not drawn.
#include <memory>
#include <string>

namespace plat {

class Shader {
  public:
    static std::shared_ptr<Shader> Find(const std::string& name);  // built-in or already loaded
    // Cached by path; nothing (with a warning) when a file is missing.
    static std::shared_ptr<Shader> Load(const std::string& resourcePath);
    static std::shared_ptr<Shader> FromSource(std::string name, std::string vertex, std::string fragment);
    static std::shared_ptr<Shader> Lit();
    static std::shared_ptr<Shader> Unlit();

    ~Shader();
    const std::string& name() const { return name_; }
    const std::string& vertexSource() const { return vertex_; }
    const std::string& fragmentSource() const { return fragment_; }
    int id() const { return id_; }
    // Places the instances of an instanced mesh (the built-in programs).
    bool drawsInstances() const { return instancing_; }

    // The renderer's program (opaque here).
    struct Gpu;
    Gpu* gpu() const { return gpu_.get(); }
    void SetGpu(std::unique_ptr<Gpu> g);

  private:
    Shader();
    int id_ = 0;
    bool instancing_ = false;
    std::string name_, vertex_, fragment_;
    std::unique_ptr<Gpu> gpu_;
};

using ShaderPtr = std::shared_ptr<Shader>;

}  // namespace plat
