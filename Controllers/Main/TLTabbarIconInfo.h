#pragma once

#include <QColor>
#include <QString>

#include <memory>

// One icon glyph of the icon font: the glyph's text, its size in points and
// its colour.
class TLTabbarIconInfo {
public:
    TLTabbarIconInfo() = default;
    TLTabbarIconInfo(const QString& text, long size, const QColor& color);
    static std::shared_ptr<TLTabbarIconInfo> iconInfoWithText(const QString& text, long size, const QColor& color);

    QString text;
    long size = 0;
    QColor color;
};
