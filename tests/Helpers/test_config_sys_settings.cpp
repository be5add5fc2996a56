/*
 * Checks how the shared configuration behaves at start, on a reset and when it fetches site-wide
 * settings. The start tests write into defaults(), put a stand-alone bundle on disk, call
 * updateSysSettings() and read both places back. The site tests script replies on server_, call
 * requestSiteGlobalSettings() and wait, since the results arrive after the call has returned. A
 * reset replaces the object behind TLConfig::sharedConfig(), so each test that causes one fetches
 * the configuration again before it looks at the loaded values.
 */
#include "config_test_fixture.h"
#include "test_netapiclient_fixture.h"
#include "tests/Models/json_text.h"

#include "Helpers/TLDataCache.h"
#include "Helpers/TLTools.h"
#include "Models/TLCourseSettingData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "Models/TLVipLevelData.h"
#include "os/foundation/Paths.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>

namespace {

using jsontest::json;

QString bundleFolder() { return os::paths::documentsDir() + QStringLiteral("/www/main"); }

// Puts a file and a sub-folder into the HTML bundle folder.
void fillBundleFolder() {
    // ASSERT_* returns from this helper alone: a failure here marks the test as failed, but the
    // calling test still runs on.
    ASSERT_TRUE(QDir().mkpath(bundleFolder() + QStringLiteral("/js")));
    QFile file(bundleFolder() + QStringLiteral("/version.json"));
    // WriteOnly truncates, so the marker text is back in version.json even when an earlier case
    // has replaced it with the built-in one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": "1"})");
}

// The bundle put there by fillBundleFolder() gave way to the built-in one.
bool bundleFolderReextracted() {
    // A missing version.json counts as not re-extracted, so a bundle that was merely deleted does
    // not pass.
    QFile version(bundleFolder() + QStringLiteral("/version.json"));
    if (!version.open(QIODevice::ReadOnly))
        return false;
    // Both signs are needed: the marker text must be gone, and index.html, which
    // fillBundleFolder() never writes, must be there.
    return version.readAll() != R"({"version": "1"})" && QFile::exists(bundleFolder() + QStringLiteral("/index.html"));
}

// One row of the version table: the value stored before the start and whether the bundle must be
// extracted again.
struct VersionCase {
    const char* name;
    const char* storedAppVersion;  // nullptr: absent
    bool reextracts;
};

TEST_F(ConfigTest, UpdateSysSettingsComparesTheStoredVersion) {
    // The app version is 2.4.1 (fixture).
    const VersionCase cases[] = {
        {"absent", nullptr, false},
        {"equal", "2.4.1 (7)", false},
        {"equal_numerically", "2.4.1.0 (3)", false},
        {"lower", "2.4.0 (9)", true},
        {"lower_by_number", "2.3.10 (1)", true},
        {"higher", "2.10 (1)", true},
    };
    for (const VersionCase& c : cases) {
        restart();
        // updateSysSettings() stores the current version in each case, so the key is dropped
        // before a row sets its own; a nullptr row then really starts without one.
        defaults().remove(QStringLiteral("appVersion"));
        if (c.storedAppVersion)
            defaults().setValue(QStringLiteral("appVersion"), QString::fromLatin1(c.storedAppVersion));
        defaults().synchronize();
        fillBundleFolder();
        TLConfig::sharedConfig()->updateSysSettings();
        EXPECT_EQ(bundleFolderReextracted(), c.reextracts) << c.name;
        // The current version is stored whatever the comparison gave, also for rows that leave the
        // bundle alone.
        EXPECT_EQ(defaults().string(QStringLiteral("appVersion")),
                  QStringLiteral("2.4.1 (%1)").arg(TLConfig::bundleVersion()))
            << c.name;
        // The flag has to be written as false, not just be missing, so its presence is checked
        // apart from its value.
        EXPECT_TRUE(defaults().contains(QStringLiteral("resetAppData"))) << c.name;
        EXPECT_FALSE(defaults().boolValue(QStringLiteral("resetAppData"))) << c.name;
        // A second instance opened on the same file sees what was written to disk, not what
        // defaults() holds in memory.
        os::UserDefaults fromDisk(defaults().filePath());
        EXPECT_EQ(fromDisk.string(QStringLiteral("appVersion")), defaults().string(QStringLiteral("appVersion"))) << c.name;
    }
}

// Fills the school, the user and the choices, raises resetAppData, and checks first the stored
// keys and then the configuration that is loaded from them.
TEST_F(ConfigTest, PendingResetForgetsSchoolAndUser) {
    TLConfig* config = TLConfig::sharedConfig();
    config->setApiBaseURLString(QStringLiteral("http://127.0.0.1:18080/mapi_v2"));
    config->setSiteData(TLSiteData::modelFromJSON(json(R"({"site": {"name": "S"}})")));
    config->setUserData(TLUserData::modelFromJSON(json(R"({"user": {"nickname": "n"}})")));
    config->setUserToken(QStringLiteral("user-token"));
    config->setSchoolAPIToken(QStringLiteral("push-token"));
    // This and the notification settings are moved away from the defaults expected below, "0" and
    // {"1", "1"}, so that a return to them can be seen.
    config->setChooseNetwork(QStringLiteral("1"));
    config->setNotiSettings({QStringLiteral("0"), QStringLiteral("0")});
    config->setDeviceToken(QStringLiteral("device"));
    // The same version as the app's: the comparison alone would leave the bundle in place, so its
    // replacement below is due to the flag.
    defaults().setValue(QStringLiteral("appVersion"), QStringLiteral("2.4.1 (1)"));
    defaults().setValue(QStringLiteral("resetAppData"), true);
    defaults().synchronize();
    fillBundleFolder();

    config->updateSysSettings();

    for (const char* key : {"apiBaseURLString", "siteDataStorage", "userDataStorage", "userToken", "schoolAPIToken"})
        EXPECT_FALSE(defaults().contains(QString::fromLatin1(key))) << key;
    // The network and notification choices are back to their defaults (the
    // configuration loaded again to pick the bundle stores them).
    if (defaults().contains(QStringLiteral("chooseNetwork"))) {
        EXPECT_EQ(defaults().string(QStringLiteral("chooseNetwork")), QStringLiteral("0"));
    }
    if (defaults().contains(QStringLiteral("notiSettings"))) {
        EXPECT_EQ(defaults().list(QStringLiteral("notiSettings")), (QVariantList{"1", "1"}));
    }
    // A null QString equals an empty one, so this holds whether the key was removed or stored as
    // an empty string.
    EXPECT_EQ(defaults().string(QStringLiteral("currentSchool")), QString());
    EXPECT_EQ(defaults().string(QStringLiteral("currentUser")), QString());
    EXPECT_EQ(defaults().string(QStringLiteral("deviceToken")), QStringLiteral("device"));  // not part of the reset
    EXPECT_FALSE(defaults().boolValue(QStringLiteral("resetAppData")));
    EXPECT_TRUE(bundleFolderReextracted());

    // The configuration was reset: the next one loads the cleared values.
    TLConfig* reloaded = TLConfig::sharedConfig();
    EXPECT_NE(reloaded, config);
    // isNull() is stricter than a comparison with QString(): an address loaded as an empty but
    // non-null string would fail here.
    EXPECT_TRUE(reloaded->apiBaseURLString().isNull());
    EXPECT_FALSE(reloaded->siteData());
    EXPECT_FALSE(reloaded->userData());
    EXPECT_TRUE(reloaded->userToken().isNull());
    EXPECT_EQ(reloaded->chooseNetwork(), QStringLiteral("0"));

    // The flag was consumed: a second start changes nothing.
    reloaded->setUserToken(QStringLiteral("again"));
    reloaded->updateSysSettings();
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("again"));
}

