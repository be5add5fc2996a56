#include "Controllers/Web/TLWebAddressEscaping.h"

#include "os/net/PercentEncoding.h"

namespace TLWebAddressEscaping {

QString escapedPageAddress(const QString& address) {
    // "%" stays: pages hand over addresses that are escaped already.
    return QString::fromLatin1(os::net::percentEscape(address, "!$&'()*+,-./:;=?@_~%#[]"));
}

QString escapedPaymentAddress(const QString& address) {
    return QString::fromLatin1(os::net::percentEscape(address, "!#$&'()*+,-./:;=?@_~"));
}

}  // namespace TLWebAddressEscaping
