#pragma once

#include <QString>

// Percent-escaping of the addresses pages hand to the native commands
// before a web host loads them (UTF-8; non-ASCII is always escaped).
namespace TLWebAddressEscaping {

// Keeps letters, digits and "!$&'()*+,-./:;=?@_~%#[]": an address that is
// already escaped, with its fragment and brackets, stays as it is.
QString escapedPageAddress(const QString& address);

// The standard escaping of characters that may not stand in a URL: keeps
// letters, digits and "!#$&'()*+,-./:;=?@_~"; "%" is escaped.
QString escapedPaymentAddress(const QString& address);

}  // namespace TLWebAddressEscaping
