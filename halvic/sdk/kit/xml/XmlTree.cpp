/*
 * Builds an element tree from the reader's events. The handler tracks the innermost open element:
 * a start event adds a child and moves down to it, character data is appended to it, and an end
 * event moves back to its parent.
 */
#include "halvic/sdk/kit/xml/XmlTree.h"

namespace hvkit::xml {

namespace {

class TreeHandler final : public XmlEventHandler {
public:
    std::unique_ptr<XmlNode> root;

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        auto node = std::make_unique<XmlNode>();
        XmlNode* raw = node.get();
        if (!root) {
            root = std::move(node);
        } else if (current_) {
            raw->parent = current_;
            current_->children.push_back(std::move(node));
        } else {
            return;  // a second root: the reader reports it as malformed
        }
        raw->name = name;
        for (auto& [key, value] : attributes.all())
            raw->attributes.emplace(std::move(key), std::move(value));
        current_ = raw;
    }

    void characters(std::string_view data) override
    {
        if (!current_)
            return;
        if (current_->text)
            current_->text->append(data);
        else
            current_->text = std::string(data);
    }

    void endElement(std::string_view) override
    {
        if (current_)
            current_ = current_->parent;
    }

private:
    // Null before the root opens and again once it has closed, which is how a second root is told
    // from a child.
    XmlNode* current_ = nullptr;
};

}  // namespace

XmlTreeResult readXmlTree(std::string_view document)
{
    TreeHandler handler;
    XmlTreeResult result;
    result.error = XmlEventReader::parse(document, handler);
    // On an error the partly built tree is dropped together with the handler.
    if (!result.error)
        result.root = std::move(handler.root);
    return result;
}

}  // namespace hvkit::xml
