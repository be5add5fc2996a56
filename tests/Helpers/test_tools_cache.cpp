/*
 * Tests what clearing the app's cache removes and what it keeps. With false only four entries of
 * the current data cache go. With true the downloads are stopped and the shared services are
 * dropped, so that the next access builds them from the stored configuration. The fixture logs
 * user 12 in at school A and fills the cache. The tests then compare object pointers, hosts and
 * file names, which depend on the school's address and the user, to see which services are new.
 */
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/UserDefaults.h"
#include "os/store/DiskCache.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

// The two addresses differ only in the host, which goes into the store file names, so a name shows
// the school for which a service was built.
const QString kSchoolA = QStringLiteral("http://127.0.0.2:18080/mapi_v2");
const QString kSchoolB = QStringLiteral("http://127.0.0.3:18080/mapi_v2");

const QStringList kSchoolScreenKeys = {"collationedContactsCache", "bannersDataCache", "categoriesDataCache",
                                       "categoriesContentDataCache"};
// These survive the plain clearing. Some also contain "Cache", so removal goes by exact key and
// not by a pattern.
const QStringList kOtherKeys = {"channals", "SchoolAppsCache", "homeworkMaskRed127.0.0.2", "12downloadCache"};

// The Id is enough here, as the queue files its download managers under it.
std::shared_ptr<TLDownLessonsData> lesson(const QString& id) {
    auto data = std::make_shared<TLDownLessonsData>();
    data->Id = id;
    return data;
}

class CacheResetTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // Drops whatever an earlier test left, so each service is built from the values set below.
        resetServices();
        TLConfig* config = TLConfig::sharedConfig();
        // Must be set before the first use of the data cache further down, whose folder depends on
        // this address.
        config->setApiBaseURLString(kSchoolA);
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("12");
        config->setUserData(user);
        config->setUserToken(QStringLiteral("user-token"));
        auto site = std::make_shared<TLSiteData>();
        site->host = QStringLiteral("http://127.0.0.2:18080");
        config->setSiteData(site);
        config->setSchoolAPIToken(QStringLiteral("school-api-token"));
        // This and the notification settings differ from the defaults "0" and {"1", "1"}, so a
        // reloaded configuration can be told from the old one.
        config->setChooseNetwork(QStringLiteral("1"));
        config->setNotiSettings({QStringLiteral("0"), QStringLiteral("1")});
        for (const QString& key : kSchoolScreenKeys + kOtherKeys)
            TLDataCache::sharedCache()->cacheData(QStringLiteral("value of ") + key, key);
    }
    void TearDown() override { resetServices(); }

    // Lets go of the shared objects only. Values that the configuration has stored can outlive
    // this and are read again by the next one.
    static void resetServices() {
        TLDownloadTasks::resetDownloadTasks();
        TLIMDBManager::resetManager();
        TLMessageManager::resetManager();
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLDataCache::resetCache();
    }

    // Three lessons queued; the first downloads.
    QList<std::shared_ptr<TLDownloadManager>> queueLessons() {
        TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
        tasks->downloadVideoWithArray({lesson("7"), lesson("8"), lesson("9")});
        // The first lesson starts at once, without waiting for the event loop.
        EXPECT_EQ(tasks->downloadingVideo()->Id, QStringLiteral("7"));
        // The shared pointers keep the managers alive after the queue is gone, so their final
        // state can still be read.
        return tasks->taskDictionary().values();
    }

    static QVariant cached(const QString& key) { return TLDataCache::sharedCache()->cachedDataWithKey(key); }
};

TEST_F(CacheResetTest, WithoutResetOnlyTheSchoolScreenKeysGo) {
    TLConfig* config = TLConfig::sharedConfig();
    TLNetAPIClient* client = TLNetAPIClient::sharedClient();
    const QList<std::shared_ptr<TLDownloadManager>> managers = queueLessons();

    TLTools::clearExistCacheWithReset(false);

    for (const QString& key : kSchoolScreenKeys)
        EXPECT_FALSE(cached(key).isValid()) << key.toStdString();
    for (const QString& key : kOtherKeys)
        EXPECT_EQ(cached(key).toString(), QStringLiteral("value of ") + key) << key.toStdString();
    // Nothing else is touched.
    EXPECT_EQ(TLConfig::sharedConfig(), config);
    // The same pointer as before, so the client was not rebuilt.
    EXPECT_EQ(TLNetAPIClient::sharedClient(), client);
    EXPECT_EQ(config->schoolAPIToken(), QStringLiteral("school-api-token"));
    EXPECT_EQ(config->chooseNetwork(), QStringLiteral("1"));
    EXPECT_EQ(config->notiSettings(), (QStringList{"0", "1"}));
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    ASSERT_TRUE(tasks->downloadingVideo());
    // The running lesson stays in the list beside the two waiting ones.
    EXPECT_EQ(tasks->downloadingArray().size(), 3);
    EXPECT_TRUE(tasks->taskDictionary().value("7")->isDownloading());
    EXPECT_EQ(managers.size(), 3);
}

