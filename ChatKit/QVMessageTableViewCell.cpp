#include "ChatKit/QVMessageTableViewCell.h"

#include "ChatKit/QVBubblePhotoImageView.h"
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVRemoteImage.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "os/ui/AttributedString.h"
#include "os/ui/BadgeView.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/MenuController.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kTimestampY = 5;
constexpr double kTimestampHeight = 20;
constexpr double kNameHeight = 15;
constexpr double kRoleHeight = 12;
constexpr double kBubbleLeft = 56;  // avatar, its margin and a gap

double screenWidth() {
    return os::Screen::main().bounds().size.width;
}

QVariant tableStyle(const QString& key) {
    return QVConfigurationHelper::appearance()->messageTableStyleValue(key);
}

QColor styleColor(const QString& key) {
    const QVariant value = tableStyle(key);
    return value.canConvert<QColor>() ? value.value<QColor>()
                                      : QVConfigurationHelper::defaultValue(key).value<QColor>();
}

bool isRole(qint64 roleType) {
    return roleType >= 1 && roleType <= 4;
}

bool showsName(const QVMessageModel& message) {
    return message.shouldShowUserName() && message.bubbleMessageType() == QVBubbleMessageTypeReceiving;
}

// A message's badge text and the width it takes, kept per message until
// its time, the app's zone or locale changes or the wall clock leaves the
// day the text was made on ("Yesterday" becomes a weekday): a timestamp in
// local time costs a look at the zone files each time it is converted.
struct Badge {
    std::weak_ptr<const QVMessageModel> message;
    QDateTime timestamp;
    QTimeZone zone;
    QLocale locale;
    qint64 dayStart = 0, dayEnd = 0;  // the wall clock's day, milliseconds since the epoch
    QString text;
    double width = 0;
};

bool sameOwner(const std::weak_ptr<const QVMessageModel>& a, const QVMessageModelPtr& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

QHash<const QVMessageModel*, Badge>& badges() {
    static QHash<const QVMessageModel*, Badge> kept;
    return kept;
}

// Drops the badges of messages gone, once the table has doubled since the last sweep.
void sweepBadges() {
    static qsizetype sweptAt = 1024;
    QHash<const QVMessageModel*, Badge>& kept = badges();
    if (kept.size() < sweptAt)
        return;
    kept.removeIf([](const auto& entry) { return entry.value().message.expired(); });
    sweptAt = std::max<qsizetype>(1024, kept.size() * 2);
}

// The width `badgeView` gives `text`: badge texts repeat from message to
// message (a minute's messages, every "joined" line), and shaping them is
// most of a badge's cost.
double badgeWidth(const QString& text, os::BadgeView* badgeView) {
    static QHash<QString, double> widths;
    static QString fontKey;
    if (const QString key = badgeView->font().key(); key != fontKey) {
        widths.clear();
        fontKey = key;
    }
    if (const auto found = widths.constFind(text); found != widths.constEnd())
        return *found;
    if (widths.size() >= 1024)
        widths.clear();
    badgeView->setText(text);
    return *widths.insert(text, badgeView->sizeThatFits({}).width);
}

// The wall clock's day in the zone, worked out again only when the clock
// leaves it or the zone changes.
struct Day {
    QTimeZone zone;
    qint64 start = 0, end = 0;  // milliseconds since the epoch
};
const Day& dayAt(qint64 now, const QTimeZone& zone) {
    static Day day;
    if (day.zone == zone && now >= day.start && now < day.end)
        return day;
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, zone).date();
    day = Day{zone, today.startOfDay(zone).toMSecsSinceEpoch(), today.addDays(1).startOfDay(zone).toMSecsSinceEpoch()};
    return day;
}

// The message's badge text and the width `badgeView` gives it (which it
// measures with), made once per message and day.
const Badge& badgeFor(const QVMessageModelPtr& message, os::BadgeView* badgeView) {
    const QDateTime timestamp = message->timestamp();
    const QTimeZone zone = os::locale::timeZone();
    const QLocale locale = os::locale::current();
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           os::clock::wallNow().time_since_epoch()).count();
    auto found = badges().find(message.get());
    if (found != badges().end() && sameOwner(found->message, message) && found->timestamp == timestamp &&
        found->zone == zone && found->locale == locale && now >= found->dayStart && now < found->dayEnd)
        return *found;
    sweepBadges();
    const Day& today = dayAt(now, zone);
    Badge badge{message, timestamp, zone, locale, today.start, today.end,
                QVMessageTableViewCell::timestampText(timestamp), 0};
    badge.width = badgeWidth(badge.text, badgeView);
    return *badges().insert(message.get(), std::move(badge));
}

