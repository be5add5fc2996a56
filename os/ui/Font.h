#pragma once

#include <QFont>
#include <QString>

namespace os {

enum class FontWeight { Light, Regular, Medium, Semibold, Bold };

// Fonts by point size. The system font is the installed sans-serif that
// covers Chinese (Noto Sans CJK, else DejaVu Sans); named platform fonts
// ("PingFangSC-Regular", "PingFangSC-Medium", "Helvetica-Bold", ...) map to
// the installed family with the weight their name says. Point sizes are
// set as pixel sizes: one point is one logical pixel.
QFont systemFont(double pointSize, FontWeight weight = FontWeight::Regular);
QFont boldSystemFont(double pointSize);
// A font by its platform name; an unknown name gives the system font of
// that size with the weight read from the name's suffix.
QFont fontWithName(const QString& name, double pointSize);
// The point size a font was made with.
double pointSize(const QFont& font);
// The family name the system font resolves to (for tests and the gallery).
QString systemFontFamily();

}  // namespace os
