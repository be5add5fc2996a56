// Feeds arbitrary server replies to the core's XML scanner and text helpers.
// First byte picks the tag/key length; the rest is split into name and text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t nameLen = data[0] % 8;
    if (nameLen > size - 1)
        nameLen = size - 1;
    std::string name(reinterpret_cast<const char*>(data + 1), nameLen);
    std::string text(reinterpret_cast<const char*>(data + 1 + nameLen), size - 1 - nameLen);

    std::string value;
    for (bool whole : {false, true}) {
        size_t pos = 0;
        for (int guard = 0; guard < 64 && GetXmlTagValue(text, pos, name, value, whole) == 0; ++guard) {
            if (pos > text.size())
                __builtin_trap();
        }
    }
    GetAttributeValue(text, name, value);
    std::string cText = text.c_str();
    std::string cName = name.c_str();
    if (const char* at = FindLastNoCase(cText.c_str(), cName.c_str())) {
        if (at < cText.c_str() || at + cName.size() > cText.c_str() + cText.size())
            __builtin_trap();
    }
    std::string out;
    XmlEscape(text, out);
    UrlEncode(data, size, out);
    Base64Encode(data, size, out);
    return 0;
}
