#pragma once

#include "halvic/sdk/kit/EmojiLabel.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

// A chat row: the coloured title line (sender, addressee, time) over the
// message with its emoticons drawn.
class ChatTableViewCell : public os::TableViewCell {
public:
    explicit ChatTableViewCell(const QString& reuseIdentifier);

    os::Label* titleLabel() const { return titleLabel_; }
    hvkit::EmojiLabel* contentLabel() const { return contentLabel_; }
    // The title's font-tag markup.
    void setTitleMarkup(const QString& markup);
    void setEmojiText(const QString& text);

    // The row's height for `text` in a table `maxWidth` wide.
    static double cellHeightFor(const QString& text, double maxWidth);
    // Sets up an emoticon label as the rows draw their messages.
    static void configureContentLabel(hvkit::EmojiLabel& label);

private:
    os::Label* titleLabel_ = nullptr;
    hvkit::EmojiLabel* contentLabel_ = nullptr;
};

// A system message on a white card with a delete button.
class SystemChatTableViewCell : public os::TableViewCell {
public:
    explicit SystemChatTableViewCell(const QString& reuseIdentifier);

    os::Label* chatContentLabel() const { return chatContentLabel_; }
    os::Button* deleteButton() const { return deleteButton_; }
    void setContentMarkup(const QString& markup);

    // The row's height for the system text "系统消息：<text>" in a table
    // `maxWidth` wide: at least 60.
    static double cellHeightForSystemChatText(const QString& text, double maxWidth);

private:
    os::Label* chatContentLabel_ = nullptr;
    os::Button* deleteButton_ = nullptr;
};

// The rows' title markup from font tags ("<font face=... size=12 color=...>").
os::AttributedString chatMarkupString(const QString& markup);
