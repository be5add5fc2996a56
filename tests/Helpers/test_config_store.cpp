/*
 * Checks how the shared configuration keeps its values in memory and in the user defaults. A
 * setter changes the property and, for values that persist, writes the defaults file at once; the
 * tests look at the result through the shared defaults, through a second reader of the same file,
 * or through a configuration loaded after a restart. Site and user are stored as archives with
 * their names mirrored as plain text, while the IM flag and the VIP levels live only in the
 * instance. Stored values are read when the configuration is first asked for, so a test that
 * prepares them must do so before that call.
 */
#include "config_test_fixture.h"
#include "tests/Models/json_text.h"

#include "Helpers/TLTools.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "Models/TLVipLevelData.h"
#include "os/foundation/UserDefaults.h"


namespace {

using jsontest::json;

// Builds a new object on each call, so tests compare sites by value. The system version is not in
// the JSON and is set by hand, which lets the restart test check that the archive carries it too.
std::shared_ptr<TLSiteData> demoSite() {
    auto site = TLSiteData::modelFromJSON(json(R"({"site": {"name": "Demo School", "url": "http://127.0.0.1:18080/mapi_v2", "host": "http://127.0.0.1:18080",
                     "splashs": [], "apiVersionRange": {"min": "3.0", "max": "4.0"}}})"));
    site->systemVersion = QStringLiteral("8.1.0");
    return site;
}

// The nickname is the part that is mirrored under "currentUser"; the archive holds the record
// itself.
std::shared_ptr<TLUserData> demoUser() {
    return TLUserData::modelFromJSON(
        json(R"({"user": {"id": "42", "nickname": "learner", "roles": ["ROLE_USER"]}, "token": "t"})"));
}

