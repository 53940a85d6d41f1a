/*
 * Holds the GLSL text of the renderer's shaders as string pieces and joins them into complete
 * sources. The surface and sky shaders write linear HDR colour and share a convention in alpha: an
 * opaque surface stores its camera distance, at least 0.01, and the sky stores 0. The bloom shader
 * extracts and blurs the bright parts of that image. The composite shader reads the alpha back as
 * depth for ambient occlusion, adds the bloom and tone-maps the sum. Pieces are joined in
 * declaration order, so a helper that reads a uniform must follow the head that declares it.
 */
#include "render/builtin_shaders.h"

namespace render::builtin_shaders {
namespace {

// Colour and direction helpers shared by the PBR and sky shaders.
//
// No branch in these shaders depends on uniforms alone: both sides are computed and one is
// selected. Mesa's software Vulkan driver specialises a shader on the uniforms its branches test
// and compiles it again whenever the uniform block moves, which is every draw.
constexpr const char* kCommon = R"(
const float PI = 3.14159265359;

vec3 srgb_to_linear(vec3 c) {
    return pow(max(c, vec3(0.0)), vec3(2.2));
}

vec3 sun_direction() {
    vec3 fallback = normalize(vec3(0.4, 1.0, 0.6));
    vec3 given = normalize(u_sun_dir);
    return length(u_sun_dir) <= 0.001 ? fallback : given;
}

vec2 equirect_uv(vec3 d) {
    return vec2(atan(d.z, d.x) / (2.0 * PI) + 0.5, 1.0 - (asin(clamp(d.y, -1.0, 1.0)) / PI + 0.5));
}
)";

// Vertex i of the triangle that covers the screen: (-1, -1), (3, -1), (-1, 3).
constexpr const char* kFullscreenCorner =
    "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n";

// Computes the actor and the instance transform for each vertex and selects one with u_instanced.
// An instance is placed by a_inst0.xyz, turned about Y by a_inst0.w, scaled by a_inst1.x and
// tinted by a_inst1.yzw; a turn of pi/2 sends +X to -Z. Instances take their joints from the row
// of their gl_InstanceID, actors from u_joint_row, and joint 3 occupies texels 12 to 15 of its
// row. The skin sum is not divided by the total weight, so weights must add up to 1 to keep a
// vertex's size. v_normal leaves unnormalised, and the fragment shader normalises it.
constexpr const char* kDefaultVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_joints;
layout(location = 4) in vec4 a_weights;
layout(location = 5) in vec4 a_color;
layout(location = 6) in vec4 a_inst0;
layout(location = 7) in vec4 a_inst1;

uniform mat4 u_view_proj;
uniform mat4 u_model;
uniform bool u_skinned;
uniform bool u_instanced;
uniform bool u_inst_skinned;
uniform int u_joint_row;
uniform sampler2D u_joint_tex;

out vec3 v_normal;
out vec2 v_uv;
out vec3 v_world;
out vec4 v_color;

// Joint j of a row is four texels, the matrix's columns in order. Reads stay inside the
// texture, since unskinned draws fetch from the 1x1 fallback too.
mat4 joint_matrix(float joint, int row) {
    ivec2 last = textureSize(u_joint_tex, 0) - 1;
    int x = int(joint) * 4;
    int y = clamp(row, 0, last.y);
    return mat4(texelFetch(u_joint_tex, ivec2(clamp(x, 0, last.x), y), 0),
                texelFetch(u_joint_tex, ivec2(clamp(x + 1, 0, last.x), y), 0),
                texelFetch(u_joint_tex, ivec2(clamp(x + 2, 0, last.x), y), 0),
                texelFetch(u_joint_tex, ivec2(clamp(x + 3, 0, last.x), y), 0));
}

mat4 skin_matrix(int row) {
    return a_weights.x * joint_matrix(a_joints.x, row)
         + a_weights.y * joint_matrix(a_joints.y, row)
         + a_weights.z * joint_matrix(a_joints.z, row)
         + a_weights.w * joint_matrix(a_joints.w, row);
}

mat4 pick(bool condition, mat4 a, mat4 b) {
    bvec4 c = bvec4(condition);
    return mat4(mix(b[0], a[0], c), mix(b[1], a[1], c), mix(b[2], a[2], c), mix(b[3], a[3], c));
}

void main() {
    float cs = cos(a_inst0.w);
    float sn = sin(a_inst0.w);
    float k = a_inst1.x;
    mat4 placed = mat4(vec4(cs * k, 0.0, -sn * k, 0.0),
                       vec4(0.0, k, 0.0, 0.0),
                       vec4(sn * k, 0.0, cs * k, 0.0),
                       vec4(a_inst0.xyz, 1.0));
    int actor_row = u_joint_row;
    mat4 skin = skin_matrix(u_instanced ? gl_InstanceID : actor_row);
    mat4 instance = pick(u_inst_skinned, placed * skin, placed);
    mat4 actor = pick(u_skinned, u_model * skin, u_model);
    mat4 m = pick(u_instanced, instance, actor);
    vec4 tint = mix(vec4(1.0), vec4(a_inst1.yzw, 1.0), bvec4(u_instanced));
    vec4 world = m * vec4(a_pos, 1.0);
    v_world = world.xyz;
    v_normal = mat3(m) * a_normal;
    v_uv = a_uv;
    v_color = a_color * tint;
    gl_Position = u_view_proj * world;
}
)";

