/*
 * Percent-encodes an address given as text, either as a whole or piece by piece around the escapes
 * it already holds.
 */
#include "TolvaneIM/TLIMSocketAddress.h"

namespace {

const QByteArray kReserved = "!#$&'()*+,/:;=?@[]";

bool isHex(QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); }

bool isEscapeAt(const QString& text, qsizetype i) {
    // The length is tested before the digits are read, so a "%4" at the very end is no escape.
    return text.at(i) == u'%' && i + 2 < text.size() && isHex(text.at(i + 1)) && isHex(text.at(i + 2));
}

}  // namespace

QUrl TLIMSocketAddress(const QString& address, TLIMSocketAddressEscapes escapes) {
    if (escapes == TLIMSocketAddressEscapes::EscapeAll)
        return QUrl::fromEncoded(QUrl::toPercentEncoding(address, kReserved));
    QByteArray encoded;
    qsizetype start = 0;
    // For "a b%20c", "a b" is encoded to "a%20b", "%20" is copied and "c" follows, giving
    // "a%20b%20c"; EscapeAll would give "a%20b%2520c".
    for (qsizetype i = 0; i < address.size(); ++i) {
        if (!isEscapeAt(address, i))
            continue;
        encoded += QUrl::toPercentEncoding(address.mid(start, i - start), kReserved);
        encoded += address.mid(i, 3).toLatin1();
        start = i + 3;
        i += 2;
    }
    encoded += QUrl::toPercentEncoding(address.mid(start), kReserved);
    return QUrl::fromEncoded(encoded);
}