TEST_F(ConfigTest, FreshInstallValues) {
    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_EQ(config->chooseNetwork(), QStringLiteral("0"));
    EXPECT_EQ(config->notiSettings(), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    // Null, not merely empty: a text that was never set has to be distinguishable from one set to
    // "".
    EXPECT_TRUE(config->apiBaseURLString().isNull());
    EXPECT_TRUE(config->userToken().isNull());
    EXPECT_FALSE(config->siteData());
    EXPECT_FALSE(config->userData());
    EXPECT_FALSE(config->IMEnabled());
    EXPECT_TRUE(config->vipLevels().isEmpty());
    EXPECT_FALSE(config->courseSetting());

    // Loading writes the defaults back.
    EXPECT_EQ(defaults().string(QStringLiteral("chooseNetwork")), QStringLiteral("0"));
    EXPECT_EQ(defaults().list(QStringLiteral("notiSettings")).size(), 2);
    // An empty text compares equal to a null one, so the comparison alone would also pass for an
    // absent key. Asking for the key first shows that an empty name was really written.
    EXPECT_TRUE(defaults().contains(QStringLiteral("currentSchool")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentSchool")), QString());
    EXPECT_TRUE(defaults().contains(QStringLiteral("currentUser")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentUser")), QString());
    EXPECT_FALSE(defaults().contains(QStringLiteral("apiBaseURLString")));

    // Unlike the values above, the two flags are not written by loading but by their first read.
    // The key must therefore be checked before the getter is called, as the getter itself creates
    // it.
    EXPECT_FALSE(defaults().contains(QStringLiteral("isFirstTimeOpen")));
    EXPECT_TRUE(config->isFirstTimeOpen());
    EXPECT_TRUE(defaults().contains(QStringLiteral("isFirstTimeOpen")));
    EXPECT_FALSE(config->isRegisterSucceed());
    EXPECT_TRUE(defaults().contains(QStringLiteral("isRegisterSucceed")));
    config->setIsFirstTimeOpen(false);
    config->setIsRegisterSucceed(true);
    EXPECT_FALSE(config->isFirstTimeOpen());
    EXPECT_TRUE(config->isRegisterSucceed());
}

// One text property with its accessors as member pointers, so a single loop can put all five
// through the same steps; the name only labels failures.
struct TextSetterCase {
    const char* name;
    void (TLConfig::*set)(const QString&);
    const QString& (TLConfig::*get)() const;
    const char* key;
    // If true, setting "" deletes the key; if false, the empty text is stored. A null text deletes
    // the key in both cases.
    bool emptyRemoves;
};

TEST_F(ConfigTest, TextSettersWriteThroughAndRemoveByTheirRules) {
    // The two groups differ only for "": deviceToken keeps its key with an empty value, while
    // userToken loses it.
    const TextSetterCase cases[] = {
        {"apiBaseURLString", &TLConfig::setApiBaseURLString, &TLConfig::apiBaseURLString, "apiBaseURLString", false},
        {"schoolAPIToken", &TLConfig::setSchoolAPIToken, &TLConfig::schoolAPIToken, "schoolAPIToken", false},
        {"deviceToken", &TLConfig::setDeviceToken, &TLConfig::deviceToken, "deviceToken", false},
        {"userToken", &TLConfig::setUserToken, &TLConfig::userToken, "userToken", true},
        {"chooseNetwork", &TLConfig::setChooseNetwork, &TLConfig::chooseNetwork, "chooseNetwork", true},
    };
    TLConfig* config = TLConfig::sharedConfig();
    for (const TextSetterCase& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        (config->*c.set)(QStringLiteral("value-1"));
        EXPECT_EQ((config->*c.get)(), QStringLiteral("value-1")) << c.name;
        {
            // Written and synchronised: another reader of the file sees it.
            os::UserDefaults fromDisk(defaults().filePath());
            EXPECT_EQ(fromDisk.string(key), QStringLiteral("value-1")) << c.name;
        }

        (config->*c.set)(QStringLiteral(""));
        EXPECT_TRUE((config->*c.get)().isEmpty()) << c.name;
        EXPECT_FALSE((config->*c.get)().isNull()) << c.name;  // the property keeps the empty text
        // For userToken emptyRemoves is true, so the key must be gone; for deviceToken it is false
        // and the key must remain. The property holds the empty text either way, so memory and
        // defaults can differ here.
        EXPECT_EQ(defaults().contains(key), !c.emptyRemoves) << c.name;
        {
            // A removal has to reach the file as well, or the old value would return at the next
            // start.
            os::UserDefaults fromDisk(defaults().filePath());
            EXPECT_EQ(fromDisk.contains(key), !c.emptyRemoves) << c.name;
        }

        (config->*c.set)(QString());
        // Null is kept apart from empty in the property too, and it clears the key whatever the
        // rule for empty text.
        EXPECT_TRUE((config->*c.get)().isNull()) << c.name;
        EXPECT_FALSE(defaults().contains(key)) << c.name;
    }
}

TEST_F(ConfigTest, SiteAndUserAreArchivedWithTheirNamesMirrored) {
    TLConfig* config = TLConfig::sharedConfig();
    config->setSiteData(demoSite());
    config->setUserData(demoUser());
    EXPECT_EQ(defaults().string(QStringLiteral("currentSchool")), QStringLiteral("Demo School"));
    EXPECT_EQ(defaults().string(QStringLiteral("currentUser")), QStringLiteral("learner"));
    // Reading back takes two steps: the helper turns the stored data into a plain value, and the
    // model is then built from that.
    const auto archivedSite = TLSiteData::fromArchivedValue(TLTools::unarchiveDataFromDefaultsWithKey(QStringLiteral("siteDataStorage")));
    ASSERT_TRUE(archivedSite);
    EXPECT_TRUE(*archivedSite == *demoSite());

    // Clearing a record deletes its archive, but the mirrored name stays as an empty text, the
    // same state as after a fresh install.
    config->setSiteData(nullptr);
    config->setUserData(nullptr);
    EXPECT_FALSE(defaults().contains(QStringLiteral("siteDataStorage")));
    EXPECT_FALSE(defaults().contains(QStringLiteral("userDataStorage")));
    EXPECT_TRUE(defaults().contains(QStringLiteral("currentSchool")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentSchool")), QString());
    EXPECT_EQ(defaults().string(QStringLiteral("currentUser")), QString());
}

TEST_F(ConfigTest, NotificationSettingsRemovedWhenEmpty) {
    TLConfig* config = TLConfig::sharedConfig();
    config->setNotiSettings({QStringLiteral("0"), QStringLiteral("1")});
    EXPECT_EQ(defaults().list(QStringLiteral("notiSettings")), (QVariantList{QStringLiteral("0"), QStringLiteral("1")}));
    config->setNotiSettings({});
    EXPECT_FALSE(defaults().contains(QStringLiteral("notiSettings")));
    // An empty list does not survive a restart: with its key gone, loading falls back to the
    // default of "1" and "1".
    restart();
    EXPECT_EQ(TLConfig::sharedConfig()->notiSettings(), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
}

TEST_F(ConfigTest, ValuesSurviveARestartOnTheSameDataRoot) {
    TLConfig* config = TLConfig::sharedConfig();
    config->setApiBaseURLString(QStringLiteral("http://127.0.0.1:18080/mapi_v2"));
    config->setSchoolAPIToken(QStringLiteral("school-token"));
    config->setDeviceToken(QStringLiteral("abcdef0123"));
    config->setUserToken(QStringLiteral("user-token"));
    config->setChooseNetwork(QStringLiteral("1"));
    config->setSiteData(demoSite());
    config->setUserData(demoUser());
    config->setNotiSettings({QStringLiteral("0"), QStringLiteral("0")});
    // The flag and the levels are set to something other than their defaults, so finding the
    // defaults again after the restart proves that they were not stored.
    config->setIMEnabled(true);
    config->setVipLevels({std::make_shared<TLVipLevelData>()});

    // Drops both the configuration and the cached defaults, so what follows can only come from the
    // file.
    restart();
    TLConfig* reloaded = TLConfig::sharedConfig();
    // The old instance stays valid after a reset, so its address cannot have been reused and
    // differing pointers do mean a new object.
    EXPECT_NE(reloaded, config);
    EXPECT_EQ(reloaded->apiBaseURLString(), QStringLiteral("http://127.0.0.1:18080/mapi_v2"));
    EXPECT_EQ(reloaded->schoolAPIToken(), QStringLiteral("school-token"));
    EXPECT_EQ(reloaded->deviceToken(), QStringLiteral("abcdef0123"));
    EXPECT_EQ(reloaded->userToken(), QStringLiteral("user-token"));
    EXPECT_EQ(reloaded->chooseNetwork(), QStringLiteral("1"));
    ASSERT_TRUE(reloaded->siteData());
    EXPECT_TRUE(*reloaded->siteData() == *demoSite());
    // Checked on its own because this field was set outside the JSON.
    EXPECT_EQ(reloaded->siteData()->systemVersion, QStringLiteral("8.1.0"));
    ASSERT_TRUE(reloaded->userData());
    EXPECT_TRUE(*reloaded->userData() == *demoUser());
    EXPECT_EQ(reloaded->notiSettings(), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
    // Not persisted.
    EXPECT_FALSE(reloaded->IMEnabled());
    EXPECT_TRUE(reloaded->vipLevels().isEmpty());
}

TEST_F(ConfigTest, UnreadableArchiveGivesNoRecord) {
    // Two kinds of damage: bytes that are no archive, and a value of the wrong type. Both are
    // stored before the first call to sharedConfig, which is what loads them.
    defaults().setValue(QStringLiteral("siteDataStorage"), QByteArray("not an archive"));
    defaults().setValue(QStringLiteral("userDataStorage"), QStringLiteral("text, not data"));
    defaults().synchronize();
    TLConfig* config = TLConfig::sharedConfig();
    EXPECT_FALSE(config->siteData());
    EXPECT_FALSE(config->userData());
    // Loading also clears the unreadable site entry, so it is not met again at the next start.
    EXPECT_FALSE(defaults().contains(QStringLiteral("siteDataStorage")));
    EXPECT_EQ(defaults().string(QStringLiteral("currentSchool")), QString());
}

TEST_F(ConfigTest, ResetGivesANewInstanceAndTheOldOneStaysValid) {
    TLConfig* first = TLConfig::sharedConfig();
    first->setIMEnabled(true);
    first->setVipLevels({std::make_shared<TLVipLevelData>()});
    first->setUserToken(QStringLiteral("tok"));
    TLConfig::resetSharedConfig();
    TLConfig* second = TLConfig::sharedConfig();
    // The first instance is used again below, after the reset: a caller that still holds the
    // pointer can go on reading from it.
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->IMEnabled());
    EXPECT_TRUE(second->vipLevels().isEmpty());
    // The token comes back through the defaults, while the flag and the levels start afresh with
    // the new instance.
    EXPECT_EQ(second->userToken(), QStringLiteral("tok"));
    EXPECT_TRUE(first->IMEnabled());  // still usable, no longer shared
    EXPECT_EQ(TLConfig::sharedConfig(), second);
}

TEST_F(ConfigTest, VipLevelByIdFindsTheFirstExactMatch) {
    TLConfig* config = TLConfig::sharedConfig();
    // With no levels loaded the lookup gives null.
    EXPECT_FALSE(config->vipLevelById(QStringLiteral("1")));
    auto level = [](const char* id, const char* name) {
        auto l = std::make_shared<TLVipLevelData>();
        l->vipLevelIdentifier = QString::fromUtf8(id);
        l->name = QString::fromUtf8(name);
        return l;
    };
    // The id "2" occurs twice and the earlier entry, "Gold", must win. The "10" behind "1" would
    // expose a match on the beginning of the id only.
    config->setVipLevels({level("1", "Silver"), level("2", "Gold"), level("2", "Gold again"), level("10", "Ten")});
    ASSERT_TRUE(config->vipLevelById(QStringLiteral("2")));
    EXPECT_EQ(config->vipLevelById(QStringLiteral("2"))->name, QStringLiteral("Gold"));
    EXPECT_EQ(config->vipLevelById(QStringLiteral("10"))->name, QStringLiteral("Ten"));
    // Ids are compared as text: "1.0" equals 1 as a number but names no level.
    EXPECT_FALSE(config->vipLevelById(QStringLiteral("1.0")));
    EXPECT_FALSE(config->vipLevelById(QStringLiteral("3")));
}

TEST_F(ConfigTest, ArchiveHelpersStoreReadAndRemove) {
    // A list of maps shows that nested values pass through the archive, not just single texts.
    const QVariantList history{QVariantMap{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("url"), QStringLiteral("http://a/")}}};
    TLTools::archiveDataToDefaults(history, QStringLiteral("SitesListDataCache"));
    {
        os::UserDefaults fromDisk(defaults().filePath());
        EXPECT_TRUE(fromDisk.contains(QStringLiteral("SitesListDataCache")));
    }
    const QVariant back = TLTools::unarchiveDataFromDefaultsWithKey(QStringLiteral("SitesListDataCache"));
    // Must stop the test on failure, because at(0) below needs an element.
    ASSERT_EQ(back.toList().size(), 1);
    EXPECT_EQ(back.toList().at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("A"));
    // An unknown key gives an invalid value, which a caller can tell from an archived empty list.
    EXPECT_FALSE(TLTools::unarchiveDataFromDefaultsWithKey(QStringLiteral("absent")).isValid());
    TLTools::removeArchivedDataWithKey(QStringLiteral("SitesListDataCache"));
    EXPECT_FALSE(TLTools::unarchiveDataFromDefaultsWithKey(QStringLiteral("SitesListDataCache")).isValid());
    // Opened after the removal, so it reads the file as it is now and shows that the key was
    // deleted on disk too.
    os::UserDefaults fromDisk(defaults().filePath());
    EXPECT_FALSE(fromDisk.contains(QStringLiteral("SitesListDataCache")));
}

}  // namespace
