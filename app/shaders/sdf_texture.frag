#version 440

// Up to four distance-field layers of one texture array, each tinted and cut by its clip
// line, composited front to back (layer 0 in front). One unit of field value spans 16 texels.
// LAYERS (1 to 4, 4 unless the build sets it) is how many, from the front, this one composites.
#ifndef LAYERS
#define LAYERS 4
#endif
layout(location = 0) in vec2 qt_TexCoord;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 layerColor[4];
    vec4 cliplines[4];
};

layout(binding = 1) uniform sampler2DArray qt_Texture;

// Screen pixels covered by one unit of field value, never below one.
float screenPxRange()
{
    vec2 unitRange = vec2(16.0) / vec2(textureSize(qt_Texture, 0).xy);
    vec2 screenTexSize = vec2(1.0) / fwidth(qt_TexCoord);
    return max(0.5 * dot(unitRange, screenTexSize), 1.0);
}

float sdf(int layer, float range)
{
    float clipDistance = dot(cliplines[layer].xy, qt_TexCoord - cliplines[layer].zw) * 16.0;
    float d = texture(qt_Texture, vec3(qt_TexCoord, float(layer))).r;
    float screenDistance = range * min(d - 0.5, clipDistance);
    return clamp(screenDistance + 0.5, 0.0, 1.0);
}

vec4 paint(int layer, float range)
{
    return layerColor[layer] * sdf(layer, range);
}

vec4 blend(vec4 front, vec4 back)
{
    return front + back * (1.0 - front.a);
}

void main()
{
    float range = screenPxRange();
    vec4 color = paint(0, range);
#if LAYERS > 1
    color = blend(color, paint(1, range));
#endif
#if LAYERS > 2
    color = blend(color, paint(2, range));
#endif
#if LAYERS > 3
    color = blend(color, paint(3, range));
#endif
    fragColor = color;
}
