#include "ChatKit/QVMessageBubbleHelper.h"

#include "os/text/DataDetector.h"

namespace {

// Enough for the texts of several long conversations.
constexpr qsizetype kCachedTexts = 10000;

// Fewer digits than any phone number has, with its country code or not.
constexpr int kFewestPhoneDigits = 5;

// The kinds of finding a text can hold at all: most chat texts hold none
// and skip the detector (the phone number matcher costs the most). An
// address needs a scheme's colon or "www.", a date a digit and one of the
// separators of the detector's date forms ("-", "/", ".", "月"), and a
// phone number several digits with no letter between them (the matcher's
// numbers are digits with punctuation and spaces only).
os::DataDetector::Types possibleFindings(const QString& text) {
    bool digit = false, colon = false, phoneDigits = false, dateSeparator = false;
    int run = 0;  // digits since the last letter
    for (const QChar c : text) {
        if (c.isDigit()) {
            digit = true;
            phoneDigits = phoneDigits || ++run >= kFewestPhoneDigits;
        } else if (c.isLetter()) {
            run = 0;
        } else if (c == QLatin1Char(':')) {
            colon = true;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char('.')) {
            dateSeparator = true;
        }
        if (c == QChar(u'月'))
            dateSeparator = true;
    }
    os::DataDetector::Types types;
    if (colon || text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        types |= os::DataDetector::Link;
    if (digit && dateSeparator)
        types |= os::DataDetector::Date;
    if (phoneDigits)
        types |= os::DataDetector::PhoneNumber;
    return types;
}

}  // namespace

QVMessageBubbleHelper& QVMessageBubbleHelper::sharedMessageBubbleHelper() {
    static QVMessageBubbleHelper helper;
    return helper;
}

QVMessageBubbleHelper::QVMessageBubbleHelper() : m_cache(kCachedTexts) {}

QColor QVMessageBubbleHelper::detectedColor() { return QColor::fromRgbF(0.185f, 0.583f, 1.0f); }

os::AttributedString QVMessageBubbleHelper::bubbleAttributtedStringWithText(const QString& text) {
    if (text.isEmpty())
        return {};
    if (std::optional<os::AttributedString> cached = m_cache.value(text))
        return *cached;
    os::AttributedString string(text);
    if (const os::DataDetector::Types types = possibleFindings(text)) {
        os::TextAttributes colour;
        colour.foregroundColor = detectedColor();
        setDataDetectorsAttributedAttributedString(string, text, os::DataDetector(types), colour);
    }
    m_cache.insert(text, string);
    return string;
}

void QVMessageBubbleHelper::setDataDetectorsAttributedAttributedString(os::AttributedString& attributedString,
                                                                       const QString& text,
                                                                       const os::DataDetector& detector,
                                                                       const os::TextAttributes& attributes) {
    for (const os::DataDetector::Match& match : detector.matches(text)) {
        os::TextAttributes marked = attributes;
        // Addresses and numbers lead somewhere; a date is only shown.
        if (match.type != os::DataDetector::Date && match.url.isValid())
            marked.link = match.url;
        attributedString.addAttributes(marked, {int(match.location), int(match.length)});
    }
}
