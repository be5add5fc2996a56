#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPointer>
#include <QVariant>

#include <memory>

namespace os {
class LayoutConstraint;
}

// The room info bar along the top of the slide area: back button, live
// status, the presenter's name and round picture, the number of people.
// When the room is set up it hands the room's notice and its start-up
// broadcasts to the notice and chat lists by notification. The name and
// people labels' width constraints follow their texts.
class LumbrixMessageView : public os::View {
    Q_OBJECT
public:
    static constexpr double kHeight = 50;

    explicit LumbrixMessageView(const os::Rect& frame = os::Rect(0, 0, 375, kHeight));
    ~LumbrixMessageView() override;

    // The "room:init" dictionary: posts "notice" (when the room has one) and
    // one "broadcastInfo" per start-up event that is not "__auto" 0 and has
    // a "message", shows the presenter's name and fetches the picture (a
    // web address only).
    void roomInit(const QVariant& room);

    os::Button* returnButton() const { return m_returnButton; }
    os::ImageView* returnImageView() const { return m_returnImageView; }
    os::Label* liveStatusLabel() const { return m_liveStatusLabel; }
    os::ImageView* zhuboImageView() const { return m_zhuboImageView; }
    os::Label* zhuboNameLabel() const { return m_zhuboNameLabel; }
    os::ImageView* renshuImageView() const { return m_renshuImageView; }
    os::Label* renshuLabel() const { return m_renshuLabel; }
    os::ImageView* headImageView() const { return m_headImageView; }
    os::LayoutConstraint* zhuboNameLabelWidth() const { return m_zhuboNameLabelWidth.get(); }
    os::LayoutConstraint* renshuLabelWidth() const { return m_renshuLabelWidth.get(); }

private:
    void followTextWidth(os::Label* label, os::LayoutConstraint* width);
    void loadPresenterPicture(const QString& address);

    QPointer<os::Button> m_returnButton;
    QPointer<os::ImageView> m_returnImageView;
    QPointer<os::Label> m_liveStatusLabel;
    QPointer<os::ImageView> m_zhuboImageView;
    QPointer<os::Label> m_zhuboNameLabel;
    QPointer<os::ImageView> m_renshuImageView;
    QPointer<os::Label> m_renshuLabel;
    QPointer<os::ImageView> m_headImageView;
    std::shared_ptr<os::LayoutConstraint> m_zhuboNameLabelWidth;
    std::shared_ptr<os::LayoutConstraint> m_renshuLabelWidth;
    quint64 m_pictureLoad = 0;
};
