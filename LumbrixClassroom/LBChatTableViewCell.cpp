/*
 * Turns one chat record into a row's views, leaving the drawing to LumbrixRowDesign and the text
 * handling to LumbrixMessageText. setModel() does the work in one pass: it keeps the record, then
 * passes the code table, row number and highlight flags on as they stand at that moment. The
 * static helpers use none of the cell's state, so they can be called without a cell.
 */
#include "LumbrixClassroom/LBChatTableViewCell.h"

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "LumbrixClassroom/LumbrixUtils.h"
#include "os/ui/Screen.h"

LBChatTableViewCell::LBChatTableViewCell()
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {}

void LBChatTableViewCell::setModel(const QJsonObject& record) {
    m_model = record;
    LumbrixMemberRoleSpadmin = QStringLiteral("spadmin");
    LumbrixMemberRoleAdmin = QStringLiteral("admin");
    LumbrixMemberRoleUser = QStringLiteral("user");
    LumbrixMemberRoleGuest = QStringLiteral("guest");
    LumbrixRoomTitle = QStringLiteral("LumbrixRoomTitle");
    LumbrixPlayback = QStringLiteral("LumbrixPlayback");
    LumbrixStreamAll = QStringLiteral("LumbrixStreamAll");
    LumbrixStreamVideo = QStringLiteral("LumbrixStreamVideo");
    LumbrixStreamAudio = QStringLiteral("LumbrixStreamAudio");

    const LumbrixRowDesign::Trait trait = LumbrixRowDesign::recordedTrait();
    // Header and message both get the width the frame has now, so the cell needs its final width
    // before the record is set.
    const double width = frame().width();
    // A missing or non-text "role" becomes an empty string, which matches none of the four role
    // names.
    const QString role = record.value(QLatin1String("role")).toString();
    contentView()->addSubview(
        LumbrixRowDesign::chatHeaderView(trait, role, getUserNameAndTimeWith(record), width));
    contentView()->addSubview(LumbrixRowDesign::messageView(
        trait, record.value(QLatin1String("message")).toString(), expressionDict, width));
    LumbrixRowDesign::applyHighlight(trait, *this, selectedArray, number);
}

QString LBChatTableViewCell::getUserNameAndTimeWith(const QJsonObject& row) {
    return LumbrixUtils::getUserNameAndTimeWith(row);
}

void LBChatTableViewCell::getImageRange(const QString& text, QStringList& pieces) {
    LumbrixMessageText::appendPieces(text, pieces);
}

os::View* LBChatTableViewCell::assembleMessageAtIndex(const QString& text) {
    const LumbrixRowDesign::Trait trait = LumbrixRowDesign::recordedTrait();
    LumbrixMessageText::ViewOptions options;
    options.origin = trait.emojiOrigin;
    // With no cell frame to measure here, the screen sets the wrap; setModel() builds its message
    // separately, from the cell's own width.
    options.wrapWidth = os::Screen::main().bounds().width();
    options.alignment = trait.emojiAlignment;
    return LumbrixMessageText::messageView(text, options);
}
