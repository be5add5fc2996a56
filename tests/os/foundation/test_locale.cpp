/*
 * Checks the settable wall clock, the app's locale and time zone, and the lookup of localized
 * texts. The locale, zone and text table are shared by the whole process, so a test that changes
 * one puts it back with nullopt or an empty table before it ends. Setting the wall time takes
 * effect under a ManualClockScope.
 */
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(ManualWallClock, StandsWhereItWasSetAndMovesWithTheClock) {
    tltest::ManualClockScope clock;
    const auto set = std::chrono::system_clock::time_point(1'709'000'000s);
    os::clock::setWallTime(set);
    EXPECT_EQ(os::clock::wallNow(), set);
    // One advance moves the wall time as well: 90 minutes add 5,400 s, which gives 1,709,005,400.
    clock.advance(90min);
    EXPECT_EQ(os::clock::wallNow(), set + 90min);
}

TEST(ManualWallClock, SettingItWithoutTheManualClockChangesNothing) {
    os::clock::setWallTime(std::chrono::system_clock::time_point(0s));
    // The 0 s set above is ignored and the machine's own time is read, so that clock has to be
    // past this bound for the test to pass.
    EXPECT_GT(os::clock::wallNow().time_since_epoch(), 1'700'000'000s);
}

TEST(AppLocale, FollowsTheSystemUntilSetAndAfterReset) {
    os::locale::setCurrent(QLocale(QLocale::German, QLocale::Germany));
    os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    EXPECT_EQ(os::locale::current().language(), QLocale::German);
    EXPECT_EQ(os::locale::timeZone().id(), QByteArray("Asia/Shanghai"));
    os::locale::setCurrent(std::nullopt);
    os::locale::setTimeZone(std::nullopt);
    EXPECT_EQ(os::locale::current(), QLocale::system());
    EXPECT_EQ(os::locale::timeZone(), QTimeZone::systemTimeZone());
}

TEST(AppLocale, TheWallDateIsTheWallClockInTheZone) {
    tltest::ManualClockScope clock;
    os::clock::setWallTime(std::chrono::system_clock::time_point(1'709'000'000s));
    os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    // Taken while the zone is set and checked after the reset; the QDateTime keeps its own offset.
    // The zone changes the wall reading but not the instant, so the seconds since the epoch stay
    // as set.
    const QDateTime now = os::locale::wallDateTime();
    os::locale::setTimeZone(std::nullopt);
    EXPECT_EQ(now.toSecsSinceEpoch(), 1'709'000'000);
    EXPECT_EQ(now.offsetFromUtc(), 8 * 3600);
}

TEST(AppStrings, AKeyStandsForItselfUntilTheTableNamesIt) {
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Yesterday")), QStringLiteral("Yesterday"));
    os::locale::setLocalizedStrings({{QStringLiteral("Yesterday"), QStringLiteral("昨天")}});
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Yesterday")), QStringLiteral("昨天"));
    // A table that lacks the key gives the same fallback as no table.
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Just now")), QStringLiteral("Just now"));
    os::locale::setLocalizedStrings({});
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Yesterday")), QStringLiteral("Yesterday"));
}

// Without a table of a test's own, the words of dates come in the app's
// language, as every other text of its screens.
TEST(AppStrings, TheAppsOwnTableGivesTheDateWordsInChinese) {
    os::locale::useAppStrings();
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Just now")), QStringLiteral("刚刚"));
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Yesterday")), QStringLiteral("昨天"));
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("NoSuchKey")), QStringLiteral("NoSuchKey"));
    // Puts back the empty table; otherwise the Chinese texts would stay for later tests in this
    // process.
    os::locale::setLocalizedStrings({});
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("Just now")), QStringLiteral("Just now"));
}

// The second argument names a table. A key missing from it and a table that does not exist both
// end in the key itself.
TEST(AppStrings, NamedTablesComeFromTheResourcesAndAMissingKeyShowsItself) {
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("copy"), QStringLiteral("ParlowenString")),
              QStringLiteral("复制"));
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("NoSuchKey"), QStringLiteral("ParlowenString")),
              QStringLiteral("NoSuchKey"));
    EXPECT_EQ(os::locale::localizedString(QStringLiteral("copy"), QStringLiteral("NoSuchTable")),
              QStringLiteral("copy"));
}

}  // namespace
