#pragma once

#include "ChatKit/QVMessage.h"
#include "os/ui/Geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace bubbletest {

inline const QDateTime kSentAt = QDateTime::fromSecsSinceEpoch(1'766'000'000, Qt::UTC);

// The size of `text` wrapped at `width` in `font`, measured here with Qt's
// own layout: lines `lineSpacing` apart, each as tall as its ascent,
// descent and leading, the whole rounded up to points.
inline os::Size measured(const QString& text, const QFont& font, double width, double lineSpacing = 0) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0, used = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.ascent() + line.descent() + std::max(0.0, double(line.leading()));
        used = std::max(used, double(line.naturalTextWidth()));
        ++lines;
    }
    layout.endLayout();
    height += lineSpacing * std::max(0, lines - 1);
    return {std::ceil(std::min(used, width)), std::ceil(height)};
}

// A record of a kind the kit does not know.
class UnknownKindMessage : public QVMessage {
public:
    explicit UnknownKindMessage(qint64 kind) : m_kind(kind) {}
    QVMessageMediaType messageMediaType() const override { return QVMessageMediaType(m_kind); }

private:
    qint64 m_kind;
};

inline QVMessagePtr received(QVMessagePtr message) {
    message->setBubbleMessageType(QVBubbleMessageTypeReceiving);
    return message;
}

inline os::Image solid(const QColor& color, int width, int height) {
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(color);
    return os::Image(pixels);
}

}  // namespace bubbletest
