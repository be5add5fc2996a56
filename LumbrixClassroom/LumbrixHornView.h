#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPointer>
#include <QString>
#include <QVariant>

// The announcement strip along the bottom of the slide area: the room's
// rolling announcement scrolls from right to left at 35 points a second,
// again and again; the horn opens the announcement's web link, the close
// button hides the strip. Made hidden.
class LumbrixHornView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 25;
    static constexpr double kPointsPerSecond = 35;

    explicit LumbrixHornView(const os::Rect& frame = os::Rect(0, 0, 375, kHeight));

    // An announcement ("content", "link", "duration"; duration 0 or none
    // hides the strip). Anything but a dictionary hides the strip at once;
    // the rest runs later on the main queue.
    void announceRoll(const QVariant& announcement);
    // The "roll" of a room dictionary: text, width and link as above and
    // the scrolling started, the strip left as it is; no "roll" hides it.
    void roomInit(const QVariant& room);
    void rollLabelAddAnimation();
    void hornBtnClicked();
    void closeBtnClicked();

    os::Button* hornButton() const { return m_hornButton; }
    os::Label* rollLabel() const { return m_rollLabel; }
    os::Button* closeButton() const { return m_closeButton; }
    QString link() const { return m_link; }

private:
    void show(const QVariantMap& announcement);
    void stopScrolling();

    QPointer<os::Button> m_hornButton;
    QPointer<os::Label> m_rollLabel;
    QPointer<os::Button> m_closeButton;
    QString m_link;
};
