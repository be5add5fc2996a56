// Reading the room's XML texts: attributes and texts as they stand (missing
// ones read as empty), numbers with the C library's decimal conversion
// (leading digits, 0 when none).
#ifndef HALVIC_OFFLINEPLAY_ROOMXML_H
#define HALVIC_OFFLINEPLAY_ROOMXML_H

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace roomxml {

// Parses a text from the service. TinyXML steps over a whole UTF-8
// sequence (or an entity) without looking for the terminator inside it, so
// a text ending in a lead byte made it read past the buffer: the parsed copy
// carries spare terminators.
inline void ParseText(TiXmlDocument& outDoc, const std::string& inText,
                      TiXmlEncoding inEncoding = TIXML_ENCODING_UTF8)
{
    std::string padded = inText;
    padded.append(8, '\0');
    outDoc.Parse(padded.c_str(), nullptr, inEncoding);
}

inline std::string Attr(const TiXmlElement& inElement, const char* inName)
{
    const char* value = inElement.Attribute(inName);
    return value ? std::string(value) : std::string();
}

// The character data directly inside the element (CDATA sections included).
inline std::string OwnText(const TiXmlElement& inElement)
{
    std::string text;
    for (const TiXmlNode* node = inElement.FirstChild(); node; node = node->NextSibling()) {
        if (const TiXmlText* piece = node->ToText())
            text += piece->Value();
    }
    return text;
}

inline std::string ChildText(const TiXmlElement& inElement, const char* inChild)
{
    const TiXmlElement* child = inElement.FirstChildElement(inChild);
    return child ? OwnText(*child) : std::string();
}

inline uint64_t U64(const std::string& inText) { return std::strtoull(inText.c_str(), nullptr, 10); }
inline uint32_t U32(const std::string& inText) { return static_cast<uint32_t>(U64(inText)); }
inline long Long(const std::string& inText) { return std::strtol(inText.c_str(), nullptr, 10); }

}  // namespace roomxml

#endif
