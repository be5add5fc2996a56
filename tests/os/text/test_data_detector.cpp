/*
 * Checks which links, phone numbers and dates the detector finds in mixed Chinese and Latin text,
 * and the type, range and normalised value it gives them. The fixture pins the wall time and the
 * time zone before each test, because a date without a year is completed from them. The
 * table-driven tests run the detector on each row's text and print that text on failure, so a new
 * form is usually one more row.
 */
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "os/text/DataDetector.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using os::DataDetector;

// A fixed "now" (2026-03-04 in Shanghai) and zone for the dates without a year.
class DataDetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 1'772'600'000 s is 04:53:20 UTC and 12:53:20 in Shanghai, so the day is 4 March in both
        // zones.
        os::clock::setWallTime(std::chrono::system_clock::time_point(1'772'600'000s));
        os::locale::setTimeZone(QTimeZone("Asia/Shanghai"));
    }
    // Drops the zone set in SetUp, so that it does not carry over into later tests of the same
    // process.
    void TearDown() override { os::locale::setTimeZone(std::nullopt); }

    // As a member it is built before SetUp and destroyed after TearDown, so it is in place when
    // SetUp sets the wall time.
    tltest::ManualClockScope clock;
};

QStringList texts(const QList<DataDetector::Match>& matches) {
    QStringList out;
    for (const auto& match : matches)
        out << match.text;
    return out;
}

TEST_F(DataDetectorTest, FindsEachKindInOneTextInOrder) {
    const QString text =
        QStringLiteral("课件见 http://school.example/a?b=1 ，电话13800138000或010-62345678，2026年3月5日上课。");
    const QList<DataDetector::Match> found = DataDetector().matches(text);
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].type, DataDetector::Link);
    EXPECT_EQ(found[0].text, QStringLiteral("http://school.example/a?b=1"));
    EXPECT_EQ(found[0].url, QUrl(QStringLiteral("http://school.example/a?b=1")));
    EXPECT_EQ(found[1].type, DataDetector::PhoneNumber);
    EXPECT_EQ(found[1].phoneNumber, QStringLiteral("+8613800138000"));
    EXPECT_EQ(found[1].url, QUrl(QStringLiteral("tel:+8613800138000")));
    EXPECT_EQ(found[2].type, DataDetector::PhoneNumber);
    EXPECT_EQ(found[2].text, QStringLiteral("010-62345678"));
    // The leading 0 of the area code gives way to the country code, so 010 becomes +8610, while
    // the matched text above stays as typed.
    EXPECT_EQ(found[2].phoneNumber, QStringLiteral("+861062345678"));
    EXPECT_EQ(found[3].type, DataDetector::Date);
    EXPECT_EQ(found[3].text, QStringLiteral("2026年3月5日"));
    for (const auto& match : found)
        EXPECT_EQ(text.mid(match.location, match.length), match.text);
}

TEST_F(DataDetectorTest, RangesCountUtf16UnitsAfterCharactersOutsideTheBasicPlane) {
    // Each emoji is two UTF-16 units and four UTF-8 bytes.
    const QString text = QStringLiteral("😀😀 13800138000");
    const QList<DataDetector::Match> found = DataDetector(DataDetector::PhoneNumber).matches(text);
    ASSERT_EQ(found.size(), 1);
    // Two emoji take 2 × 2 = 4 units and the space one more, so the number starts at 5; counting
    // UTF-8 bytes would give 9, counting characters 3.
    EXPECT_EQ(found[0].location, 5);
    EXPECT_EQ(found[0].length, 11);
}

TEST_F(DataDetectorTest, LinksBySchemeAndWww) {
    struct Case {
        QString text;
        QStringList links;
        QString firstUrl;
    };
    const QList<Case> cases = {
        {QStringLiteral("去www.example.com看看"),
         {QStringLiteral("www.example.com")},
         QStringLiteral("http://www.example.com")},
        {QStringLiteral("(see https://a.example/x)."),
         {QStringLiteral("https://a.example/x")},
         QStringLiteral("https://a.example/x")},
        {QStringLiteral("end ftp://files.example/f.zip, then"), {QStringLiteral("ftp://files.example/f.zip")}, {}},
        {QStringLiteral("mail mailto:a@b.example!"), {QStringLiteral("mailto:a@b.example")}, {}},
        {QStringLiteral("two http://a.example http://b.example"),
         {QStringLiteral("http://a.example"), QStringLiteral("http://b.example")},
         {}},
        {QStringLiteral("no link: http:// or www. or awww.example.com"), {}, {}},
        {QStringLiteral("“https://q.example/p”"), {QStringLiteral("https://q.example/p")}, {}},
    };
    for (const Case& c : cases) {
        const QList<DataDetector::Match> found = DataDetector::links(c.text);
        EXPECT_EQ(texts(found), c.links) << c.text.toStdString();
        // An empty firstUrl leaves the URL of that row unchecked. The EXPECT above does not stop
        // the test, so a missing match must be ruled out before found[0] is read.
        if (!c.firstUrl.isEmpty() && !found.isEmpty()) {
            EXPECT_EQ(found[0].url, QUrl(c.firstUrl));
        }
    }
}

