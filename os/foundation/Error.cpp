/*
 * Builds error values and chooses their display text. A failed folder write has its errno sorted
 * into a Cocoa file-write code, with the errno itself kept in the user info.
 */
#include "os/foundation/Error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace os {

Error::Error(QString domain, int code, QVariantMap userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

QString Error::localizedDescription() const {
    const QString described = userInfo_.value(kLocalizedDescriptionKey).toString();
    if (!described.isEmpty())
        return described;
    const QString message = userInfo_.value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        return message;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain_).arg(code_);
}

Error fileWriteError(const QString& folder, int errnum) {
    // Stays in place for causes not listed below, such as EIO. A missing folder (ENOENT) counts as
    // no permission.
    int code = kFileWriteUnknownError;
    if (errnum == ENOSPC || errnum == EDQUOT)
        code = kFileWriteOutOfSpaceError;
    else if (errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ENOTDIR || errnum == ENOENT)
        code = kFileWriteNoPermissionError;
    const QString cause = QString::fromLocal8Bit(std::strerror(errnum));
    // Passing both texts to one arg() call keeps a "%2" inside the folder name from being
    // replaced.
    return Error(kCocoaErrorDomain, code,
                 {{kLocalizedDescriptionKey, QStringLiteral("Cannot write into %1: %2").arg(folder, cause)},
                  {kFilePathKey, folder},
                  {kErrnoKey, errnum}});
}

}  // namespace os
