#include "Helpers/TLTools.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFileInfo>

// Placeholder until the bundle extraction lands: empties the folder only.
void TLTools::resetHtmlFiles() {
    QDir folder(os::paths::documentsDir() + QStringLiteral("/www/main"));
    if (!folder.exists())
        return;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

// Placeholder until the cache clearing lands with the download queue and the
// IM managers: the data-cache keys, the configuration, the API clients and
// the data cache are reset; downloads and IM managers are not touched yet.
void TLTools::clearExistCacheWithReset(bool reset) {
    TLDataCache* cache = TLDataCache::sharedCache();
    for (const char* key : {"collationedContactsCache", "bannersDataCache", "categoriesDataCache",
                            "categoriesContentDataCache"})
        cache->removeCachedDataWithKey(QString::fromLatin1(key));
    if (!reset)
        return;
    TLConfig* config = TLConfig::sharedConfig();
    config->setSchoolAPIToken(QString());
    config->setChooseNetwork(QString());
    config->setNotiSettings(QStringList());
    TLConfig::resetSharedConfig();
    TLNetAPIClient::resetSharedClient();
    TLDataCache::resetCache();
}
