#pragma once

#include <QString>

namespace QVMD5 {

// The MD5 digest of the text's UTF-8 bytes as 32 upper-case hexadecimal
// digits; empty for an empty text.
QString MD5Hash(const QString& text);

}  // namespace QVMD5