// The demo school as the configured school.
class SiteSettingsTest : public netapitest::NetAPIClientTest {};

// One call sends two independent requests, and the values of each reply end up in the shared
// configuration.
TEST_F(SiteSettingsTest, FetchesVipLevelsAndCourseSettings) {
    server_.setReply("GET", "/api/plugins/vip/vip_levels", 200,
                     R"([{"id": "1", "name": "Silver"}, {"id": "2", "name": "Gold"}])");
    server_.setReply("GET", "/api/setting/course", 200, R"({"show_student_num_enabled": "1", "chapter_name": "章"})");
    TLConfig* config = TLConfig::sharedConfig();
    config->setUserToken(QStringLiteral("user-token"));
    config->requestSiteGlobalSettings();
    EXPECT_TRUE(config->vipLevels().isEmpty());  // returns at once
    // The two replies may come in either order, so the wait asks for both results before anything
    // is read.
    ASSERT_TRUE(tltest::waitUntil([&] { return !config->vipLevels().isEmpty() && config->courseSetting(); }));
    EXPECT_EQ(config->vipLevels().size(), 2);
    // The lookup gives a null pointer for an unknown id, hence the check before name is read
    // through it.
    ASSERT_TRUE(config->vipLevelById(QStringLiteral("2")));
    EXPECT_EQ(config->vipLevelById(QStringLiteral("2"))->name, QStringLiteral("Gold"));
    EXPECT_EQ(config->courseSetting()->showStudentNumEnabled, QStringLiteral("1"));

    const auto vip = server_.requestsTo("GET", "/api/plugins/vip/vip_levels");
    ASSERT_EQ(vip.size(), 1u);
    // The levels are requested without the user's token although one is set; the course setting
    // below does send it.
    EXPECT_TRUE(vip.front().header("X-Auth-Token").empty());
    const auto course = server_.requestsTo("GET", "/api/setting/course");
    ASSERT_EQ(course.size(), 1u);
    EXPECT_EQ(course.front().header("X-Auth-Token"), "user-token");
}

