/*
 * Runs LumbrixApiServer against one shared provider that records the requests it receives. In the
 * command tests a server object is given its identity and parameters, a command is posted to
 * /sdk.php, and both the answer and the recorded form are compared with what is expected. Other
 * tests check the helpers for time, escaping and page addresses. The provider, the settings, the
 * page host rotation and the download manager outlive a single test, so the fixture resets them
 * first, and a test that compares page addresses also restarts the rotation before each call.
 */
#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/Clock.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace lumbrix_api_server_test {
namespace {

demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }

// One answer of a completion form, from the HTTP helper's queue.
template <typename Value>
struct Answer {
    // Taken by the callback and by the waiting side, so the answer may arrive on another thread.
    std::mutex lock;
    std::optional<Value> value;
    // Counted apart from the value, because an answer can itself be std::nullopt and must still
    // end the wait.
    int calls = 0;
    // The returned function keeps a pointer to this Answer, so the Answer has to live until the
    // last call.
    std::function<void(const Value&)> callback() {
        return [this](const Value& v) {
            std::lock_guard guard(lock);
            value = v;
            ++calls;
        };
    }
    // Waits for the first call, then checks that there was just one. After a timeout the test is
    // marked failed and a default Value is returned, so callers still get something to read.
    Value wait() {
        EXPECT_TRUE(tltest::waitUntil([&] {
            std::lock_guard guard(lock);
            return calls > 0;
        }));
        std::lock_guard guard(lock);
        EXPECT_EQ(calls, 1);
        return value.value_or(Value());
    }
};

// The sign of a recorded form body as python3's hashlib computes it: MD5
// over the fields (sign left out) sorted by name, name then value, then `key`.
std::string pythonSign(const std::string& body, const std::string& key) {
    QProcess python;
    // Body and key go in as arguments without a shell, so the ampersands need no quoting.
    // parse_qsl undoes the percent escapes, and keep_blank_values keeps fields with an empty value
    // in the signed text.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, hashlib, urllib.parse\n"
                  "fields = dict(urllib.parse.parse_qsl(sys.argv[1], keep_blank_values=True))\n"
                  "fields.pop('sign', None)\n"
                  "text = ''.join(k + fields[k] for k in sorted(fields)) + sys.argv[2]\n"
                  "print(hashlib.md5(text.encode('utf-8')).hexdigest())\n",
                  QString::fromStdString(body), QString::fromStdString(key)});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().trimmed().toStdString();
}

// Sorted, so a comparison does not depend on the order in the form. A field sent twice is listed
// twice and would not match.
std::vector<std::string> fieldNames(const demo::RecordedRequest& r) {
    std::vector<std::string> names;
    for (const auto& field : r.form)
        names.push_back(field.first);
    std::sort(names.begin(), names.end());
    return names;
}

class LumbrixApiServerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        tltest::LumbrixProvider::applySettings();
        provider().clearRequests();
        provider().faults().clear();
        // Starts the page host rotation from the beginning, whatever earlier tests asked for.
        LumbrixUrlManager::initArgs();
        LumbrixDownloadManager::reset();
    }
    void TearDown() override { LumbrixDownloadManager::reset(); }

    // Holds just the commands that reached the provider. An empty list therefore shows that a
    // command was refused or could not connect.
    static std::vector<demo::RecordedRequest> commands() { return provider().requestsTo("POST", "/sdk.php"); }
    static QJsonObject config(LumbrixApiServer& api) {
        Answer<QJsonValue> answer;
        api.sdkConfig(answer.callback());
        return answer.wait().toObject();
    }
    // The parameter type picks the overload that takes a callback, since commands such as letvUrls
    // also have a blocking form without arguments.
    static std::optional<QString> text(LumbrixApiServer& api, void (LumbrixApiServer::*command)(LumbrixApiServer::TextCallback)) {
        Answer<std::optional<QString>> answer;
        (api.*command)(answer.callback());
        return answer.wait();
    }
};

