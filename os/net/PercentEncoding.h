#pragma once

#include <QByteArray>
#include <QString>

namespace os::net {

// UTF-8 percent-escaping (upper-case hex): ASCII letters and digits and the
// characters of `kept` stay, every other byte becomes "%XX".
QByteArray percentEscape(const QString& text, QByteArrayView kept);

}  // namespace os::net