void hideMenuIfVisible() {
    os::MenuController& menu = os::MenuController::shared();
    if (menu.isMenuVisible())
        menu.setMenuVisible(false, true);
}

void removeGestureRecognizers(os::View* view) {
    if (!view)
        return;
    for (os::GestureRecognizer* recognizer : view->gestureRecognizers())
        view->removeGestureRecognizer(recognizer);
}

}  // namespace

QVMessageTableViewCell::QVMessageTableViewCell(QVMessageModelPtr message, bool /*displaysTimestamp*/,
                                               const QString& reuseIdentifier)
    : QVBaseTableViewCell(os::TableViewCellStyle::Default, reuseIdentifier) {
    setup();
    const double width = screenWidth();

    m_timestampLabel = new os::BadgeView(os::Rect(0, kTimestampY, width, kTimestampHeight));
    m_timestampLabel->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleRightMargin);
    m_timestampLabel->setBadgeColor(styleColor(QVConfigurationHelper::kMessageTableTimestampBackgroundColorKey));
    m_timestampLabel->setTextColor(styleColor(QVConfigurationHelper::kMessageTableTimestampTextColorKey));
    m_timestampLabel->setFont(os::systemFont(10));
    contentView()->addSubview(m_timestampLabel);
    contentView()->bringSubviewToFront(m_timestampLabel);

    const bool sent = message && message->bubbleMessageType() == QVBubbleMessageTypeSending;
    const double avatarX = sent ? bounds().size.width - kAvatarSize - kMargin : kMargin;
    m_avatarButton = new os::Button(os::Rect(avatarX, 15, kAvatarSize, kAvatarSize));
    m_avatarButton->setImage(avatarPlaceholder());
    m_avatarButton->addTarget([this](os::Control&) { avatarButtonClicked(); }, os::ControlEventTouchUpInside);
    contentView()->addSubview(m_avatarButton);

    m_userNameLabel = new os::Label(os::Rect(0, 0, kAvatarSize + 20, kNameHeight));
    m_userNameLabel->setTextAlignment(os::TextAlignment::Left);
    m_userNameLabel->setBackgroundColor(os::clearColor());
    m_userNameLabel->setFont(os::systemFont(12));
    m_userNameLabel->setTextColor(os::rgbF(0.266, 0.266, 0.266));
    contentView()->addSubview(m_userNameLabel);

    m_userInfoLabel = new os::Label(os::Rect(0, 0, 28, kRoleHeight));
    m_userInfoLabel->setTextAlignment(os::TextAlignment::Center);
    m_userInfoLabel->setCornerRadius(3);
    m_userInfoLabel->setMasksToBounds(true);
    m_userInfoLabel->setFont(os::systemFont(8));
    m_userInfoLabel->setTextColor(os::white());
    m_userInfoLabel->setHidden(true);
    contentView()->addSubview(m_userInfoLabel);

    m_messageBubbleView = new QVMessageBubbleView(os::Rect(), std::move(message));
    contentView()->addSubview(m_messageBubbleView);
    contentView()->sendSubviewToBack(m_messageBubbleView);
}

QVMessageTableViewCell::~QVMessageTableViewCell() {
    stopObservingMenu();
}

void QVMessageTableViewCell::setup() {
    setBackgroundColor(os::clearColor());
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    setAccessoryType(os::TableViewCellAccessoryType::None);

    auto* longPress = new os::LongPressGestureRecognizer(
        [this](os::GestureRecognizer& recognizer) { longPressGestureRecognizerHandle(recognizer); });
    longPress->setMinimumPressDuration(kMinimumPressDuration);
    addGestureRecognizer(longPress);
    m_longPress = longPress;

    // A tap anywhere on the cell also counts while the bubble's own taps
    // recognise, so a tap on a photo closes the host's input area too and a
    // text bubble still sees its second tap.
    auto* tap = new os::TapGestureRecognizer(
        [this](os::GestureRecognizer& recognizer) { tapGestureRecognizerHandle(recognizer); });
    tap->setShouldRecognizeSimultaneously([this](os::GestureRecognizer&, os::GestureRecognizer& other) {
        return other.view() && m_messageBubbleView && other.view()->isDescendantOf(m_messageBubbleView);
    });
    addGestureRecognizer(tap);
    m_tap = tap;
}

