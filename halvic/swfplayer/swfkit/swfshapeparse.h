// Shape records of DefineShape 1 to 4 and of glyph outlines.
#pragma once

#include "swfdefinition.h"
#include "swfstream.h"

// shapeVersion 1 to 4; the stream stands at the shape's style arrays.
bool SwfReadShapeWithStyle(CSwfStream& stream, int shapeVersion, SwfShape& shape);
// A glyph: no style arrays, fill style 1 implied.
bool SwfReadGlyphShape(CSwfStream& stream, SwfShape& shape);
