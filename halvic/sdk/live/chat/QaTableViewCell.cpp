/*
 * Lays out a row of flag, wrapped text and author line, and computes the height such a row needs
 * before it exists. The constructor's fonts and vertical gaps and the figures in cellHeightFor
 * describe the same layout, so a change to one needs the same change in the other.
 */
#include "halvic/sdk/live/chat/QaTableViewCell.h"

#include "os/ui/Font.h"
#include "os/ui/VisualFormat.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

QaTableViewCell::QaTableViewCell(const QString& reuseIdentifier)
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier)
{
    flagLabel_ = new os::Label();
    contentLabel_ = new os::Label();
    contentLabel_->setFont(os::systemFont(13));
    contentLabel_->setNumberOfLines(0);
    authorLabel_ = new os::Label();
    authorLabel_->setFont(os::systemFont(13));
    authorLabel_->setTextColor(colorFromHexString(QStringLiteral("#ffba5d02")));
    for (os::Label* l : {flagLabel_, contentLabel_, authorLabel_})
        contentView()->addSubview(l);
    os::activateVisualFormats({"H:|-[_flagLabel(20)]-[_contentLabel]-|", "V:|-10-[_contentLabel]-[_authorLabel]-8-|",
                               "H:[_authorLabel]-|", "V:|-8-[_flagLabel(20)]"},
                              {{"_flagLabel", flagLabel_}, {"_contentLabel", contentLabel_}, {"_authorLabel", authorLabel_}});
}

// The text's lines at the width left beside the flag, plus the author line
// as this font draws it and the gaps around both (10, 8 and 8).
double QaTableViewCell::cellHeightFor(const QString& text, double maxWidth)
{
    if (text.isEmpty())
        return 44;
    const QFont font = os::systemFont(13);
    // A table 320 wide wraps the text at 252; the floor of 1 keeps the width positive in very
    // narrow tables.
    const QRectF drawn = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, maxWidth - 68), 20000),
                                                          Qt::TextWordWrap | Qt::AlignLeft, text);
    const double authorLine = QFontMetricsF(font).height();
    // Text 31.2 high with an author line of 16 gives 32 + 16 + 26 = 74.
    return std::max(std::ceil(drawn.height()) + authorLine + 26, 44.0);
}

QColor QaTableViewCell::colorFromHexString(const QString& text)
{
    bool ok = false;
    // "#ffba5d02" parses to ffba5d02, and the mask leaves ba5d02: red 186, green 93, blue 2. Text
    // that does not parse gives black.
    const quint64 value = text.mid(1).toULongLong(&ok, 16);
    const quint32 rgb = ok ? quint32(value & 0xFFFFFF) : 0;
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