// Several vec4 uniforms carry an extra scalar in the last component: sun intensity in u_sun_color,
// environment strength in u_sky_color, rim light strength in u_ground_color, density in u_fog,
// reach in u_point_pos, intensity in u_point_col and the alpha cutoff in u_emissive. u_pbr holds
// metallic, roughness, normal map scale and occlusion strength, in that order. Base, sky, ground,
// fog and point light colours are decoded from sRGB in the body, while the sun colour and the
// emissive factor are used as given, as linear values. The array size of 8 must match the light
// loop.
constexpr const char* kPbrHead = R"(#version 330 core
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_world;
in vec4 v_color;

uniform mat4 u_light_vp;
uniform vec3 u_camera_pos;
uniform vec3 u_sun_dir;
uniform vec4 u_sun_color;
uniform vec4 u_sky_color;
uniform vec4 u_ground_color;
uniform vec4 u_fog;
uniform bool u_has_env_tex;
uniform bool u_alpha_blend;
uniform int u_point_count;
uniform vec4 u_point_pos[8];
uniform vec4 u_point_col[8];
uniform vec4 u_color;
uniform vec4 u_pbr;
uniform vec4 u_emissive;
uniform bool u_has_texture;
uniform bool u_has_normal_tex;
uniform bool u_has_mr_tex;
uniform bool u_has_ao_tex;
uniform bool u_has_emissive_tex;
uniform bool u_flip_back;

uniform sampler2D u_texture;
uniform sampler2D u_normal_tex;
uniform sampler2D u_mr_tex;
uniform sampler2D u_ao_tex;
uniform sampler2D u_emissive_tex;
uniform sampler2D u_shadow_tex;
uniform sampler2D u_env_tex;

out vec4 frag;
)";

