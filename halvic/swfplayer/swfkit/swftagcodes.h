// Tag codes of the SWF format the kit reads.
#pragma once

namespace swftag {
// Gives names to the numeric tag codes. The enum is unscoped with unsigned as its base, so a name
// such as swftag::kDefineShape compares with a code read from the data without a cast. The values
// belong to the file format and must not be renumbered.
enum : unsigned {
    kEnd = 0, kShowFrame = 1, kDefineShape = 2, kPlaceObject = 4, kRemoveObject = 5, kDefineBits = 6,
    kDefineButton = 7, kJpegTables = 8, kSetBackgroundColor = 9, kDefineFont = 10, kDefineText = 11,
    kDoAction = 12, kDefineSound = 14, kStartSound = 15, kSoundStreamHead = 18, kSoundStreamBlock = 19,
    kDefineBitsLossless = 20, kDefineBitsJpeg2 = 21, kDefineShape2 = 22, kPlaceObject2 = 26, kRemoveObject2 = 28,
    kDefineShape3 = 32, kDefineText2 = 33, kDefineButton2 = 34, kDefineBitsJpeg3 = 35, kDefineBitsLossless2 = 36,
    kDefineEditText = 37, kDefineSprite = 39, kSoundStreamHead2 = 45, kDefineMorphShape = 46, kDefineFont2 = 48,
    kDoInitAction = 59, kDefineVideoStream = 60, kFileAttributes = 69, kPlaceObject3 = 70, kDoAbcDefine = 72,
    kDefineFont3 = 75, kDoAbc = 82, kDefineShape4 = 83, kDefineMorphShape2 = 84,
};
} // namespace swftag
