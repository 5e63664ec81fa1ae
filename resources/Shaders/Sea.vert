#version 330 core
// Shader "Sea/Water"
// The sea grid is flat; this raises every vertex, at its world position, by the same four-wave sum
// the game side uses (Wave::Height), so hulls and buoys sit on the water that is drawn. Each wave is
// (direction x, direction z, wavelength, amplitude); the arithmetic follows the CPU side step by step.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec4 a_Color;
uniform mat4 u_Model;
uniform mat4 u_View;
uniform mat4 u_Proj;
uniform vec4 _WaveA;
uniform vec4 _WaveB;
uniform vec4 _WaveC;
uniform vec4 _WaveD;
uniform float _WaveTime;
out vec3 v_WorldPos;
out float v_Height;

float WaveHeight(vec4 w, vec2 p) {
    if (w.z <= 0.0) return 0.0;  // parameters not pushed yet: no wave rather than NaN
    float k = 6.2831855 / w.z;
    float omega = sqrt(k * 9.81);
    float phase = omega * _WaveTime + k * (w.x * p.x + w.y * p.y);
    return w.w * sin(phase);
}

void main() {
    vec4 world = u_Model * vec4(a_Position, 1.0);
    float h = 0.0;
    h += WaveHeight(_WaveA, world.xz);
    h += WaveHeight(_WaveB, world.xz);
    h += WaveHeight(_WaveC, world.xz);
    h += WaveHeight(_WaveD, world.xz);
    world.y += h;
    v_WorldPos = world.xyz;
    v_Height = h;
    gl_Position = u_Proj * u_View * world;
}