// Sums sun, point lights, ambient and emissive light, then applies fog. A cutoff of 0 turns the
// alpha test off. Points outside the shadow map count as lit; 0.025 from its edge the fade is
// half, so 3 lit taps of 9 give about 0.67 instead of 0.33. The tap offset of 1/2048 is one texel
// of a 2048-texel map and has to follow the map's size. Unmapped factors of (1, 1) become metallic
// 0 and roughness 0.85. A point light of reach 4 at distance 2 has window 0.9375 and attenuation
// 0.879 / 4.25, about 0.21.
constexpr const char* kPbrBody = R"(
// GGX distribution, Smith-Schlick geometry and Schlick Fresnel: diffuse plus specular.
vec3 brdf(vec3 n, vec3 v, vec3 l, vec3 albedo, float metallic, float roughness, vec3 f0, float ndotv, float ndotl) {
    vec3 h = normalize(v + l);
    float ndoth = max(dot(n, h), 0.0);
    float hdotv = max(dot(h, v), 0.0);
    float a = roughness * roughness;
    float a2 = a * a;
    float q = ndoth * ndoth * (a2 - 1.0) + 1.0;
    float d = a2 / max(PI * q * q, 1e-6);
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    float g = (ndotv / (ndotv * (1.0 - k) + k)) * (ndotl / (ndotl * (1.0 - k) + k));
    vec3 f = f0 + (vec3(1.0) - f0) * pow(clamp(1.0 - hdotv, 0.0, 1.0), 5.0);
    vec3 specular = d * g * f / max(4.0 * ndotv * ndotl, 1e-4);
    vec3 kd = (vec3(1.0) - f) * (1.0 - metallic);
    return kd * albedo / PI + specular;
}

// 3x3 percentage-closer filter of the sun's shadow map, faded out near the map's edges.
float shadow_factor(vec3 n, float ndotl) {
    vec4 p = u_light_vp * vec4(v_world + n * 0.012, 1.0);
    vec3 c = p.xyz / max(p.w, 1e-6);
    vec2 uv = vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5);
    float depth = c.z;
    if (uv.x <= 0.0 || uv.x >= 1.0 || uv.y <= 0.0 || uv.y >= 1.0 || depth <= 0.0 || depth >= 1.0) {
        return 1.0;
    }
    float bias = max(0.0005, 0.0018 * (1.0 - ndotl));
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float stored = textureLod(u_shadow_tex, uv + vec2(float(x), float(y)) / 2048.0, 0.0).r;
            lit += stored >= depth - bias ? 1.0 : 0.0;
        }
    }
    float edge = min(min(uv.x, 1.0 - uv.x), min(uv.y, 1.0 - uv.y));
    return mix(1.0, lit / 9.0, smoothstep(0.0, 0.05, edge));
}

// The procedural sky's radiance toward d, with the sun's highlight.
vec3 environment(vec3 d, vec3 sky, vec3 ground, vec3 l, float roughness) {
    float up = clamp(d.y * 0.5 + 0.5, 0.0, 1.0);
    vec3 horizon = mix(sky, vec3(0.85, 0.88, 0.92), 0.25);
    vec3 zenith = sky * 1.15;
    vec3 skyc = mix(horizon, zenith, pow(clamp(d.y, 0.0, 1.0), 0.6));
    vec3 env = mix(ground, skyc, smoothstep(0.42, 0.58, up));
    return env + u_sun_color.rgb * pow(max(dot(d, l), 0.0), mix(64.0, 4.0, roughness)) * mix(0.9, 0.12, roughness);
}

