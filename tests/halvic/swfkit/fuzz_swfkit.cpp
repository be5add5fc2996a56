// Fuzz target of the SWF kit's page reading: facts, tag count, the whole
// definition (shapes, bitmaps, sprites, fonts, texts, places) and the
// display list of the first frame with the bounds of its clips.
#include "swfdefinition.h"
#include "swfheader.h"
#include "swfmovie.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadPage(const uint8_t* data, size_t size)
{
    SwfReadMovieInfo(data, size);
    SwfCountTags(data, size);
    CSwfMovieDef* def = CSwfMovieDef::Create(data, size);
    if (!def)
        return;
    CSwfMovie* movie = CSwfMovie::Create(def);
    movie->Advance(0);
    for (const SwfFrame& frame : def->Frames()) {
        for (const SwfControl& control : frame) {
            float region[4];
            if (control.kind == SwfControl::Kind::Place && control.place.hasName)
                movie->GetClipRegion(control.place.name, region);
        }
    }
    movie->DropRef();
    def->DropRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadPage(data, size);
    // The input as the tag list of a plain page, so the fuzzer starts in the tags.
    // An empty frame rectangle (no bits), 12 frames a second, one frame.
    std::vector<uint8_t> page = {'F', 'W', 'S', 9, 0, 0, 0, 0, 0x00, 0x00, 0x0c, 0x01, 0x00};
    page.insert(page.end(), data, data + size);
    const size_t length = page.size();
    for (int i = 0; i < 4; ++i)
        page[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    ReadPage(page.data(), page.size());
    return 0;
}
