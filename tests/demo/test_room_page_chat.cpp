// The demo Lumbrix room page answers the student's room chat as the
// provider's page does: a line comes back acknowledged with its sender, so
// the class shows it; an empty line is refused.

#include "tests/Lumbrix/lumbrix_web_test_support.h"

#include <gtest/gtest.h>

namespace {

using lumbrixtest::LumbrixWebViewTest;

TEST_F(LumbrixWebViewTest, TheDemoLiveRoomAcknowledgesTheStudentsChat) {
    LumbrixWebView& view = makeView(false);
    bool admitted = false;
    view.on("room:init", [&](const QJsonValue&) { admitted = true; });
    view.start(LumbrixUrlManager::getLiveApi(QStringLiteral("lbdemo-live")));
    ASSERT_TRUE(tltest::waitUntil([&] { return admitted; }, 30000));

    struct Case {
        QString said;
        int code;
    };
    for (const Case& c : {Case{QStringLiteral("老师好，我是学生"), 0}, Case{QStringLiteral("  "), 1}}) {
        std::optional<QJsonObject> answer;
        view.emitEvent("chat:send", QJsonObject{{"msg", c.said}}, [&](const QJsonValue& v) { answer = v.toObject(); });
        ASSERT_TRUE(tltest::waitUntil([&] { return answer.has_value(); }, 20000)) << c.said.toStdString();
        EXPECT_EQ(answer->value("code").toInt(-1), c.code) << c.said.toStdString();
        if (c.code != 0)
            continue;
        const QJsonObject row = answer->value("data").toObject();
        EXPECT_EQ(row.value("msg").toString(), c.said);
        // The sender is the student the room's init named.
        EXPECT_EQ(row.value("nickname").toString(), QStringLiteral("学生"));
        EXPECT_EQ(row.value("xid").toString(), QStringLiteral("1001"));
    }
}

}  // namespace
