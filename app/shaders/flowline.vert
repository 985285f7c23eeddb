#version 440

// A flowsheet line's band and stroke in one geometry: each vertex carries its piece's colour,
// width and dash flag, so that all the lines of a page share one material. The side coordinate
// v runs 0..1 across a piece, the distance along it.
layout(location = 0) in vec4 aVertex;
layout(location = 1) in float aOff;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec2 aStyle;

layout(location = 0) out vec2 vUV;
layout(location = 1) out float vOff;
layout(location = 2) out vec4 vColor;
layout(location = 3) out vec2 vStyle;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vUV = aUV;
    vOff = aOff;
    vColor = aColor;
    vStyle = aStyle;
    gl_Position = qt_Matrix * vec4(aVertex.xy, 0.0, 1.0);
}
