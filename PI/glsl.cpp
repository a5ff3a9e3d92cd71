/*
 * Holds GLSL ES 1.00 source text for the renderer's program pairs. The Hud pair draws textured
 * screen quads. The main pair shades the scene a fixed dark green, lit by incidence and darkened
 * where the shadow map holds a nearer depth. The shadow pair writes depth into the blue channel
 * that the main fragment shader samples. The edge pair draws lines that fade toward that same
 * green. Varyings match between each vertex shader and its fragment shader by name.
 */
#include "PI/glsl.h"

// Nothing is projected: w is 1, so x and y are normalised device coordinates at once. For example,
// corner (1, 1) with rotx (0.03, 0), roty (0, 0.05) and translation (-0.92, 0.52) lands at (-0.89,
// 0.57).
const char* const glsl_hudVertex = R"(#version 100
attribute mediump vec2 position;
attribute mediump vec2 uv;
uniform mediump vec2 rotx;
uniform mediump vec2 roty;
uniform mediump vec2 translation;
varying mediump vec2 tmapcoord;
void main()
{
    gl_Position = vec4(dot(position, rotx) + translation.x,
                       dot(position, roty) + translation.y,
                       1.0, 1.0);
    tmapcoord = uv;
}
)";

const char* const glsl_hudFragment = R"(#version 100
uniform mediump sampler2D texturemap;
varying mediump vec2 tmapcoord;
void main()
{
    gl_FragColor = texture2D(texturemap, tmapcoord);
}
)";

// Lighting is computed in the light's eye space: the incidence is the cosine
// between the surface normal and the direction toward the light's eye.
const char* const glsl_mainVertex = R"(#version 100
attribute mediump vec4 position;
attribute mediump vec4 surfacenormal;
attribute mediump vec4 rgb;
uniform highp mat4 modelcamviewprojmat;
uniform highp mat4 modellightviewprojmat;
uniform highp mat4 modellightviewmat;
uniform mediump vec4 basecolour;
uniform mediump vec4 lightpos;
uniform mediump vec4 lightdir;
uniform mediump float fogintensity;
varying mediump vec4 shadowcoord;
varying mediump vec2 shadowcoordcentered;
varying mediump float incidencescale;
varying lowp vec4 colour;
const lowp vec4 darkgreen = vec4(0.0, 0.25, 0.0, 1.0);
void main()
{
    colour = darkgreen;
    gl_Position = modelcamviewprojmat * position;
    shadowcoord = modellightviewprojmat * position;
    shadowcoordcentered = shadowcoord.xy - vec2(0.5, 0.5);
    highp vec4 n = modellightviewmat * vec4(surfacenormal.xyz, 0.0);
    highp vec4 l = modellightviewmat * position;
    highp vec4 tolight = -normalize(l);
    incidencescale = max(dot(tolight.xyz, n.xyz), 0.0);
}
)";

// inview is 1 only while shadowcoord.xy lies within 0 to 1 on both axes. step(depth,
// fragmentdepth) is 1 when the fragment is no nearer than the stored depth. A shadowed fragment
// keeps only the 0.6 floor, while a lit one gets 0.6 + 0.55 * incidence, so incidence 0.8 gives a
// factor of 1.04 against 0.6.
const char* const glsl_mainFragment = R"(#version 100
precision mediump float;
precision mediump int;
uniform mediump sampler2D shadowmap;
varying mediump vec4 shadowcoord;
varying mediump vec2 shadowcoordcentered;
varying mediump float incidencescale;
varying lowp vec4 colour;
const mediump vec2 poshalf2 = vec2(0.5, 0.5);
void main()
{
    vec2 inview = step(abs(shadowcoordcentered), poshalf2);
    float depth = texture2D(shadowmap, shadowcoord.xy).z;
    float fragmentdepth = shadowcoord.z / shadowcoord.w;
    float darkening = inview.x * inview.y * step(depth, fragmentdepth) * incidencescale;
    gl_FragColor = (0.6 + 0.55 * (incidencescale - darkening)) * colour;
}
)";

const char* const glsl_shadowVertex = R"(#version 100
attribute mediump vec4 position;
uniform highp mat4 modellightviewprojmat;
void main()
{
    gl_Position = modellightviewprojmat * position;
}
)";

// The depth goes out in the blue channel, which the main fragment shader reads as the .z of its
// shadow map sample.
const char* const glsl_shadowFragment = R"(#version 100
precision mediump float;
void main()
{
    gl_FragColor = vec4(0.0, 1.0, gl_FragCoord.z, 1.0);
}
)";

// Identical to the shadow fragment shader except that green is 0 instead of 1.
const char* const glsl_shadowNDTFragment = R"(#version 100
precision mediump float;
void main()
{
    gl_FragColor = vec4(0.0, 0.0, gl_FragCoord.z, 1.0);
}
)";

// Lines fade from their colour to the scene's green with the log of their
// clip-space depth; lines drawn with an identity matrix never fade.
const char* const glsl_edgeVertex = R"(#version 100
attribute mediump vec4 position;
uniform highp mat4 modelcamviewprojmat;
uniform mediump float fogintensity;
varying mediump float attenuation;
void main()
{
    gl_Position = modelcamviewprojmat * position;
    attenuation = min(fogintensity * log(max(1.0, gl_Position.z)), 1.0);
}
)";

// faded is the same dark green as the main shader's base colour. For example, fogintensity 0.5 at
// clip depth about 7.4 (e squared) gives attenuation 1, and the line is drawn wholly in that
// green.
const char* const glsl_edgeFragment = R"(#version 100
precision mediump float;
uniform lowp vec4 linecolour;
varying mediump float attenuation;
const lowp vec4 faded = vec4(0.0, 0.25, 0.0, 1.0);
void main()
{
    gl_FragColor = mix(linecolour, faded, attenuation);
}
)";
