#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/Label.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

namespace os {
class TableViewCell;
class View;
}

// The one design of the classroom's history rows (the recorded chat row and
// the question rows, live and recorded): a header of an optional role badge
// and grey name-and-time text, then the message as one wrapping label or as
// the emoji message view, and for recorded rows the play-position highlight.
// The variants differ only in the constants of their Trait.
namespace LumbrixRowDesign {

struct Trait {
    os::Point headerOrigin;            // of the header view in the content view
    os::Point plainTextOrigin;         // of the one-label message
    double plainTextBoxHeight = 9999;  // box the one-label message is measured in
    os::Point emojiOrigin;             // of the emoji message view
    os::TextAlignment emojiAlignment = os::TextAlignment::Center;
    bool emojiConsoleLines = false;    // the emoji view logs its pieces and size
    // Recorded rows: the alias codes are replaced first and the emoji view is
    // used only when that changed the text; live rows use it for any text
    // holding a "[" and a "]".
    bool replacesAliasCodes = false;
    // Recorded rows: a clear background, grey 200/255 on the play position's row.
    bool highlightsPlayPosition = false;
    // The wrap width of the emoji view (0: the main screen's width).
    double emojiWrapWidth = 0;
};

// The recorded chat row and the recorded question row.
Trait recordedTrait();
// The live question row.
Trait liveTrait();

// "老师" for "spadmin", "助教" for "admin", else empty.
QString roleBadgeText(const QString& role);
// Red for a teacher, orange for an assistant, invalid otherwise.
QColor roleBadgeColor(const QString& role);
// The header line of an ordinary member or with the role word in front
// ("老师%@", "助教%@").
QString headerLine(const QString& role, const QString& nameAndTime);

// Width of a text in the 13-point system font within a box.
double width13(const QString& text, os::Size box);
// A light grey 12-point label.
os::Label* greyLabel(const os::Rect& frame, const QString& text);
// The role badge at x: as wide as "老师" in 13-point type, 20 high, the role
// word in white 12-point type centred on the role's colour, radius 5,
// clipping. An ordinary role gets an empty uncoloured badge.
os::Label* roleBadge(const QString& role, double x, double cellWidth);

// The header view of a recorded chat row: at the trait's origin, `cellWidth`
// wide and 20 high; one label with the whole line for an ordinary member,
// else the badge at x 5 and the name-and-time after it.
os::View* chatHeaderView(const Trait& trait, const QString& role, const QString& nameAndTime, double cellWidth);

// The message of a row: the emoji view or one label, by the trait's rule.
os::View* messageView(const Trait& trait, const QString& text, const QHash<QString, QString>& expressionDict,
                      double cellWidth);

// Every code of the table replaced by its image code.
QString replacingCodes(const QString& text, const QHash<QString, QString>& expressionDict);

// The recorded rows' background: clear, grey when entry `number` of
// `selectedArray` is 1. Other traits leave the background alone.
void applyHighlight(const Trait& trait, os::TableViewCell& cell, const QList<int>& selectedArray, qint64 number);

}  // namespace LumbrixRowDesign