TEST_F(SiteSettingsTest, FailedRequestsLeaveTheSettingsEmpty) {
    server_.setReply("GET", "/api/plugins/vip/vip_levels", 500, R"({"error": {"code": 500, "message": "down"}})");
    server_.setReply("GET", "/api/setting/course", 500, R"({"error": {"code": 500, "message": "down"}})");
    TLConfig* config = TLConfig::sharedConfig();
    // A level is put in first, so that an empty list afterwards shows the failure cleared it.
    // Without it the wait below would be satisfied before any reply had been handled.
    config->setVipLevels({std::make_shared<TLVipLevelData>()});
    config->requestSiteGlobalSettings();
    // This only tells that the server has seen both requests. The replies may still be on their
    // way, which is why a second wait follows.
    ASSERT_TRUE(server_.waitForRequestCount(2));
    ASSERT_TRUE(tltest::waitUntil([&] { return config->vipLevels().isEmpty(); }));
    EXPECT_FALSE(config->courseSetting());
    EXPECT_FALSE(config->vipLevelById(QStringLiteral("1")));
}

TEST_F(SiteSettingsTest, RepliesThatDoNotMapStoreNothingHalfway) {
    // The second level's name is a number: the whole list fails, no first level is kept.
    server_.setReply("GET", "/api/plugins/vip/vip_levels", 200,
                     R"([{"id": "1", "name": "Silver"}, {"id": "2", "name": 5}, {"id": "3", "name": "Gold"}])");
    // The course setting has to be an object; a list does not map, even with a well-formed object
    // inside.
    server_.setReply("GET", "/api/setting/course", 200, R"([{"chapter_name": "章"}])");
    TLConfig* config = TLConfig::sharedConfig();
    // Old values are set for both settings, so the test shows that a reply that does not map
    // clears them instead of leaving them.
    config->setVipLevels({std::make_shared<TLVipLevelData>()});
    config->setCourseSetting(std::make_shared<TLCourseSettingData>());
    config->requestSiteGlobalSettings();
    ASSERT_TRUE(server_.waitForRequestCount(2));
    ASSERT_TRUE(tltest::waitUntil([&] { return config->vipLevels().isEmpty() && !config->courseSetting(); }));
    // Level "1" was well-formed in the reply, yet it must not be found either.
    EXPECT_FALSE(config->vipLevelById(QStringLiteral("1")));
}