void main() {
    vec4 base = u_color * v_color;
    base.rgb = srgb_to_linear(base.rgb);
    vec4 t = texture(u_texture, v_uv);
    vec4 textured = vec4(srgb_to_linear(t.rgb) * base.rgb, t.a * base.a);
    base = u_has_texture ? textured : base;
    if (all(bvec2(u_emissive.w > 0.0, base.a < u_emissive.w))) {
        discard;
    }
    vec3 n = normalize(v_normal);
    n = all(bvec2(u_flip_back, !gl_FrontFacing)) ? -n : n;
    vec3 map = texture(u_normal_tex, v_uv).xyz * 2.0 - 1.0;
    map.xy *= u_pbr.z;
    // Cotangent frame from screen-space derivatives: no vertex tangents needed.
    vec3 dp1 = dFdx(v_world);
    vec3 dp2 = dFdy(v_world);
    vec2 duv1 = dFdx(v_uv);
    vec2 duv2 = dFdy(v_uv);
    vec3 dp2perp = cross(dp2, n);
    vec3 dp1perp = cross(n, dp1);
    vec3 tangent = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 bitangent = dp2perp * duv1.y + dp1perp * duv2.y;
    float inv = 1.0 / sqrt(max(dot(tangent, tangent), dot(bitangent, bitangent)) + 1e-8);
    vec3 mapped = mat3(tangent * inv, bitangent * inv, n) * normalize(map);
    n = u_has_normal_tex ? mapped : n;
    vec4 mr = texture(u_mr_tex, v_uv);
    // Both factors at glTF's default and no map: the material gave none, so shade it matte.
    vec2 mapped_factors = u_pbr.xy * mr.bg;
    vec2 matte = vec2(0.0, 0.85);
    vec2 given = u_pbr.xy;
    vec2 unmapped = all(greaterThanEqual(u_pbr.xy, vec2(0.99))) ? matte : given;
    vec2 factors = u_has_mr_tex ? mapped_factors : unmapped;
    float metallic = clamp(factors.x, 0.0, 1.0);
    float roughness = clamp(factors.y, 0.04, 1.0);
    float mapped_ao = mix(1.0, texture(u_ao_tex, v_uv).r, u_pbr.w);
    float ao = u_has_ao_tex ? mapped_ao : 1.0;
    vec3 v = normalize(u_camera_pos - v_world);
    float ndotv = max(dot(n, v), 1e-4);
    vec3 f0 = mix(vec3(0.04), base.rgb, metallic);

    vec3 l = sun_direction();
    float ndotl = max(dot(n, l), 0.0);
    vec3 radiance = u_sun_color.rgb * u_sun_color.a;
    float shadow = shadow_factor(n, ndotl);
    vec3 direct = brdf(n, v, l, base.rgb, metallic, roughness, f0, ndotv, ndotl) * radiance * ndotl * shadow;
    // Light wrapping past the terminator, warm-tinted, as on skin and cloth.
    float wrap = clamp((dot(n, l) + 0.35) / 1.35, 0.0, 1.0);
    float band = max(wrap - ndotl, 0.0) * (1.0 - metallic) * roughness * 0.16;
    direct += base.rgb * vec3(1.0, 0.42, 0.26) * radiance * band * (0.4 + 0.6 * shadow);

    for (int i = 0; i < 8; ++i) {
        vec3 to = u_point_pos[i].xyz - v_world;
        float d = length(to);
        // A slot past the light count gets radius 0, which no point lies inside.
        float reach = max(u_point_pos[i].w, 0.1);
        float radius = i < u_point_count ? reach : 0.0;
        if (d >= radius) {
            continue;
        }
        vec3 pl = to / max(d, 1e-4);
        float ndotp = dot(n, pl);
        if (ndotp <= 0.0) {
            continue;
        }
        float window = clamp(1.0 - pow(d / radius, 4.0), 0.0, 1.0);
        float attenuation = window * window / (d * d + 0.25);
        vec3 point_radiance = srgb_to_linear(u_point_col[i].rgb) * u_point_col[i].a * attenuation;
        direct += brdf(n, v, pl, base.rgb, metallic, roughness, f0, ndotv, ndotp) * point_radiance * ndotp;
    }

    vec3 sky = srgb_to_linear(u_sky_color.rgb);
    vec3 ground = srgb_to_linear(u_ground_color.rgb);
    float strength = u_sky_color.a;
    vec3 fenv = f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(clamp(1.0 - ndotv, 0.0, 1.0), 5.0);
    vec3 kd_env = (vec3(1.0) - fenv) * (1.0 - metallic);
    vec3 r = reflect(-v, n);
    vec3 env_hemi = srgb_to_linear(textureLod(u_env_tex, equirect_uv(n), 6.0).rgb) * strength * 1.1;
    vec3 env_refl = srgb_to_linear(textureLod(u_env_tex, equirect_uv(r), roughness * 6.0).rgb) * strength * 1.25;
    vec3 sky_hemi = mix(ground * 1.4, sky * 1.5, n.y * 0.5 + 0.5) * strength;
    vec3 sky_refl = environment(r, sky, ground, l, roughness) * strength;
    vec3 hemi = u_has_env_tex ? env_hemi : sky_hemi;
    vec3 refl = u_has_env_tex ? env_refl : sky_refl;
    float rim = pow(clamp(1.0 - ndotv, 0.0, 1.0), 3.5) * clamp(n.y * 0.5 + 0.6, 0.0, 1.0);
    vec3 rim_light = mix(sky, u_sun_color.rgb, 0.35) * 0.45 * rim * u_ground_color.a * (1.0 - roughness * 0.5);
    vec3 ambient = (kd_env * base.rgb * hemi + fenv * refl * mix(0.95, 0.28, roughness) + rim_light) * ao;

    // Emissive contribution.
    vec3 emissive_map = srgb_to_linear(texture(u_emissive_tex, v_uv).rgb);
    vec3 emissive = u_emissive.xyz * (u_has_emissive_tex ? emissive_map : vec3(1.0));

    vec3 color = direct + ambient + emissive;
    float dist = length(u_camera_pos - v_world);
    vec3 fogged = mix(color, srgb_to_linear(u_fog.rgb), clamp(1.0 - exp(-dist * u_fog.a), 0.0, 1.0));
    color = u_fog.a > 0.0 ? fogged : color;
    // Opaque surfaces carry their camera distance in alpha for the ambient occlusion.
    float alpha = base.a;
    float depth = max(dist, 0.01);
    frag = vec4(color, u_alpha_blend ? alpha : depth);
}
)";

