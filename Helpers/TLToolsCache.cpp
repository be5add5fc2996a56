#include "Helpers/TLTools.h"

#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLSessionResets.h"
#include "os/foundation/Paths.h"
#include "os/store/ZipArchive.h"

namespace {

// The data-cache entries of the explore and contact screens, which belong
// to the school they were fetched from.
const char* const kSchoolScreenCacheKeys[] = {"collationedContactsCache", "bannersDataCache", "categoriesDataCache",
                                              "categoriesContentDataCache"};

}  // namespace

void TLTools::clearExistCacheWithReset(bool reset) {
    TLDataCache* cache = TLDataCache::sharedCache();
    for (const char* key : kSchoolScreenCacheKeys)
        cache->removeCachedDataWithKey(QString::fromLatin1(key));
    if (!reset)
        return;

    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    tasks->stopAllDownload();
    tasks->downloadingArray().clear();
    tasks->setDownloadingVideo(nullptr);
    tasks->setTaskDictionary({});
    TLDownloadTasks::resetDownloadTasks();

    TLConfig* config = TLConfig::sharedConfig();
    config->setSchoolAPIToken(QString());
    config->setChooseNetwork(QString());
    config->setNotiSettings(QStringList());
    TLConfig::resetSharedConfig();

    TLNetAPIClient::resetSharedClient();
    TLSessionResets::runAll();
    // The next use opens the cache of the school configured by then.
    TLDataCache::resetCache();
}

void TLTools::unzipHtmlFiles(UnzipBlock block) {
    const QString folder = TLHtmlBundle::folderPath();
    if (!os::paths::makePrivateDir(folder)) {
        if (block)
            block(false, TLHtmlBundle::folderError(QStringLiteral("The bundle folder cannot be created.")));
        return;
    }
    // A bundle already there (built in or downloaded since) stays.
    if (!TLHtmlBundle::folderIsEmpty(folder))
        return;
    const std::optional<os::Error> error =
        os::store::ZipArchive::extractReplacing(TLHtmlBundle::builtInPackageForConfiguredSchool(), folder);
    if (block)
        block(!error, error);
}

void TLTools::resetHtmlFiles() {
    // The built-in package replaces the folder's content only once it is
    // extracted whole: a failed extraction keeps the bundle that was there.
    os::store::ZipArchive::extractReplacing(TLHtmlBundle::builtInPackageForConfiguredSchool(),
                                            TLHtmlBundle::folderPath());
}
