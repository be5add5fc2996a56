// The script tag of the HTTP live player's segments as a hostile server
// could put it there: its AMF, then the module XML it carries.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "httpmetadata.h"
#include "tinyxmlparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    const SegmentMetaData meta = ReadSegmentMetaData(body);
    if (meta.xml && (!meta.decoded || meta.paramCount == 0 || meta.memberCount == 0))
        std::abort();
    if (!meta.xml)
        return 0;
    // The player walks the root's children as modules.
    TiXmlDocument doc;
    const TiXmlElement* root = ParseXmlText(doc, *meta.xml) ? doc.FirstChildElement() : nullptr;
    size_t modules = 0;
    for (const TiXmlElement* child = root ? root->FirstChildElement() : nullptr; child; child = child->NextSiblingElement())
        ++modules;
    volatile size_t seen = modules;
    (void)seen;
    return 0;
}
