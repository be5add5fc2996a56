/*
 * Lays out the two kinds of row in a vote's table, one for an option and one for an essay answer.
 * The cells only build and expose their subviews; the table's data source fills them and hides
 * what a state doesn't need. Option rows vary in height, which is worked out before a cell exists.
 */
#include "halvic/sdk/live/vote/VoteCells.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/Font.h"
#include "os/ui/VisualFormat.h"

#include <QFontMetricsF>

#include <algorithm>

VoteChoiceTypeCell::VoteChoiceTypeCell(const QString& reuseIdentifier)
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier)
{
    checkImageView_ = new os::ImageView();
    contentLabel_ = new os::Label();
    // Zero lifts the line limit, so long option texts wrap; cellHeightFor() makes the room for
    // them.
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setFont(os::systemFont(12));
    correctImageView_ = new os::ImageView();
    percentageView_ = new PercentageView();
    for (os::View* v : {static_cast<os::View*>(checkImageView_), static_cast<os::View*>(contentLabel_),
                        static_cast<os::View*>(correctImageView_), static_cast<os::View*>(percentageView_)})
        contentView()->addSubview(v);
    os::activateVisualFormats(
        {"H:|-[_checkImageView(17)]-[_contentLabel]-[_correctImageView(26)]-[_percentageView(128)]-|",
         "V:|-18-[_checkImageView(17)]", "V:|-19-[_correctImageView(12)]", "V:|-19-[_percentageView(12)]",
         "V:|-[_contentLabel]-|"},
        {{"_checkImageView", checkImageView_},
         {"_contentLabel", contentLabel_},
         {"_correctImageView", correctImageView_},
         {"_percentageView", percentageView_}});
}

// Measures the wrapped text with the same 12-point font as the label, so a font change must be
// made in both places. For a table 320 wide the text gets 320 - 187 = 133 points, and text 30
// points high gives a row of 70.
double VoteChoiceTypeCell::cellHeightFor(const QString& text, double maxWidth)
{
    if (text.isEmpty())
        return 44;
    // The lower bound of 1 keeps the measuring rectangle valid in a very narrow table.
    const double width = std::max(1.0, maxWidth - 17 - 26 - 40 - 24 - 80);
    const QRectF drawn = QFontMetricsF(os::systemFont(12))
                             .boundingRect(QRectF(0, 0, width, 20000), Qt::TextWordWrap | Qt::AlignLeft, text);
    return std::max(44.0, drawn.height() + 40);
}

VoteEssayTypeCell::VoteEssayTypeCell(const QString& reuseIdentifier)
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier)
{
    bgImageView_ = new os::ImageView();
    bgImageView_->setImage(os::Image(hvkit::bundle::image(QStringLiteral("vote_essay_bg@2x")), 2.0)
                               .resizableImageWithCapInsets({10, 10, 10, 10}));
    textView_ = new os::TextView();
    textView_->setBackgroundColor(Qt::transparent);
    // The background goes in first and the text view is transparent, so the frame shows behind the
    // text.
    contentView()->addSubview(bgImageView_);
    contentView()->addSubview(textView_);
    os::activateVisualFormats({"H:|-[_textView]-|", "V:|-[_textView]-|", "H:|-[_bgImageView]-|", "V:|-[_bgImageView]-|"},
                              {{"_textView", textView_}, {"_bgImageView", bgImageView_}});
}
