#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hvkit::xml {

// An element's attributes in document order, names exactly as written.
class XmlAttributes {
public:
    explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
    // The value of `name`, or nullopt when the element has no such attribute.
    std::optional<std::string_view> find(std::string_view name) const;
    // All pairs, in document order.
    std::vector<std::pair<std::string, std::string>> all() const;

private:
    const char** pairs_;
};

// The events of one parse. Character data may arrive in several pieces, with
// entity references decoded; CDATA sections come only to `cdata`.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    virtual void startElement(std::string_view name, const XmlAttributes& attributes) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void characters(std::string_view data) = 0;
    virtual void cdata(std::string_view) {}
};

// Why a parse ended early.
struct XmlError {
    enum class Kind {
        Syntax,             // the document is not well-formed, or is cut off
        TooDeep,            // more open elements than kMaxDepth
        EntityDeclaration,  // the document declares entities (expansion, external files)
        Amplification,      // expat's amplification limit stopped the parse
    };
    Kind kind = Kind::Syntax;
    int code = 0;                // expat's error code
    std::string message;
    unsigned long line = 0;      // where the parse stopped
    unsigned long column = 0;
    long long byteIndex = 0;
};

// An event-driven XML reader on expat. It reads the document as UTF-8,
// delivers elements, attributes and character data to the handler, and stops
// at the first error: the events delivered up to then stand. No DTD or
// external entity is ever read, entity declarations end the parse at once,
// the depth of open elements is bounded and expat's amplification limit stays
// on. No namespace processing: a prefixed name keeps its prefix.
class XmlEventReader {
public:
    static constexpr int kMaxDepth = 256;

    // Parses `document` whole; nullopt when it was read to its end.
    static std::optional<XmlError> parse(std::string_view document, XmlEventHandler& handler);
};

}  // namespace hvkit::xml
