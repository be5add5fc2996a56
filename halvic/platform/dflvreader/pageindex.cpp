#include <algorithm>
#include <cstring>

#include "dflvreader.h"

void CopyPageIndexText(char (&out)[kPageIndexTextSize], const std::string& text)
{
    // A text of the full size or longer fills the field without a terminator.
    const size_t count = std::min(text.size(), kPageIndexTextSize);
    std::memcpy(out, text.data(), count);
    if (count < kPageIndexTextSize)
        std::memset(out + count, 0, kPageIndexTextSize - count);
}
