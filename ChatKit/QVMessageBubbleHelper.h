#pragma once

#include "os/foundation/MemoryCache.h"
#include "os/ui/AttributedString.h"

#include <QColor>
#include <QString>

namespace os {
class DataDetector;
}

// Turns message texts into attributed texts whose web addresses, phone
// numbers and dates stand out in the link colour; addresses and numbers
// also carry a link (a "tel:" link for a number), dates only the colour.
// Each text is converted once and kept in a memory cache (the least used
// conversions go first when it is full). One per process, made on first
// use from any thread; converting runs on the main thread.
class QVMessageBubbleHelper {
public:
    static QVMessageBubbleHelper& sharedMessageBubbleHelper();

    // Red 0.185, green 0.583, blue 1.0.
    static QColor detectedColor();

    // The text with its findings marked; an empty text gives an empty string.
    os::AttributedString bubbleAttributtedStringWithText(const QString& text);

    // Adds `attributes` to every range of `text` that `detector` finds in
    // `attributedString`; a link finding also gets its address as link, a
    // phone number "tel:" with its number.
    void setDataDetectorsAttributedAttributedString(os::AttributedString& attributedString, const QString& text,
                                                    const os::DataDetector& detector,
                                                    const os::TextAttributes& attributes);

    // Conversions held now (tests and the benchmark read and drop them).
    qsizetype cachedCount() const { return m_cache.count(); }
    bool isCached(const QString& text) const { return m_cache.contains(text); }
    void purgeCache() { m_cache.clear(); }

private:
    QVMessageBubbleHelper();

    os::MemoryCache<QString, os::AttributedString> m_cache;
};
