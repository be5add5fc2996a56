#pragma once

#include <QFont>
#include <QString>
#include <QUrl>

// The icon font of the tab bars and other icon glyphs: a font known by a
// short name ("iconfont" unless the start-up sets another). Its file is
// compiled in as ":/fonts/<name>.ttf" and registered on first use.
// Main thread only.
class TLTabbarIconFont {
public:
    TLTabbarIconFont() = delete;

    static QString fontName();
    // An empty name goes back to "iconfont".
    static void setFontName(const QString& fontName);

    // The icon font at `size` points. A name the system does not know yet is
    // first registered from the built-in "<name>.ttf".
    static QFont fontWithSize(double size);

    // Loads the font file at `url` (a local file or a "qrc:" resource) and
    // makes it known for this process under its own family and under the
    // file's base name. False when the file is missing or not a font.
    static bool registerFontWithURL(const QUrl& url);

    // Whether `name` resolves to an installed or registered family.
    static bool isFontKnown(const QString& name);
};
