// Shapes turned into triangles: each fill's edges chained into closed
// contours and tessellated by GLU (even-odd), each line into quads.
#pragma once

#include <vector>

#include "swfdefinition.h"

struct SwfMesh {
    // Per fill style (index i for style i + 1): triangles as x, y pairs in twips.
    std::vector<std::vector<float>> fills;
    // Per line style: triangles likewise.
    std::vector<std::vector<float>> lines;
};

SwfMesh SwfTessellate(const SwfShape& shape);
