/*
 * Builds resource paths under one bundle prefix and loads images and flat JSON text tables. Both
 * table loads share one reader that answers failure with an empty table, so callers see a missing
 * file and an empty one alike.
 */
#include "halvic/sdk/kit/HalvicKitBundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace hvkit::bundle {

namespace {

QHash<QString, QString> readTextTable(const QString& file)
{
    QFile in(file);
    QHash<QString, QString> table;
    if (!in.open(QIODevice::ReadOnly))
        return table;
    // Malformed JSON or a top-level array gives an empty object here, so the loop adds nothing.
    const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

}  // namespace

QString path() { return QStringLiteral(":/HalvicKit.bundle"); }

QImage image(const QString& name) { return QImage(path() + QLatin1Char('/') + name + QStringLiteral(".png")); }

QImage pointImage(const QString& name)
{
    QImage picture = image(name);
    picture.setDevicePixelRatio(2);
    return picture;
}

QImage mainBundleImage(const QString& fileName) { return QImage(QStringLiteral(":/") + fileName); }

QHash<QString, QString> plist(const QString& name)
{
    return readTextTable(path() + QLatin1Char('/') + name + QStringLiteral(".json"));
}

QString localized(const QString& key)
{
    // Read once, on the first call; later lookups only read the table.
    static const QHash<QString, QString> table = readTextTable(path() + QStringLiteral("/Localizable.json"));
    const QString text = table.value(key);
    return text.isEmpty() ? key : text;
}

}  // namespace hvkit::bundle
