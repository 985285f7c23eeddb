#version 440

layout(location = 0) in vec2 vUV;
layout(location = 1) in float vOff;
layout(location = 2) in vec4 vColor;
layout(location = 3) in vec2 vStyle;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

// As the plots' polylines draw: edge coverage across a wide piece, dashes along it.
void main()
{
    float w = vStyle.x;
    float r = w / 2.0;
    // Pixels per item unit across the piece: the side coordinate runs 0..1 over w units.
    float p = 1.0 / (fwidth(vUV.y) * w);

    // Dashes of 2w centred on multiples of 4w along the line, gaps of 2w, soft ends.
    float vis = 1.0;
    if (vStyle.y > 0.5) {
        float d = 2.0 * w;
        float saw = abs(d - mod(vOff, 2.0 * d)) - d / 2.0;
        vis = clamp(saw * p, 0.0, 1.0);
    }

    // Coverage falls to 0 over about one pixel at both edges.
    float yd = abs(vUV.y * w - r);
    float c = clamp((r - yd) * p, 0.0, 1.0);

    // The colour arrives straight; the scene graph blends premultiplied.
    vec4 premultiplied = vec4(vColor.rgb * vColor.a, vColor.a);
    fragColor = premultiplied * (qt_Opacity * c * vis);
}
