#include "ChatKit/QVMessageBubbleHelper.h"

#include "os/text/DataDetector.h"

namespace {

// Enough for the texts of several long conversations.
constexpr qsizetype kCachedTexts = 10000;

// The kinds of finding a text can hold at all: most chat texts hold none
// and skip the detector (the phone number matcher costs the most). An
// address needs a scheme's colon or "www.", a date a digit, a phone number
// several digits.
os::DataDetector::Types possibleFindings(const QString& text) {
    int digits = 0;
    bool colon = false;
    for (const QChar c : text) {
        if (c.isDigit())
            ++digits;
        else if (c == QLatin1Char(':'))
            colon = true;
    }
    os::DataDetector::Types types;
    if (colon || text.contains(QLatin1String("www."), Qt::CaseInsensitive))
        types |= os::DataDetector::Link;
    if (digits > 0)
        types |= os::DataDetector::Date;
    if (digits >= 3)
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
