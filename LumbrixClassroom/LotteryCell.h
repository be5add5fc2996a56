#pragma once

#include "os/ui/TableViewCell.h"

// A row of the lottery reels: a name card as its interface file draws it.
class LotteryCell : public os::TableViewCell {
    Q_OBJECT
public:
    static QString reuseIdentifier() { return QStringLiteral("lottery"); }
    // The cell as the interface file "LotteryCell" lays it out.
    static LotteryCell* loadFromInterfaceFile();
    LotteryCell();
};
