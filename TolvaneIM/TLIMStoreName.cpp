#include "TolvaneIM/TLIMStoreName.h"

#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"

#include <QUrl>

QString TLIMStoreFileName() {
    TLConfig* config = TLConfig::sharedConfig();
    const QString host = QUrl(config->apiBaseURLString()).host();
    const QString user = config->userData() ? config->userData()->userIdentifier : QString();
    return QStringLiteral("%1_%2.sqlite").arg(host, user);
}
