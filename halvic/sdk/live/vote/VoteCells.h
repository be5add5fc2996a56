#pragma once

#include "halvic/sdk/live/vote/PercentageView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/TextView.h"

// One option of a choice question: check image, "A、text", the correct-answer
// mark and the option's share.
class VoteChoiceTypeCell : public os::TableViewCell {
public:
    explicit VoteChoiceTypeCell(const QString& reuseIdentifier);

    os::ImageView* checkImageView() const { return checkImageView_; }
    os::Label* contentLabel() const { return contentLabel_; }
    os::ImageView* correctImageView() const { return correctImageView_; }
    PercentageView* percentageView() const { return percentageView_; }

    // The row's height for an option text in a table `maxWidth` wide.
    static double cellHeightFor(const QString& text, double maxWidth);

private:
    os::ImageView* checkImageView_ = nullptr;
    os::Label* contentLabel_ = nullptr;
    os::ImageView* correctImageView_ = nullptr;
    PercentageView* percentageView_ = nullptr;
};

// The answer field of an essay question over its framed background.
class VoteEssayTypeCell : public os::TableViewCell {
public:
    explicit VoteEssayTypeCell(const QString& reuseIdentifier);

    os::TextView* textView() const { return textView_; }
    os::ImageView* bgImageView() const { return bgImageView_; }

private:
    os::TextView* textView_ = nullptr;
    os::ImageView* bgImageView_ = nullptr;
};