TEST_F(LumbrixApiServerTest, FieldsAndSignMatchHashlibForEachIdentity) {
    struct Case {
        const char* name;
        QString appID, appSecret, token;
        std::vector<std::string> fields;
        std::string key;  // what the signed text ends with
        int code;         // the provider's answer
    };
    const std::vector<std::string> base = {"cmd", "format", "params", "sign", "timestamp"};
    // Sorts again after adding, to match fieldNames. Capitals come before small letters, so APP_ID
    // lands ahead of cmd.
    auto with = [&](const char* extra) {
        std::vector<std::string> all = base;
        all.push_back(extra);
        std::sort(all.begin(), all.end());
        return all;
    };
    // An app id, when set, is sent in place of the token. The signing key is chosen separately:
    // the secret if there is one, otherwise the token. With an app id but no secret, APP_ID is
    // sent while tok-1 signs. With neither, the five base fields go out and nothing is added to
    // the signed text.
    const std::vector<Case> cases = {
        {"token only", "", "", "tok-1", with("access_token"), "tok-1", 0},
        {"app id and secret", "lbdemo-app-1", "lbdemo-app-secret-1", "tok-1", with("APP_ID"), "lbdemo-app-secret-1", 0},
        // Signed with the token, which the provider does not take for an app.
        {"app id, no secret", "lbdemo-app-1", "", "tok-1", with("APP_ID"), "tok-1", 403},
        {"secret, no app id", "", "lbdemo-app-secret-1", "tok-1", with("access_token"), "lbdemo-app-secret-1", 403},
        {"neither", "", "", "", base, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider().clearRequests();
        LumbrixApiServer api;
        api.setAppID(c.appID);
        api.setAppSecret(c.appSecret);
        api.setAccess_token(c.token);
        EXPECT_EQ(config(api).value("code").toInt(), c.code);
        const auto sent = commands();
        // An ASSERT, because front() below needs an element.
        ASSERT_EQ(sent.size(), 1u);
        const demo::RecordedRequest& r = sent.front();
        EXPECT_EQ(fieldNames(r), c.fields);
        EXPECT_EQ(r.formValue("params"), "{}");
        EXPECT_EQ(r.formValue("cmd"), "sdk.config");
        EXPECT_EQ(r.formValue("format"), "json");
        // Signs the body as it was recorded, so the timestamp is the one really sent and the clock
        // needs no fixing here.
        EXPECT_EQ(r.formValue("sign"), pythonSign(r.body, c.key));
        EXPECT_EQ(api.getMD5String().toStdString(), r.formValue("sign"));
        // The secret only signs.
        if (!c.appSecret.isEmpty()) {
            // The secret holds just letters, digits and hyphens, which form encoding leaves as
            // they are, so a plain search would find it.
            EXPECT_EQ(r.body.find(c.appSecret.toStdString()), std::string::npos);
        }
    }
}

TEST_F(LumbrixApiServerTest, TheSignedTextRunsInKeyOrder) {
    LumbrixApiServer api;
    api.setAccess_token("tok");
    config(api);
    // Copied, because commands() returns a temporary list.
    const auto r = commands().front();
    // Each name is followed directly by its value, without separators: access_token and tok, cmd
    // and sdk.config, and so on. The last tok is the key, not a field.
    const QString text = "access_tokentokcmdsdk.configformatjsonparams{}timestamp" +
                         QString::fromStdString(r.formValue("timestamp")) + "tok";
    EXPECT_EQ(QString::fromStdString(r.formValue("sign")), LumbrixTools::MD5Hash(text).toLower());
}

TEST_F(LumbrixApiServerTest, CommandsHandBackTheirPartOfTheReply) {
    LumbrixApiServer api;
    api.setAppID("lbdemo-app-1");
    api.setAppSecret("lbdemo-app-secret-1");
    api.setRoleMessage({{"roomid", "lbdemo-live"}, {"role", "student"}});
    EXPECT_EQ(text(api, &LumbrixApiServer::userAccess), QString("lbdemo-live"));
    // Compared as objects, so the order of the keys in the sent text does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(commands().back().formValue("params"))).object(),
              QJsonObject({{"roomid", "lbdemo-live"}, {"role", "student"}}));

    api.setUu("u1");
    api.setVu("v1");
    const QString media = QString::fromStdString(provider().mediaBase());
    EXPECT_EQ(text(api, &LumbrixApiServer::letvUrls), media + "/media/letv/u1_v1.mp4");  // the first of two
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(commands().back().formValue("params"))).object(),
              QJsonObject({{"uu", "u1"}, {"vu", "v1"}}));
    api.setUu("none");
    EXPECT_EQ(text(api, &LumbrixApiServer::letvUrls), std::nullopt);  // an empty list
}

