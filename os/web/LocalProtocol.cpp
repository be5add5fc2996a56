/*
 * Holds the one registered local protocol and the small helpers around it: header access that
 * ignores case, and the MIME type of a bundle file.
 */
#include "os/web/LocalProtocol.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace os::web {

namespace {
std::shared_ptr<LocalProtocol>& registered()
{
    // Made on first use, so registration does not depend on the order of static initialisation.
    static std::shared_ptr<LocalProtocol> protocol;
    return protocol;
}
}  // namespace

QByteArray UrlRequest::header(const QByteArray& name) const
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

void UrlRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    // An existing name keeps its first spelling: setting user-agent after User-Agent changes the
    // value under User-Agent and adds no second entry.
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    headers.insert(name, value);
}

void registerLocalProtocol(std::shared_ptr<LocalProtocol> protocol) { registered() = std::move(protocol); }

// Returns a shared copy, so a protocol replaced meanwhile lives on until its caller is done.
std::shared_ptr<LocalProtocol> localProtocol() { return registered(); }

QByteArray mimeTypeForBundleFile(const QString& fileName)
{
    static const QMimeDatabase database;
    // The part after the last dot: app.min.js is looked up as x.js, so patterns for whole file
    // names cannot match.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return QByteArrayLiteral("text/html");
    // By extension only: the file's content never decides what a page gets.
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("x.") + suffix);
    if (types.isEmpty())
        return QByteArrayLiteral("text/html");
    return types.first().name().toUtf8();
}

}  // namespace os::web
