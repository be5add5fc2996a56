#pragma once

#include <QString>

namespace URLEncoding {

// The text as UTF-8, percent-escaped for a form or a query item: letters,
// digits and "-._~!*'()" stay, everything else (";/?:@&=$+{}<>," and "%"
// included) becomes "%XX".
QString urlEncodedUTF8String(const QString& text);

}  // namespace URLEncoding
