#version 440

layout(location = 0) in vec2 vUV;
layout(location = 1) in float vOff;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 color;
    float qt_Opacity;
    float lineWidth;
    float dashOffset;
    int dashed;
};

void main()
{
    float w = lineWidth;
    float r = w / 2.0;
    // Pixels per item unit across the line: the side coordinate runs 0..1 over w units.
    float p = 1.0 / (fwidth(vUV.y) * w);

    // Dashes of 2w centred on multiples of 4w along the line, gaps of 2w, soft ends.
    float vis = 1.0;
    if (dashed != 0) {
        float d = 2.0 * w;
        float saw = abs(d - mod(vOff, 2.0 * d)) - d / 2.0;
        vis = clamp(saw * p, 0.0, 1.0);
    }

    // Coverage falls to 0 over about one pixel at both edges of a wide line.
    float c = 1.0;
    if (w != 1.0) {
        float yd = abs(vUV.y * w - r);
        c = clamp((r - yd) * p, 0.0, 1.0);
    }

    // The colour arrives straight; the scene graph blends premultiplied.
    vec4 premultiplied = vec4(color.rgb * color.a, color.a);
    fragColor = premultiplied * (qt_Opacity * c * vis);
}
