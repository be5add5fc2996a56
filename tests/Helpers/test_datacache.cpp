/*
 * Checks a key-value cache on disk that keeps one folder for each API host. Tests write through
 * the shared cache, change the school with enterSchool() or drop the store with resetCache(), and
 * read back to see which folder answered. Calls without a block have finished when they return,
 * while calls with one report from a background thread, which the tests turn into a future and
 * wait for. enterSchool() sets the address before it resets the store, so the store used next
 * belongs to the new host.
 */
#include "Helpers/TLDataCache.h"

#include "Helpers/TLConfig.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/Paths.h"
#include "os/store/DiskCache.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/FutureWait.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using tltest::waitFor;

namespace {

// A small archivable object, used to see that cached values of custom classes come back from disk
// as the same class with the same fields.
class CachedBanner : public os::Archivable {
public:
    QString title;
    QString url;
    // Has to be the name registered below, since that is how the archiver finds the factory for a
    // stored object.
    QString archiveClassName() const override { return QStringLiteral("DataCacheTestBanner"); }
    QJsonObject encodeWithCoder() const override {
        return {{QStringLiteral("title"), title}, {QStringLiteral("url"), url}};
    }
    bool decodeWithCoder(const QJsonObject& fields, int) override {
        title = fields.value(QStringLiteral("title")).toString();
        url = fields.value(QStringLiteral("url")).toString();
        // A missing or non-string title reads as an empty string, so such an entry is reported as
        // not decodable.
        return !title.isEmpty();
    }
};

// The variable exists only to run the registration during static initialisation, before the first
// test decodes a banner.
const bool bannerRegistered = [] {
    os::KeyedArchiver::registerClass(QStringLiteral("DataCacheTestBanner"),
                                     [] { return std::make_shared<CachedBanner>(); });
    return true;
}();

class DataCacheTest : public tltest::DataRootTest {
protected:
    DataCacheTest() { enterSchool(QStringLiteral("http://127.0.0.1:18080/")); }
    // A derived destructor runs before the base's, so the shared store and configuration are let
    // go while the base part of the fixture still exists.
    ~DataCacheTest() override {
        // The next test has another data root: its store must be opened afresh.
        TLDataCache::resetCache();
        TLConfig::resetSharedConfig();
    }

    // What a school change does: store the address, then reset the cache.
    static void enterSchool(const QString& apiBaseURLString) {
        TLConfig::sharedConfig()->setApiBaseURLString(apiBaseURLString);
        TLDataCache::resetCache();
    }
    static TLDataCache* cache() { return TLDataCache::sharedCache(); }
};

TEST_F(DataCacheTest, FolderIsNamedAfterTheAPIHost) {
    const QString documents = os::paths::documentsDir();
    const std::vector<std::pair<QString, QString>> cases = {
        {"http://127.0.0.1:18080/", "127.0.0.1_dataCache"},
        {"https://School.Example.com:8443/api/v1", "school.example.com_dataCache"},
        {"http://demo.test", "demo.test_dataCache"},
        {"", "_dataCache"},
        {"not a url at all/../..", "_dataCache"},
    };
    for (const auto& [address, folder] : cases)
        EXPECT_EQ(TLDataCache::cacheFolderForAPIBaseURL(address), documents + "/" + folder)
            << address.toStdString();
    // Whatever the address holds, the folder sits directly in the documents folder.
    for (const QString& address : {QStringLiteral("http://a%2Fb/"), QStringLiteral("http://..%2F..%2Fetc/"),
                                   QStringLiteral("http://../"), QStringLiteral("http://[::1]:80/x")}) {
        const QFileInfo folder(TLDataCache::cacheFolderForAPIBaseURL(address));
        // absolutePath() is the folder that holds the last path component. It equals the documents
        // folder only if no slash, such as a decoded %2F, and no ".." from the host became a path
        // step of its own.
        EXPECT_EQ(folder.absolutePath(), documents) << address.toStdString();
        EXPECT_TRUE(folder.fileName().endsWith("_dataCache"));
        EXPECT_NE(folder.fileName(), QStringLiteral(".."));
    }
    EXPECT_EQ(cache()->dataCache()->folder(), documents + "/127.0.0.1_dataCache");
    // The folder is there once the store has been opened; the test does not create it.
    EXPECT_TRUE(QDir(documents + "/127.0.0.1_dataCache").exists());
}

// Goes from host A to B, back to A under another address, and to B again; the same key must give
// each host's own value.
TEST_F(DataCacheTest, EachSchoolHostKeepsItsOwnEntries) {
    TLDataCache* first = cache();
    first->cacheData(QStringLiteral("banners of school A"), QStringLiteral("bannersDataCache"));

    enterSchool(QStringLiteral("http://localhost:18080/"));
    EXPECT_EQ(cache(), first);  // the shared pointer stays usable across a school change
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("bannersDataCache")).isValid());
    cache()->cacheData(QStringLiteral("banners of school B"), QStringLiteral("bannersDataCache"));

    // Another address on the first host shares the first school's store.
    enterSchool(QStringLiteral("https://127.0.0.1:9443/mapi_v2/"));
    // Scheme, port and path differ from the first address, but the host is the same, and so is the
    // folder.
    EXPECT_EQ(cache()->cachedDataWithKey(QStringLiteral("bannersDataCache")).toString(),
              QStringLiteral("banners of school A"));

    enterSchool(QStringLiteral("http://localhost:18080/"));
    EXPECT_EQ(cache()->cachedDataWithKey(QStringLiteral("bannersDataCache")).toString(),
              QStringLiteral("banners of school B"));
}