TEST_F(LumbrixApiServerTest, CommandsWithoutTheirParametersAreNotSent) {
    LumbrixApiServer api;
    api.setAccess_token("tok");
    // The callback still has to come, with no value, or text() would run into its timeout.
    EXPECT_EQ(text(api, &LumbrixApiServer::userAccess), std::nullopt);
    api.setUu("u1");
    // One of the two parameters is not enough: vu is still unset.
    EXPECT_EQ(text(api, &LumbrixApiServer::letvUrls), std::nullopt);
    EXPECT_TRUE(commands().empty());
}

TEST_F(LumbrixApiServerTest, FailuresReachTheCommands) {
    LumbrixApiServer api;
    api.setAccess_token("tok");
    api.setRoleMessage({{"roomid", "lbdemo-live"}});
    api.setUu("u1");
    api.setVu("v1");
    // Nothing listens on port 1 of loopback: every command fails to connect.
    os::UserDefaults::standard().setValue("LumbrixPageHosts", QStringList{"127.0.0.1:1", "127.0.0.2:1"});
    const QJsonObject failed = config(api);
    // QJsonObject keeps its keys sorted, so the compact text has code before msg.
    EXPECT_EQ(QJsonDocument(failed).toJson(QJsonDocument::Compact).toStdString(), R"({"code":-101,"msg":"访问网络失败"})");
    EXPECT_EQ(text(api, &LumbrixApiServer::userAccess), std::nullopt);
    EXPECT_EQ(text(api, &LumbrixApiServer::letvUrls), std::nullopt);
    EXPECT_TRUE(commands().empty());

    // Points the page hosts back at the provider, which the remaining replies need.
    tltest::LumbrixProvider::applySettings();
    provider().faults().replyNext("/sdk.php", demo::LumbrixProvider::notJson());
    const QJsonObject notJson = config(api);
    // The reply arrives but its body is no JSON, so the code is the HTTP status and the message
    // begins with the status line.
    EXPECT_EQ(notJson.value("code").toInt(), 200);
    EXPECT_TRUE(notJson.value("msg").toString().startsWith("HTTP/1.1 200")) << notJson.value("msg").toString().toStdString();
    provider().faults().replyNext("/sdk.php", demo::LumbrixProvider::badGatewayPage());
    EXPECT_EQ(text(api, &LumbrixApiServer::userAccess), std::nullopt);
}

TEST_F(LumbrixApiServerTest, TheBlockingFormsServeWorkerThreadsOnly) {
    LumbrixApiServer api;
    api.setAccess_token("tok");
    api.setUu("u1");
    api.setVu("v1");
    EXPECT_EQ(api.sdkConfig().toObject().value("code").toInt(), -101);  // main: refused at once
    EXPECT_TRUE(commands().empty());

    std::atomic<bool> done = false;
    QJsonValue reply;
    std::optional<QString> address;
    std::thread worker([&] {
        reply = api.sdkConfig();
        address = api.letvUrls();
        done = true;
    });
    // Waits here before join(), so that the main thread's event loop keeps turning while the
    // worker is blocked in its commands.
    EXPECT_TRUE(tltest::waitUntil([&] { return done.load(); }));
    // After the join, reply and address can be read without a lock.
    worker.join();
    EXPECT_EQ(reply.toObject().value("code").toInt(), 0);
    EXPECT_EQ(address, QString::fromStdString(provider().mediaBase()) + "/media/letv/u1_v1.mp4");
}

