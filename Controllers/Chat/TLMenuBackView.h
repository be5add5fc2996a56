#pragma once

#include "Controllers/Common/TLPopoverView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace os {
class Button;
}

class TLMenuBackViewDelegate {
public:
    virtual ~TLMenuBackViewDelegate() = default;
    // The chosen title's index in the list the bar was made with.
    virtual void menuInputViewDidSelectIndex(qint64 /*index*/) {}
};

// A bar of up to three title buttons side by side over a thin top line;
// with more titles the fourth button is "更多", which lists the rest in a
// popover. One level only.
class TLMenuBackView : public os::View {
    Q_OBJECT
public:
    static constexpr int kMaxButtons = 3;
    static constexpr int kMoreTag = 3;
    static constexpr double kLineWidth = 0.3;
    static constexpr double kTitleFontSize = 14;
    static inline const QString kMoreTitle = QStringLiteral("更多");

    TLMenuBackView(const os::Rect& frame, const QStringList& titles);

    TLMenuBackViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TLMenuBackViewDelegate* delegate) { m_delegate = delegate; }
    // The titles with "更多" at index 3; empty unless there were more than three.
    const QStringList& menuInputViewDataSource() const { return m_menuInputViewDataSource; }
    // The buttons, left to right (tag = index).
    QList<os::Button*> buttons() const;
    os::View* topLine() const { return m_topLine; }
    // The popover "更多" opened, while it shows.
    TLPopoverView* popover() const { return m_popover; }

    // A button's action: "更多" opens the popover, any other reports its tag.
    void inputViewMenuDidSelect(os::Button* button);

private:
    void select(qint64 index);

    TLMenuBackViewDelegate* m_delegate = nullptr;
    QStringList m_menuInputViewDataSource;
    QList<QPointer<os::Button>> m_buttons;
    QPointer<os::View> m_topLine;
    QPointer<TLPopoverView> m_popover;
};
