/*
 * Marks and measures message texts behind two bounded caches. Converting and measuring take the
 * same path: an empty text returns at once, a kept result is handed back, and otherwise the work
 * is done and stored for the next call. Neither needs the other, since sizes are taken from the
 * plain text.
 */
#include "ChatKit/QVMessageBubbleHelper.h"

#include "os/text/DataDetector.h"

namespace {

// Enough for the texts of several long conversations.
constexpr qsizetype kCachedTexts = 10000;

}  // namespace

QVMessageBubbleHelper& QVMessageBubbleHelper::sharedMessageBubbleHelper() {
    static QVMessageBubbleHelper helper;
    return helper;
}

QVMessageBubbleHelper::QVMessageBubbleHelper() : m_cache(kCachedTexts), m_sizes(kCachedTexts) {}

size_t qHash(const QVMessageBubbleHelper::MeasureKey& key, size_t seed) {
    // Only the font's sizes go into the hash, so two families of one size share a value; the
    // defaulted operator== compares the whole QFont and keeps them apart.
    return qHashMulti(seed, key.text, key.width, key.lineSpacing, key.font.pointSizeF(), key.font.pixelSize());
}

os::Size QVMessageBubbleHelper::measuredSize(const QString& text, const QFont& font, double width,
                                             double lineSpacing) {
    if (text.isEmpty())
        return {0, 0};
    MeasureKey key{text, font, width, lineSpacing};
    if (std::optional<os::Size> cached = m_sizes.value(key))
        return *cached;
    os::AttributedString::DrawingDefaults defaults;
    defaults.font = font;
    defaults.lineSpacing = lineSpacing;
    const os::Rect used = os::AttributedString(text).boundingRect({width, 0}, defaults);
    ++m_measures;
    m_sizes.insert(std::move(key), used.size);
    return used.size;
}

QColor QVMessageBubbleHelper::detectedColor() { return QColor::fromRgbF(0.185f, 0.583f, 1.0f); }

os::AttributedString QVMessageBubbleHelper::bubbleAttributtedStringWithText(const QString& text) {
    if (text.isEmpty())
        return {};
    if (std::optional<os::AttributedString> cached = m_cache.value(text))
        return *cached;
    os::AttributedString string(text);
    static const os::DataDetector detector(os::DataDetector::All);
    os::TextAttributes colour;
    colour.foregroundColor = detectedColor();
    setDataDetectorsAttributedAttributedString(string, text, detector, colour);
    // Stored after the marking, so the kept copy has its colours and links. The key is the text
    // alone: a changed detectedColor() would not reach entries already held.
    m_cache.insert(text, string);
    return string;
}

void QVMessageBubbleHelper::setDataDetectorsAttributedAttributedString(os::AttributedString& attributedString,
                                                                       const QString& text,
                                                                       const os::DataDetector& detector,
                                                                       const os::TextAttributes& attributes) {
    for (const os::DataDetector::Match& match : detector.matches(text)) {
        // A fresh copy per finding; otherwise the link of one address would carry over to a date
        // found after it.
        os::TextAttributes marked = attributes;
        // Addresses and numbers lead somewhere; a date is only shown.
        if (match.type != os::DataDetector::Date && match.url.isValid())
            marked.link = match.url;
        attributedString.addAttributes(marked, {int(match.location), int(match.length)});
    }
}