TEST_F(LumbrixApiServerTest, TheTimestampIsLocalWallClockTime) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset variable stays
    // distinct from an empty one, so it can be unset again.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    tltest::ManualClockScope clock;
    // The 999 milliseconds show that the time is cut to whole seconds, not rounded. Shanghai is 8
    // hours ahead of UTC, 28800 seconds, so 1700000000.999 gives 1700028800.
    os::clock::setWallTime(std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(999));
    EXPECT_EQ(LumbrixApiServer::getCurrentDateString(), QString::number(1700000000 + 28800));
    LumbrixApiServer api;
    config(api);
    EXPECT_EQ(commands().back().formValue("timestamp"), std::to_string(1700000000 + 28800));
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    // Makes the C library read the restored zone. The checks above are EXPECTs, so a failed one
    // does not skip the restore.
    tzset();
}

TEST_F(LumbrixApiServerTest, PercentEscapeKeepsOnlyWhatAnAddressMayHold) {
    // The slash, question mark, equals sign and ampersand stay, while the colon, comma, brackets,
    // quote and space are escaped. The Chinese character becomes its three UTF-8 bytes, E4 B8 AD.
    EXPECT_EQ(LumbrixApiServer::encodeToPercentEscapeString(QStringLiteral("a:b,c(d){e}\"f g/h?i=j&k 中")),
              QStringLiteral("a%3Ab%2Cc%28d%29%7Be%7D%22f%20g/h?i=j&k%20%E4%B8%AD"));
}

// The page address: live room, playback, and the plain-http playback page
// of a class an app older than 2.3 downloaded.
TEST_F(LumbrixApiServerTest, PageAddressFollowsTheKindAndTheDownloadVersion) {
    LumbrixApiServer api;
    EXPECT_EQ(api.getApiWithAccessToken(), std::nullopt);

    api.setAccess_token("tok");
    // A playback id alone does not change the kind: the live address is still expected until
    // setIsPlayback(true).
    api.setPlaybackID("pb-old");
    // Building an address moves the rotation on, so it is restarted before both the expected and
    // the tested call. Otherwise the two would name different hosts.
    LumbrixUrlManager::initArgs();
    const QString live = LumbrixUrlManager::getLiveApi("tok");
    LumbrixUrlManager::initArgs();
    EXPECT_EQ(api.getApiWithAccessToken(), live);
    LumbrixUrlManager::initArgs();
    const QString playback = LumbrixUrlManager::getPlaybackApi("tok");
    // The older rows expect the plain-http form, so the address must start as https for the two to
    // differ.
    ASSERT_TRUE(playback.startsWith("https://"));

    struct Case {
        const char* version;  // nullptr: not downloaded
        bool older;
    };
    // A version without a minor part, or without numbers at all, counts as older. A class with no
    // record gets the https page.
    const std::vector<Case> cases = {{"2.2.9", true},  {"2.3.0", false}, {"1.9.0", false}, {"3.0", false},
                                     {"2", true},      {"x.y", true},    {nullptr, false}};
    api.setIsPlayback(true);
    int n = 0;
    for (const Case& c : cases) {
        // Each row has its own id, pb-0 to pb-6, so the last one finds no record saved by an
        // earlier row.
        const QString id = QString("pb-%1").arg(n++);
        SCOPED_TRACE(c.version ? c.version : "not downloaded");
        if (c.version) {
            LumbrixSaveData list;
            list.setKey(LumbrixDBManager::kListStoreKey);
            list.setSql(LumbrixDBManager::kDownloadListSql);
            list.setModelName("LumbrixDownloadModel");
            LumbrixDownloadListModel model;
            model.playbackID = id;
            model.title = id;
            // 4 is the status of a finished download.
            model.downloadStatus = 4;
            model.version = QString::fromLatin1(c.version);
            ASSERT_TRUE(list.saveDownloadListModel(model, id));
        }
        api.setPlaybackID(id);
        LumbrixUrlManager::initArgs();
        EXPECT_EQ(api.getApiWithAccessToken(), c.older ? LumbrixUrlManager::getHttpUrl(playback) : playback);
    }
    // Each call takes the next page host.
    LumbrixUrlManager::initArgs();
    EXPECT_NE(api.getApiWithAccessToken(), api.getApiWithAccessToken());
}

}  // namespace
}  // namespace lumbrix_api_server_test
