#pragma once

#include <QString>
#include <QUrl>

// A socket address given as text, with every character that may not stand
// in a URL (blanks, characters outside ASCII, "%" and the like) escaped
// from UTF-8, and the URL's reserved characters kept as they are.
QUrl TLIMSocketAddress(const QString& address);