// Has no colour output: the shadow map needs just the depth that rasterisation writes. There is no
// alpha test here, so a cut-out surface drawn with this shader casts the shadow of its whole
// geometry.
constexpr const char* kShadowFragment = R"(#version 330 core
void main() {
}
)";

// Opens main() and leaves it open: kFullscreenCorner follows and declares p, and kSkyVertexTail
// uses p and closes the brace.
constexpr const char* kSkyVertexHead = R"(#version 330 core
out vec2 v_ndc;

void main() {
)";
// Depth 0.9999 with w = 1 keeps the triangle just inside the far plane at 1, where it is not
// clipped. With w constant, v_ndc interpolates linearly and equals the pixel's clip-space
// position.
constexpr const char* kSkyVertexTail = R"(    v_ndc = p;
    gl_Position = vec4(p, 0.9999, 1.0);
}
)";

// Declares u_sun_dir, which sun_direction() in kCommon reads, so this piece has to come before it.
constexpr const char* kSkyFragmentHead = R"(#version 330 core
in vec2 v_ndc;

uniform mat4 u_inv_view_proj;
uniform vec3 u_camera_pos;
uniform vec3 u_sun_dir;
uniform vec4 u_sun_color;
uniform vec4 u_sky_color;
uniform vec4 u_ground_color;
uniform vec4 u_fog;
uniform bool u_has_env_tex;
uniform sampler2D u_env_tex;

out vec4 frag;
)";

