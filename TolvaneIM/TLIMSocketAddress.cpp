#include "TolvaneIM/TLIMSocketAddress.h"

QUrl TLIMSocketAddress(const QString& address) {
    static const QByteArray reserved = "!#$&'()*+,/:;=?@[]";
    return QUrl::fromEncoded(QUrl::toPercentEncoding(address, reserved));
}
