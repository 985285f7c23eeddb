#version 440

layout(location = 0) in float vDist;
layout(location = 1) in float vHalf;
layout(location = 2) in vec4 vColor;

layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float pixelsPerUnit;
};

void main()
{
    // Full inside the line, falling to nothing over the pixel about each edge. A line thinner
    // than a pixel (a zoomed-out page) is full only at its centre, as Rectangle draws it.
    float d = abs(vDist);
    float c = clamp((vHalf + 0.5 - d) / min(1.0, vHalf + 0.5), 0.0, 1.0);
    // The colour arrives straight; the scene graph blends premultiplied.
    fragColor = vec4(vColor.rgb * vColor.a, vColor.a) * (qt_Opacity * c);
}
