/*
 * Turns an XML reader's failure into an error object, passing its code through unchanged and its
 * message and position as user info.
 */
#include "halvic/sdk/kit/BackgroundParse.h"

namespace hvkit {

os::Error xmlError(const xml::XmlError& error)
{
    return os::Error(kXmlErrorDomain, error.code,
                     {{QStringLiteral("message"), QString::fromStdString(error.message)},
                      {QStringLiteral("line"), static_cast<qulonglong>(error.line)},
                      {QStringLiteral("column"), static_cast<qulonglong>(error.column)}});
}

}  // namespace hvkit