TEST_F(CacheResetTest, ResetStopsDownloadsAndRebuildsEveryServiceForTheNewSchool) {
    TLConfig* oldConfig = TLConfig::sharedConfig();
    // These checks also create the services while school A is set. Without them the later ones
    // could pass simply because nothing had been built before the switch. The file name is the
    // host, an underscore and the user's identifier.
    ASSERT_EQ(TLNetAPIClient::sharedClient()->baseURL().host(), QStringLiteral("127.0.0.2"));
    ASSERT_EQ(TLIMDBManager::sharedManager()->databaseFileName(), QStringLiteral("127.0.0.2_12.sqlite"));
    ASSERT_EQ(TLMessageManager::sharedManager()->storeFileName(), QStringLiteral("127.0.0.2_12.sqlite"));
    // Noted before the reset, since afterwards the shared cache points to school B's folder.
    const QString schoolAFolder = TLDataCache::sharedCache()->dataCache()->folder();
    const QList<std::shared_ptr<TLDownloadManager>> managers = queueLessons();

    // Entering school B: the caller stores its address, then resets.
    oldConfig->setApiBaseURLString(kSchoolB);
    TLTools::clearExistCacheWithReset(true);

    // The download that ran is stopped, the queued ones marked stopped.
    for (const auto& manager : managers) {
        SCOPED_TRACE(manager->lesson()->Id.toStdString());
        EXPECT_FALSE(manager->isDownloading());
        EXPECT_EQ(manager->status(), 4);
    }
    // A new, empty queue.
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    // The queue is fetched anew, as the reset has replaced the earlier object.
    EXPECT_TRUE(tasks->downloadingArray().isEmpty());
    EXPECT_FALSE(tasks->downloadingVideo());
    EXPECT_TRUE(tasks->taskDictionary().isEmpty());

    // The configuration is loaded again: the school's push token, the network
    // choice and the notification settings are gone (defaults return); the
    // login and the site stay for the caller.
    os::UserDefaults& defaults = os::UserDefaults::standard();
    EXPECT_FALSE(defaults.contains(QStringLiteral("schoolAPIToken")));
    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_NE(config, oldConfig);
    EXPECT_TRUE(config->schoolAPIToken().isNull());
    EXPECT_EQ(config->chooseNetwork(), QStringLiteral("0"));
    EXPECT_EQ(config->notiSettings(), (QStringList{"1", "1"}));
    EXPECT_EQ(config->apiBaseURLString(), kSchoolB);
    EXPECT_EQ(config->userToken(), QStringLiteral("user-token"));
    ASSERT_TRUE(config->userData());
    // The login must survive, or the file names checked below could not end in _12.
    EXPECT_EQ(config->userData()->userIdentifier, QStringLiteral("12"));
    ASSERT_TRUE(config->siteData());
    EXPECT_EQ(config->siteData()->host, QStringLiteral("http://127.0.0.2:18080"));

    // Clients, IM managers and the data cache come back for school B.
    EXPECT_EQ(TLNetAPIClient::sharedClient()->baseURL().host(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(TLIMDBManager::sharedManager()->databaseFileName(), QStringLiteral("127.0.0.3_12.sqlite"));
    EXPECT_EQ(TLMessageManager::sharedManager()->storeFileName(), QStringLiteral("127.0.0.3_12.sqlite"));
    // The folder follows from the address alone. School B has stored nothing yet, so none of the
    // eight keys is found in it.
    EXPECT_EQ(TLDataCache::sharedCache()->dataCache()->folder(), TLDataCache::cacheFolderForAPIBaseURL(kSchoolB));
    for (const QString& key : kSchoolScreenKeys + kOtherKeys)
        EXPECT_FALSE(cached(key).isValid()) << key.toStdString();

    // School A's own store keeps its other entries for a return there.
    TLDataCache schoolA(schoolAFolder);
    EXPECT_EQ(schoolA.cachedDataWithKey(QStringLiteral("SchoolAppsCache")).toString(),
              QStringLiteral("value of SchoolAppsCache"));
    // The four screen entries were removed from school A's store as well, so they were cleared
    // before the switch to the new folder.
    EXPECT_FALSE(schoolA.cachedDataWithKey(QStringLiteral("bannersDataCache")).isValid());
}

TEST_F(CacheResetTest, ResetWithAnIdleQueueStillReplacesIt) {
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    // Appended directly to the list, so the lesson has no manager and nothing is downloading when
    // the reset comes.
    tasks->downloadingArray().append(lesson("5"));
    TLTools::clearExistCacheWithReset(true);
    EXPECT_TRUE(TLDownloadTasks::shareTasks()->downloadingArray().isEmpty());
    // The network choice is back at its default, so the rest of the reset ran too.
    EXPECT_EQ(TLConfig::sharedConfig()->chooseNetwork(), QStringLiteral("0"));
}

}  // namespace
