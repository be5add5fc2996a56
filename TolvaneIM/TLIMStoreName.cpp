#include "TolvaneIM/TLIMStoreName.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLUserData.h"

#include <QUrl>

QString TLIMStoreFileName() {
    TLConfig* config = TLConfig::sharedConfig();
    const QString host = QUrl(config->apiBaseURLString()).host();
    const QString user = config->userData() ? config->userData()->userIdentifier : QString();
    // Both parts come from servers: each stays one file-name segment, by the
    // rule of the download folders, so the store stays one file in Documents.
    // Host names and numeric ids need no escaping and keep their names.
    return QStringLiteral("%1_%2.sqlite").arg(TLNetAPIClient::pathSegment(host), TLNetAPIClient::pathSegment(user));
}