double QVMessageTableViewCell::calculateCellHeightWithMessage(const QVMessageModel& message, bool displaysTimestamp) {
    if (message.messageMediaType() == QVMessageMediaTypeTag)
        return 40;
    const double top = displaysTimestamp ? 30 : 8;
    const double name = showsName(message) ? kNameHeight : 0;
    const double bubble = QVMessageBubbleView::calculateCellHeightWithMessage(message);
    return std::max(top + name + bubble, top + 70);
}

QString QVMessageTableViewCell::timestampText(const QDateTime& timestamp) {
    const QLocale locale = os::locale::current();
    const QDateTime now = os::locale::wallDateTime();
    const QDate today = now.date();
    const QDate yesterday = now.addDays(-1).date();
    const QDate sixDaysAgo = now.addDays(-6).date();
    const QDateTime local = timestamp.toTimeZone(now.timeZone());
    const QDate day = local.date();

    QString dayPart;
    if (day == today) {
        dayPart = QString();
    } else if (day == yesterday) {
        dayPart = os::locale::localizedString(QStringLiteral("Yesterday"), QVConfigurationHelper::kStringsTable) +
                  QLatin1Char(' ');
    } else if (day.year() == sixDaysAgo.year() && day.month() == sixDaysAgo.month() && day.day() > sixDaysAgo.day()) {
        dayPart = locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
    } else {
        dayPart = locale.toString(day, QStringLiteral("yy/MM/dd"));
    }
    const QString timePart = locale.toString(local.time(), QLocale::ShortFormat);
    return dayPart + QLatin1Char(' ') + timePart;
}

QString QVMessageTableViewCell::roleText(qint64 roleType) {
    switch (roleType) {
    case 1:
        return QStringLiteral("讲师");
    case 2:
        return QStringLiteral("管理员");
    case 3:
        return QStringLiteral("技术支持");
    case 4:
        return QStringLiteral("老师");
    default:
        return {};
    }
}

QColor QVMessageTableViewCell::roleColor(qint64 roleType) {
    switch (roleType) {
    case 1:
    case 4:
        return os::rgb(255, 170, 0);
    case 2:
        return os::rgb(3, 199, 119);
    case 3:
        return os::rgb(253, 72, 82);
    default:
        return {};
    }
}

void QVMessageTableViewCell::configureCellWithMessage(QVMessageModelPtr message, bool displaysTimestamp) {
    if (!message)
        return;
    configureTimestamp(displaysTimestamp, message);
    configAvatarWithMessage(*message);
    configUserNameWithMessage(*message);
    configureMessageBubbleViewWithMessage(message);
    setNeedsLayout();
}

QVBubbleMessageType QVMessageTableViewCell::bubbleMessageType() const {
    const QVMessageModelPtr message = m_messageBubbleView->message();
    return message ? message->bubbleMessageType() : QVBubbleMessageTypeSending;
}

void QVMessageTableViewCell::configureTimestamp(bool displayTimestamp, const QVMessageModelPtr& message) {
    m_displayTimestamp = displayTimestamp;
    m_timestampLabel->setHidden(!displayTimestamp);
    if (!displayTimestamp)
        return;
    double fitted = 0;
    if (message->messageMediaType() == QVMessageMediaTypeTag) {
        fitted = badgeWidth(message->text(), m_timestampLabel);
        m_timestampLabel->setText(message->text());
    } else {
        const Badge& badge = badgeFor(message, m_timestampLabel);
        m_timestampLabel->setText(badge.text);
        fitted = badge.width;
    }
    // The badge hugs its text, centred on the screen, as wide as the screen at most.
    const double width = screenWidth();
    fitted = std::min(fitted, width);
    m_timestampLabel->setFrame(os::Rect((width - fitted) / 2, kTimestampY, fitted, kTimestampHeight));
}


os::Image QVMessageTableViewCell::avatarPlaceholder() const {
    QString name = tableStyle(QVConfigurationHelper::kMessageTableAvatarPalceholderImageNameKey).toString();
    if (name.isEmpty())
        name = QStringLiteral("avatar");
    return os::Image::named(name);
}

