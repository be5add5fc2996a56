// Plain values of the SWF format shared by the parser and the renderer.
#pragma once

#include <cstdint>

struct SwfRect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
};

struct SwfColor {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// x' = a x + c y + tx, y' = b x + d y + ty (translation in twips).
struct SwfMatrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Multiply terms as fractions (1 keeps the channel), add terms in 0-255 units.
struct SwfCxform {
    float rMul = 1, gMul = 1, bMul = 1, aMul = 1;
    float rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};