// The write goes to the store that was current when cacheData() was called, not to the one that is
// current when the write runs. Otherwise one school's members would turn up in another's cache.
TEST_F(DataCacheTest, AWriteStillRunningAtASchoolChangeLandsInItsOwnSchool) {
    std::promise<void> written;
    cache()->cacheData(QStringLiteral("members of school A"), QStringLiteral("classMembersCache_7"),
                       [&] { written.set_value(); });
    enterSchool(QStringLiteral("http://localhost:18080/"));
    // Taking the future this late loses nothing: the promise keeps the result even if the block
    // has already run.
    auto writtenFuture = written.get_future();
    waitFor(writtenFuture);
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("classMembersCache_7")).isValid());

    // The read with a block is checked as well as the direct one, so both ways of reading are
    // known to ask the new school's store.
    std::promise<QVariant> readInB;
    cache()->cachedDataWithKey(QStringLiteral("classMembersCache_7"),
                               [&](const QString&, const QVariant& object) { readInB.set_value(object); });
    auto readInBFuture = readInB.get_future();
    EXPECT_FALSE(waitFor(readInBFuture).isValid());

    enterSchool(QStringLiteral("http://127.0.0.1:18080/"));
    EXPECT_EQ(cache()->cachedDataWithKey(QStringLiteral("classMembersCache_7")).toString(),
              QStringLiteral("members of school A"));
}

TEST_F(DataCacheTest, EntriesSurviveANewStoreOfTheSameSchool) {
    auto banner = std::make_shared<CachedBanner>();
    banner->title = QStringLiteral("春季招生");
    banner->url = QStringLiteral("http://127.0.0.1:18080/course/1");
    // The banner is wrapped as the base pointer type, because value<os::ArchivablePtr>() below
    // asks the variant for exactly that type.
    cache()->cacheData(QVariantList{QVariant::fromValue<os::ArchivablePtr>(banner)},
                       QStringLiteral("bannersDataCache"));
    cache()->cacheData(QVariantMap{{"1", true}}, QStringLiteral("homeworkMaskRed127.0.0.1"));

    const auto before = cache()->dataCache();
    TLDataCache::resetCache();
    // The new store has nothing from the old one in memory, so the reads below show what reached
    // the disk.
    EXPECT_NE(cache()->dataCache(), before);

    const QVariantList banners = cache()->cachedDataWithKey(QStringLiteral("bannersDataCache")).toList();
    ASSERT_EQ(banners.size(), 1);
    // Decoding hands back a base pointer; the cast gives null if the factory built another class,
    // so it is asserted before use.
    const auto back = std::dynamic_pointer_cast<CachedBanner>(banners.first().value<os::ArchivablePtr>());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, banner->title);
    EXPECT_EQ(back->url, banner->url);
    EXPECT_EQ(cache()->cachedDataWithKey(QStringLiteral("homeworkMaskRed127.0.0.1")).toMap(),
              (QVariantMap{{"1", true}}));
}

TEST_F(DataCacheTest, BlocksRunInTheBackgroundWithTheKeyAndObject) {
    const auto caller = std::this_thread::get_id();
    std::promise<bool> storedInBackground;
    // The promises in this test are captured by reference, so each one is waited for before the
    // test returns and destroys them.
    cache()->cacheData(QVariantList{1, 2, 3}, QStringLiteral("classMembersCache_12"), [&] {
        storedInBackground.set_value(!os::isMainThread() && std::this_thread::get_id() != caller);
    });

    std::promise<std::pair<QString, QVariant>> read;
    // The read is issued without waiting for the write, yet it must see {1, 2, 3}: background
    // calls take effect in the order they were made.
    const QVariant returned = cache()->cachedDataWithKey(
        QStringLiteral("classMembersCache_12"),
        [&](const QString& key, const QVariant& object) { read.set_value({key, object}); });
    EXPECT_FALSE(returned.isValid());  // with a block the answer comes through the block

    // An absent key still gets its block called, with an invalid variant; a caller waiting for the
    // answer would otherwise hang.
    std::promise<QVariant> absent;
    cache()->cachedDataWithKey(QStringLiteral("courseMembersCache_12"),
                               [&](const QString&, const QVariant& object) { absent.set_value(object); });

    auto storedFuture = storedInBackground.get_future();
    auto readFuture = read.get_future();
    auto absentFuture = absent.get_future();
    EXPECT_TRUE(waitFor(storedFuture));
    const auto [key, object] = waitFor(readFuture);
    EXPECT_EQ(key, QStringLiteral("classMembersCache_12"));
    EXPECT_EQ(object.toList(), (QVariantList{1, 2, 3}));
    EXPECT_FALSE(waitFor(absentFuture).isValid());
}

