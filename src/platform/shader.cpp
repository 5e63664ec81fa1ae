// Shaders: the built-in sources, resource loading and lookup by name. Compiling is the renderer's.
#include "platform/shader.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/gpu_objects.h"
#include "platform/log.h"
#include "platform/resource_path.h"
#include "platform/scene.h"

namespace plat {

namespace {

// Supplies the GLSL source pairs that materials draw with and hands them out as shared Shader
// objects. Lit and Unlit each build one object on first call from this common vertex stage and
// their own fragment stage. Load goes from a resource path to two files, then through FromSource,
// which ensures a version line, and records the outcome in a process-wide library. Find only
// consults the built-ins and that library, so a file shader must pass through Load before its name
// resolves.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec4 a_Color;
// The instance's matrix (columns x, y, z, offset); the identity outside instanced meshes. Instances
// turn and scale evenly, so their normals turn with the matrix alone.
layout(location = 4) in vec3 a_Instance0;
layout(location = 5) in vec3 a_Instance1;
layout(location = 6) in vec3 a_Instance2;
layout(location = 7) in vec3 a_Instance3;
// The instance's tint, times the material's colour: white outside runs of copies whose materials
// differ only in colour, where the colour is white and each copy brings its own.
layout(location = 8) in vec4 a_Tint;
uniform mat4 u_Model;
uniform mat4 u_View;
uniform mat4 u_Proj;
uniform mat3 u_NormalMatrix;
uniform vec4 _MainTex_ST;
out vec3 v_WorldPos;
out vec3 v_Normal;
out vec2 v_UV;
out vec4 v_Color;
flat out vec4 v_Tint;
void main() {
    mat3 turn = mat3(a_Instance0, a_Instance1, a_Instance2);
    vec4 world = u_Model * vec4(turn * a_Position + a_Instance3, 1.0);
    v_WorldPos = world.xyz;
    v_Normal = u_NormalMatrix * (turn * a_Normal);
    v_UV = a_UV * _MainTex_ST.xy + _MainTex_ST.zw;
    v_Color = a_Color;
    v_Tint = a_Tint;
    gl_Position = u_Proj * u_View * world;
}
)";

// _Cutoff > 0 cuts out texels below that alpha (leaves, flags with holes). _FlatShading > 0 takes
// each triangle's own normal from the slope of the position across the pixel, for faceted meshes
// that then need no normals of their own (the terrain: half its vertex bytes).
const char* kLitFragment = R"(#version 330 core
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;
in vec4 v_Color;
flat in vec4 v_Tint;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Cutoff;
uniform float _FlatShading;
uniform vec3 u_CameraPos;
uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_Ambient;
uniform vec3 u_FogColor;
uniform float u_FogStart;
uniform float u_FogEnd;
out vec4 o_Color;
void main() {
    vec4 base = texture(_MainTex, v_UV) * (_Color * v_Tint) * v_Color;
    if (base.a < _Cutoff) discard;
    vec3 n;
    if (_FlatShading > 0.0) {
        n = normalize(cross(dFdx(v_WorldPos), dFdy(v_WorldPos)));
        if (dot(n, u_CameraPos - v_WorldPos) < 0.0) n = -n;  // the side the camera sees
    } else {
        n = normalize(v_Normal);
        if (!gl_FrontFacing) n = -n;
    }
    float diffuse = max(dot(n, u_SunDir), 0.0);
    vec3 c = base.rgb * (u_Ambient + u_SunColor * diffuse);
    if (u_FogEnd > u_FogStart) {
        float dist = length(v_WorldPos - u_CameraPos);
        float f = clamp((u_FogEnd - dist) / (u_FogEnd - u_FogStart), 0.0, 1.0);
        c = mix(u_FogColor, c, f);
    }
    o_Color = vec4(c, base.a);
}
)";

// Takes the same varyings as the lit stage, so both link against kVertex. The cutoff test is
// strict: with _Cutoff 0.5 an alpha of 0.4 is discarded and 0.5 stays, while with 0 a fully
// transparent texel is still written.
const char* kUnlitFragment = R"(#version 330 core
in vec3 v_WorldPos;
in vec3 v_Normal;
in vec2 v_UV;
in vec4 v_Color;
flat in vec4 v_Tint;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Cutoff;
out vec4 o_Color;
void main() {
    vec4 c = texture(_MainTex, v_UV) * (_Color * v_Tint) * v_Color;
    if (c.a < _Cutoff) discard;
    o_Color = c;
}
)";

