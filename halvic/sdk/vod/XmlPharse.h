#pragma once

#include "os/foundation/Error.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One element of a small XML document read whole.
class XMLElement {
public:
    QString name;                           // as written: a prefix stays
    QString text;                           // null when no character data arrived
    QMap<QString, QString> attributes;
    QList<std::shared_ptr<XMLElement>> subElements;  // in document order
    std::weak_ptr<XMLElement> parent;       // empty for the root
};

// Reads a document into an XMLElement tree on the calling thread.
class XmlPharse {
public:
    // Calls `resoult` with the root, before returning, when the document was
    // read to its end. A rejected document gives no call; its error is
    // returned.
    std::optional<os::Error> pharseXml(const QString& xml, const std::function<void(std::shared_ptr<XMLElement>)>& resoult);

    std::shared_ptr<XMLElement> rootElement() const { return rootElement_; }

private:
    std::shared_ptr<XMLElement> rootElement_;
};
