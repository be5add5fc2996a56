// Parsing a text from outside (a server, a file) with TinyXML.
#ifndef HALVIC_PLATFORM_TINYXMLPARSE_H
#define HALVIC_PLATFORM_TINYXMLPARSE_H

#include <tinyxml.h>

#include <string>

#include "util.h"

// Parses `text` into `doc`; false when it is no well-formed XML. A text that
// is not well-formed UTF-8 is refused before TinyXML reads it: TinyXML steps
// over a multi-byte sequence by its lead byte alone, so a lead byte near the
// end takes it past the end of the text.
inline bool ParseXmlText(TiXmlDocument& doc, const std::string& text, TiXmlEncoding encoding = TIXML_ENCODING_UTF8)
{
    if (!IsWellFormedUtf8(text))
        return false;
    doc.Parse(text.c_str(), nullptr, encoding);
    return !doc.Error();
}

#endif
