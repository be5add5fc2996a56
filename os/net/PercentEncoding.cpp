/*
 * Escapes text byte by byte over its UTF-8 form, so one character can become several groups: "é"
 * gives "%C3%A9".
 */
#include "os/net/PercentEncoding.h"

namespace os::net {

QByteArray percentEscape(const QString& text, QByteArrayView kept) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Room for the worst case, every byte becoming three characters.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        // `kept` counts for ASCII only, since a higher byte is just a piece of a character. A "%"
        // not in `kept` is escaped as well, so text already escaped is escaped again.
        if (alnum || (byte < 0x80 && kept.contains(c))) {
            out.append(c);
        } else {
            out.append('%').append(hex[byte >> 4]).append(hex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace os::net
