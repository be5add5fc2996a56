/*
 * Builds the two kinds of chat row and computes their heights apart from the rows themselves.
 * Titles and system messages pass through chatMarkupString, while message bodies go to an emoticon
 * label. The static height methods repeat the margins of the layout strings as plain numbers, so a
 * changed margin must be changed in both places. ChatTableViewCell measures with a label
 * configured like the visible one; the system row measures with font metrics instead.
 */
#include "halvic/sdk/live/chat/ChatTableViewCell.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/Font.h"
#include "os/ui/RichText.h"
#include "os/ui/VisualFormat.h"

#include <QDebug>
#include <QFont>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Shared by the rows and the message label, so the label doesn't stand out from its row.
const QColor kChatBackground(245, 245, 245);

}  // namespace

// The rows' font tags give their size in points ("size=12"), where HTML
// reads 1 to 7 as steps of its own: the size becomes a style in points.
os::AttributedString chatMarkupString(const QString& markup)
{
    // Group 1 keeps the tag up to the size and group 2 takes the digits, quoted or not: <font
    // face=Arial size=12 color=red> becomes <font face=Arial style='font-size:12px' color=red>.
    // Excluding ">" keeps the match inside one tag.
    static const QRegularExpression kFontSize(QStringLiteral("(<font\\b[^>]*?)\\bsize=['\"]?(\\d+)['\"]?"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString html = markup;
    html.replace(kFontSize, QStringLiteral("\\1style='font-size:\\2px'"));
    os::RichTextOptions options;
    // Applies to text whose markup gives no size.
    options.defaultFontSize = 12;
    return os::attributedStringFromHTML(html.toUtf8(), options);
}

ChatTableViewCell::ChatTableViewCell(const QString& reuseIdentifier)
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier)
{
    contentView()->setBackgroundColor(kChatBackground);
    titleLabel_ = new os::Label();
    contentLabel_ = new hvkit::EmojiLabel();
    configureContentLabel(*contentLabel_);
    contentView()->addSubview(titleLabel_);
    contentView()->addSubview(contentLabel_);
    // The fixed parts add up to 10 + 10 = 20 across and 5 + 20 + 5 = 30 down, the two numbers
    // cellHeightFor uses.
    os::activateVisualFormats({"H:|-10-[_titleLabel]-10-|", "H:|-10-[_contentLabel]-10-|",
                               "V:|-5-[_titleLabel(20)][_contentLabel]-5-|"},
                              {{"_titleLabel", titleLabel_}, {"_contentLabel", contentLabel_}});
}

// Used for both the visible label and the measuring one: a font or spacing set on just one of them
// would make the row heights wrong.
void ChatTableViewCell::configureContentLabel(hvkit::EmojiLabel& label)
{
    label.setBackgroundColor(kChatBackground);
    label.setEmojiTable(hvkit::bundle::plist(QStringLiteral("text2file")));
    // Matches a code in 【】 made of Latin letters, digits or Chinese characters from U+4E00 to
    // U+9FA5: 【abc】 matches, 【a b】 doesn't because of the space.
    label.setEmojiPattern(QStringLiteral("\\【[a-zA-Z0-9\\x{4e00}-\\x{9fa5}]+\\】"));
    label.setLineBreakMode(os::LineBreakMode::TruncateTail);
    label.setNumberOfLines(0);
    label.setFont(os::systemFont(12));
    label.setTextColor(QColor(98, 98, 98));
    label.setDrawsEmoji(true);
    label.setLineSpacing(3);
    label.setHighlightsMentionsAndTopics(true);
}

void ChatTableViewCell::setTitleMarkup(const QString& markup)
{
    titleLabel_->setAttributedText(chatMarkupString(markup));
}

void ChatTableViewCell::setEmojiText(const QString& text)
{
    contentLabel_->setEmojiText(text);
}

double ChatTableViewCell::cellHeightFor(const QString& text, double maxWidth)
{
    // One measuring label for every row of the process.
    static hvkit::EmojiLabel* measure = [] {
        auto* label = new hvkit::EmojiLabel();
        configureContentLabel(*label);
        return label;
    }();
    // The label still holds the text of the last row measured, so the new text has to be set
    // before the size is asked for.
    measure->setEmojiText(text);
    // In a table 320 wide the text gets 300; if it needs a height of 40 there, the row is 70 high.
    return measure->sizeThatFits({maxWidth - 20, 0}).height + 30;
}

SystemChatTableViewCell::SystemChatTableViewCell(const QString& reuseIdentifier)
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier)
{
    contentView()->setBackgroundColor(kChatBackground);
    auto* card = new os::View();
    card->setBackgroundColor(Qt::white);
    contentView()->addSubview(card);
    chatContentLabel_ = new os::Label();
    chatContentLabel_->setNumberOfLines(0);
    chatContentLabel_->setLineBreakMode(os::LineBreakMode::WordWrap);
    card->addSubview(chatContentLabel_);
    deleteButton_ = new os::Button();
    deleteButton_->setImage(os::Image(hvkit::bundle::image(QStringLiteral("chat-system-info-delete@2x")), 2.0));
    deleteButton_->setImageEdgeInsets({21, 20, 0, 0});
    deleteButton_->addTarget([](os::Control&) { qInfo("delete clicked"); }, os::ControlEventTouchUpInside);
    // Added after the label, so it lies on top where the two overlap: the label ends 20 from the
    // card's right edge, but the button is 40 wide.
    card->addSubview(deleteButton_);
    // The card is placed in the row first, then the label and button within the card. Across, the
    // margins come to 10 + 10 + 5 + 20 = 45, the amount cellHeightForSystemChatText takes off the
    // width.
    os::activateVisualFormats({"H:|-10-[bgView]-10-|", "V:|-10-[bgView]-10-|"}, {{"bgView", card}});
    os::activateVisualFormats({"H:|-5-[_chatContentLabel]-20-|", "V:|-5-[_chatContentLabel]-5-|",
                               "H:[deleteButton(40)]|", "V:[deleteButton(40)]|"},
                              {{"_chatContentLabel", chatContentLabel_}, {"deleteButton", deleteButton_}});
}

void SystemChatTableViewCell::setContentMarkup(const QString& markup)
{
    chatContentLabel_->setAttributedText(chatMarkupString(markup));
}

double SystemChatTableViewCell::cellHeightForSystemChatText(const QString& text, double maxWidth)
{
    // Expects plain text, since tags would be measured as characters. The width is held at 1 or
    // more for very narrow tables, and the height of 1e6 leaves room for any number of wrapped
    // lines.
    const QRectF drawn = QFontMetricsF(os::fontWithName(QStringLiteral("Arial"), 12)).boundingRect(QRectF(0, 0, std::max(1.0, maxWidth - 45), 1e6),
                                                          Qt::TextWordWrap | Qt::AlignLeft, text);
    // Text 40 high gives a row of 75; text 14 high would give 49 and is raised to 60, which leaves
    // room for the 40-high button inside the card's margins.
    return std::max(drawn.height() + 35, 60.0);
}
