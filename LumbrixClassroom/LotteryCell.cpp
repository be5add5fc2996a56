/*
 * Builds a lottery reel's row entirely in code: a see-through, unselectable cell holding one
 * rounded name card with fixed text.
 */
#include "LumbrixClassroom/LotteryCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

LotteryCell::LotteryCell() : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    setBackgroundColor(os::clearColor());
}

LotteryCell* LotteryCell::loadFromInterfaceFile() {
    auto* cell = new LotteryCell();
    // The size matches the reels' 80 wide column and 55 high row; the card is inset by 5 on each
    // side, leaving 70 by 45.
    cell->setFrame(os::Rect(0, 0, 80, 55));
    auto* card = new os::Label(os::Rect(5, 5, 70, 45));
    card->setText(QStringLiteral("幸运星"));
    card->setTextAlignment(os::TextAlignment::Center);
    card->setFont(os::boldSystemFont(16));
    card->setTextColor(os::rgb(178, 58, 0));
    card->setBackgroundColor(os::rgb(255, 243, 223));
    card->setCornerRadius(6);
    // Without clipping to bounds the card's fill could show square corners past the radius.
    card->setMasksToBounds(true);
    cell->contentView()->addSubview(card);
    return cell;
}
