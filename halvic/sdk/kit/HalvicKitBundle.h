#pragma once

#include <QHash>
#include <QImage>
#include <QString>

// The kit's resources, compiled in as the Qt resource folder "HalvicKit.bundle"
// (images by their "@2x" names, the emoticon tables, the strings table) with
// the drawing tools' pointer images beside it. Any thread.
namespace hvkit::bundle {

// ":/HalvicKit.bundle"
QString path();
// The bundle's image `name` (with its "@2x" suffix) of type "png"; a null
// image when the bundle has none.
QImage image(const QString& name);
// The bundle's image `name` drawn at two pixels a point (its "@2x" form).
QImage pointImage(const QString& name);
// An image of the main bundle beside the kit ("mouse.png", "movehandle_n.png").
QImage mainBundleImage(const QString& fileName);
// The dictionary "text2key" or "text2file"; empty when the table is missing
// or is not a dictionary of texts.
QHash<QString, QString> plist(const QString& name);
// The text of "Localizable" for the Chinese `key`; the key itself when the
// table has no translation (or an empty one).
QString localized(const QString& key);

}  // namespace hvkit::bundle
