#pragma once

#include "halvic/sdk/kit/xml/XmlEventReader.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hvkit::xml {

// One element of a document tree. A parent owns its children; `parent` is a
// back link (null for the root).
struct XmlNode {
    std::string name;                          // as written: a prefix stays
    std::optional<std::string> text;           // all character data while it was current
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;  // in document order
    XmlNode* parent = nullptr;
};

struct XmlTreeResult {
    std::unique_ptr<XmlNode> root;   // null when the document was rejected
    std::optional<XmlError> error;
};

// Reads a whole document into a tree. CDATA sections are not collected. A
// rejected document gives no tree, only the error.
XmlTreeResult readXmlTree(std::string_view document);

}  // namespace hvkit::xml
