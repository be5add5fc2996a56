#include "os/foundation/UserDefaults.h"

#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/support/TempDataRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using foundation_test::permissionBits;
using os::UserDefaults;

class UserDefaultsTest : public tltest::DataRootTest {
protected:
    QString settingsPath() const { return os::paths::preferencesDir() + "/userdefaults.json"; }
};

// Every supported type reads back with its own type, before and after a restart.
TEST_F(UserDefaultsTest, TypedValuesSurviveARestart) {
    const QByteArray archived("\x00\x01\xff{\"$data\":1}", 14);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const QVariantMap nested{{"name", "Tolvane"}, {"flags", QVariantList{true, false}}, {"$odd", 1}};
    struct Case {
        const char* key;
        QVariant value;
        int type;
    };
    const std::vector<Case> cases = {
        {"text", QString("学校"), QMetaType::QString},
        {"emptyText", QString(""), QMetaType::QString},
        {"numericText", QString("1"), QMetaType::QString},
        {"yes", true, QMetaType::Bool},
        {"no", false, QMetaType::Bool},
        {"int", 42, QMetaType::Int},
        {"zero", 0, QMetaType::Int},
        {"big", qlonglong(1) << 40, QMetaType::LongLong},
        {"huge", std::numeric_limits<qlonglong>::max(), QMetaType::LongLong},
        {"double", 2.5, QMetaType::Double},
        {"data", archived, QMetaType::QByteArray},
        {"date", when, QMetaType::QDateTime},
        {"list", QVariantList{"1", 1, true}, QMetaType::QVariantList},
        {"strings", QStringList{"1", "0"}, QMetaType::QVariantList},
        {"map", nested, QMetaType::QVariantMap},
    };

    {
        UserDefaults& defaults = UserDefaults::standard();
        EXPECT_EQ(defaults.filePath(), settingsPath());
        for (const auto& c : cases)
            defaults.setValue(c.key, c.value);
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults::resetStandard();
    UserDefaults& reopened = UserDefaults::standard();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant read = reopened.value(c.key);
        EXPECT_EQ(read.userType(), c.type);
        if (c.type == QMetaType::QVariantList)
            EXPECT_EQ(read.toList(), c.value.toList());
        else
            EXPECT_EQ(read, c.value);
    }
    EXPECT_EQ(reopened.string("text"), "学校");
    EXPECT_EQ(reopened.string("int"), QString());  // a number is not text
    EXPECT_TRUE(reopened.boolValue("yes"));
    EXPECT_FALSE(reopened.boolValue("no"));
    EXPECT_TRUE(reopened.boolValue("int"));
    EXPECT_FALSE(reopened.boolValue("absent"));
    EXPECT_EQ(reopened.data("data"), archived);
    EXPECT_EQ(reopened.data("text"), QByteArray());
    EXPECT_EQ(reopened.list("strings"), (QVariantList{"1", "0"}));
    EXPECT_EQ(reopened.list("text"), QVariantList());
    EXPECT_EQ(reopened.value("map").toMap().value("$odd"), 1);
}

TEST_F(UserDefaultsTest, ValuesReadTheSameBeforeAndAfterSynchronising) {
    UserDefaults defaults(settingsPath());
    defaults.setValue("strings", QStringList{"a"});
    defaults.setValue("float", 1.0);
    EXPECT_EQ(defaults.value("strings").userType(), QMetaType::QVariantList);
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults again(settingsPath());
    EXPECT_EQ(again.value("strings"), defaults.value("strings"));
    EXPECT_EQ(again.value("float"), defaults.value("float"));
}

TEST_F(UserDefaultsTest, RemoveAndInvalidValueDeleteTheKey) {
    UserDefaults defaults(settingsPath());
    defaults.setValue("userToken", "secret");
    defaults.setValue("deviceToken", "abc");
    ASSERT_TRUE(defaults.synchronize());

    defaults.remove("userToken");
    defaults.setValue("deviceToken", QVariant());
    EXPECT_FALSE(defaults.contains("userToken"));
    EXPECT_FALSE(defaults.contains("deviceToken"));
    EXPECT_FALSE(defaults.value("userToken").isValid());
    ASSERT_TRUE(defaults.synchronize());

    UserDefaults reopened(settingsPath());
    EXPECT_FALSE(reopened.contains("userToken"));
    EXPECT_FALSE(reopened.contains("deviceToken"));
}

TEST_F(UserDefaultsTest, UnsynchronisedChangesAreNotOnDisk) {
    UserDefaults defaults(settingsPath());
    defaults.setValue("k", 1);
    UserDefaults other(settingsPath());
    EXPECT_FALSE(other.contains("k"));
}

