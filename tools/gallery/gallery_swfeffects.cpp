// A document page under the page player's effects: the slide transitions'
// covers part way through, and clip masks half way through an effect.
#include "tools/gallery/gallery_swfpages.h"

#include "swfeffects.h"

#include <QString>

namespace {

using namespace swfgallery;

constexpr int kWidth = 400, kHeight = 300;

// The sample slide as a full-page picture with a title band.
Bytes slidePage()
{
    swfw::Fill picture;
    picture.kind = swfw::Fill::Kind::Bitmap;
    picture.bitmapId = 1;
    picture.matrix.a = picture.matrix.d = kTwips;
    return page({swfw::SetBackgroundColor({255, 255, 255, 255}), swfw::DefineBitsJpeg2(1, jpegOf(sampleSlide(kWidth, kHeight))),
                    swfw::DefineShape(2, pixelRect(0, 0, kWidth, kHeight, picture)),
                    swfw::DefineShape(3, pixelRect(0, 20, kWidth, 60, swfw::Solid({255, 114, 0, 255}))),
                    swfw::PlaceObject2(placeAt(2, 1)), swfw::PlaceObject2(placeAt(3, 2))},
        kWidth, kHeight);
}

// The transition at a tick of the page's first step: p = tick / 16, over
// once the tick reaches 16.
gallery::Built slideAt(int type, int tick)
{
    SwfSlideTransitionState slide;
    slide.running = tick < 16;
    slide.type = type;
    slide.progress = static_cast<float>(tick) / 16;
    slide.tick = tick;
    slide.red = slide.green = slide.blue = 255;  // the SDK's page background
    return render(slidePage(), kWidth, kHeight, {},
        {{}, [slide](CSwfMovie& movie) { DrawSlideTransition(slide, movie); }});
}

// A white page with the sample slide as the clip "picture" and a band that
// stays whole under it.
gallery::Built maskAt(int kind, float p)
{
    swfw::Fill picture;
    picture.kind = swfw::Fill::Kind::Bitmap;
    picture.bitmapId = 1;
    picture.matrix.a = picture.matrix.d = kTwips;
    const Bytes movie = page({swfw::SetBackgroundColor({255, 255, 255, 255}), swfw::DefineBitsJpeg2(1, jpegOf(sampleSlide(320, 220))),
                                 swfw::DefineShape(2, pixelRect(0, 0, 320, 220, picture)),
                                 swfw::DefineShape(3, pixelRect(0, 140, kWidth, 160, swfw::Solid({255, 114, 0, 255}))),
                                 swfw::PlaceObject2(placeAt(3, 1)), swfw::PlaceObject2(placeAt(2, 2, 40, 40, "picture"))},
        kWidth, kHeight);
    SwfClipEffectState effect;
    effect.active = true;
    effect.kind = kind;
    effect.clip = "picture";
    effect.progress = p;
    return render(movie, kWidth, kHeight, {}, {[effect](CSwfMovie& m) { DrawClipMasks(effect, m); }, {}});
}

const bool coverLeft4 = gallery::add(QStringLiteral("swfeffects/CoverLeft-tick4"), [] { return slideAt(kSwfSlideCoverLeft, 4); });
const bool coverLeft8 = gallery::add(QStringLiteral("swfeffects/CoverLeft-tick8"), [] { return slideAt(kSwfSlideCoverLeft, 8); });
const bool coverLeft16 = gallery::add(QStringLiteral("swfeffects/CoverLeft-tick16"), [] { return slideAt(kSwfSlideCoverLeft, 16); });
const bool wheel4Spoke = gallery::add(QStringLiteral("swfeffects/Wheel4Spoke"), [] { return slideAt(kSwfSlideWheel4Spoke, 6); });
const bool dissolve = gallery::add(QStringLiteral("swfeffects/Dissolve"), [] { return slideAt(kSwfSlideDissolve, 4); });
const bool blindsMask = gallery::add(QStringLiteral("swfeffects/Blinds-mask"), [] { return maskAt(kSwfClipMaskBlinds, 0.5f); });
const bool boxMask = gallery::add(QStringLiteral("swfeffects/Box-mask"), [] { return maskAt(kSwfClipMaskBox, 0.5f); });
const bool boxInMask = gallery::add(QStringLiteral("swfeffects/BoxIn-mask"), [] { return maskAt(kSwfClipMaskBoxIn, 0.5f); });

}  // namespace
