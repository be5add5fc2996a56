/*
 * Turns the icon font's short name into a QFont, loading the font file when Qt does not know the
 * name yet. The name lives in one process-wide string, and registration adds an alias so that
 * later lookups by file name succeed without loading again.
 */
#include "Controllers/Main/TLTabbarIconFont.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString kDefaultFontName = QStringLiteral("iconfont");

// Built on the first call, so it does not depend on the order of static initialisation.
QString& storedFontName() {
    static QString name;
    return name;
}

// "qrc:/fonts/x.ttf" -> ":/fonts/x.ttf"; local files as they are.
QString pathOfUrl(const QUrl& url) {
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    // A URL with no scheme counts as a plain path. Another scheme, such as http, gives an empty
    // string, which registerFontWithURL turns into false.
    return url.scheme().isEmpty() ? url.path() : QString();
}

}  // namespace

QString TLTabbarIconFont::fontName() {
    const QString& name = storedFontName();
    return name.isEmpty() ? kDefaultFontName : name;
}

void TLTabbarIconFont::setFontName(const QString& fontName) { storedFontName() = fontName; }

bool TLTabbarIconFont::isFontKnown(const QString& name) {
    const QStringList families = QFontDatabase::families();
    if (families.contains(name))
        return true;
    // An alias made by insertSubstitution is not a family of its own. Without this check, a font
    // whose family differs from its file name would be loaded again on every fontWithSize call.
    const QStringList substitutes = QFont::substitutes(name);
    return std::any_of(substitutes.begin(), substitutes.end(),
                       [&](const QString& substitute) { return families.contains(substitute); });
}

// A failed registration is not reported: Qt then substitutes another font, and the next call tries
// again. Sizes are rounded and kept at 1 or more, so 12.5 gives 13 pixels and 0.3 gives 1.
QFont TLTabbarIconFont::fontWithSize(double size) {
    const QString name = fontName();
    if (!isFontKnown(name))
        registerFontWithURL(QUrl(QStringLiteral("qrc:/fonts/%1.ttf").arg(name)));
    QFont font(name);
    // One point is one logical pixel (as os::systemFont does).
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

bool TLTabbarIconFont::registerFontWithURL(const QUrl& url) {
    const QString path = pathOfUrl(url);
    if (path.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    // Screens ask for the font by the file's name, not by the family the
    // file declares.
    const QString alias = QFileInfo(path).completeBaseName();
    // With equal names no alias is needed. Otherwise only the file's first family gets one.
    if (!alias.isEmpty() && alias != families.first())
        QFont::insertSubstitution(alias, families.first());
    return true;
}