// A value the disk refuses (past the process's file size limit, which holds
// for root too) leaves the old one in place, and the caller is told why, with
// a block or without.
TEST_F(DataCacheTest, AWriteTheDiskRefusesKeepsTheOldValueAndSaysWhy) {
    const QString key = QStringLiteral("12downloadCache");
    // Without a block cacheData() returns an optional error, so an empty result means the value
    // was stored.
    ASSERT_FALSE(cache()->cacheData(QVariantMap{{"3", QStringLiteral("old")}}, key));
    // 65536 characters against a limit of 16384 bytes: four times too large even at one byte per
    // character.
    const QVariantMap big{{"3", QString(64 * 1024, QLatin1Char('x'))}};
    std::optional<os::Error> error;
    std::promise<std::optional<os::Error>> blockError;
    {
        // The limit applies to the whole process for as long as this object lives, so the scope is
        // kept to the two writes that have to fail.
        tltest::FileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.ok());
        error = cache()->cacheData(big, key);
        cache()->cacheData(big, key, [&](std::optional<os::Error> e) { blockError.set_value(std::move(e)); });
        auto future = blockError.get_future();
        // The wait must stay inside the scope: once the limit is lifted, a background write still
        // pending could succeed.
        const std::optional<os::Error> fromBlock = waitFor(future);
        ASSERT_TRUE(fromBlock);
        EXPECT_EQ(fromBlock->domain(), os::kCocoaErrorDomain);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), os::kCocoaErrorDomain);
    // The end of the text is the system's own message for a file over the size limit, so the cause
    // reaches the caller.
    EXPECT_TRUE(error->localizedDescription().endsWith(": File too large")) << error->localizedDescription().toStdString();
    // The running cache must not go on serving the refused value from memory either.
    EXPECT_EQ(cache()->cachedDataWithKey(key).toMap().value("3").toString(), QStringLiteral("old"));
    // The next launch reads the old value from disk.
    TLDataCache reopened(cache()->dataCache()->folder());
    EXPECT_EQ(reopened.cachedDataWithKey(key).toMap().value("3").toString(), QStringLiteral("old"));
}

// Covers removal of one key and of all keys, each with a block and without.
TEST_F(DataCacheTest, RemovingOneKeyOrAll) {
    cache()->cacheData(1, QStringLiteral("categoriesDataCache"));
    cache()->cacheData(2, QStringLiteral("categoriesContentDataCache"));
    cache()->cacheData(3, QStringLiteral("42downloadCache"));
    cache()->cacheData(4, QStringLiteral("collationedContactsCache"));

    cache()->removeCachedDataWithKey(QStringLiteral("categoriesDataCache"));
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("categoriesDataCache")).isValid());
    // The keys begin alike; removing one must match the whole key and leave the other.
    EXPECT_EQ(cache()->cachedDataWithKey(QStringLiteral("categoriesContentDataCache")).toInt(), 2);

    std::promise<QString> removed;
    cache()->removeCachedDataWithKey(QStringLiteral("categoriesContentDataCache"),
                                     [&](const QString& key) { removed.set_value(key); });
    auto removedFuture = removed.get_future();
    EXPECT_EQ(waitFor(removedFuture), QStringLiteral("categoriesContentDataCache"));
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("categoriesContentDataCache")).isValid());

    std::promise<void> cleared;
    cache()->removeAllCachedDataWithBlock([&] { cleared.set_value(); });
    auto clearedFuture = cleared.get_future();
    waitFor(clearedFuture);
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("42downloadCache")).isValid());
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("collationedContactsCache")).isValid());

    cache()->cacheData(5, QStringLiteral("SchoolAppsCache"));
    // Without a block the removal is complete on return, so the key can be checked at once.
    cache()->removeAllCachedDataWithBlock();
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("SchoolAppsCache")).isValid());
    // Hidden files are listed too, so leftovers that a normal listing would skip also fail the
    // test.
    EXPECT_TRUE(QDir(cache()->dataCache()->folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DataCacheTest, StoringNothingRemovesTheKeyAndAbsentKeysGiveNothing) {
    cache()->cacheData(QStringLiteral("x"), QStringLiteral("channals"));
    // An invalid variant is treated as a removal, so the earlier "x" must not stay behind.
    cache()->cacheData(QVariant(), QStringLiteral("channals"));
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("channals")).isValid());
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("never written")).isValid());
}

// A cache built on an explicit folder uses that path as it is, without a host name, and shares no
// entries with the shared cache.
TEST_F(DataCacheTest, ACacheOfItsOwnFolder) {
    const QString folder = os::paths::cachesDir() + QStringLiteral("/own");
    TLDataCache own(folder);
    own.cacheData(QStringLiteral("v"), QStringLiteral("k"));
    EXPECT_EQ(own.dataCache()->folder(), folder);
    EXPECT_EQ(own.cachedDataWithKey(QStringLiteral("k")).toString(), QStringLiteral("v"));
    EXPECT_FALSE(cache()->cachedDataWithKey(QStringLiteral("k")).isValid());
}

}  // namespace
