#pragma once

#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

// A question ("Q:") or answer ("A:") row: the text and "- name (time)".
class QaTableViewCell : public os::TableViewCell {
public:
    explicit QaTableViewCell(const QString& reuseIdentifier);

    os::Label* flagLabel() const { return flagLabel_; }
    os::Label* contentLabel() const { return contentLabel_; }
    os::Label* authorLabel() const { return authorLabel_; }

    // The row's height for `text` in a table `maxWidth` wide: at least 44.
    static double cellHeightFor(const QString& text, double maxWidth);
    // "#ffba5d02" style text: the lowest 24 bits of the hex number after the
    // first character as red, green, blue; alpha 1.
    static QColor colorFromHexString(const QString& text);

private:
    os::Label* flagLabel_ = nullptr;
    os::Label* contentLabel_ = nullptr;
    os::Label* authorLabel_ = nullptr;
};
