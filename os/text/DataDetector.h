#pragma once

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QString>
#include <QUrl>

namespace os {

// Finds links, phone numbers and dates in a text, as the phone's data
// detector does for labels and text views. Ranges are in the text's UTF-16
// units (QString positions), matches come in text order and never overlap
// (an earlier match wins; at one position a link before a phone number
// before a date).
//
// Links: an address with a scheme ("http://", "https://", "ftp://",
// "mailto:", "tel:" and any other "scheme://") or one starting "www."
// (given "http://"); it runs to the first space, control character, CJK
// character, full-width punctuation, quote or bracket, and loses trailing
// ".,;:!?". A link needs something after its scheme or "www.".
//
// Phone numbers: libphonenumber's PhoneNumberMatcher with region "CN" and
// its default (valid numbers) leniency: mobiles ("13800138000",
// "+86 138 0013 8000") and landlines with their area code ("010-12345678").
// The number comes as a "tel:" address of its E.164 form.
//
// Dates (the documented forms; nothing else is read as a date):
//   numeric    yyyy-M-d, yyyy/M/d, yyyy.M.d
//   Chinese    yyyy年M月d日, M月d日 (the current year on os's wall clock), "号" for "日"
//   each optionally followed (after spaces, or "T" for the numeric forms)
//   by a time H:mm or H:mm:ss, or in the Chinese forms by H点, H点m分,
//   H点半, with an optional 上午/下午/晚上 before the hour (下午 and 晚上
//   add 12 to hours below 12).
// A date that does not exist (2026-2-30) is not a match; a time that does
// not exist (25:00) is left out of the match. The date is in os's time zone
// (os::locale::timeZone()), at midnight without a time.
class DataDetector {
public:
    enum Type { Link = 0x1, PhoneNumber = 0x2, Date = 0x4, All = Link | PhoneNumber | Date };
    Q_DECLARE_FLAGS(Types, Type)

    struct Match {
        Type type = Link;
        qsizetype location = 0;
        qsizetype length = 0;
        // The matched text as it stands.
        QString text;
        // Links and phone numbers: the address the text leads to.
        QUrl url;
        // Phone numbers: the E.164 form ("+8613800138000").
        QString phoneNumber;
        // Dates: the moment named (at 00:00 when no time is given).
        QDateTime date;
        bool hasTime = false;
    };

    explicit DataDetector(Types types = All);

    Types types() const { return m_types; }
    QList<Match> matches(const QString& text) const;

    // Each kind alone, before the overlap rule (for callers that need only one).
    static QList<Match> links(const QString& text);
    static QList<Match> phoneNumbers(const QString& text);
    static QList<Match> dates(const QString& text);

private:
    Types m_types;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataDetector::Types)

}  // namespace os
