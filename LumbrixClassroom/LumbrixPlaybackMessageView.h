#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPointer>
#include <QVariant>

// The title bar over a recorded class's slides: return button, the class
// title and its view count. The screen wires the return button and shows
// every class information it gets. Both texts start empty.
class LumbrixPlaybackMessageView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 50;

    explicit LumbrixPlaybackMessageView(const os::Rect& frame = os::Rect(0, 0, 375, kHeight));

    // The class information of "live:info": its "title", and its "views"
    // as "<views>次" (no count when it has none).
    void liveInfo(const QVariant& info);

    os::Button* returnBtn() const { return m_returnBtn; }
    os::Label* lessonTitleLabel() const { return m_lessonTitleLabel; }
    os::Label* viewsNum() const { return m_viewsNum; }

private:
    QPointer<os::Button> m_returnBtn;
    QPointer<os::Label> m_lessonTitleLabel;
    QPointer<os::Label> m_viewsNum;
};
