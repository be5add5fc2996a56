#include "os/foundation/Locale.h"
#include "tests/support/TimeZoneScope.h"

#include <gtest/gtest.h>

namespace {

// The system's zone is looked up once for each value of TZ: a change of TZ
// (as the tests and the Halvic core's players make) is seen at the next ask.
TEST(AppTimeZone, TheSystemsZoneFollowsEachChangeOfTz) {
    const char* zones[] = {"Asia/Shanghai", "America/New_York", "Asia/Shanghai", "UTC"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        tltest::TimeZoneScope scope(zone);
        EXPECT_EQ(os::locale::timeZone(), QTimeZone::systemTimeZone());
        // Asked again, the same zone.
        EXPECT_EQ(os::locale::timeZone().id(), QTimeZone::systemTimeZone().id());
        const QDateTime noonUtc(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
        const QString wall = QStringLiteral("yyyy-MM-dd HH:mm");
        EXPECT_EQ(noonUtc.toTimeZone(os::locale::timeZone()).toString(wall), noonUtc.toLocalTime().toString(wall));
    }
}

TEST(AppTimeZone, ASetZoneWinsOverTz) {
    tltest::TimeZoneScope scope("America/New_York");
    os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    const QByteArray id = os::locale::timeZone().id();
    os::locale::setTimeZone(std::nullopt);
    EXPECT_EQ(id, QByteArray("Asia/Shanghai"));
    EXPECT_EQ(os::locale::timeZone().id(), QTimeZone::systemTimeZone().id());
}

}  // namespace
