#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/ui/MarqueeLabel.h"
#include "os/ui/View.h"

namespace os {
class ImageView;
}

// The scrolling text of the announcement bar: a marquee that posts
// "animationStarted" when a text starts showing and "animationFinshed" when
// its minute is over (or it has nothing to show), on the default centre
// with no object. Every bar hears every label.
class TLDynamicLabel : public os::MarqueeLabel {
    Q_OBJECT
public:
    static inline const QString kAnimationStartedNotification = QStringLiteral("animationStarted");
    static inline const QString kAnimationFinishedNotification = QStringLiteral("animationFinshed");

    explicit TLDynamicLabel(const os::Rect& frame = {});

    QString noticeString() const { return text(); }
    void setNoticeString(const QString& text) { setText(text); }
};

// The announcement bar over the top of the room chat, 36 points high: an
// icon and the latest announcement in one scrolling line. It shows on
// "animationStarted" and hides on "animationFinshed".
class TLLiveNoticeView : public os::View {
    Q_OBJECT
public:
    explicit TLLiveNoticeView(const os::Rect& frame);
    ~TLLiveNoticeView() override;

    QString noticeInfo() const { return m_noticeInfo; }
    void setNoticeInfo(const QString& text);

    void hiddenNoticeView() { setHidden(true); }
    void makeNoticeViewVisible() { setHidden(false); }
    void tapNoticeView();

    os::View* noticeView() const { return m_noticeView; }
    os::ImageView* noticeImage() const { return m_noticeImage; }
    TLDynamicLabel* noticeLabel() const { return m_noticeLabel; }

protected:
    void layoutSubviews() override;

private:
    QString m_noticeInfo;
    os::View* m_noticeView = nullptr;
    os::ImageView* m_noticeImage = nullptr;
    TLDynamicLabel* m_noticeLabel = nullptr;
};