TEST_F(DataDetectorTest, PhoneNumbersOfChina) {
    struct Case {
        QString text;
        QStringList numbers;
    };
    // Numbers come out as +86 and digits, without spaces, brackets or the leading 0 of the area
    // code: 0755 8765 4321 gives +8675587654321. Short runs such as 110 and 12345 give no match.
    const QList<Case> cases = {
        {QStringLiteral("手机 +86 138 0013 8000 联系"), {QStringLiteral("+8613800138000")}},
        {QStringLiteral("座机(021)62345678"), {QStringLiteral("+862162345678")}},
        {QStringLiteral("总机 0755 8765 4321。"), {QStringLiteral("+8675587654321")}},
        {QStringLiteral("第1234章 110 不是电话"), {}},
        {QStringLiteral("编号 12345 不是电话"), {}},
        // Digits typed in another form (full width from a Chinese keyboard,
        // Arabic-Indic) are digits all the same.
        {QStringLiteral("手机 １３８００１３８０００ 联系"), {QStringLiteral("+8613800138000")}},
        {QStringLiteral("手机 \u0661\u0663\u0668\u0660\u0660\u0661\u0663\u0668\u0660\u0660\u0660"),
         {QStringLiteral("+8613800138000")}},
    };
    for (const Case& c : cases) {
        QStringList numbers;
        for (const auto& match : DataDetector::phoneNumbers(c.text))
            numbers << match.phoneNumber;
        EXPECT_EQ(numbers, c.numbers) << c.text.toStdString();
    }
}

TEST_F(DataDetectorTest, DatesInTheDocumentedForms) {
    // Must be the zone from SetUp: QDateTime compares instants, so another zone would shift the
    // expected dates.
    const QTimeZone zone("Asia/Shanghai");
    struct Case {
        QString text;
        QString matched;
        QDateTime date;
        bool hasTime;
    };
    // Rows without a year take 2026 from the pinned clock. The words 下午 and 晚上 move the hour past
    // noon, so 下午3点半 is 15:30 and 晚上8:00 is 20:00. Hour 25 in the last row does not exist, so only
    // the date part matches and hasTime stays false.
    const QList<Case> cases = {
        {QStringLiteral("on 2026-03-05 ok"), QStringLiteral("2026-03-05"),
         QDateTime(QDate(2026, 3, 5), QTime(0, 0), zone), false},
        {QStringLiteral("2026/3/5 14:30"), QStringLiteral("2026/3/5 14:30"),
         QDateTime(QDate(2026, 3, 5), QTime(14, 30), zone), true},
        {QStringLiteral("2026.12.31T08:05:09"), QStringLiteral("2026.12.31T08:05:09"),
         QDateTime(QDate(2026, 12, 31), QTime(8, 5, 9), zone), true},
        {QStringLiteral("2025年12月1号"), QStringLiteral("2025年12月1号"),
         QDateTime(QDate(2025, 12, 1), QTime(0, 0), zone), false},
        {QStringLiteral("定在5月20日下午3点半"), QStringLiteral("5月20日下午3点半"),
         QDateTime(QDate(2026, 5, 20), QTime(15, 30), zone), true},
        {QStringLiteral("6月1日 上午9点15分"), QStringLiteral("6月1日 上午9点15分"),
         QDateTime(QDate(2026, 6, 1), QTime(9, 15), zone), true},
        {QStringLiteral("7月2日晚上8:00"), QStringLiteral("7月2日晚上8:00"),
         QDateTime(QDate(2026, 7, 2), QTime(20, 0), zone), true},
        {QStringLiteral("2026-03-05 25:00"), QStringLiteral("2026-03-05"),
         QDateTime(QDate(2026, 3, 5), QTime(0, 0), zone), false},
    };
    for (const Case& c : cases) {
        const QList<DataDetector::Match> found = DataDetector::dates(c.text);
        // Ends the test on a wrong count, because found[0] is read next.
        ASSERT_EQ(found.size(), 1) << c.text.toStdString();
        EXPECT_EQ(found[0].text, c.matched) << c.text.toStdString();
        EXPECT_EQ(found[0].date, c.date) << c.text.toStdString();
        EXPECT_EQ(found[0].hasTime, c.hasTime) << c.text.toStdString();
    }
}

TEST_F(DataDetectorTest, NoDateThatDoesNotExistOrIsNotInTheForms) {
    // 30 February and month 13 do not exist, 3/5 has no year, 2026-1/2 mixes separators, and
    // 12026-01-01 must not yield the date in its tail.
    for (const QString& text : {QStringLiteral("2026-02-30"), QStringLiteral("13月2日"), QStringLiteral("3/5"),
                                QStringLiteral("12026-01-01"), QStringLiteral("2026-1/2"), QStringLiteral("1.2.3.4")})
        EXPECT_TRUE(DataDetector::dates(text).isEmpty()) << text.toStdString();
}

TEST_F(DataDetectorTest, OverlapsGoToTheEarlierMatchAndOnlyAskedTypesCome) {
    // The digits alone would be a phone number, but they lie inside the link that starts at 0, so
    // two matches remain, not three.
    const QString text = QStringLiteral("http://s.example/13800138000 2026-03-05");
    const QList<DataDetector::Match> all = DataDetector().matches(text);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].type, DataDetector::Link);
    EXPECT_EQ(all[1].type, DataDetector::Date);
    const QList<DataDetector::Match> dates = DataDetector(DataDetector::Date).matches(text);
    ASSERT_EQ(dates.size(), 1);
    EXPECT_EQ(dates[0].type, DataDetector::Date);
    EXPECT_TRUE(DataDetector().matches(QString()).isEmpty());
}

}  // namespace
