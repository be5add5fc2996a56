/*
 * Checks the text that timeAgoFromServerTime makes of a server's time string, with and without the
 * time of day. The fixture pins the clock, locale and time zone, so every expected text can be
 * written out as a constant. A table of cases runs through one parameterised test, and two further
 * tests swap the app's strings and move the clock.
 */
#include "Controllers/Common/NSDate+TimeAgo.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "tests/Controllers/Thread/thread_test_support.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

namespace {

using tltest::str;

// Now is Wednesday 2024-03-06 15:30:00 in Shanghai, written in German
// (short time "HH:mm", weekdays "Montag"...).
class TimeAgo : public ::testing::Test {
protected:
    // The clock and locale scopes are members, so they are in place before this runs. The offset
    // in the string makes the instant the same whatever zone the machine is in.
    void SetUp() override {
        os::clock::setWallTime(std::chrono::system_clock::time_point(
            std::chrono::seconds(QDateTime::fromString("2024-03-06T15:30:00+08:00", Qt::ISODate).toSecsSinceEpoch())));
    }
    tltest::ManualClockScope clock_;
    threadtest::LocaleScope locale_{QLocale(QLocale::German, QLocale::Germany), QTimeZone("Asia/Shanghai")};
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. Two empty texts mean that the time is not accepted.
struct TimeCase {
    const char* name;
    const char* time;
    const char* withTimeOfDay;
    const char* withoutTimeOfDay;
};

// The neighbouring rows mark the limits. Two seconds either way is "Just now", three is a clock
// time. March 1, five days back, is a weekday; February 28 at 15:30, exactly seven days back, is a
// date. 20:00 UTC on March 5 is already 04:00 on March 6 in Shanghai.
const TimeCase kCases[] = {
    {"other_year", "2023-12-31T23:00:00+08:00", "23/12/31 23:00", "23/12/31"},
    {"next_year", "2025-01-02T09:00:00+08:00", "25/1/2 09:00", "25/1/2"},
    {"two_seconds_ago", "2024-03-06T15:29:58+08:00", "15:29", "Just now"},
    {"two_seconds_ahead", "2024-03-06T15:30:02+08:00", "15:30", "Just now"},
    {"three_seconds_ago", "2024-03-06T15:29:57+08:00", "15:29", "15:29"},
    {"this_morning", "2024-03-06T08:05:00+08:00", "08:05", "08:05"},
    {"another_zone_same_day_here", "2024-03-05T20:00:00Z", "04:00", "04:00"},
    {"compact_offset", "2024-03-06T08:05:00+0800", "08:05", "08:05"},
    {"yesterday", "2024-03-05T22:10:00+08:00", "Yesterday 22:10", "Yesterday"},
    {"this_week", "2024-03-01T09:00:00+08:00", "Freitag 09:00", "Freitag"},
    {"a_whole_week_back", "2024-02-28T15:30:00+08:00", "2/28 15:30", "2/28"},
    {"this_month", "2024-02-20T10:00:00+08:00", "2/20 10:00", "2/20"},
    {"older", "2024-01-10T10:00:00+08:00", "24/1/10 10:00", "24/1/10"},
    {"no_time_part", "2024-03-06 10:00:00", "", ""},
    {"no_offset", "2024-03-06T10:00:00", "", ""},
    {"not_a_date", "2024-13-45T10:00:00+08:00", "", ""},
    {"words", "gestern", "", ""},
};

// The fixture supplies the one Test base, and WithParamInterface adds only GetParam(), so SetUp
// pins the clock for each row.
class TimeAgoCases : public TimeAgo, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeAgoCases, FollowTheFirstRuleThatApplies) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(str(tl_time_ago::timeAgoFromServerTime(QString::fromUtf8(c.time), true)), c.withTimeOfDay);
    EXPECT_EQ(str(tl_time_ago::timeAgoFromServerTime(QString::fromUtf8(c.time), false)), c.withoutTimeOfDay);
}

INSTANTIATE_TEST_SUITE_P(Times, TimeAgoCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeAgo, TheWordsGoThroughTheAppsStrings) {
    os::locale::setLocalizedStrings({{QStringLiteral("Yesterday"), QStringLiteral("昨天")},
                                     {QStringLiteral("Just now"), QStringLiteral("刚刚")}});
    EXPECT_EQ(str(tl_time_ago::timeAgoFromServerTime(QStringLiteral("2024-03-05T22:10:00+08:00"), true)), "昨天 22:10");
    EXPECT_EQ(str(tl_time_ago::timeAgoFromServerTime(QStringLiteral("2024-03-06T15:29:59+08:00"), false)), "刚刚");
    // The strings are process-wide; left in place, they would turn up in later tests that expect
    // the English words.
    os::locale::setLocalizedStrings({});
}

TEST_F(TimeAgo, TheClockMovesTheText) {
    const QString time = QStringLiteral("2024-03-06T15:29:59+08:00");
    EXPECT_EQ(str(tl_time_ago::timeAgoFromServerTime(time, false)), "Just now");
    // Now becomes March 7, 15:30, so the unchanged time on March 6 falls on the day before.
    clock_.advance(os::seconds(24 * 3600));
    EXPECT_EQ(str(tl_time_ago::timeAgoFromServerTime(time, false)), "Yesterday");
}

}  // namespace
