#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

// Extra trust anchors: the user default "CAFiles", a list of PEM files
// (a private deployment's CA, the loopback provider's in tests). The HTTP
// client, the download session and the WebSocket client trust them beside
// the system's anchors; every other certificate error stays fatal.
namespace os::net {

// The files "CAFiles" names now (empty when unset).
QStringList trustAnchorFiles();
// The certificates of those files (unreadable files give none).
QList<QSslCertificate> extraTrustAnchors();
// The system's bundle followed by the extra anchors, as PEM; empty when no
// extra anchor is set (the transport then keeps its own defaults).
QByteArray trustBundlePem();
// The extra anchors alone, as PEM; empty when none is set.
QByteArray extraAnchorsPem();
// The folder that holds the system's anchors under their subject hashes
// (where a TLS library looks up only the ones a chain needs, instead of
// parsing the whole bundle, some 30 ms, for each connection); empty when
// the system has none.
QByteArray systemAnchorFolder();

// Whether `chain` (leaf first) verifies against the extra anchors alone and
// names `host` (a name or an IP address). For components that verify on
// their own (the web engine) and ask before accepting an unknown authority.
bool chainVerifiesAgainstExtraAnchors(const QList<QSslCertificate>& chain, const QString& host);

}  // namespace os::net
