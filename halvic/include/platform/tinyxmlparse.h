// Parsing a text from outside (a server, a file) with TinyXML.
#ifndef HALVIC_PLATFORM_TINYXMLPARSE_H
#define HALVIC_PLATFORM_TINYXMLPARSE_H

#include <tinyxml.h>

#include <string>

#include "util.h"

// Parses `text` into `doc`; false when it is no well-formed XML. TinyXML
// steps over a multi-byte sequence by its lead byte and over parts of an
// entity without looking for the terminator inside them, so a text ending
// in one took it past the buffer: a text that is not well-formed UTF-8 is
// refused before TinyXML reads it, and the copy it reads carries spare
// terminators.
inline bool ParseXmlText(TiXmlDocument& doc, const std::string& text, TiXmlEncoding encoding = TIXML_ENCODING_UTF8)
{
    if (!IsWellFormedUtf8(text))
        return false;
    std::string padded = text;
    padded.append(8, '\0');
    doc.Parse(padded.c_str(), nullptr, encoding);
    return !doc.Error();
}

#endif
