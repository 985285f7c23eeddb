#version 440

// A rounded outline's ring: each point of the line's centre comes twice, moved out to either
// side by half the line's width and half a pixel more, so that the edges fade over one pixel at
// any scale. vDist is the fragment's distance from the centre line in pixels.
layout(location = 0) in vec4 aVertex;
layout(location = 1) in vec2 aNormal;
layout(location = 2) in vec3 aShape;
layout(location = 3) in vec4 aColor;

layout(location = 0) out float vDist;
layout(location = 1) out float vHalf;
layout(location = 2) out vec4 vColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float pixelsPerUnit;
};

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    float side = aShape.x;
    float halfWidth = aShape.y;
    float reach = halfWidth + 0.5 / pixelsPerUnit;
    if (side < 0.0)
        reach = min(reach, aShape.z);
    vDist = side * reach * pixelsPerUnit;
    vHalf = halfWidth * pixelsPerUnit;
    vColor = aColor;
    gl_Position = qt_Matrix * vec4(aVertex.xy + aNormal * (side * reach), 0.0, 1.0);
}
