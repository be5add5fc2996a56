/*
 * Checks the messages between the room page and LumbrixWebView in both directions. A test opens a
 * page, lets it send a named message with a JSON fragment, and compares the recorded lines:
 * "control" for what the view asks of its controls, "deliver" for what reaches a subscriber. The
 * other way, emitEvent hands the page a numbered request, and the page's callback message brings
 * the answer back to the function given with it. The last tests cover which frames, addresses and
 * certificates the view accepts. Handlers for messages sent at load must be set before start().
 */
#include "tests/Lumbrix/lumbrix_web_test_support.h"
#include "tests/support/LogCapture.h"

#include "os/web/WebPage.h"
#include <gtest/gtest.h>

namespace {

using lumbrixtest::LumbrixWebViewTest;
using lumbrixtest::Traffic;

// Names that expect no delivery are subscribed too, so that a stray one shows up as an extra line.
const QStringList kSubscribed = {
    "config", "audioStart", "audioStop", "cameraStart", "cameraStop", "live:desktop:start", "live:desktop:stop",
    "live:video:sections", "live:camera:sections", "live:mode:change", "cameraShow", "cameraHide", "mediaStop",
    "play", "callback", "broadcast", "live:start", "live:stop", "getOperators", "setOperator", "live:info",
    "network:select", "room:init", "member:kick", "member:forceout", "chat:send", "audiostart", "getoperators",
};

// One message from the page and the complete traffic it causes, in order. An empty list means that
// nothing may happen. A dash at the end of a line stands for a call without arguments.
struct Row {
    const char* method;
    const char* fragment;  // "" for none
    QStringList traffic;
};

class LumbrixBridgeTest : public LumbrixWebViewTest {
protected:
    // Runs the rows on one open view, so state left by a row is still there for the next and for
    // the checks after the table.
    void runTable(const std::string& token, bool playback, const std::vector<Row>& rows) {
        ASSERT_TRUE(open(token, playback));
        Traffic traffic;
        traffic.install(*view_, kSubscribed);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.method) + " " + row.fragment);
            // Emptied for each row, so a line can only come from the message just sent.
            traffic.lines.clear();
            // The lines are compared right after this, so pageSends must not return before the
            // view has handled the message.
            ASSERT_TRUE(pageSends(token, row.method, row.fragment));
            EXPECT_EQ(traffic.lines, row.traffic) << traffic.lines.join(" | ").toStdString();
        }
    }
};

