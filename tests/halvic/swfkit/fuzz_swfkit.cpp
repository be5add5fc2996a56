// Fuzz target of the SWF kit's page reading: facts, tag count and the
// whole definition (shapes, bitmaps, sprites, fonts, texts, places).
#include "swfdefinition.h"
#include "swfheader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SwfReadMovieInfo(data, size);
    SwfCountTags(data, size);
    if (CSwfMovieDef* def = CSwfMovieDef::Create(data, size))
        def->DropRef();
    return 0;
}
