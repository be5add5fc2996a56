#pragma once

#include <QString>
#include <QUrl>

// How a socket address given as text treats a "%".
enum class TLIMSocketAddressEscapes {
    // Every "%" is a character of the address: it is escaped as "%25".
    EscapeAll,
    // A "%" followed by two hexadecimal digits is an escape already made
    // (a query value the caller encoded) and stays as it is; any other "%"
    // is escaped.
    KeepValid,
};

// A socket address given as text, with every character that may not stand
// in a URL (blanks, characters outside ASCII, "%" and the like) escaped
// from UTF-8, and the URL's reserved characters kept as they are.
QUrl TLIMSocketAddress(const QString& address,
                       TLIMSocketAddressEscapes escapes = TLIMSocketAddressEscapes::EscapeAll);
