/*
 * Turns the bracketed names and short codes of chat text into pictures. Codes are rewritten to
 * names first, and a name without its brackets then goes to image(), which checks it before it
 * becomes part of a resource path. The tables are function-local statics, built on first use and
 * handed out by reference.
 */
#include "LumbrixClassroom/LumbrixEmoji.h"

#include <QSet>

namespace LumbrixEmoji {

const QStringList& panelNames() {
    static const QStringList names{QStringLiteral("aha"),  QStringLiteral("hard"),    QStringLiteral("good"),
                                   QStringLiteral("love"), QStringLiteral("flower"),  QStringLiteral("cool"),
                                   QStringLiteral("why"),  QStringLiteral("pitiful"), QStringLiteral("amaz"),
                                   QStringLiteral("bye")};
    return names;
}

const QList<QPair<QString, QString>>& aliasTable() {
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("[fd]"), QStringLiteral("[hard]")},   {QStringLiteral("[lg]"), QStringLiteral("[aha]")},
        {QStringLiteral("[qu]"), QStringLiteral("[why]")},    {QStringLiteral("[fl]"), QStringLiteral("[rose]")},
        {QStringLiteral("[kl]"), QStringLiteral("[pitiful]")}, {QStringLiteral("[jy]"), QStringLiteral("[amaz]")},
        {QStringLiteral("[gz]"), QStringLiteral("[good]")},   {QStringLiteral("[hx]"), QStringLiteral("[cool]")},
        {QStringLiteral("[tx]"), QStringLiteral("[love]")},   {QStringLiteral("[ag]"), QStringLiteral("[bye]")},
        {QStringLiteral("[S_FLOWER]"), QStringLiteral("[rose]")},
    };
    return table;
}

// Keyed by code because replacements repeat: "[fl]" and "[S_FLOWER]" both give "[rose]". The hash
// does not keep the table's order.
QHash<QString, QString> expressionDict() {
    QHash<QString, QString> dict;
    for (const auto& [code, replacement] : aliasTable())
        dict.insert(code, replacement);
    return dict;
}

// Runs one case-sensitive pass over the text per table row. No replacement contains a code, so a
// later pass leaves earlier results alone: "[fd][lg]" becomes "[hard][aha]".
QString replacingAliases(const QString& text) {
    QString replaced = text;
    for (const auto& [code, replacement] : aliasTable())
        replaced.replace(code, replacement);
    return replaced;
}

namespace {

// The classroom's own pictures: the only other names message text may reach.
const QSet<QString>& classroomNames() {
    static const QSet<QString> names{
        QStringLiteral("vote"),          QStringLiteral("notification"),       QStringLiteral("broadcast"),
        QStringLiteral("rcircle"),       QStringLiteral("corner_emo"),         QStringLiteral("giveFlower"),
        QStringLiteral("expression"),    QStringLiteral("下载-默认"),           QStringLiteral("inLottery"),
        QStringLiteral("lottery"),       QStringLiteral("icon_pop up_warning"), QStringLiteral("pause"),
        QStringLiteral("play"),          QStringLiteral("goback"),             QStringLiteral("ico_scroller"),
        QStringLiteral("close_button"),  QStringLiteral("icon_operation_01"),  QStringLiteral("icon_operation_03"),
        QStringLiteral("icon_operation_05"), QStringLiteral("icon_operation_07"), QStringLiteral("icon_operation_08"),
    };
    return names;
}

// Keeps a name from pointing outside its picture folder. Two dots are refused anywhere, so
// "wait.." fails too.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String(".."));
}

}  // namespace

os::Image image(const QString& name, ImageSet set) {
    if (!isPlainName(name))
        return {};
    const os::Image emoji = os::Image::named(QStringLiteral("LumbrixEmoji/") + name);
    // The emoji set wins when both sets hold a name; for ImageSet::Emoji a null picture is already
    // the final answer.
    if (!emoji.isNull() || set == ImageSet::Emoji)
        return emoji;
    // Message text chooses the name, so only listed names reach the general picture lookup.
    return classroomNames().contains(name) ? os::Image::named(name) : os::Image();
}

}  // namespace LumbrixEmoji
