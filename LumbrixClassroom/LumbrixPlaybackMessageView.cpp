/*
 * Builds a translucent black strip with a return button, a title and a count, and later fills the
 * two texts from the class information. The constructor places the three views once for the given
 * width and leaves later width changes to the autoresizing masks, so no layout code runs here.
 * Each call of liveInfo replaces both texts, so nothing from an earlier call lingers.
 */
#include "LumbrixClassroom/LumbrixPlaybackMessageView.h"

#include "LumbrixClassroom/LumbrixDictionary.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

namespace {

os::Label* barLabel(const os::Rect& frame, double fontSize, os::TextAlignment alignment) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(fontSize));
    label->setTextColor(os::white());
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

LumbrixPlaybackMessageView::LumbrixPlaybackMessageView(const os::Rect& frame) : os::View(frame) {
    // Left to right: return, title, count; the title takes the width the
    // bar gains or loses when the slides turn.
    constexpr double kReturnWidth = 44;
    constexpr double kCountWidth = 90;
    constexpr double kGap = 8;
    const double width = frame.width();
    setBackgroundColor(os::black(0.4));
    m_returnBtn = new os::Button(os::ButtonType::Custom, os::Rect(0, 0, kReturnWidth, kHeight));
    m_returnBtn->setImage(os::Image::named(QStringLiteral("goback")));
    addSubview(m_returnBtn);
    // In a bar 375 wide the title gets 375 - 44 - 8 - 90 - 10 = 223 points and ends at 267; the
    // count starts 8 points further on, at 275, and ends 10 short of the right edge. Below 152
    // points the title's width stays at zero instead of turning negative.
    m_lessonTitleLabel =
        barLabel(os::Rect(kReturnWidth, 15, std::max(0.0, width - kReturnWidth - kGap - kCountWidth - 10), 20), 15,
                 os::TextAlignment::Left);
    m_lessonTitleLabel->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    addSubview(m_lessonTitleLabel);
    m_viewsNum = barLabel(os::Rect(width - kCountWidth - 10, 15, kCountWidth, 20), 13, os::TextAlignment::Right);
    m_viewsNum->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin);
    addSubview(m_viewsNum);
    m_lessonTitleLabel->setText(QString());
    m_viewsNum->setText(QString());
}

void LumbrixPlaybackMessageView::liveInfo(const QVariant& info) {
    using LumbrixDictionary::text;
    using LumbrixDictionary::valueAt;
    m_lessonTitleLabel->setText(text(valueAt(info, {QStringLiteral("title")})));
    // A class without a count shows none rather than a count of nothing.
    const QString views = text(valueAt(info, {QStringLiteral("views")}));
    m_viewsNum->setText(views.isEmpty() ? QString() : views + QStringLiteral("次"));
}
