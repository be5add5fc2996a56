/*
 * Lays out the bar's labels and pictures in the constructor, then fills them when roomInit
 * receives the room dictionary. Frames give starting positions, and a chain of constraints lets
 * the presenter's name push the people icon and count to the right as it grows. followTextWidth
 * ties that chain to the texts, so callers set a text and leave the widths alone. roomInit posts
 * its notifications first and updates the bar itself last. The presenter's picture arrives later
 * through the shared image cache; m_pictureLoad holds the pending request so that it can be
 * cancelled.
 */
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/LumbrixDictionary.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"

#include <QLoggingCategory>
#include <QUrl>

namespace {


os::Label* barLabel(double fontSize) {
    auto* label = new os::Label;
    label->setFont(os::systemFont(fontSize));
    label->setTextColor(os::white());
    return label;
}

os::ImageView* icon(const os::Rect& frame, const char* name) {
    auto* view = new os::ImageView(frame);
    view->setImage(os::Image::named(QLatin1String(name)));
    return view;
}

}  // namespace

LumbrixMessageView::LumbrixMessageView(const os::Rect& frame) : os::View(frame) {
    // The bar's own layout, left to right: back, status, presenter picture
    // and name, then the people icon and count; the two texts' widths are
    // constraints that follow their texts.
    using A = os::LayoutAttribute;
    using R = os::LayoutRelation;
    setBackgroundColor(os::black(0.4));
    m_returnImageView = icon(os::Rect(10, 15, 20, 20), "goback");
    addSubview(m_returnImageView);
    m_returnButton = new os::Button(os::ButtonType::Custom, os::Rect(0, 0, 44, kHeight));
    addSubview(m_returnButton);
    m_liveStatusLabel = barLabel(14);
    m_liveStatusLabel->setFrame(os::Rect(44, 15, 90, 20));
    addSubview(m_liveStatusLabel);
    m_headImageView = new os::ImageView(os::Rect(140, 10, 30, 30));
    addSubview(m_headImageView);
    m_zhuboImageView = icon(os::Rect(176, 17, 16, 16), "zhubo");
    addSubview(m_zhuboImageView);
    m_zhuboNameLabel = barLabel(14);
    // Starts 1 point wide because the width follows the text; x is the picture's right edge plus
    // 4, 176 + 16 + 4 = 196, the same place the constraint below gives.
    m_zhuboNameLabel->setFrame(os::Rect(196, 15, 1, 20));
    addSubview(m_zhuboNameLabel);
    m_renshuImageView = icon(os::Rect(0, 17, 16, 16), "renshu");
    addSubview(m_renshuImageView);
    m_renshuLabel = barLabel(14);
    m_renshuLabel->setFrame(os::Rect(0, 15, 1, 20));
    addSubview(m_renshuLabel);

    // Both constraints are kept as members because their constants change later with the texts;
    // the other constraints are fixed once activated.
    m_zhuboNameLabelWidth = os::LayoutConstraint::make(m_zhuboNameLabel, A::Width, R::Equal, 1);
    m_renshuLabelWidth = os::LayoutConstraint::make(m_renshuLabel, A::Width, R::Equal, 1);
    // Each item hangs on the right edge of the one before it. With a name 60 points wide, the
    // people icon starts at 196 + 60 + 12 = 268 and the count at 268 + 16 + 4 = 288.
    os::LayoutConstraint::activate({
        os::LayoutConstraint::make(m_zhuboNameLabel, A::Left, R::Equal, m_zhuboImageView, A::Right, 1, 4),
        os::LayoutConstraint::make(m_zhuboNameLabel, A::Top, R::Equal, this, A::Top, 1, 15),
        os::LayoutConstraint::make(m_zhuboNameLabel, A::Height, R::Equal, 20),
        m_zhuboNameLabelWidth,
        os::LayoutConstraint::make(m_renshuImageView, A::Left, R::Equal, m_zhuboNameLabel, A::Right, 1, 12),
        os::LayoutConstraint::make(m_renshuImageView, A::Top, R::Equal, this, A::Top, 1, 17),
        os::LayoutConstraint::make(m_renshuImageView, A::Width, R::Equal, 16),
        os::LayoutConstraint::make(m_renshuImageView, A::Height, R::Equal, 16),
        os::LayoutConstraint::make(m_renshuLabel, A::Left, R::Equal, m_renshuImageView, A::Right, 1, 4),
        os::LayoutConstraint::make(m_renshuLabel, A::Top, R::Equal, this, A::Top, 1, 15),
        os::LayoutConstraint::make(m_renshuLabel, A::Height, R::Equal, 20),
        m_renshuLabelWidth,
    });

    // The texts are emptied before followTextWidth connects its handlers, so both widths stay at 1
    // until a later text change.
    m_liveStatusLabel->setText(QString());
    m_zhuboNameLabel->setText(QString());
    m_renshuLabel->setText(QString());
    m_zhuboNameLabelWidth->setConstant(1);
    // Half of the 30-point width, 15, turns the square into a circle; the masking below is what
    // cuts the picture to it.
    m_headImageView->setCornerRadius(m_headImageView->frame().width() / 2);
    m_headImageView->setMasksToBounds(true);
    followTextWidth(m_renshuLabel, m_renshuLabelWidth.get());
    followTextWidth(m_zhuboNameLabel, m_zhuboNameLabelWidth.get());
}

