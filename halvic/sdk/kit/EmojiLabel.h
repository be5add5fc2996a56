#pragma once

#include "os/ui/Label.h"

#include <QHash>
#include <QRegularExpression>

namespace hvkit {

// A label that draws emoticon codes as inline images: every match of the
// code pattern found in the emoticon table (code to image file of the
// HalvicKit bundle) becomes an image one line high; codes missing from the
// table stay as typed. It can also colour @-mentions ("@name", up to a
// blank) and #topics# ("#...#"). Set the table, pattern and flags before
// the text.
class EmojiLabel : public os::Label {
public:
    explicit EmojiLabel(const os::Rect& frame = {});

    void setEmojiTable(const QHash<QString, QString>& codeToFile) { table_ = codeToFile; }
    void setEmojiPattern(const QString& pattern);
    void setDrawsEmoji(bool draws) { drawsEmoji_ = draws; }
    void setHighlightsMentionsAndTopics(bool highlights) { highlights_ = highlights; }
    void setHighlightColor(const QColor& color) { highlightColor_ = color; }

    // The text, emoticons drawn and highlights applied.
    void setEmojiText(const QString& text);
    QString emojiText() const { return emojiText_; }

    // The attributed form of `text` as this label draws it.
    os::AttributedString emojiString(const QString& text) const;

private:
    QHash<QString, QString> table_;
    QRegularExpression pattern_;
    bool drawsEmoji_ = true;
    bool highlights_ = false;
    QColor highlightColor_{31, 121, 253};
    QString emojiText_;
};

}  // namespace hvkit
