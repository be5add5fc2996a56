// What the document view's tests share: the real page player wrapped to
// write down the calls it gets, JPEG pages of plain colour areas, and the
// pixel readers.
#pragma once

#include "halvic/sdk/live/doc/PageDrawingView.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QStringList>

#include <memory>

namespace doctest {

// The calls the wrapped players got, in order: "SetRenderRect x y w h"
// (numbers to one decimal), "Render", "OpenFile path", "OpenFile memory
// <bytes>" (with " with <bytes>" of an animation description), "GotoAnimation step animate", "OnTimer", "SetBackgroundColor r g
// b", "SetSink", "FreeRender", "Destroy".
struct PlayerLog {
    QStringList calls;
    // The calls that start with `prefix`.
    QStringList with(const QString& prefix) const;
    void clear() { calls.clear(); }
};

// A factory of real page players that write to `log`.
SwfPlayerFactory recordingFactory(std::shared_ptr<PlayerLog> log);

// A step of stroke `id` (4 units wide, red) through the points.
std::shared_ptr<HVPAnnoFreePenEx> strokeStep(qint64 id, quint8 stepType, QList<QPointF> points);

// A JPEG page of width x height pixels: the left half red, the right half blue.
QByteArray twoColourJpeg(int width, int height);
QColor pixel(const QImage& image, int x, int y);
// Within 24 of each component (JPEG's rounding at plain areas).
bool near(const QColor& a, const QColor& b);

}  // namespace doctest