TEST_F(LumbrixBridgeTest, LiveClassDispatchTable) {
    // Order matters within a row: a video list that is not empty first stops what is playing,
    // live:start is delivered before the control call, and live:stop after it. A broadcast is
    // unwrapped, so its cmd and args are handled as a message of their own. Chat is delivered with
    // enable at 1 and dropped with 0 or without a chat object. getOperators reaches subscribers as
    // network:select. Fragments that are no JSON object do nothing.
    runTable("bridge-live", false, {
        {"config", R"({"a":1})", {R"(control config {"a":1})"}},
        {"audioStart", "{}", {"control audioStart {}"}},
        {"audioStop", "{}", {"control audioStop -"}},
        {"cameraStart", R"({"x":1})", {R"(control cameraStart {"x":1})"}},
        {"cameraStop", "{}", {"control cameraStop -"}},
        {"live:desktop:start", "{}", {"control live:desktop:start {}"}},
        {"live:desktop:stop", "{}", {"control live:desktop:stop -"}},
        {"live:video:sections", R"({"videoList":[]})", {}},
        {"live:video:sections", R"({"videoList":[{"url":"v"}]})",
         {"control stop -", R"(control live:video:sections {"videoList":[{"url":"v"}]})"}},
        {"live:camera:sections", R"({"cameraSections":[1,2]})", {"control live:camera:sections [1,2]"}},
        {"live:mode:change", R"({"beforeMode":2,"currentMode":0})",
         {R"(control live:mode:change {"beforeMode":2,"currentMode":0})"}},
        {"cameraShow", "{}", {"control cameraShow -"}},
        {"cameraHide", "{}", {"control cameraHide -"}},
        {"mediaStop", "{}", {"control stop -"}},
        {"play", R"({"p":1})", {"control play -"}},
        {"broadcast", R"({"cmd":"member:kick","args":{"xid":"7"}})",
         {"control member:kick -", R"(deliver member:kick {"xid":"7"})"}},
        {"broadcast", R"({"cmd":"member:forceout","args":{}})", {"control member:forceout -", "deliver member:forceout {}"}},
        {"broadcast", R"({"cmd":"chat:send","args":{"chat":{"enable":0},"msg":"a"}})", {}},
        {"broadcast", R"({"cmd":"chat:send","args":{"msg":"a"}})", {}},
        {"broadcast", R"({"cmd":"chat:send","args":{"chat":{"enable":1},"msg":"a"}})",
         {R"(deliver chat:send {"chat":{"enable":1},"msg":"a"})"}},
        {"broadcast", R"({"cmd":"broadcast","args":{"k":1}})", {R"(deliver broadcast {"k":1})"}},
        {"live:start", "{}", {"deliver live:start {}", "control live:start -"}},
        {"live:stop", R"({"s":1})", {"control cameraStop -", "control live:stop -", R"(deliver live:stop {"s":1})"}},
        {"getOperators", R"({"data":[]})", {R"(deliver network:select {"data":[]})"}},
        {"setOperator", R"({"key":"cm"})", {R"(control setOperator {"key":"cm"})"}},
        {"live:info", R"({"duration":5})", {R"(deliver live:info {"duration":5})", R"(control live:info {"duration":5})"}},
        {"room:init", R"({"roomInfo":{}})", {R"(deliver room:init {"roomInfo":{}})"}},
        {"callback", R"({"acks":3,"response":1})", {}},
        {"config", "not json", {}},
        {"config", "[1,2]", {}},
        {"config", "", {}},
    });
    // audioStop came after audioStart in the table and cleared the flag.
    EXPECT_FALSE(view_->isStart());
    EXPECT_TRUE(view_->realDesktop());
    // Taken from the live:mode:change row, whose beforeMode is 2.
    EXPECT_EQ(view_->beforeMode(), 2);
}

TEST_F(LumbrixBridgeTest, NamesNoTableHoldsAreDeliveredAndLoggedOnceByName) {
    ASSERT_TRUE(open("bridge-unknown", false));
    // Names of this run only: each is logged once for the whole process.
    static int run = 0;
    // The counter is static, so repeating the test within one process gives fresh names:
    // teacher:wave1, then teacher:wave2. A reused name would already have been logged.
    const QString method = QStringLiteral("teacher:wave%1").arg(++run);
    const QString command = QStringLiteral("teacher:nod%1").arg(run);
    Traffic traffic;
    traffic.install(*view_, {method, command});
    // Must be in place before the first message, since a name is logged only the first time.
    tltest::LogCapture capture;
    // Two rounds of the same messages: delivery has to happen both times, the log line for a name
    // just once.
    for (int time = 0; time < 2; ++time) {
        ASSERT_TRUE(pageSends("bridge-unknown", method.toStdString(), R"({"w":1})"));
        // Builds {"cmd":"teacher:nod1","args":[2]} on the first run. An array is accepted as args,
        // though not as the whole fragment of a message.
        ASSERT_TRUE(pageSends("bridge-unknown", "broadcast", R"({"cmd":")" + command.toStdString() + R"(","args":[2]})"));
        // A command that is no text names nobody to deliver to.
        ASSERT_TRUE(pageSends("bridge-unknown", "broadcast", R"({"cmd":7,"args":{}})"));
    }
    EXPECT_EQ(traffic.lines, (QStringList{"deliver " + method + R"( {"w":1})", "deliver " + command + " [2]",
                                          "deliver " + method + R"( {"w":1})", "deliver " + command + " [2]"}));
    const QStringList lines = capture.captured();
    // Searched with its quotes, so that teacher:wave1 does not also match teacher:wave10.
    EXPECT_EQ(lines.filter("\"" + method + "\"").size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("\"" + command + "\"").size(), 1) << lines.join("\n").toStdString();
    // This line is not limited to one per process: each round adds its own.
    EXPECT_EQ(lines.filter("is no text").size(), 2) << lines.join("\n").toStdString();
}

