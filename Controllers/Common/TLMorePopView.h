#pragma once

#include "os/ui/View.h"

#include <QList>

#include <functional>

namespace os {
class Button;
}
class TLMenuButton;

// The "more" menu panel under the course page's banner: Q&A, share and
// review items that spring up in turn, and a close mark; a tap beside the
// items counts as a background tap.
class TLMorePopView : public os::View {
    Q_OBJECT
public:
    // Builds the menu and starts its pop-up animation.
    explicit TLMorePopView(const os::Rect& frame);

    // Receives the tapped item's index in `menuButtons`.
    std::function<void(int index)> clickButton;
    // Runs on a background tap.
    std::function<void()> clickBgView;

    // The item buttons in item order (0 "问答", 1 "分享", 2 "评价").
    const QList<TLMenuButton*>& menuButtons() const { return m_menuButtons; }
    os::Button* closeButton();

    // Sends the items down again; the panel stays until its presenter hides it.
    void startDismissAnimation();
    // Background tap: `clickBgView`, then the dismiss animation.
    void touchView();
    // Item tap: the item grows and fades while `clickButton` gets its index at once.
    void buttonClick(TLMenuButton* sender);

private:
    void addItemButtons();
    void startPopAnimation();

    QList<TLMenuButton*> m_menuButtons;
    os::Button* m_closeButton = nullptr;
};
