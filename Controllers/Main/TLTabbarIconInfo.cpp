/*
 * Builds the plain record describing one glyph, either directly or through a factory that returns
 * a new shared object on each call.
 */
#include "Controllers/Main/TLTabbarIconInfo.h"

TLTabbarIconInfo::TLTabbarIconInfo(const QString& text, long size, const QColor& color)
    : text(text), size(size), color(color) {}

std::shared_ptr<TLTabbarIconInfo> TLTabbarIconInfo::iconInfoWithText(const QString& text, long size,
                                                                     const QColor& color) {
    return std::make_shared<TLTabbarIconInfo>(text, size, color);
}
