#include "os/net/TrustAnchors.h"

#include "os/foundation/UserDefaults.h"

#include <QFile>
#include <mutex>

namespace os::net {

namespace {

// Debian's bundle of the system's anchors (ca-certificates).
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct BundleCache {
    std::mutex lock;
    QStringList files;
    QByteArray pem;
};

}  // namespace

QStringList trustAnchorFiles() {
    QStringList files;
    for (const QVariant& item : os::UserDefaults::standard().list(QStringLiteral("CAFiles")))
        if (const QString path = item.toString(); !path.isEmpty())
            files << path;
    return files;
}

QList<QSslCertificate> extraTrustAnchors() {
    QList<QSslCertificate> anchors;
    for (const QString& path : trustAnchorFiles())
        anchors += QSslCertificate::fromData(readAll(path), QSsl::Pem);
    return anchors;
}

QByteArray trustBundlePem() {
    const QStringList files = trustAnchorFiles();
    if (files.isEmpty())
        return {};
    static BundleCache cache;
    std::lock_guard guard(cache.lock);
    if (cache.files != files || cache.pem.isEmpty()) {
        QByteArray pem = readAll(QString::fromLatin1(kSystemBundle));
        for (const QString& path : files) {
            pem += '\n';
            pem += readAll(path);
        }
        cache.files = files;
        cache.pem = pem;
    }
    return cache.pem;
}

}  // namespace os::net