TEST_F(LumbrixBridgeTest, RecordedClassSkipsTheLiveOnlyRows) {
    // The live-only messages leave neither a control call nor a delivery, although their names are
    // subscribed. play goes the other way: it is delivered here, while in a live class it reaches
    // just the control.
    runTable("bridge-playback", true, {
        {"audioStart", "{}", {}},
        {"audioStop", "{}", {}},
        {"cameraStart", "{}", {}},
        {"cameraShow", "{}", {}},
        {"mediaStop", "{}", {}},
        {"live:desktop:start", "{}", {}},
        {"play", R"({"p":1})", {"control play -", R"(deliver play {"p":1})"}},
        {"config", R"({"c":1})", {R"(control config {"c":1})"}},
    });
    EXPECT_TRUE(view_->isStart());  // audioStart sets it in both modes; audioStop only live
    EXPECT_TRUE(view_->realDesktop());
}

TEST_F(LumbrixBridgeTest, LiveStopInDesktopModeStopsTheDesktopFirst) {
    // No rows: this just opens the live view. Its Traffic ends with the call, so a new one is
    // installed below.
    runTable("bridge-desktop", false, {});
    Traffic traffic;
    traffic.install(*view_, kSubscribed);
    view_->setLiveMode(2);
    ASSERT_TRUE(pageSends("bridge-desktop", "live:stop", "{}"));
    // The same message in the live table gives the last three lines only. Live mode 2 adds the
    // desktop stop in front of them.
    EXPECT_EQ(traffic.lines, (QStringList{"control live:desktop:stop -", "control cameraStop -", "control live:stop -",
                                          "deliver live:stop {}"}));
}

TEST_F(LumbrixBridgeTest, SubscriptionsReplaceAndTheClassFixtureArrivesAtLoad) {
    // Made without loading, because room:init and member:total are sent at load and the handlers
    // have to be there first.
    LumbrixWebView& view = makeView(false);
    QStringList got;
    view.on("room:init", [&](const QJsonValue&) { got << "first"; });
    // Replaces the handler above, so "first" must never appear in the list.
    view.on("room:init", [&](const QJsonValue& v) { got << "second " + lumbrixtest::compact(v.toObject().value("roomInfo").toObject().value("me")); });
    view.on("member:total", [&](const QJsonValue& v) { got << "total " + QString::number(v.toObject().value("total").toInt()); });
    view.on("", [&](const QJsonValue&) { got << "nameless"; });
    view.start(LumbrixUrlManager::getLiveApi("demo-live"));
    ASSERT_TRUE(tltest::waitUntil([&] { return got.size() >= 2; }, 20000));
    EXPECT_EQ(got, (QStringList{R"(second {"nickname":"学生","role":"user","xid":"1001"})", "total 12"}));
}

TEST_F(LumbrixBridgeTest, RequestsAreNumberedAndEachAnswerReportsOnce) {
    const std::string token = "bridge-acks";
    ASSERT_TRUE(open(token, false));
    QStringList answers;
    // A request with an answer function takes the next number, here 1 and then 2. The flower
    // request has none and goes out with 0.
    view_->emitEvent("chat:send", QJsonObject{{"msg", "a"}}, [&](const QJsonValue& v) { answers << "first " + lumbrixtest::compact(v); });
    view_->emitEvent("vote:get:data", QJsonObject{{"vid", 3}}, [&](const QJsonValue& v) { answers << "second " + lumbrixtest::compact(v); });
    view_->emitEvent("flower:post:send", QJsonObject{});
    ASSERT_TRUE(tltest::waitUntil([&] { return emitted(token).size() == 3; }, 10000));
    QStringList sent;
    for (const QString& text : emitted(token))
        sent << lumbrixtest::compact(QJsonDocument::fromJson(text.toUtf8()).object());
    sent.sort();  // the page reports each call on a request of its own
    // The compact text begins with acks, so sorting puts the requests in the order 0, 1, 2
    // whichever arrived first.
    EXPECT_EQ(sent, (QStringList{R"({"acks":0,"args":{},"cmd":"flower:post:send"})",R"({"acks":1,"args":{"msg":"a"},"cmd":"chat:send"})",
                                 R"({"acks":2,"args":{"vid":3},"cmd":"vote:get:data"})"}))
        << sent.join(" | ").toStdString();
    // Answers may come out of order. The first one for 2 runs the second function and uses it up,
    // so "again" is ignored. 0, 9 and -1 belong to no waiting request, and 1 then runs the first
    // function with its object.
    for (const char* answer : {R"({"acks":2,"response":"b"})", R"({"acks":2,"response":"again"})", R"({"acks":0,"response":1})",
                               R"({"acks":9,"response":1})", R"({"acks":-1})", R"({"acks":1,"response":{"ok":true}})"})
        ASSERT_TRUE(pageSends(token, "callback", answer)) << answer;
    EXPECT_EQ(answers, (QStringList{R"(second "b")", R"(first {"ok":true})"}));
    // Still the last number given out; answers do not lower it.
    EXPECT_EQ(view_->acks(), 2);
}

