/*
 * Builds the parts of a chat row, header line, message body and background, for the recorded and
 * the live screen. The two differ only in the Trait that recordedTrait or liveTrait fills in,
 * which the building functions read for positions and switches. Nothing is kept between calls, and
 * the views are returned without a parent for the caller to place.
 */
#include "LumbrixClassroom/LumbrixRowDesign.h"

#include "LumbrixClassroom/LumbrixColors.h"
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Screen.h"
#include "os/ui/TableViewCell.h"

namespace LumbrixRowDesign {

Trait recordedTrait() {
    Trait t;
    // Fields not set here or in liveTrait keep the defaults of Trait, so a new switch needs a
    // default that suits both screens.
    t.headerOrigin = {5, 2};
    t.plainTextOrigin = {20, 22};
    t.plainTextBoxHeight = 99999;
    t.emojiOrigin = {20, 25};
    t.emojiAlignment = os::TextAlignment::Center;
    t.replacesAliasCodes = true;
    t.highlightsPlayPosition = true;
    return t;
}

Trait liveTrait() {
    Trait t;
    t.headerOrigin = {5, 5};
    t.plainTextOrigin = {20, 25};
    t.plainTextBoxHeight = 9999;
    t.emojiOrigin = {20, 23};
    t.emojiAlignment = os::TextAlignment::Left;
    t.emojiConsoleLines = true;
    return t;
}

// The match is exact and case-sensitive. An empty result means no badge, and chatHeaderView relies
// on that to choose its layout.
QString roleBadgeText(const QString& role) {
    if (role == QLatin1String("spadmin"))
        return QStringLiteral("老师");
    if (role == QLatin1String("admin"))
        return QStringLiteral("助教");
    return {};
}

// Has to cover the same roles as roleBadgeText. An unknown role gives an invalid colour, which
// roleBadge leaves unapplied.
QColor roleBadgeColor(const QString& role) {
    if (role == QLatin1String("spadmin"))
        return os::rgb(255, 0, 0);
    if (role == QLatin1String("admin"))
        return os::rgb(255, 127, 0);
    return {};
}

QString headerLine(const QString& role, const QString& nameAndTime) {
    return roleBadgeText(role) + nameAndTime;
}

// Measures at 13 points while the labels here draw at 12, which leaves the text a little room in
// its frame.
double width13(const QString& text, os::Size box) {
    return os::boundingRectOfText(text, box, os::systemFont(13)).width();
}

os::Label* greyLabel(const os::Rect& frame, const QString& text) {
    auto* label = new os::Label(frame);
    label->setText(text);
    label->setFont(os::systemFont(12));
    label->setTextColor(LumbrixColors::lightGrey());
    return label;
}

os::Label* roleBadge(const QString& role, double x, double cellWidth) {
    // Measured from one fixed title, so both roles get a badge of the same width.
    const double width = width13(QStringLiteral("老师"), {cellWidth, 20});
    auto* badge = new os::Label(os::Rect(x, 0, width, 20));
    badge->setText(roleBadgeText(role));
    badge->setFont(os::systemFont(12));
    badge->setTextColor(os::white());
    badge->setTextAlignment(os::TextAlignment::Center);
    const QColor colour = roleBadgeColor(role);
    if (colour.isValid())
        badge->setBackgroundColor(colour);
    badge->setCornerRadius(5);
    badge->setMasksToBounds(true);
    return badge;
}

os::View* chatHeaderView(const Trait& trait, const QString& role, const QString& nameAndTime, double cellWidth) {
    auto* header = new os::View(os::Rect(trait.headerOrigin.x, trait.headerOrigin.y, cellWidth, 20));
    if (roleBadgeText(role).isEmpty()) {
        header->addSubview(greyLabel(os::Rect(0, 0, cellWidth, 20), headerLine(role, nameAndTime)));
        return header;
    }
    os::Label* badge = roleBadge(role, 5, cellWidth);
    header->addSubview(badge);
    // The badge starts at 5, so adding 10 to its width leaves a gap of 5: a 26-point badge ends at
    // 31 and the name starts at 36.
    const double nameX = badge->frame().width() + 10;
    header->addSubview(greyLabel(os::Rect(nameX, 0, width13(nameAndTime, {cellWidth, 20}), 20), nameAndTime));
    return header;
}

// Replaces every occurrence of each code, working on a copy. The hash has no fixed order and later
// entries see earlier results, so codes should not overlap.
QString replacingCodes(const QString& text, const QHash<QString, QString>& expressionDict) {
    QString replaced = text;
    for (auto it = expressionDict.cbegin(); it != expressionDict.cend(); ++it)
        replaced.replace(it.key(), it.value());
    return replaced;
}

os::View* messageView(const Trait& trait, const QString& text, const QHash<QString, QString>& expressionDict,
                      double cellWidth) {
    QString shown = text;
    bool emoji = false;
    if (trait.replacesAliasCodes) {
        shown = replacingCodes(text, expressionDict);
        // Any replacement marks the text as emoji; with an empty dictionary it stays plain. The
        // other branch only looks for both brackets, so "[x]" counts whether or not it names an
        // emoji.
        emoji = shown != text;
    } else {
        emoji = text.contains(QLatin1Char('[')) && text.contains(QLatin1Char(']'));
    }
    if (emoji) {
        LumbrixMessageText::ViewOptions options;
        options.origin = trait.emojiOrigin;
        options.wrapWidth = trait.emojiWrapWidth > 0 ? trait.emojiWrapWidth : os::Screen::main().bounds().width();
        options.alignment = trait.emojiAlignment;
        options.consoleLines = trait.emojiConsoleLines;
        options.images = LumbrixEmoji::ImageSet::Emoji;
        return LumbrixMessageText::messageView(shown, options);
    }
    // Measured at 14 points but drawn at 13, so the wrapped text fits the frame with some slack.
    const os::Rect size =
        os::boundingRectOfText(shown, {cellWidth - 20, trait.plainTextBoxHeight}, os::systemFont(14));
    auto* label = new os::Label(
        os::Rect(trait.plainTextOrigin.x, trait.plainTextOrigin.y, size.width(), size.height()));
    label->setText(shown);
    label->setFont(os::systemFont(13));
    label->setNumberOfLines(0);
    return label;
}

// Row number is grey only where selectedArray holds 1; with [0, 1, 0], row 1 is grey and row 3,
// out of range, is clear. Setting the clear colour matters too, as it removes the grey from a cell
// highlighted earlier.
void applyHighlight(const Trait& trait, os::TableViewCell& cell, const QList<int>& selectedArray, qint64 number) {
    if (!trait.highlightsPlayPosition)
        return;
    const bool selected = number >= 0 && number < selectedArray.size() && selectedArray.at(number) == 1;
    cell.setBackgroundColor(selected ? os::rgb(200, 200, 200) : os::clearColor());
}

}  // namespace LumbrixRowDesign
