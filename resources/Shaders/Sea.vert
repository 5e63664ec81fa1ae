#version 330 core
// Shader "Sea/Water"
// The sea grid is flat; this raises every vertex, at its world position, by the same four-wave sum
// the game side uses (Wave::Height), so hulls and buoys sit on the water that is drawn. Each wave is
// (direction x, direction z, wavelength, amplitude); the arithmetic follows the CPU side step by step.
//
// The shading terms that need no per-pixel work are made here too. A wave's phase is affine in the
// horizontal position, so its interpolated value is the exact per-pixel phase: the fragment stage only
// takes the cosines. The slope amplitudes carry the distance fades, which are smooth over a cell.
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec4 a_Color;
uniform mat4 u_Model;
uniform mat4 u_View;
uniform mat4 u_Proj;
uniform vec3 u_CameraPos;
uniform vec4 _WaveA;
uniform vec4 _WaveB;
uniform vec4 _WaveC;
uniform vec4 _WaveD;
uniform float _WaveTime;
out vec3 v_WorldPos;
out float v_Height;
out vec4 v_Phase;   // the four waves' phases
out vec4 v_Slope;   // k · amplitude · fade of each wave: its slope is this times cos(phase) times its direction
out vec4 v_Ripple;  // the three ripples' phases, and their fade

// Height of one wave, as Wave::Height; also its phase and slope amplitude for the shading.
float WaveHeight(vec4 w, vec2 p, float dist, out float phase, out float slope) {
    phase = 0.0;
    slope = 0.0;
    if (w.z <= 0.0) return 0.0;  // parameters not pushed yet: no wave rather than NaN
    float k = 6.2831855 / w.z;
    float omega = sqrt(k * 9.81);
    phase = omega * _WaveTime + k * (w.x * p.x + w.y * p.y);
    // For shading only: a wave far away, shorter than a few pixels, would glitter; it fades out instead.
    slope = k * w.w * (1.0 - smoothstep(w.z * 25.0, w.z * 90.0, dist));
    return w.w * sin(phase);
}

// Phase of a short ripple of direction d and wavelength len (they shade only, they do not move the surface).
float RipplePhase(vec2 d, float len, vec2 p) {
    float k = 6.2831855 / len;
    return sqrt(k * 9.81) * _WaveTime + k * dot(d, p);
}

void main() {
    vec4 world = u_Model * vec4(a_Position, 1.0);
    vec2 p = world.xz;
    float dist = distance(u_CameraPos, vec3(world.x, 0.0, world.z));
    float h = 0.0;
    h += WaveHeight(_WaveA, p, dist, v_Phase.x, v_Slope.x);
    h += WaveHeight(_WaveB, p, dist, v_Phase.y, v_Slope.y);
    h += WaveHeight(_WaveC, p, dist, v_Phase.z, v_Slope.z);
    h += WaveHeight(_WaveD, p, dist, v_Phase.w, v_Slope.w);
    world.y += h;
    v_WorldPos = world.xyz;
    v_Height = h;
    v_Ripple = vec4(RipplePhase(vec2(0.80, 0.60), 3.7, p), RipplePhase(vec2(-0.45, 0.89), 2.3, p),
                    RipplePhase(vec2(0.96, -0.28), 1.6, p), 1.0 - smoothstep(40.0, 320.0, dist));
    gl_Position = u_Proj * u_View * world;
}
