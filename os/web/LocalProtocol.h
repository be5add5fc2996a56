#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace os::web {

// What a local protocol sees of a request: its address, method, headers
// (the hosts' User-Agent among them) and whether the protocol already took
// it once (its own network request for a file the bundle lacks).
struct UrlRequest {
    QUrl url;
    QByteArray method = "GET";
    QMap<QByteArray, QByteArray> headers;  // names as sent; header() looks them up ignoring case
    bool handled = false;

    QByteArray header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
};

// A protocol that answers some of the web hosts' requests from a folder of
// local files (the local HTML bundle) instead of the network. The hosts'
// request interceptor asks it about every request; the requests it takes are
// answered by the bundle scheme handler, which serves only files inside
// bundleFolder() and sends a request whose file is missing to the network
// once, flagged as handled so that it is not taken again.
class LocalProtocol {
public:
    virtual ~LocalProtocol() = default;

    // Whether the protocol answers `request`.
    virtual bool canInitWithRequest(const UrlRequest& request) const = 0;
    // The folder whose files answer requests.
    virtual QString bundleFolder() const = 0;
    // The file answering `url`, relative to bundleFolder() ("index.html",
    // "js/app.js"), or nothing when the address maps to no file inside it.
    // The handler checks again that the resolved file lies inside the folder.
    virtual std::optional<QString> bundleRelativePath(const QUrl& url) const = 0;
};

// The protocol the hosts' profile uses (one at a time; null removes it).
void registerLocalProtocol(std::shared_ptr<LocalProtocol> protocol);
std::shared_ptr<LocalProtocol> localProtocol();

// The MIME type served for a bundle file: the type the MIME database knows
// for its extension, "text/html" when it knows none.
QByteArray mimeTypeForBundleFile(const QString& fileName);

}  // namespace os::web
