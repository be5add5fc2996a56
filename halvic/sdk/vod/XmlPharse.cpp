/*
 * Reads XML text with the kit's tree reader, copies the nodes recursively into XMLElement objects
 * and hands over the root. The tree is also kept, so rootElement() gives it until the next read.
 */
#include "halvic/sdk/vod/XmlPharse.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/RecordText.h"
#include "halvic/sdk/kit/xml/XmlTree.h"

namespace {

std::shared_ptr<XMLElement> toElement(const hvkit::xml::XmlNode& node, const std::shared_ptr<XMLElement>& parent)
{
    auto element = std::make_shared<XMLElement>();
    element->name = QString::fromStdString(node.name);
    element->text = hvkit::recordText(node.text);
    for (const auto& [key, value] : node.attributes)
        element->attributes.insert(QString::fromStdString(key), QString::fromStdString(value));
    // The link upwards is weak while children are held strongly; two strong links would keep the
    // tree alive forever.
    element->parent = parent;
    for (const auto& child : node.children)
        element->subElements.append(toElement(*child, element));
    return element;
}

}  // namespace

std::optional<os::Error> XmlPharse::pharseXml(const QString& xml,
                                              const std::function<void(std::shared_ptr<XMLElement>)>& resoult)
{
    // Cleared first, so after a rejected document rootElement() is null, not the previous tree.
    rootElement_.reset();
    const QByteArray bytes = xml.toUtf8();
    const auto tree = hvkit::xml::readXmlTree(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (tree.error)
        return hvkit::xmlError(*tree.error);
    rootElement_ = toElement(*tree.root, nullptr);
    if (resoult)
        resoult(rootElement_);
    return std::nullopt;
}
