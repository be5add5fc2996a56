#include "os/foundation/Error.h"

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

}  // namespace os
