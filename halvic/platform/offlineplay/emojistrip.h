// Characters outside the Basic Multilingual Plane in the texts the SDK hands
// to a live class: the room's clients cannot show them, so they are replaced.
// They arrive as a surrogate pair encoded as two 3-byte sequences
// (ED A0-AF xx ED B0-BF xx) or as one 4-byte UTF-8 character (F0-F4 xx xx
// xx); every other byte, 0xED characters such as Hangul among them, passes.
#ifndef HALVIC_OFFLINEPLAY_EMOJISTRIP_H
#define HALVIC_OFFLINEPLAY_EMOJISTRIP_H

#include <string>

std::string StripSpecialEmoji(const std::string& strText, const std::string& strReplacement);

#endif