void QVMessageTableViewCell::configAvatarWithMessage(const QVMessageModel& message) {
    const os::Image avatar = message.avatar();
    const QString url = message.avatarUrl();
    if (!url.isEmpty()) {
        // A picture the message carries stands until the address's arrives.
        configAvatarWithPhotoURLString(url, avatar.isNull() ? avatarPlaceholder() : avatar);
        return;
    }
    // No address: a late answer for the previous message's must not land here.
    QVRemoteImage::of(m_avatarButton)->setImageUrl(QUrl(), false);
    m_avatarButton->setImage(avatar.isNull() ? avatarPlaceholder() : avatar);
}

void QVMessageTableViewCell::configAvatarWithPhotoURLString(const QString& url, const os::Image& shownMeanwhile) {
    m_avatarButton->setImage(shownMeanwhile);
    if (tableStyle(QVConfigurationHelper::kMessageTableCustomLoadAvatarNetworImageKey).toBool())
        return;
    QVRemoteImage* loader = QVRemoteImage::of(m_avatarButton);
    loader->setMessageAvatarType(tableStyle(QVConfigurationHelper::kMessageTableAvatarTypeKey).toInt());
    loader->setImageWithURL(QUrl(url), shownMeanwhile);
}

void QVMessageTableViewCell::configUserNameWithMessage(const QVMessageModel& message) {
    m_userNameLabel->setText(message.sender());
    const qint64 role = message.roleType();
    if (!isRole(role))
        return;
    m_userInfoLabel->setText(roleText(role));
    m_userInfoLabel->setBackgroundColor(roleColor(role));
}

void QVMessageTableViewCell::configureMessageBubbleViewWithMessage(const QVMessageModelPtr& message) {
    QVMessageBubbleView* bubble = m_messageBubbleView;
    for (os::View* view : {static_cast<os::View*>(bubble->bubbleImageView()),
                           static_cast<os::View*>(bubble->bubblePhotoImageView()),
                           static_cast<os::View*>(bubble->emotionImageView()), static_cast<os::View*>(bubble)})
        removeGestureRecognizers(view);

    os::View* target = nullptr;
    int taps = 1;
    switch (message->messageMediaType()) {
    case QVMessageMediaTypeText:
        target = bubble->bubbleImageView();
        taps = 2;
        break;
    case QVMessageMediaTypeVoice:
    case QVMessageMediaTypeMultiMedia:
        target = bubble->bubbleImageView();
        break;
    case QVMessageMediaTypeEmotion:
        // An emotion is drawn without the bubble background, whose hidden
        // view would take no tap: the picture itself takes it.
        target = bubble->emotionImageView();
        target->setUserInteractionEnabled(true);
        break;
    case QVMessageMediaTypePhoto:
    case QVMessageMediaTypeVideo:
    case QVMessageMediaTypeLocalPosition:
        target = bubble->bubblePhotoImageView();
        break;
    case QVMessageMediaTypeNotice:
    case QVMessageMediaTypeQuestion:
        target = bubble;
        break;
    case QVMessageMediaTypeTag:
        break;
    }
    if (target) {
        auto* tap = new os::TapGestureRecognizer([this, taps](os::GestureRecognizer& recognizer) {
            if (taps == 2)
                doubleTapGestureRecognizerHandle(recognizer);
            else
                sigleTapGestureRecognizerHandle(recognizer);
        });
        tap->setNumberOfTapsRequired(taps);
        target->addGestureRecognizer(tap);
    }
    bubble->configureCellWithMessage(message);
}

void QVMessageTableViewCell::layoutSubviews() {
    QVBaseTableViewCell::layoutSubviews();
    const QVMessageModelPtr message = m_messageBubbleView->message();
    if (!message)
        return;
    const os::Size content = contentView()->bounds().size;
    const QVMessageMediaType kind = message->messageMediaType();
    const bool hidesSender = kind == QVMessageMediaTypeTag || kind == QVMessageMediaTypeNotice;
    m_messageBubbleView->setHidden(kind == QVMessageMediaTypeTag);
    m_avatarButton->setHidden(hidesSender);
    if (hidesSender) {
        m_userNameLabel->setHidden(true);
        m_userInfoLabel->setHidden(true);
        if (kind == QVMessageMediaTypeNotice)
            m_messageBubbleView->setFrame(os::Rect(14, 25, content.width - 28, content.height - 25));
        return;
    }

    const bool received = message->bubbleMessageType() == QVBubbleMessageTypeReceiving;
    const double avatarX = received ? kMargin : bounds().size.width - kMargin - kAvatarSize;
    const double avatarY = m_displayTimestamp ? 35 : 15;
    m_avatarButton->setFrame(os::Rect(avatarX, avatarY, kAvatarSize, kAvatarSize));

    double bubbleY = m_displayTimestamp ? 25 : 8;
    const double bubbleHeight = content.height - bubbleY;
    if (showsName(*message)) {
        layoutNameAndRole(*message, avatarY);
        bubbleY += 20;
    } else {
        m_userNameLabel->setHidden(true);
        m_userInfoLabel->setHidden(true);
    }
    m_messageBubbleView->setFrame(
        os::Rect(received ? kBubbleLeft : 0, bubbleY, content.width - kBubbleLeft, bubbleHeight));
}