TEST_F(LumbrixBridgeTest, HostileTextsReachThePageByteExact) {
    const std::string token = "bridge-hostile";
    ASSERT_TRUE(open(token, false));
    // Characters that could end or change a script string or the page around it: quotes, a
    // backslash, line breaks including U+2028, and a closing script tag. The last text adds
    // characters beyond ASCII.
    const QStringList hostile = {"it's", "back\\slash", "new\nline", QString("sep") + QChar(0x2028) + "arator",
                                 "</script><script>alert(1)</script>", "\"quoted\" \t tab", "中文 😀"};
    QStringList expected;
    for (const QString& text : hostile) {
        view_->emitEvent("chat:send", QJsonObject{{"msg", text}});
        // No answer function is passed, so acks is 0. The received texts are not parsed first, so
        // escapes and key order have to match as well.
        expected << QString::fromUtf8(QJsonDocument(QJsonObject{{"cmd", "chat:send"}, {"args", QJsonObject{{"msg", text}}}, {"acks", 0}})
                                          .toJson(QJsonDocument::Compact));
    }
    ASSERT_TRUE(tltest::waitUntil([&] { return emitted(token).size() == hostile.size(); }, 10000));
    // The page reports each call on a request of its own: compare in one order.
    QStringList got = emitted(token);
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected) << got.join("\n").toStdString();
}

TEST_F(LumbrixBridgeTest, TheMainFrameStaysOnThePageHostsAndOnlyItSpeaks) {
    const std::string token = "bridge-frames";
    ASSERT_TRUE(open(token, false));
    Traffic traffic;
    // Subscribed so that a message from the inner frame would leave a line if it were accepted.
    traffic.install(*view_, {"iframecall"});
    const QUrl page = view_->page()->url();
    // Tries to move the main frame to a host that is not among the page hosts.
    view_->runScript("location.href = 'https://127.0.0.3:9/elsewhere';");
    // The fragment %7B%7D is an escaped {}, so the message is well formed and can only be refused
    // for the frame it comes from.
    view_->runScript("var f = document.createElement('iframe'); f.src = 'qzsdk://iframecall#%7B%7D';"
                     "document.body.appendChild(f);");
    // A message from the main frame shows that the page still works after both attempts. room:init
    // has no subscriber here, so it adds no line.
    ASSERT_TRUE(pageSends(token, "room:init", "{}"));
    EXPECT_EQ(view_->page()->url(), page);
    EXPECT_TRUE(traffic.lines.isEmpty()) << traffic.lines.join(" | ").toStdString();
    // A refused move is not reported as a failed load.
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(", ").toStdString();
}

TEST_F(LumbrixBridgeTest, ACertificateOfAnotherCaIsRefused) {
    demo::LumbrixProvider other;
    ASSERT_GT(other.start(), 0) << other.lastError();
    // The page hosts are the other provider's; only the first one's CA is trusted.
    os::UserDefaults::standard().setValue(
        "LumbrixPageHosts", QStringList{QString::fromStdString(other.primaryHost()), QString::fromStdString(other.secondaryHost())});
    LumbrixWebView& view = makeView(false);
    view.start(LumbrixUrlManager::getLiveApi("bridge-other-ca"));
    ASSERT_TRUE(tltest::waitUntil([&] { return failed_ == 1; }, 20000));
    EXPECT_EQ(errors_, QStringList{"网络连接失败"});
    // The certificate is refused while the connection is being set up, before a request for the
    // page could be sent.
    EXPECT_TRUE(other.requestsTo("GET", "/room.php").empty());
    // Ends loading while the other provider, a local of this test, still exists.
    view.stopLoading();
}

}  // namespace