// Unprojects the pixel at depth 1, divides by w and subtracts the eye to get the view direction.
// An environment map keeps at least 0.2 of its brightness even when the sky strength is 0. Without
// one, the sky blends from horizon to zenith above and to the ground colour below, crossing over
// within 0.04 of d.y = 0. The horizon takes the fog colour, or sky mixed with sun when the fog
// density is 0. The sun's disc is full within about 1.4 degrees of its direction and gone at about
// 2.3, and it fades out below the horizon.
constexpr const char* kSkyFragmentBody = R"(
void main() {
    vec4 p = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
    vec3 d = normalize(p.xyz / p.w - u_camera_pos);
    vec3 env = srgb_to_linear(texture(u_env_tex, equirect_uv(d)).rgb) * max(u_sky_color.a, 0.2);
    vec3 l = sun_direction();
    vec3 sky = srgb_to_linear(u_sky_color.rgb);
    vec3 ground = srgb_to_linear(u_ground_color.rgb);
    vec3 fog = srgb_to_linear(u_fog.rgb);
    vec3 haze = mix(sky, u_sun_color.rgb, 0.25);
    vec3 f = u_fog.a > 0.0 ? fog : haze;
    vec3 horizon = mix(sky, f, 0.65);
    vec3 zenith = sky * vec3(0.65, 0.85, 1.15);
    vec3 above = mix(horizon, zenith, pow(clamp(d.y, 0.0, 1.0), 0.55));
    vec3 below = mix(horizon, ground * 0.7, pow(clamp(-d.y, 0.0, 1.0), 0.45));
    vec3 procedural = mix(below, above, smoothstep(-0.04, 0.04, d.y));
    float sc = max(dot(d, l), 0.0);
    float halo = pow(sc, 12.0) * 0.38 + pow(sc, 96.0) * 0.85;
    float disc = smoothstep(0.9992, 0.9997, sc) * 4.0;
    procedural += u_sun_color.rgb * (halo + disc) * min(u_sun_color.a * 0.35, 1.5) * smoothstep(-0.05, 0.08, d.y);
    vec3 color = u_has_env_tex ? env : procedural;
    // Alpha 0 marks sky pixels, which the ambient occlusion skips.
    frag = vec4(color, 0.0);
}
)";

constexpr const char* kPostVertexHead = R"(#version 330 core
out vec2 v_uv;

void main() {
)";
// Flips v so that the top of clip space reads row 0 of the texture, the same flip that
// shadow_factor applies. The corners get (0, 1), (2, 1) and (0, -1), and the visible part of the
// triangle covers exactly 0 to 1 on both axes.
constexpr const char* kPostVertexTail = R"(    v_uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// One shader serves two jobs: a zero u_dir selects the bright pass, and a one-texel step selects a
// blur along that axis. The knee starts at luminance 0.55: at 1.05 the soft term is 0.25 / 2 =
// 0.125, so the colour is scaled by 0.125 / 1.05, about 0.12; at 2 the hard term 0.95 wins and the
// scale is 0.475. The weights add up to 1 (0.227 + 2 * 0.3865), so blurring keeps the overall
// brightness. The blur itself filters no bad values and relies on the bright pass having run
// first.
constexpr const char* kBloomFragment = R"(#version 330 core
in vec2 v_uv;

uniform vec2 u_dir;
uniform sampler2D u_tex;

out vec4 frag;

void main() {
    // Bright pass with a soft knee; NaN and infinite colours never spread.
    vec3 centre = texture(u_tex, v_uv).rgb;
    bool bad = any(isnan(centre)) || any(isinf(centre));
    vec3 col = clamp(bad ? vec3(0.0) : centre, 0.0, 64.0);
    float lum = dot(col, vec3(0.2126, 0.7152, 0.0722));
    float soft = clamp(lum - 1.05 + 0.5, 0.0, 1.0);
    soft = soft * soft / (4.0 * 0.5 + 1e-5);
    vec3 bright = col * max(lum - 1.05, soft) / max(lum, 1e-5);
    // One direction of a 9-tap Gaussian; in the bright pass every tap reads the centre texel.
    float w[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    vec3 sum = centre * w[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(u_tex, v_uv + u_dir * float(i)).rgb * w[i];
        sum += texture(u_tex, v_uv - u_dir * float(i)).rgb * w[i];
    }
    frag = vec4(dot(u_dir, u_dir) < 1e-12 ? bright : sum, 1.0);
}
)";