void QVMessageTableViewCell::layoutNameAndRole(const QVMessageModel& message, double avatarY) {
    const double nameWidth =
        os::boundingRectOfText(message.sender(), {screenWidth() - 50, kNameHeight}, m_userNameLabel->font()).size.width;
    m_userNameLabel->setHidden(false);
    m_userNameLabel->setFrame(os::Rect(kAvatarSize + 3 * kMargin, avatarY, nameWidth, kNameHeight));

    if (!isRole(message.roleType())) {
        m_userInfoLabel->setHidden(true);
        return;
    }
    const double roleWidth =
        os::boundingRectOfText(m_userInfoLabel->text(), {200, kRoleHeight}, m_userInfoLabel->font()).size.width + 4;
    const os::Rect name = m_userNameLabel->frame();
    m_userInfoLabel->setHidden(false);
    m_userInfoLabel->setFrame(os::Rect(name.origin.x + name.size.width + 5, avatarY + 1.5, roleWidth, kRoleHeight));
}

void QVMessageTableViewCell::prepareForReuse() {
    QVBaseTableViewCell::prepareForReuse();
    // Views a kind has not made yet are skipped.
    const QVMessageBubbleView* bubble = m_messageBubbleView;
    const auto clearText = [](os::Label* label) {
        if (label)
            label->setText({});
    };
    const auto clearImage = [](os::ImageView* view) {
        if (view)
            view->setImage({});
    };
    clearText(bubble->displayTextView());
    clearImage(bubble->bubbleImageView());
    if (os::ImageView* emotion = bubble->emotionImageView()) {
        emotion->stopAnimating();
        emotion->setAnimationImages({});
        emotion->setImage({});
    }
    clearImage(bubble->animationVoiceImageView());
    clearText(bubble->voiceDurationLabel());
    if (QVBubblePhotoImageView* photo = bubble->bubblePhotoImageView())
        photo->setMessagePhoto({});
    clearText(bubble->geolocationsLabel());
    m_userNameLabel->setText({});
    m_userInfoLabel->setText({});
    m_avatarButton->setImage({});
    m_timestampLabel->setText({});
}

bool QVMessageTableViewCell::asks(QVMessageTableViewCellDelegate::Operation operation) const {
    return m_delegate && m_delegate->responds(operation);
}

// Touches.

void QVMessageTableViewCell::tapGestureRecognizerHandle(os::GestureRecognizer&) {
    using Op = QVMessageTableViewCellDelegate::Operation;
    if (asks(Op::MessageDidTapped))
        m_delegate->messageDidTappedOnMessage(m_messageBubbleView->message(), m_indexPath, this);
    hideMenuIfVisible();
}

void QVMessageTableViewCell::sigleTapGestureRecognizerHandle(os::GestureRecognizer& recognizer) {
    if (recognizer.state() != os::GestureRecognizer::State::Ended)
        return;
    hideMenuIfVisible();
    using Op = QVMessageTableViewCellDelegate::Operation;
    if (asks(Op::MultiMediaMessageDidSelected))
        m_delegate->multiMediaMessageDidSelectedOnMessage(m_messageBubbleView->message(), m_indexPath, this);
}

void QVMessageTableViewCell::doubleTapGestureRecognizerHandle(os::GestureRecognizer& recognizer) {
    if (recognizer.state() != os::GestureRecognizer::State::Ended)
        return;
    using Op = QVMessageTableViewCellDelegate::Operation;
    if (asks(Op::DidDoubleSelectedOnTextMessage))
        m_delegate->didDoubleSelectedOnTextMessage(m_messageBubbleView->message(), m_indexPath);
}

void QVMessageTableViewCell::avatarButtonClicked() {
    using Op = QVMessageTableViewCellDelegate::Operation;
    if (asks(Op::DidSelectedAvatar))
        m_delegate->didSelectedAvatarOnMessage(m_messageBubbleView->message(), m_indexPath);
}
