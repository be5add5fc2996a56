#pragma once

// Set-up of the message manager and chat page tests: the demo school as the
// configured school (through the shared tools fixture), a logged-in user
// and a fresh message manager.

#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "TolvaneIM/TLIMClient.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "os/ui/SystemSound.h"
#include "tests/Helpers/tools_test_fixture.h"
#include "tests/support/ImServer.h"
#include "tests/support/Programs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace imtest {

using toolstest::str;

inline const QString kUserToken = QStringLiteral("im-user-token");

class MessageManagerTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        TLMessageManager::resetManager();
    }
    void TearDown() override {
        TLMessageManager::resetManager();
        ToolsTest::TearDown();
    }

    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        user->nickname = QStringLiteral("小周");
        TLConfig::sharedConfig()->setUserToken(kUserToken);
        TLConfig::sharedConfig()->setUserData(user);
    }

    // The manager after its first use (its list fetches) has settled, with
    // the school's request log cleared.
    TLMessageManager* firstUse() {
        TLMessageManager* manager = TLMessageManager::sharedManager();
        toolstest::settle();
        server_.clearRequests();
        return manager;
    }

    // The token headers the REST form sends.
    static std::string authToken(const demo::RecordedRequest& request) { return request.header("X-Auth-Token"); }
};

// A logged-in user whose school hands out the loopback IM server: the
// manager's IM session against it, the system sounds recorded.
class ImSessionTest : public MessageManagerTest {
protected:
    void SetUp() override {
        MessageManagerTest::SetUp();
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
        ASSERT_TRUE(im_.isListening());
        im_.setGreeting(true);
        logIn();
        server_.imService().setServers({{"s1", im_.address().toStdString()}});
    }
    void TearDown() override {
        TLMessageManager::resetManager();
        TLIMClient::resetClient();
        TLIMDBManager::resetManager();
        MessageManagerTest::TearDown();
    }

    // The manager after its first use, connected and confirmed.
    TLMessageManager* connected() {
        TLMessageManager* manager = firstUse();
        manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
        EXPECT_TRUE(tltest::waitUntil(
            [&] { return !completions_.isEmpty() && manager->serverConnected(); }, 10000));
        return manager;
    }

    // Lines of a query on the user's store, through the sqlite3 program;
    // it waits while the app's filing holds the file's lock.
    static QStringList storeRows(const QString& sql) {
        const tltest::ProgramOutput out = tltest::runProgram(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), TLIMDBManager::sharedManager()->databasePath(), sql});
        EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
        return QString::fromUtf8(out.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QJsonObject target(const QString& id, const QString& type) {
        return {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
    }
    static QJsonObject body(const QString& type, const QJsonValue& content, const QJsonObject& source,
                            const QJsonObject& destination, const QString& uId) {
        return {{QStringLiteral("t"), type},        {QStringLiteral("b"), content}, {QStringLiteral("s"), source},
                {QStringLiteral("d"), destination}, {QStringLiteral("i"), uId},     {QStringLiteral("v"), QStringLiteral("1")}};
    }
    // A message as the IM server sends it, its body as JSON text.
    static QJsonObject message(const QString& msgNo, const QJsonObject& body, const QString& fromId,
                               const QString& convNo, const QString& time = QStringLiteral("1500000000")) {
        return {{QStringLiteral("msgNo"), msgNo},
                {QStringLiteral("convNo"), convNo},
                {QStringLiteral("fromId"), fromId},
                {QStringLiteral("fromName"), QStringLiteral("小周")},
                {QStringLiteral("toId"), QStringLiteral("3")},
                {QStringLiteral("toName"), QStringLiteral("老王")},
                {QStringLiteral("time"), time},
                {QStringLiteral("msg"), QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))}};
    }
    // A text from user `fromId` to the logged-in user.
    static QJsonObject textMessage(const QString& msgNo, const QString& text, const QString& fromId = QStringLiteral("0"),
                                   const QString& convNo = QStringLiteral("c1")) {
        return message(msgNo,
                       body(QStringLiteral("text"), text, target(fromId, QStringLiteral("user")),
                            target(QStringLiteral("3"), QStringLiteral("user")), QStringLiteral("B-") + msgNo),
                       fromId, convNo);
    }

    tltest::ImServer im_;
    os::RecordingSystemSound sound_;
    QList<std::optional<os::Error>> completions_;
};

}  // namespace imtest
