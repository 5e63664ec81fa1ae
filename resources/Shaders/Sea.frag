#version 330 core
// The look of the sea: normals from the exact wave gradient per pixel plus fine ripples that fade with
// distance, a colour that darkens with the depth the eye looks into and lightens on sunlit crests,
// a fresnel reflection of the sky (fog colour at the horizon, sky colour overhead), a sharp sun
// glint, and the renderer's distance fog so the grid melts into the horizon and the far sea.
in vec3 v_WorldPos;
in float v_Height;
uniform vec4 _WaveA;
uniform vec4 _WaveB;
uniform vec4 _WaveC;
uniform vec4 _WaveD;
uniform float _WaveTime;
uniform vec4 _SkyColor;
uniform vec3 u_CameraPos;
uniform vec3 u_SunDir;
uniform vec3 u_SunColor;
uniform vec3 u_Ambient;
uniform vec3 u_FogColor;
uniform float u_FogStart;
uniform float u_FogEnd;
out vec4 o_Color;

const vec3 kDeep = vec3(0.015, 0.085, 0.15);
const vec3 kShallow = vec3(0.05, 0.30, 0.36);
const vec3 kCrest = vec3(0.16, 0.46, 0.48);

// The gradient of one wave, as Wave::Slope.
vec2 WaveSlope(vec4 w, vec2 p, float t) {
    if (w.z <= 0.0) return vec2(0.0);
    float k = 6.2831855 / w.z;
    float omega = sqrt(k * 9.81);
    float phase = omega * t + k * (w.x * p.x + w.y * p.y);
    return k * w.w * cos(phase) * w.xy;
}

// For shading only: a wave far away, shorter than a few pixels, would glitter; it fades out instead.
vec2 ShadeSlope(vec4 w, vec2 p, float dist) {
    return WaveSlope(w, p, _WaveTime) * (1.0 - smoothstep(w.z * 25.0, w.z * 90.0, dist));
}

// Short ripples that only shade (they do not move the surface), turned off the main waves.
vec2 Ripples(vec2 p, float t) {
    vec2 g = vec2(0.0);
    g += WaveSlope(vec4(0.80, 0.60, 3.7, 0.012), p, t);
    g += WaveSlope(vec4(-0.45, 0.89, 2.3, 0.008), p, t);
    g += WaveSlope(vec4(0.96, -0.28, 1.6, 0.005), p, t);
    return g;
}

void main() {
    vec2 p = v_WorldPos.xz;
    vec3 toEye = u_CameraPos - v_WorldPos;
    float dist = length(toEye);
    vec3 v = toEye / max(dist, 1e-4);
    vec2 g = ShadeSlope(_WaveA, p, dist) + ShadeSlope(_WaveB, p, dist) + ShadeSlope(_WaveC, p, dist) +
             ShadeSlope(_WaveD, p, dist);
    // Ripples fade out before they would shimmer between pixels.
    float near = 1.0 - smoothstep(40.0, 320.0, dist);
    g += Ripples(p, _WaveTime) * near;
    vec3 n = normalize(vec3(-g.x, 1.0, -g.y));
    if (dot(n, v) < 0.0) n = normalize(n + v * (0.01 - dot(n, v)));

    float cosV = clamp(dot(n, v), 0.0, 1.0);
    // Looking straight down the eye sees deep water; at a glance it sees the lit upper layer.
    vec3 water = mix(kShallow, kDeep, sqrt(cosV));
    float crest = clamp(v_Height / 1.2 + 0.5, 0.0, 1.0);
    float sunLit = max(dot(n, u_SunDir), 0.0);
    water = mix(water, kCrest, crest * crest * 0.55 * (0.4 + 0.6 * sunLit));
    water *= u_Ambient + u_SunColor * (0.35 + 0.65 * sunLit);

    vec3 r = reflect(-v, n);
    float up = clamp(r.y, 0.0, 1.0);
    vec3 sky = mix(u_FogColor, _SkyColor.rgb, pow(up, 0.6));
    float fresnel = 0.02 + 0.98 * pow(1.0 - cosV, 5.0);
    vec3 c = mix(water, sky, fresnel);

    vec3 hv = normalize(u_SunDir + v);
    float nh = max(dot(n, hv), 0.0);
    float glint = pow(nh, 1200.0) * 2.2 + pow(nh, 90.0) * 0.07;
    c += u_SunColor * glint * step(0.0, u_SunDir.y);  // no glint from a sun below the horizon

    if (u_FogEnd > u_FogStart) {
        float f = clamp((u_FogEnd - dist) / (u_FogEnd - u_FogStart), 0.0, 1.0);
        c = mix(u_FogColor, c, f);
    }
    o_Color = vec4(c, 1.0);
}
