#include "Controllers/Web/TLWebAddressEscaping.h"

#include <QUrl>

namespace TLWebAddressEscaping {

// QUrl::toPercentEncoding always keeps letters, digits and "-._~".
QString escapedPageAddress(const QString& address) {
    return QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral("!$&'()*+,/:;=?@%#[]")));
}

QString escapedPaymentAddress(const QString& address) {
    return QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral("!#$&'()*+,/:;=?@")));
}

}  // namespace TLWebAddressEscaping
