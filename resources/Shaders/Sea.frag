#version 330 core
// The look of the sea: normals from the exact wave gradient plus fine ripples that fade with
// distance, a colour that darkens with the depth the eye looks into and lightens on sunlit crests,
// a fresnel reflection of the sky (fog colour at the horizon, sky colour overhead), a sharp sun
// glint, and the renderer's distance fog so the grid melts into the horizon and the far sea.
//
// Most of the screen is sea, so this runs for nearly every pixel: the phases and fades come from the
// vertex stage, ripples are skipped where they have faded out, and the powers are products or one exp2.
in vec3 v_WorldPos;
in float v_Height;
in vec4 v_Phase;
in vec4 v_Slope;
in vec4 v_Ripple;
uniform vec4 _WaveA;
uniform vec4 _WaveB;
uniform vec4 _WaveC;
uniform vec4 _WaveD;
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

// The ripples of the vertex stage: directions, and k · amplitude (wavelengths 3.7, 2.3, 1.6 m;
// amplitudes 0.012, 0.008, 0.005 m).
const vec2 kRippleDir0 = vec2(0.80, 0.60);
const vec2 kRippleDir1 = vec2(-0.45, 0.89);
const vec2 kRippleDir2 = vec2(0.96, -0.28);
const vec3 kRippleSlope = vec3(6.2831855 / 3.7 * 0.012, 6.2831855 / 2.3 * 0.008, 6.2831855 / 1.6 * 0.005);

// Cosine to about 0.001, which is plenty for a slope: a parabola through the half-period, refined.
// Far cheaper than the built-in on a software renderer, where this runs for every pixel.
vec4 Cos(vec4 x) {
    vec4 y = fract(x * 0.15915494 + 0.75) * 2.0 - 1.0;  // cos x = sin(π y), y in [-1, 1)
    vec4 p = 4.0 * y * (1.0 - abs(y));
    return p * (0.775 + 0.225 * abs(p));
}

void main() {
    vec3 toEye = u_CameraPos - v_WorldPos;
    float dist = length(toEye);
    vec3 v = toEye / max(dist, 1e-4);

    vec4 c4 = v_Slope * Cos(v_Phase);
    vec2 g = c4.x * _WaveA.xy + c4.y * _WaveB.xy + c4.z * _WaveC.xy + c4.w * _WaveD.xy;
    // Ripples fade out before they would shimmer between pixels; past that they cost nothing.
    if (v_Ripple.w > 0.0) {
        vec3 r3 = kRippleSlope * Cos(vec4(v_Ripple.xyz, 0.0)).xyz * v_Ripple.w;
        g += r3.x * kRippleDir0 + r3.y * kRippleDir1 + r3.z * kRippleDir2;
    }
    vec3 n = normalize(vec3(-g.x, 1.0, -g.y));
    float nv = dot(n, v);
    if (nv < 0.0) {
        n = normalize(n + v * (0.01 - nv));
        nv = dot(n, v);
    }

    float cosV = clamp(nv, 0.0, 1.0);
    // Looking straight down the eye sees deep water; at a glance it sees the lit upper layer.
    vec3 water = mix(kShallow, kDeep, sqrt(cosV));
    float crest = clamp(v_Height / 1.2 + 0.5, 0.0, 1.0);
    float sunLit = max(dot(n, u_SunDir), 0.0);
    water = mix(water, kCrest, crest * crest * 0.55 * (0.4 + 0.6 * sunLit));
    water *= u_Ambient + u_SunColor * (0.35 + 0.65 * sunLit);

    // The reflected ray's height, without building the ray: r = 2(n·v)n − v.
    float up = clamp(2.0 * nv * n.y - v.y, 0.0, 1.0);
    // up^0.6 within a few thousandths: the mean of up^0.5 and up^0.75 bends the same way.
    float su = sqrt(up);
    vec3 sky = mix(u_FogColor, _SkyColor.rgb, 0.5 * su * (1.0 + sqrt(su)));
    float m = 1.0 - cosV;
    float m2 = m * m;
    float fresnel = 0.02 + 0.98 * m2 * m2 * m;
    vec3 c = mix(water, sky, fresnel);

    // The glint, nh^1200 · 2.2 + nh^90 · 0.07, from one exp2: ln nh ≈ nh − 1 where it is visible, so
    // a = nh^30 and the rest is squaring. Nothing to do off the highlight.
    vec3 hv = normalize(u_SunDir + v);
    float t = 1.0 - dot(n, hv);
    if (t < 0.06 && u_SunDir.y >= 0.0) {  // no glint from a sun below the horizon
        float a = exp2(-43.281 * t);      // 30 / ln 2
        float a2 = a * a, a4 = a2 * a2, a8 = a4 * a4, a32 = a8 * a8 * a8 * a8;
        c += u_SunColor * (a32 * a8 * 2.2 + a2 * a * 0.07);
    }

    if (u_FogEnd > u_FogStart) {
        float f = clamp((u_FogEnd - dist) / (u_FogEnd - u_FogStart), 0.0, 1.0);
        c = mix(u_FogColor, c, f);
    }
    o_Color = vec4(c, 1.0);
}
