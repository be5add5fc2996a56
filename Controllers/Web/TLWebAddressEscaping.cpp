#include "Controllers/Web/TLWebAddressEscaping.h"

#include <QByteArray>

namespace TLWebAddressEscaping {

namespace {

// UTF-8 bytes kept when ASCII letters, digits or in `kept`; all others as
// "%XX". (Qt's own encoder always escapes "%", which pages rely on keeping.)
QString escaped(const QString& address, const QByteArray& kept) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = address.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alnum || (byte < 128 && kept.contains(c))) {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}

}  // namespace

QString escapedPageAddress(const QString& address) {
    return escaped(address, QByteArrayLiteral("!$&'()*+,-./:;=?@_~%#[]"));
}

QString escapedPaymentAddress(const QString& address) {
    return escaped(address, QByteArrayLiteral("!#$&'()*+,-./:;=?@_~"));
}

}  // namespace TLWebAddressEscaping
