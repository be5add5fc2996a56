// One placed character of a display list (the root's or a sprite's).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swfmovie.h"

struct CSwfMovie::Object {
    int depth = 0;
    uint16_t characterId = 0;
    const SwfCharacter* character = nullptr;
    SwfMatrix matrix;
    SwfCxform cxform;
    float ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    bool visible = true;
    std::vector<std::vector<float>> maskTriangles;  // root twips, x y pairs
    std::map<int, std::unique_ptr<Object>> children;  // a sprite's first frame
};
