// The live demo class on the room page: after the room and the stream at
// load, the page's own timers send the chat, the vote and the flowers, each
// reaching its subscriber in order.

#include "tests/Lumbrix/lumbrix_web_test_support.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using lumbrixtest::LumbrixWebViewTest;

TEST_F(LumbrixWebViewTest, TheLiveDemoClassSendsChatAVoteAndFlowersFromPageTimers) {
    LumbrixWebView& view = makeView(false);
    QStringList got;
    QElapsedTimer sinceStart;
    qint64 votePublishedAfterMs = -1;
    for (const QString name : {"room:init", "live:start", "chat:send", "vote:new", "vote:pub", "flower:send",
                               "flower:total"})
        view.on(name, [&, name](const QJsonValue& value) {
            const QJsonObject v = value.toObject();
            if (name == "vote:pub")
                votePublishedAfterMs = sinceStart.elapsed();
            QString detail;
            if (name == "room:init")
                detail = v["roomInfo"]["zhubo"]["nickname"].toString();
            else if (name == "chat:send")
                detail = v["nickname"].toString();
            else if (name == "vote:new")
                detail = v["vid"].toString();
            else if (name == "vote:pub")
                detail = v["info"]["vid"].toString();
            else if (name == "flower:send")
                detail = QString::number(v["amount"].toInt());
            else if (name == "flower:total")
                detail = QString::number(v["total"].toInt());
            else
                detail = v["title"].toString();
            got << name + " " + detail;
        });
    sinceStart.start();
    view.start(LumbrixUrlManager::getLiveApi("lbdemo-live"));
    // The last timer fires twelve seconds after the page loaded.
    ASSERT_TRUE(tltest::waitUntil([&] { return got.size() >= 8; }, 60000)) << got.join(" | ").toStdString();
    EXPECT_EQ(got, (QStringList{"room:init 王老师", "live:start 演示直播课：二次函数", "chat:send 王老师",
                                "chat:send 小明", "vote:new lbdemo-vote-1", "flower:send 3", "flower:total 3",
                                "vote:pub lbdemo-vote-1"}));
    // A timer's message is sent no sooner than its delay after the page
    // loaded, however slow the machine: the published vote's is 12 s.
    EXPECT_GE(votePublishedAfterMs, 12000);
}

}  // namespace
