/*
 * Runs an expat parser over a document held in memory and turns its C callbacks into calls on an
 * XmlEventHandler. Each parse keeps one Session on the stack, passed to the callbacks as expat's
 * user data; it holds the handler, the open-element depth and the reason for a deliberate stop.
 * The text is fed in pieces until it ends or expat reports a failure. That failure is described
 * from the Session if a callback stopped the parse, otherwise from expat's own error code.
 */
#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <memory>

namespace hvkit::xml {

// The returned view points into expat's memory, which is valid only during the start-element
// callback, so a handler has to copy what it wants to keep.
std::optional<std::string_view> XmlAttributes::find(std::string_view name) const
{
    // The array alternates names and values and ends with a null name, hence the step of two. A
    // null array counts as no attributes.
    for (const char** p = pairs_; p && p[0]; p += 2) {
        if (name == p[0])
            return std::string_view(p[1]);
    }
    return std::nullopt;
}

// Copies the pairs into owned strings, so this result may outlive the callback.
std::vector<std::pair<std::string, std::string>> XmlAttributes::all() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const char** p = pairs_; p && p[0]; p += 2)
        out.emplace_back(p[0], p[1]);
    return out;
}

namespace {

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

struct Session {
    XML_Parser parser = nullptr;
    XmlEventHandler* handler = nullptr;
    int depth = 0;
    // Set only by stop. expat may still deliver some callbacks after XML_StopParser, so the
    // element and text callbacks check this first.
    std::optional<XmlError::Kind> stoppedFor;
    bool inCdata = false;

    // The first reason wins. XML_FALSE makes the stop final, so XML_Parse returns an error and the
    // feeding loop in parse ends.
    void stop(XmlError::Kind kind)
    {
        if (!stoppedFor)
            stoppedFor = kind;
        XML_StopParser(parser, XML_FALSE);
    }
};

Session& session(void* data) { return *static_cast<Session*>(data); }

void onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Session& s = session(data);
    if (s.stoppedFor)
        return;
    // With a limit of 256, the 257th nested element stops the parse and never reaches the handler.
    if (++s.depth > XmlEventReader::kMaxDepth) {
        s.stop(XmlError::Kind::TooDeep);
        return;
    }
    s.handler->startElement(name, XmlAttributes(attributes));
}

void onEnd(void* data, const XML_Char* name)
{
    Session& s = session(data);
    if (s.stoppedFor)
        return;
    --s.depth;
    s.handler->endElement(name);
}

void onCharacters(void* data, const XML_Char* text, int length)
{
    Session& s = session(data);
    if (s.stoppedFor)
        return;
    std::string_view piece(text, static_cast<size_t>(length));
    if (s.inCdata)
        s.handler->cdata(piece);
    else
        s.handler->characters(piece);
}

void onCdataStart(void* data) { session(data).inCdata = true; }
void onCdataEnd(void* data) { session(data).inCdata = false; }

// Any entity declaration ends the parse: the producers never declare
// entities, and refusing them closes both expansion bombs and external files.
void onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*)
{
    session(data).stop(XmlError::Kind::EntityDeclaration);
}

// An error status here makes expat fail the parse instead of skipping the reference.
int refuseExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    return XML_STATUS_ERROR;
}

}  // namespace

std::optional<XmlError> XmlEventReader::parse(std::string_view document, XmlEventHandler& handler)
{
    // The input is always the UTF-8 bytes of a text, whatever it declares.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        return XmlError{XmlError::Kind::Syntax, XML_ERROR_NO_MEMORY, "out of memory", 0, 0, 0};
    Session s;
    s.parser = parser.get();
    s.handler = &handler;
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(s.parser, onCharacters);
    XML_SetCdataSectionHandler(s.parser, onCdataStart, onCdataEnd);
    XML_SetEntityDeclHandler(s.parser, onEntityDeclaration);
    XML_SetParamEntityParsing(s.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(s.parser, refuseExternalEntity);

    // expat takes lengths as int: long documents go in pieces.
    constexpr size_t kPiece = 1 << 20;
    XML_Status status = XML_STATUS_OK;
    size_t offset = 0;
    do {
        // A document of 2,500,000 bytes goes in as 1,048,576, 1,048,576 and 402,848 bytes, and
        // only the third piece is marked last. An empty document still makes one call, which expat
        // rejects for having no root element.
        const size_t n = std::min(kPiece, document.size() - offset);
        const bool last = offset + n == document.size();
        status = XML_Parse(s.parser, document.data() + offset, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        offset += n;
    } while (status == XML_STATUS_OK && offset < document.size());
    if (status == XML_STATUS_OK)
        return std::nullopt;

    XmlError error;
    const XML_Error code = XML_GetErrorCode(s.parser);
    error.code = code;
    // expat reports a stop from a callback merely as an abort, so the recorded reason takes
    // precedence over its code.
    if (s.stoppedFor) {
        error.kind = *s.stoppedFor;
        error.message = error.kind == XmlError::Kind::TooDeep ? "elements nested too deeply"
                                                              : "entity declarations are not accepted";
    } else {
        error.kind = code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH ? XmlError::Kind::Amplification
                                                                  : XmlError::Kind::Syntax;
        const XML_LChar* text = XML_ErrorString(code);
        error.message = text ? text : "malformed XML";
    }
    error.line = XML_GetCurrentLineNumber(s.parser);
    error.column = XML_GetCurrentColumnNumber(s.parser);
    error.byteIndex = XML_GetCurrentByteIndex(s.parser);
    return error;
}

}  // namespace hvkit::xml