// The two members index the same objects: byPath answers repeated loads and also holds null for
// failures, while loaded holds successes only, so Find can read each name without a null check.
struct Library {
    std::map<std::string, ShaderPtr> byPath;  // loaded, nothing included (tried once)
    std::vector<ShaderPtr> loaded;
};
// Allocated once and never deleted, so the library stays usable while other statics are being
// destroyed, and its shared pointers keep each loaded shader alive until the process ends.
Library& Lib() {
    static Library* l = new Library;
    return *l;
}

// False means the file could not be opened, and out is then untouched. An empty file counts as
// read and gives an empty string.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The multiline flag lets ^ match at any line start, so a #version below leading comments is found
// and the source stays as it is. Otherwise the added line shifts the line numbers in compile
// messages by one.
std::string WithVersion(std::string src) {
    static const std::regex version(R"(^\s*#\s*version\b)", std::regex::multiline);
    if (!std::regex_search(src, version)) src = "#version 330 core\n" + src;
    return src;
}

}  // namespace

Shader::Shader() : id_(NextObjectId()) {}
// Defined here rather than in the header because destroying gpu_ needs the complete Gpu type,
// which the header only declares.
Shader::~Shader() = default;

void Shader::SetGpu(std::unique_ptr<Gpu> g) {
    gpu_ = std::move(g);
}

// The result is not entered in the library, so Find cannot see it unless Load adds it. Its
// instancing_ stays false, which keeps static batching away from materials using it.
ShaderPtr Shader::FromSource(std::string name, std::string vertex, std::string fragment) {
    ShaderPtr s(new Shader);
    s->name_ = std::move(name);
    s->vertex_ = WithVersion(std::move(vertex));
    s->fragment_ = WithVersion(std::move(fragment));
    return s;
}

ShaderPtr Shader::Lit() {
    static const ShaderPtr s = [] {
        ShaderPtr lit = FromSource("Lit", kVertex, kLitFragment);
        // True because kVertex applies a_Instance0..3 and a_Tint; StaticBatch reads this flag
        // before it replaces pieces with instances.
        lit->instancing_ = true;
        return lit;
    }();
    return s;
}

ShaderPtr Shader::Unlit() {
    static const ShaderPtr s = [] {
        ShaderPtr unlit = FromSource("Unlit", kVertex, kUnlitFragment);
        unlit->instancing_ = true;
        return unlit;
    }();
    return s;
}

ShaderPtr Shader::Load(const std::string& resourcePath) {
    auto& lib = Lib();
    if (auto it = lib.byPath.find(resourcePath); it != lib.byPath.end()) return it->second;
    ShaderPtr result;
    const std::string vf = ResolveResource(resourcePath, ".vert"),
                      ff = ResolveResource(resourcePath, ".frag");
    std::string vs, fs;
    // Both stages must be found and read; one alone is refused. The empty checks come first, so
    // ReadFile never gets an unresolved path.
    if (vf.empty() || ff.empty() || !ReadFile(vf, vs) || !ReadFile(ff, fs)) {
        log::Warn("Нет шейдера " + resourcePath + " (.vert и .frag)");
    } else {
        std::string name = resourcePath;
        static const std::regex declared(R"re(^\s*//\s*Shader\s+"([^"]+)")re", std::regex::multiline);
        std::smatch m;
        // Only the vertex source is searched, and the first declaration wins; without one the path
        // serves as the name. The match points into vs, so the name must be copied out before vs
        // is moved below.
        if (std::regex_search(vs, m, declared)) name = m[1].str();
        result = FromSource(name, std::move(vs), std::move(fs));
        lib.loaded.push_back(result);
    }
    // A failure is stored as null too, so later calls return at once without touching the disk or
    // warning again, even if the files have appeared since.
    lib.byPath[resourcePath] = result;
    return result;
}

ShaderPtr Shader::Find(const std::string& name) {
    if (name == "Lit") return Lit();
    if (name == "Unlit") return Unlit();
    auto& lib = Lib();
    // Declared names go before paths, and among equal names the earliest loaded wins. After
    // loading "Shaders/Sea" that declares "Sea/Water", this loop finds "Sea/Water" and the path
    // lookup below finds "Shaders/Sea".
    for (auto& s : lib.loaded)
        if (s->name() == name) return s;
    if (auto it = lib.byPath.find(name); it != lib.byPath.end()) return it->second;
    return nullptr;
}

}  // namespace plat