TEST_F(SiteSettingsTest, ListRequestsReportTheMappingErrorOrTheRequestsOwn) {
    struct Received {
        int calls = 0;
        QList<std::shared_ptr<TLVipLevelData>> levels;
        std::optional<os::Error> error;
    };
    // The callback writes into the caller's Received by reference, so the lambda waits for the
    // first call before it returns.
    auto request = [](Received& into) {
        TLVipLevelData::requestVipLevels(
            [&into](QList<std::shared_ptr<TLVipLevelData>> levels, std::optional<os::Error> error) {
                ++into.calls;
                into.levels = std::move(levels);
                into.error = std::move(error);
            });
        return tltest::waitUntil([&into] { return into.calls > 0; });
    };

    // A wrong type in one element: the mapping error, no levels.
    server_.setReply("GET", "/api/plugins/vip/vip_levels", 200, R"([{"id": "1"}, {"id": 2}])");
    // The number 2 as an id is the mismatch; ids are strings, and a number is not converted.
    Received wrongType;
    ASSERT_TRUE(request(wrongType));
    EXPECT_TRUE(wrongType.levels.isEmpty());
    ASSERT_TRUE(wrongType.error);
    EXPECT_EQ(wrongType.error->domain(), kTLModelMappingErrorDomain);
    EXPECT_EQ(wrongType.error->code(), static_cast<int>(TLModelMappingErrorCode::TypeMismatch));

    // A reply that is no list: "Missing JSON array".
    server_.setReply("GET", "/api/plugins/vip/vip_levels", 200, R"({"resources": []})");
    // The list has to be the top level of the reply; one wrapped in "resources" is not unpacked.
    Received notAList;
    ASSERT_TRUE(request(notAList));
    ASSERT_TRUE(notAList.error);
    EXPECT_EQ(notAList.error->localizedDescription(), QStringLiteral("Missing JSON array"));

    // A failed request: the request's own error reaches the caller.
    server_.setReply("GET", "/api/plugins/vip/vip_levels", 401, R"({"error": {"code": 5, "message": "x"}})");
    Received failed;
    ASSERT_TRUE(request(failed));
    EXPECT_TRUE(failed.levels.isEmpty());
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->domain(), os::kCocoaErrorDomain);
    // The code comes from the reply's body, 5, not from the HTTP status 401. The message below is
    // a fixed request to log in again and replaces the body's "x".
    EXPECT_EQ(failed.error->code(), 5);
    EXPECT_EQ(failed.error->userInfo().value(QStringLiteral("message")).toString(),
              QStringLiteral("登录信息失效或已在别处登录，请重新登录"));
}

}  // namespace

namespace {

// Runs both forms on the same data: false clears listed cache entries and keeps the configuration,
// true also replaces the configuration.
TEST_F(ConfigTest, CacheClearingWithoutResetRemovesOnlyTheScreensKeys) {
    TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:18080/mapi_v2"));
    TLConfig::sharedConfig()->setSchoolAPIToken(QStringLiteral("push"));
    TLDataCache* cache = TLDataCache::sharedCache();
    const QStringList cleared{QStringLiteral("collationedContactsCache"), QStringLiteral("bannersDataCache"),
                              QStringLiteral("categoriesDataCache"), QStringLiteral("categoriesContentDataCache")};
    for (const QString& key : cleared)
        cache->cacheData(QStringLiteral("v"), key);
    // An entry outside the list, to show that the cache is not emptied as a whole.
    cache->cacheData(QStringLiteral("kept"), QStringLiteral("channals"));
    TLConfig* config = TLConfig::sharedConfig();

    TLTools::clearExistCacheWithReset(false);
    for (const QString& key : cleared)
        EXPECT_FALSE(cache->cachedDataWithKey(key).isValid()) << key.toStdString();
    EXPECT_EQ(cache->cachedDataWithKey(QStringLiteral("channals")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(TLConfig::sharedConfig(), config);
    EXPECT_EQ(config->schoolAPIToken(), QStringLiteral("push"));

    TLTools::clearExistCacheWithReset(true);
    // After a reset the pointer taken earlier is no longer the shared configuration, so the checks
    // below fetch it anew.
    EXPECT_NE(TLConfig::sharedConfig(), config);
    EXPECT_TRUE(TLConfig::sharedConfig()->schoolAPIToken().isNull());
    // The school's address outlives this reset while the push token does not. The pending reset at
    // start, tested above, forgets the address too.
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), QStringLiteral("http://127.0.0.1:18080/mapi_v2"));
}

}  // namespace
