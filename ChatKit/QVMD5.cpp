/*
 * Computes the MD5 text of a string with Qt's hasher.
 */
#include "ChatKit/QVMD5.h"

#include <QCryptographicHash>

QString QVMD5::MD5Hash(const QString& text) {
    // Without this, empty text would give the digest of zero bytes.
    if (text.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}