TEST_F(UserDefaultsTest, CorruptFileGivesEmptyDefaultsAndIsKeptAside) {
    const QByteArray garbage = "{\"userToken\": \"abc\", truncated";
    ASSERT_TRUE(os::paths::writePrivateFile(settingsPath(), garbage));

    UserDefaults defaults(settingsPath());
    EXPECT_FALSE(defaults.contains("userToken"));
    defaults.setValue("fresh", true);
    ASSERT_TRUE(defaults.synchronize());

    const QStringList aside =
        QDir(os::paths::preferencesDir()).entryList({"userdefaults.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(os::paths::preferencesDir() + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_TRUE(UserDefaults(settingsPath()).boolValue("fresh"));
}

TEST_F(UserDefaultsTest, NonObjectJsonCountsAsCorrupt) {
    ASSERT_TRUE(os::paths::writePrivateFile(settingsPath(), "[1,2,3]"));
    UserDefaults defaults(settingsPath());
    EXPECT_FALSE(defaults.contains("0"));
    EXPECT_EQ(QDir(os::paths::preferencesDir()).entryList({"userdefaults.json.corrupt-*"}, QDir::Files).size(), 1);
}

TEST_F(UserDefaultsTest, UndecodableEntryIsDroppedAndTheRestKept) {
    QJsonObject root{{"good", "yes"}, {"bad", QJsonObject{{"$data", "!!not base64!!"}}},
                     {"unknownTag", QJsonObject{{"$weird", 1}}}};
    ASSERT_TRUE(os::paths::writePrivateFile(settingsPath(), QJsonDocument(root).toJson()));
    UserDefaults defaults(settingsPath());
    EXPECT_EQ(defaults.string("good"), "yes");
    EXPECT_FALSE(defaults.contains("bad"));
    EXPECT_FALSE(defaults.contains("unknownTag"));
}

TEST_F(UserDefaultsTest, FileIsPrivateAndReplacedWhole) {
    UserDefaults defaults(settingsPath());
    defaults.setValue("userToken", "secret");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(permissionBits(settingsPath()), 0600);
    EXPECT_EQ(permissionBits(os::paths::preferencesDir()), 0700);
    EXPECT_EQ(permissionBits(os::paths::libraryDir()), 0700);
    EXPECT_EQ(permissionBits(os::paths::dataRoot()), 0700);

    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root.value("userToken").toString(), "secret");
}

TEST_F(UserDefaultsTest, UnsupportedValueIsRefusedWithoutTouchingTheOldOne) {
    UserDefaults defaults(settingsPath());
    defaults.setValue("k", "kept");
    defaults.setValue("k", QVariant::fromValue(QPoint(1, 2)));
    EXPECT_EQ(defaults.string("k"), "kept");
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndSynchronise) {
    UserDefaults defaults(settingsPath());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i) {
                defaults.setValue(QString("k%1_%2").arg(t).arg(i), i);
                if (i % 50 == 0)
                    defaults.synchronize();
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults reopened(settingsPath());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reopened.value(QString("k%1_199").arg(t)), 199);
}

TEST_F(UserDefaultsTest, ResetStandardFollowsTheDataRoot) {
    UserDefaults::standard().setValue("k", 1);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    {
        tltest::TempDataRoot another;
        EXPECT_FALSE(UserDefaults::standard().contains("k"));
        EXPECT_EQ(UserDefaults::standard().filePath(), another.path() + "/Library/Preferences/userdefaults.json");
    }
    EXPECT_EQ(UserDefaults::standard().value("k"), 1);
}

}  // namespace

namespace {

// Registered values answer until the app sets its own, and never reach the file.
TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUnsetKeysAndStayInMemory) {
    UserDefaults defaults(settingsPath());
    int posted = 0;
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didRegisterDefaultsNotification, [&](const os::Notification& n) {
            EXPECT_EQ(n.object.value<void*>(), &defaults);
            ++posted;
        });
    defaults.registerDefaults({{"UserAgent", "Agent/1"}, {"count", 3}});
    os::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(defaults.contains("UserAgent"));
    EXPECT_EQ(defaults.string("UserAgent"), "Agent/1");
    EXPECT_EQ(defaults.value("count").toInt(), 3);
    defaults.setValue("UserAgent", "Mine/2");
    EXPECT_EQ(defaults.string("UserAgent"), "Mine/2");
    defaults.remove("UserAgent");
    EXPECT_EQ(defaults.string("UserAgent"), "Agent/1");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(UserDefaults(settingsPath()).contains("UserAgent"));
}

}  // namespace
