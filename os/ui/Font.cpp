/*
 * Makes fonts by point size from one system family, resolved from the installed fonts on first use
 * and then kept. systemFont() is the base: the bold and by-name functions call it, the latter with
 * a weight read out of the name. Sizes are stored as pixel sizes, and pointSize() reads them back
 * from there.
 */
#include "os/ui/Font.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>

namespace os {
namespace {

QString chooseSystemFamily(const QStringList& families) {
    // List order is preference order, and the first installed family wins.
    for (const char* candidate : {"Noto Sans CJK SC", "Noto Sans CJK", "DejaVu Sans"}) {
        if (families.contains(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString resolveSystemFamily() {
    const QStringList families = QFontDatabase::families();
    const QString family = chooseSystemFamily(families);
    // Qt 6.4 does not look for emoji in a colour emoji font on its own: the
    // emoji people type would show as boxes.
    const QString emoji = QStringLiteral("Noto Color Emoji");
    // A substitution holds for the family across the whole application, so registering it once
    // here serves the fonts made later.
    if (families.contains(emoji) && !QFont::substitutes(family).contains(emoji))
        QFont::insertSubstitution(family, emoji);
    return family;
}

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::Light: return QFont::Light;
    case FontWeight::Regular: return QFont::Normal;
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold: return QFont::Bold;
    }
    return QFont::Normal;
}

FontWeight weightFromName(const QString& name) {
    const QString lower = name.toLower();
    // Semibold has to be tested before bold, which it contains: "PingFangSC-Semibold" would
    // otherwise come out as Bold.
    if (lower.contains(QLatin1String("semibold")))
        return FontWeight::Semibold;
    if (lower.contains(QLatin1String("medium")))
        return FontWeight::Medium;
    if (lower.contains(QLatin1String("bold")) || lower.contains(QLatin1String("heavy")))
        return FontWeight::Bold;
    if (lower.contains(QLatin1String("light")) || lower.contains(QLatin1String("thin")))
        return FontWeight::Light;
    return FontWeight::Regular;
}

}  // namespace

QString systemFontFamily() {
    // Resolved on the first call, so fonts installed later do not change it. QFontDatabase needs a
    // QGuiApplication, so that call must come after the application object is made.
    static const QString family = resolveSystemFamily();
    return family;
}

QFont systemFont(double pointSize, FontWeight weight) {
    QFont font(systemFontFamily());
    // Qt takes whole pixel sizes above 0: 13.5 becomes 14 and 0.3 becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pointSize))));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont boldSystemFont(double pointSize) { return systemFont(pointSize, FontWeight::Bold); }

QFont fontWithName(const QString& name, double pointSize) {
    QFont font = systemFont(pointSize, weightFromName(name));
    // Installed families keep their own face (a Debian font named outright).
    if (!name.isEmpty() && QFontDatabase::families().contains(name))
        font.setFamily(name);
    return font;
}

double pointSize(const QFont& font) {
    // pixelSize() is -1 for a font set up by point size, hence the fallback. A font asked for at
    // 13.5 reports the rounded 14.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

}  // namespace os
