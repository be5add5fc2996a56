#pragma once

#include "os/ui/Image.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The classroom's emoji vocabulary: in message text an emoji is an image
// name in square brackets ("[aha]"); the room also sends short codes that
// the alias table maps to those names.
namespace LumbrixEmoji {

// The names the emoji panel offers, in panel order.
const QStringList& panelNames();
// The picture of a flower gift.
inline QString flowerName() { return QStringLiteral("rose"); }
// Short codes and their replacements, in the order they are applied.
const QList<QPair<QString, QString>>& aliasTable();
// The alias table as the list pages keep it (code to image code).
QHash<QString, QString> expressionDict();
// Every alias of the table replaced in `text`.
QString replacingAliases(const QString& text);

// Where a picture is looked up: the emoji set only, or the emoji set and
// then the classroom's own pictures.
enum class ImageSet { Emoji, Classroom };
// The picture an emoji name from message text stands for; null for a name
// that is no picture of `set` (names with "/" or ".." never are).
os::Image image(const QString& name, ImageSet set);

}  // namespace LumbrixEmoji
