/*
 * Turns the PEM files named by a user default into the forms TLS clients need: certificate
 * objects, PEM text with or without the system's bundle, or a verdict on a given chain. Each of
 * these starts from trustAnchorFiles(), which reads the setting anew on each call, so a changed
 * list counts from the next call on. The two PEM functions keep their last text in a locked cache;
 * the certificate objects are parsed again each time. The chain check fills an OpenSSL store of
 * its own, into which no system anchor goes.
 */
#include "os/net/TrustAnchors.h"

#include "os/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <mutex>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace os::net {

namespace {

// Debian's bundle of the system's anchors (ca-certificates), and the same
// anchors one file each under their subject hashes.
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kSystemFolder = "/etc/ssl/certs";

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct BundleCache {
    std::mutex lock;
    QStringList files;
    QByteArray pem;
};

// `files` read and joined, kept while "CAFiles" names the same files.
QByteArray cachedPem(BundleCache& cache, const QStringList& files, bool withSystemBundle) {
    std::lock_guard guard(cache.lock);
    // Paths are compared, not contents. An empty text is built again on each call, so files that
    // become readable later are picked up.
    if (cache.files != files || cache.pem.isEmpty()) {
        QByteArray pem = withSystemBundle ? readAll(QString::fromLatin1(kSystemBundle)) : QByteArray();
        for (const QString& path : files) {
            // Without this, a file lacking a final newline would run its END line into the next
            // BEGIN line.
            if (!pem.isEmpty())
                pem += '\n';
            pem += readAll(path);
        }
        cache.files = files;
        cache.pem = pem;
    }
    return cache.pem;
}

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
    // Separate from the cache in extraAnchorsPem(): the file list is the only key, so a shared
    // cache could return the text without the system's bundle.
    static BundleCache cache;
    return cachedPem(cache, files, true);
}

QByteArray extraAnchorsPem() {
    const QStringList files = trustAnchorFiles();
    if (files.isEmpty())
        return {};
    static BundleCache cache;
    return cachedPem(cache, files, false);
}

QByteArray systemAnchorFolder() {
    static const QByteArray folder = [] {
        const QStringList hashed = QDir(QString::fromLatin1(kSystemFolder)).entryList({QStringLiteral("*.0")}, QDir::Files);
        return hashed.isEmpty() ? QByteArray() : QByteArray(kSystemFolder);
    }();
    return folder;
}

namespace {

X509* toX509(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    // d2i_X509 advances the pointer it is given, hence a local one. The caller owns the result,
    // null when the bytes do not parse.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &data, long(der.size()));
}

}  // namespace

bool chainVerifiesAgainstExtraAnchors(const QList<QSslCertificate>& chain, const QString& host) {
    const QList<QSslCertificate> anchors = extraTrustAnchors();
    if (chain.isEmpty() || anchors.isEmpty() || host.isEmpty())
        return false;
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509)* intermediates = sk_X509_new_null();
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509* leaf = toX509(chain.first());
    bool trusted = store && intermediates && context && leaf;
    for (const QSslCertificate& anchor : anchors)
        if (X509* cert = toX509(anchor); trusted && cert) {
            // The store takes its own reference, so ours is released.
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
    // Certificate 0 is the leaf; the others only help to build a path and are not trusted
    // themselves.
    for (qsizetype i = 1; trusted && i < chain.size(); ++i)
        if (X509* cert = toX509(chain.at(i)))
            sk_X509_push(intermediates, cert);
    if (trusted) {
        // Set before X509_STORE_CTX_init, which carries the store's parameters into the context.
        X509_VERIFY_PARAM* param = X509_STORE_get0_param(store);
        const QByteArray name = host.toUtf8();
        if (QHostAddress(host).isNull())
            X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
        else
            X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
        trusted = X509_STORE_CTX_init(context, store, leaf, intermediates) == 1 && X509_verify_cert(context) == 1;
    }
    X509_STORE_CTX_free(context);
    X509_free(leaf);
    sk_X509_pop_free(intermediates, X509_free);
    X509_STORE_free(store);
    return trusted;
}

}  // namespace os::net
