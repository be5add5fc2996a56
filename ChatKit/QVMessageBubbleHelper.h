#pragma once

#include "os/foundation/MemoryCache.h"
#include "os/ui/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace os {
class DataDetector;
}

// Turns message texts into attributed texts whose web addresses, phone
// numbers and dates stand out in the link colour; addresses and numbers
// also carry a link (a "tel:" link for a number), dates only the colour.
// Each text is converted once and kept in a memory cache (the least used
// conversions go first when it is full), and so is each size a bubble's
// text is measured at. One per process, made on first use from any thread;
// converting and measuring run on the main thread.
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

    // The size `text` takes in `font` wrapped at `width` (0: one line),
    // its lines `lineSpacing` apart, rounded up as a label measures it. The
    // findings' marks change colours only, so the plain text is measured.
    // Kept per text, font, width and spacing: another text or width (a
    // message edited, the screen turned) is measured afresh.
    os::Size measuredSize(const QString& text, const QFont& font, double width, double lineSpacing = 0);
    // How many texts were laid out to measure them (tests read it).
    quint64 measureCount() const { return m_measures; }

    // Conversions held now (tests and the benchmark read and drop them);
    // dropping them drops the measured sizes too.
    qsizetype cachedCount() const { return m_cache.count(); }
    bool isCached(const QString& text) const { return m_cache.contains(text); }
    void purgeCache() {
        m_cache.clear();
        m_sizes.clear();
        ++m_generation;
    }
    // Counts the purges: what was measured or converted before a purge (and
    // kept elsewhere, say with a record) is made again.
    quint64 measureGeneration() const { return m_generation; }

    struct MeasureKey {
        QString text;
        QFont font;
        double width = 0;
        double lineSpacing = 0;
        friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
    };

private:
    QVMessageBubbleHelper();

    os::MemoryCache<QString, os::AttributedString> m_cache;
    os::MemoryCache<MeasureKey, os::Size> m_sizes;
    quint64 m_measures = 0;
    quint64 m_generation = 0;
};

size_t qHash(const QVMessageBubbleHelper::MeasureKey& key, size_t seed = 0);
