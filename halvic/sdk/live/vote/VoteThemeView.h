#pragma once

#include "os/ui/Button.h"
#include "os/ui/MarqueeLabel.h"
#include "os/ui/View.h"

#include <functional>

// The vote panel's title bar: the chooser of the vote shown (its arrow shows
// whether the list is open) and the count of votes, or the forced-vote notice
// while a forced vote holds the panel.
class VoteThemeView : public os::View {
public:
    explicit VoteThemeView(const os::Rect& frame = {});

    os::MarqueeLabel* countLabel() const { return countLabel_; }
    os::Button* chooseButton() const { return chooseButton_; }

    bool flag() const { return flag_; }
    unsigned count() const { return count_; }
    void setCount(unsigned count);
    bool locked() const { return locked_; }
    void setLocked(bool locked);
    void setCurrentTheme(const QString& theme);
    // The chooser's action: switches the arrow, then calls `click`.
    void btnClicked();
    void switchUpDownIcon();
    void setIconUp(bool up);
    void setClick(std::function<void()> click) { click_ = std::move(click); }

private:
    void showCount();
    void showArrow();

    os::MarqueeLabel* countLabel_ = nullptr;
    os::Button* chooseButton_ = nullptr;
    bool flag_ = false;
    unsigned count_ = 0;
    bool locked_ = false;
    std::function<void()> click_;
};
