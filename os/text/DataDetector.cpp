/*
 * Finds links, phone numbers and dates in a text and returns them as UTF-16 ranges with their
 * parsed values. Each kind has its own search behind a cheap test that skips the costly work when
 * nothing could match. The combined search runs the kinds chosen by the type flags, sorts their
 * results by position and drops a match that overlaps one already kept. Dates are placed in os's
 * time zone and phone numbers are read with China as the default region.
 */
#include "os/text/DataDetector.h"

#include "os/foundation/Locale.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <QRegularExpression>

#include <algorithm>

namespace os {
namespace {

// What ends a link: spaces and controls, quotes and brackets, full-width
// punctuation, CJK text.
const QString kLinkBody = QStringLiteral(
    "[^\\s\\x{0000}-\\x{001F}<>\"'`()\\[\\]{}\\x{2018}-\\x{201F}\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}"
    "\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]");

const QRegularExpression& linkPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9.+\\-])(?:[A-Za-z][A-Za-z0-9+.\\-]*://|mailto:|tel:|www\\.)") + kLinkBody + "+",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Holds the same starts as linkPattern(), anchored, so that linkMatch() can measure the start
// alone. The two lists must change together.
const QRegularExpression& linkPrefix() {
    static const QRegularExpression pattern(QStringLiteral("^(?:[A-Za-z][A-Za-z0-9+.\\-]*://|mailto:|tel:|www\\.)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The times that may follow a date: H:mm[:ss] for every form; in the
// Chinese forms also H点, H点m分, H点半, and a part of the day before them.
const QString kClockTime = QStringLiteral("(?<hour>\\d{1,2})[:：](?<minute>\\d{2})(?:[:：](?<second>\\d{2}))?(?!\\d)");
// Group names must be unique within one pattern, so the 点 form uses hourcn and minutecn beside
// hour and minute. timeOf() relies on these names.
const QString kChineseTime = QStringLiteral(
    "(?<period>上午|下午|晚上)?\\s*(?:(?<hour>\\d{1,2})[:：](?<minute>\\d{2})(?:[:：](?<second>\\d{2}))?(?!\\d)"
    "|(?<hourcn>\\d{1,2})点(?:(?<minutecn>\\d{1,2})分|(?<half>半))?)");

const QRegularExpression& numericDate() {
    // The back reference demands the same separator twice, so "2024-5/6" is no date. The closing
    // lookahead turns down "2024.1.2.3", where the day is followed by a dot and another digit.
    static const QRegularExpression pattern(
        QStringLiteral("(?<!\\d)(?<year>\\d{4})(?<sep>[-/.])(?<month>\\d{1,2})\\k<sep>(?<day>\\d{1,2})(?![\\d.]\\d)") +
        QStringLiteral("(?<time>(?:\\s+|T)") + kClockTime + ")?");
    return pattern;
}

const QRegularExpression& chineseDate() {
    static const QRegularExpression pattern(
        QStringLiteral("(?<!\\d)(?:(?<year>\\d{4})年)?(?<month>\\d{1,2})月(?<day>\\d{1,2})[日号]") +
        QStringLiteral("(?<time>\\s*") + kChineseTime + ")?");
    return pattern;
}

DataDetector::Match linkMatch(const QRegularExpressionMatch& found) {
    QString text = found.captured(0);
    while (!text.isEmpty() && QStringLiteral(".,;:!?").contains(text.back()))
        text.chop(1);
    const qsizetype prefix = linkPrefix().match(text).capturedLength();
    if (prefix == 0 || text.size() <= prefix)
        return {};
    DataDetector::Match match;
    match.type = DataDetector::Link;
    match.location = found.capturedStart(0);
    match.length = text.size();
    match.text = text;
    // The scheme is added to the URL only; the text and length still describe what was written.
    match.url = text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
                    ? QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode)
                    : QUrl(text, QUrl::TolerantMode);
    if (!match.url.isValid())
        return {};
    return match;
}

int number(const QRegularExpressionMatch& found, const QString& name) { return found.captured(name).toInt(); }

// The time of a date match, when it names one that exists.
std::optional<QTime> timeOf(const QRegularExpressionMatch& found) {
    if (found.capturedLength(QStringLiteral("time")) == 0)
        return std::nullopt;
    // The two hour groups sit in alternative branches, so at most one is filled. A time in a
    // numeric date always fills the first.
    const bool clock = found.capturedLength(QStringLiteral("hour")) > 0;
    int hour = number(found, clock ? QStringLiteral("hour") : QStringLiteral("hourcn"));
    // In "3点" the minute group is empty and converts to 0.
    const int minute =
        clock ? number(found, QStringLiteral("minute"))
              : (found.capturedLength(QStringLiteral("half")) ? 30 : number(found, QStringLiteral("minutecn")));
    const int second = clock ? number(found, QStringLiteral("second")) : 0;
    const QString period = found.captured(QStringLiteral("period"));
    // For "下午3点半" the hour 3 becomes 15 and the minute is 30, giving 15:30. An hour of 12 is left
    // alone, so "下午12点" stays noon. Numeric dates have no such group and yield an empty period.
    if ((period == QStringLiteral("下午") || period == QStringLiteral("晚上")) && hour < 12)
        hour += 12;
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The year on os's wall clock, for dates that name none.
int currentYear() { return locale::wallDateTime().toTimeZone(locale::timeZone()).date().year(); }

void addDates(const QRegularExpression& pattern, const QString& text, QList<DataDetector::Match>& out) {
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch found = it.next();
        const int year =
            found.capturedLength(QStringLiteral("year")) ? number(found, QStringLiteral("year")) : currentYear();
        // The patterns check digits, not calendars: "2024-13-40" matches and is dropped here.
        const QDate date(year, number(found, QStringLiteral("month")), number(found, QStringLiteral("day")));
        if (!date.isValid())
            continue;
        const std::optional<QTime> time = timeOf(found);
        DataDetector::Match match;
        match.type = DataDetector::Date;
        match.location = found.capturedStart(0);
        // A time that was matched but cannot exist is cut from the range: "2024-05-06 25:10" keeps
        // just the 10 characters of the date. The group's start is -1 when no time was matched at
        // all.
        const qsizetype end = time ? found.capturedEnd(0)
                              : found.capturedStart(QStringLiteral("time")) >= 0
                                  ? found.capturedStart(QStringLiteral("time"))
                                  : found.capturedEnd(0);
        match.length = end - match.location;
        match.text = text.mid(match.location, match.length);
        // Without a time the date stands at midnight, and hasTime tells that apart from a written
        // 00:00.
        match.date = QDateTime(date, time.value_or(QTime(0, 0)), locale::timeZone());
        match.hasTime = time.has_value();
        out.append(match);
    }
}

// Lower values win when two matches start at the same place, so a phone number is preferred to a
// date there.
int priority(DataDetector::Type type) {
    switch (type) {
    case DataDetector::Link:
        return 0;
    case DataDetector::PhoneNumber:
        return 1;
    default:
        return 2;
    }
}

// Cheap looks before the costly searches: most chat texts hold no number,
// no scheme and no "www.".
qsizetype digitCount(const QString& text) {
    // Counting ASCII digits is enough for the date patterns, whose \d covers no others because
    // they do not ask for Unicode properties.
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The most digits in one run of digits and the separators numbers are
// written with. No valid number has fewer than five (a national number of
// China has seven or more; one of elsewhere needs its country code).
int longestNumberRun(const QString& text) {
    // Separators neither count nor reset the run: "010-1234 5678" reaches 11, while "12 ab 345"
    // reaches only 3.
    int longest = 0;
    int run = 0;
    for (QChar c : text) {
        // Any decimal digit: a Chinese keyboard types full-width ones, and
        // the number matcher reads them all.
        if (c.isDigit())
            longest = std::max(longest, ++run);
        else if (!QStringView(u" -.()+/\u00A0\uFF0D\uFF08\uFF09").contains(c))
            run = 0;
    }
    return longest;
}

}  // namespace

DataDetector::DataDetector(Types types) : m_types(types) {}

QList<DataDetector::Match> DataDetector::links(const QString& text) {
    QList<Match> out;
    if (!text.contains(u':') && !text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        return out;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        Match match = linkMatch(it.next());
        if (match.length > 0)
            out.append(match);
    }
    return out;
}

QList<DataDetector::Match> DataDetector::phoneNumbers(const QString& text) {
    using i18n::phonenumbers::PhoneNumberMatch;
    using i18n::phonenumbers::PhoneNumberMatcher;
    using i18n::phonenumbers::PhoneNumberUtil;
    QList<Match> out;
    if (longestNumberRun(text) < 5)
        return out;
    const QByteArray utf8 = text.toUtf8();
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    // "CN" is the region assumed for numbers written without a country code, and VALID drops
    // candidates that do not fit their region's numbering rules.
    PhoneNumberMatcher matcher(util, utf8.toStdString(), "CN", PhoneNumberMatcher::VALID, 65535);
    PhoneNumberMatch found;
    while (matcher.HasNext()) {
        if (!matcher.Next(&found))
            break;
        // The matcher counts in UTF-8 bytes; ranges here are UTF-16 units.
        const int startByte = found.start();
        const int endByte = found.end();
        Match match;
        match.type = PhoneNumber;
        // Decoding the bytes before the match and taking the length gives its UTF-16 position:
        // after "电话" the number starts at byte 6 but at unit 2.
        match.location = QString::fromUtf8(utf8.constData(), startByte).size();
        match.text = QString::fromUtf8(utf8.constData() + startByte, endByte - startByte);
        match.length = match.text.size();
        std::string e164;
        // E.164 is a plus sign and digits without separators, so differently written forms of a
        // number come out alike and fit a tel: URL as they are.
        util.Format(found.number(), PhoneNumberUtil::E164, &e164);
        match.phoneNumber = QString::fromStdString(e164);
        match.url = QUrl(QStringLiteral("tel:") + match.phoneNumber);
        out.append(match);
    }
    return out;
}

QList<DataDetector::Match> DataDetector::dates(const QString& text) {
    QList<Match> out;
    // Every form holds at least a month and a day, and a "月" or a separator.
    if (digitCount(text) < 2)
        return out;
    if (text.contains(u'-') || text.contains(u'/') || text.contains(u'.'))
        addDates(numericDate(), text, out);
    if (text.contains(u'月'))
        addDates(chineseDate(), text, out);
    // A text can hold both forms, and the second search appends after the first, so their results
    // have to be merged by position.
    std::sort(out.begin(), out.end(), [](const Match& a, const Match& b) { return a.location < b.location; });
    return out;
}

QList<DataDetector::Match> DataDetector::matches(const QString& text) const {
    QList<Match> all;
    if (m_types & Link)
        all += links(text);
    if (m_types & PhoneNumber)
        all += phoneNumbers(text);
    if (m_types & Date)
        all += dates(text);
    std::stable_sort(all.begin(), all.end(), [](const Match& a, const Match& b) {
        return a.location != b.location ? a.location < b.location : priority(a.type) < priority(b.type);
    });
    QList<Match> kept;
    // After the sort, starts never go back, so the end of the last kept match is enough to detect
    // an overlap. In "tel:01012345678" the link covers 0 to 15, and the number found at 4 is
    // dropped. A match starting exactly at the end is kept.
    qsizetype end = 0;
    for (const Match& match : all) {
        if (match.location < end)
            continue;
        kept.append(match);
        end = match.location + match.length;
    }
    return kept;
}

}  // namespace os
