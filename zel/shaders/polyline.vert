#version 440

// Wide lines arrive as triangles whose vertices carry the side coordinate (v: 0 on one edge,
// 1 on the other) and the distance along the line; the fragment stage turns both into edge
// coverage and dashes.
layout(location = 0) in vec4 aVertex;
layout(location = 1) in float aOff;
layout(location = 2) in vec2 aUV;

layout(location = 0) out vec2 vUV;
layout(location = 1) out float vOff;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    vec4 color;
    float qt_Opacity;
    float lineWidth;
    float dashOffset;
    int dashed;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vUV = aUV;
    vOff = aOff + dashOffset;
    gl_Position = qt_Matrix * vec4(aVertex.xy, 0.0, 1.0);
}
