// The provider's room page reports the SDK's script calls back to the
// provider; position reports come with every tick of a driver.
#include "tests/Lumbrix/lumbrix_web_test_support.h"

namespace {

using lumbrixtest::LumbrixWebViewTest;

class RoomPageReportsTest : public LumbrixWebViewTest {
protected:
    QStringList positions(const std::string& token) const {
        QStringList found;
        for (const std::string& call : provider().pageCalls(token)) {
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(call)).object();
            if (object.value("name") == "SDK.setPlayDuration")
                found << lumbrixtest::compact(object.value("args").toArray().at(0));
        }
        return found;
    }
};

TEST_F(RoomPageReportsTest, FastPositionReportsKeepOneInFlightAndTheNewestWins) {
    const std::string token = "reports-fast";
    ASSERT_TRUE(open(token, false));
    provider().faults().holdNext("/page-calls");
    view_->setPlayDuration(1);
    ASSERT_TRUE(tltest::waitUntil([] { return provider().heldCount() == 1; }, 10000));
    // Ticks far faster than the provider answers.
    for (int seconds = 2; seconds <= 40; ++seconds)
        view_->setPlayDuration(seconds);
    // An event's report is not held back; the page ran the calls before it.
    view_->emitEvent("probe", QJsonObject{});
    ASSERT_TRUE(tltest::waitUntil([&] { return emitted(token).size() == 1; }, 10000));
    // The provider has read the first report and holds its answer.
    EXPECT_EQ(positions(token), QStringList{"1"});

    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return positions(token).size() >= 2; }, 10000));
    // The newest went once the first had ended: nothing else is left to send.
    view_->emitEvent("probe", QJsonObject{});
    ASSERT_TRUE(tltest::waitUntil([&] { return emitted(token).size() == 2; }, 10000));
    EXPECT_EQ(positions(token), (QStringList{"1", "40"}));
}

}  // namespace