// Darkens the scene by ambient occlusion before adding bloom, so glow is not occluded. The search
// radius in pixels shrinks with distance: 12 at depth 2, and the minimum of 3 from depth 8 on. At
// depth 2 on a flat area the bias is 0.024 and the range 0.24, so a sample 0.1 nearer adds about
// 0.34, while one 0.3 nearer counts as a separate object and adds nothing. Occlusion removes at
// most 55 percent. The corners are dimmed to 0.84 before tone mapping, and the final power of
// 1/2.2 reverses the decoding in srgb_to_linear.
constexpr const char* kCompositeFragment = R"(#version 330 core
in vec2 v_uv;

uniform float u_bloom_strength;
uniform float u_ssao_strength;
uniform vec2 u_texel_size;
uniform sampler2D u_scene;
uniform sampler2D u_bloom;

out vec4 frag;

void main() {
    vec4 scene = texture(u_scene, v_uv);
    if (any(isnan(scene.rgb)) || any(isinf(scene.rgb))) {
        scene.rgb = vec3(0.0);
    }
    float depth = scene.a;
    // Derivatives before any branch, while every pixel of the quad is still running.
    float slope = max(abs(dFdx(depth)), abs(dFdy(depth)));
    float factor = 1.0;
    if (all(bvec2(depth > 0.001, u_ssao_strength > 0.001))) {
        float radius = clamp(24.0 / max(depth, 0.5), 3.0, 18.0);
        float bias = max(slope * radius * 0.45, depth * 0.012);
        float range = clamp(depth * 0.12, 0.12, 0.45);
        float start = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
        float occlusion = 0.0;
        for (int i = 0; i < 12; ++i) {
            float r = sqrt((float(i) + 0.5) / 12.0) * radius;
            float angle = start + float(i) * 2.3999632;
            vec2 uv = clamp(v_uv + vec2(cos(angle), sin(angle)) * r * u_texel_size, 0.001, 0.999);
            float s = textureLod(u_scene, uv, 0.0).a;
            float diff = depth - s;
            if (s > 0.001 && diff > bias && diff < range) {
                float k = 1.0 - diff / range;
                occlusion += k * k;
            }
        }
        factor = 1.0 - clamp(occlusion / 12.0 * 1.45 * u_ssao_strength, 0.0, 0.55);
    }
    vec3 color = scene.rgb * factor + texture(u_bloom, v_uv).rgb * u_bloom_strength;
    vec2 p = v_uv * 2.0 - 1.0;
    color *= clamp(1.0 - dot(p, p) * 0.08, 0.78, 1.0);
    vec3 mapped = clamp(color * (2.51 * color + 0.03) / (color * (2.43 * color + 0.59) + 0.14), 0.0, 1.0);
    frag = vec4(pow(max(mapped, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
}
)";

}  // namespace

// As in the other accessors, the string is built on the first call, under C++'s thread-safe
// initialisation of local statics, and later calls return the same object, so callers may keep the
// reference.
const std::string& default_vertex() {
    static const std::string source = kDefaultVertex;
    return source;
}
// The head goes first because GLSL wants #version before anything else, and because kCommon reads
// its u_sun_dir; the body then uses PI and the helpers of kCommon.
const std::string& pbr_fragment() {
    static const std::string source = std::string(kPbrHead) + kCommon + kPbrBody;
    return source;
}
const std::string& shadow_fragment() {
    static const std::string source = kShadowFragment;
    return source;
}
const std::string& sky_vertex() {
    static const std::string source = std::string(kSkyVertexHead) + kFullscreenCorner + kSkyVertexTail;
    return source;
}
const std::string& sky_fragment() {
    static const std::string source = std::string(kSkyFragmentHead) + kCommon + kSkyFragmentBody;
    return source;
}
const std::string& post_vertex() {
    static const std::string source = std::string(kPostVertexHead) + kFullscreenCorner + kPostVertexTail;
    return source;
}
const std::string& bloom_fragment() {
    static const std::string source = kBloomFragment;
    return source;
}
const std::string& composite_fragment() {
    static const std::string source = kCompositeFragment;
    return source;
}

}  // namespace render::builtin_shaders