LumbrixMessageView::~LumbrixMessageView() {
    if (m_pictureLoad)
        os::ImageCache::shared().cancel(m_pictureLoad);
}

// The handler keeps the constraint as a plain pointer, so the shared member that owns it must not
// be replaced while the label is followed. The font has to match the size 14 given to barLabel, or
// the measured width would not fit the shown text.
void LumbrixMessageView::followTextWidth(os::Label* label, os::LayoutConstraint* width) {
    connect(label, &os::Label::textChanged, this, [this, width](const QString& text) {
        width->setConstant(os::boundingRectOfText(text, {frame().width(), 20}, os::systemFont(14)).width());
    });
}

void LumbrixMessageView::roomInit(const QVariant& room) {
    using namespace LumbrixDictionary;
    auto& center = os::NotificationCenter::defaultCenter();
    const QVariant roomInfo = valueAt(room, {QStringLiteral("roomInfo")});
    // The lists need a value under "mess": a room without a notice, or a
    // start-up event without a message, posts nothing for it.
    const QVariant notice = valueAt(roomInfo, {QStringLiteral("announce"), QStringLiteral("notice")});
    if (notice.isValid() && !notice.isNull())
        center.post(QStringLiteral("notice"), {}, {{QStringLiteral("mess"), notice}});
    else
        qCInfo(lcClassroom) << "room without a notice";

    // A missing "initEvent" converts to an empty list, so the loop is simply skipped.
    for (const QVariant& event : valueAt(roomInfo, {QStringLiteral("initEvent")}).toList()) {
        const QVariant args = valueAt(event, {QStringLiteral("args")});
        const QVariant automatic = valueAt(args, {QStringLiteral("__auto")});
        // Texts are excluded by type because a QString also counts as convertible to double. So
        // "__auto" as the number 0 skips the event, while the text "0", the number 1 or no
        // "__auto" lets it through.
        const bool isNumber = automatic.typeId() != QMetaType::QString && automatic.canConvert<double>();
        if (automatic.isValid() && isNumber && automatic.toDouble() == 0)
            continue;
        const QVariant message = valueAt(args, {QStringLiteral("message")});
        if (!message.isValid() || message.isNull()) {
            qCInfo(lcClassroom) << "start-up event without a message";
            continue;
        }
        // "broadcast" carries the line with its prefix, "mess" the message value as it came.
        center.post(QStringLiteral("broadcastInfo"), {},
                    {{QStringLiteral("broadcast"), QStringLiteral("公共广播: %1").arg(text(message))},
                     {QStringLiteral("mess"), message}});
    }

    // Setting the text runs the handler from followTextWidth, which widens the label and moves the
    // people items along.
    m_zhuboNameLabel->setText(text(valueAt(roomInfo, {QStringLiteral("zhubo"), QStringLiteral("nickname")})));
    loadPresenterPicture(text(valueAt(roomInfo, {QStringLiteral("zhubo"), QStringLiteral("p_150")})));
}

void LumbrixMessageView::loadPresenterPicture(const QString& address) {
    const QUrl url(address);
    // The address comes from room data: only a web address is fetched.
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        if (!address.isEmpty())
            qCInfo(lcClassroom) << "presenter picture not fetched: not a web address";
        return;
    }
    // A newer address replaces the pending request, so that an older picture cannot arrive late
    // and cover the new one.
    if (m_pictureLoad)
        os::ImageCache::shared().cancel(m_pictureLoad);
    QPointer<os::ImageView> head(m_headImageView);
    QPointer<LumbrixMessageView> bar(this);
    m_pictureLoad = os::ImageCache::shared().loadImage(
        url, [bar, head](const os::Image& image, std::optional<os::Error> error, os::ImageCache::Source) {
            // Zero means that no load is pending; without this reset the destructor would cancel a
            // request that has already finished.
            if (bar)
                bar->m_pictureLoad = 0;
            // On an error or a null image the picture already shown stays.
            if (head && !error && !image.isNull())
                head->setImage(image);
        });
}
