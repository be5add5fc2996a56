/*
 * Percent-escapes text by handing os::net the punctuation that stays unescaped.
 */
#include "ChatKit/URLEncoding.h"

#include "os/net/PercentEncoding.h"

namespace URLEncoding {

QString urlEncodedUTF8String(const QString& text) {
    return QString::fromLatin1(os::net::percentEscape(text, "-._~!*'()"));
}

}  // namespace URLEncoding
