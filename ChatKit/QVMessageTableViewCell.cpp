/*
 * Builds one row of a chat table and refills it for each record it is given. The constructor
 * creates the views once; configureCellWithMessage then fills badge, avatar, name and bubble and
 * requests a layout pass, in which layoutSubviews shows, hides and places them. The bubble view
 * holds the current record, and layout and touch handlers read it back from there. The helpers at
 * the top keep style, day, time texts and widths in function statics shared by the rows, without
 * locks, so they belong to the main thread. Taps are passed on to the delegate with the record and
 * the row's index path.
 */
#include "ChatKit/QVMessageTableViewCell.h"

#include "ChatKit/QVBubblePhotoImageView.h"
#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVMessageMemo.h"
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

// The badge ends at 5 + 20 = 25, which is where layoutSubviews starts the bubble when the
// timestamp shows; change these together.
constexpr double kTimestampY = 5;
constexpr double kTimestampHeight = 20;
constexpr double kNameHeight = 15;
constexpr double kRoleHeight = 12;
// Also the strip left free on the far side of a sent bubble: both sides get the content width less
// this.
constexpr double kBubbleLeft = 56;  // avatar, its margin and a gap

double screenWidth() {
    return os::Screen::main().bounds().size.width;
}

QVariant tableStyle(const QString& key) {
    return QVConfigurationHelper::appearance()->messageTableStyleValue(key);
}

// A key the store has no usable colour for falls back to the built-in default, so a partly filled
// style still gives a colour.
QColor styleColor(const QString& key) {
    const QVariant value = tableStyle(key);
    return value.canConvert<QColor>() ? value.value<QColor>()
                                      : QVConfigurationHelper::defaultValue(key).value<QColor>();
}

// What every row reads of the table style, read again only once the
// appearance store changed: a row looks nothing up in its dictionary.
struct RowStyle {
    // Tells "never filled" apart from a store whose revision happens to be 0.
    bool read = false;
    quint64 revision = 0;
    QString avatarPlaceholderName;
    bool hostLoadsAvatars = false;
    int avatarType = 0;
};

// Returns a reference to the one shared copy, which a later call overwrites once the revision
// moved; read from it at once rather than storing it.
const RowStyle& rowStyle() {
    static RowStyle style;
    const quint64 revision = QVConfigurationHelper::appearance()->revision();
    if (style.read && style.revision == revision)
        return style;
    QString placeholder = tableStyle(QVConfigurationHelper::kMessageTableAvatarPalceholderImageNameKey).toString();
    if (placeholder.isEmpty())
        placeholder = QStringLiteral("avatar");
    style = RowStyle{true, revision, placeholder,
                     tableStyle(QVConfigurationHelper::kMessageTableCustomLoadAvatarNetworImageKey).toBool(),
                     tableStyle(QVConfigurationHelper::kMessageTableAvatarTypeKey).toInt()};
    return style;
}

// The range must match the cases of roleText and roleColor: a role added there but not here would
// never be shown.
bool isRole(qint64 roleType) { return roleType >= 1 && roleType <= 4; }

// Both the height calculation and the layout ask this, so a row reserves room for a name under the
// same condition that shows one. The local user's own messages never carry a name.
bool showsName(const QVMessageModel& message) {
    return message.shouldShowUserName() && message.bubbleMessageType() == QVBubbleMessageTypeReceiving;
}

// The width `badgeView` gives `text`: badge texts repeat from message to
// message (a minute's messages, every "joined" line), and shaping them is
// most of a badge's cost.
double badgeWidth(const QString& text, os::BadgeView* badgeView) {
    static QHash<QString, double> widths;
    static QFont measuredIn;
    // Widths hold for one font only. When the badge's font differs from the one measured in, every
    // kept width is dropped before the lookup.
    if (const QFont font = badgeView->font(); font != measuredIn) {
        widths.clear();
        measuredIn = font;
    }
    if (const auto found = widths.constFind(text); found != widths.constEnd())
        return *found;
    // Bounds the table: at 8192 different texts it is emptied whole and fills again from what is
    // shown next.
    if (widths.size() >= 8192)
        widths.clear();
    // Measuring writes the text into the view itself, but a kept width returns before this, so
    // callers must set the view's text themselves afterwards.
    badgeView->setText(text);
    return *widths.insert(text, badgeView->sizeThatFits({}).width);
}

// The wall clock's day in the zone and the days a badge names by their
// distance from it, worked out again only when the clock leaves the day or
// the zone changes.
struct Day {
    QTimeZone zone;
    // A half-open range: end is the first millisecond of the next day. The initial 0 to 0 contains
    // no moment, so the first call to dayAt always works the day out.
    qint64 start = 0, end = 0;  // milliseconds since the epoch
    QDate today, yesterday, sixDaysAgo;
};
const Day& dayAt(qint64 now, const QTimeZone& zone) {
    static Day day;
    if (day.zone == zone && now >= day.start && now < day.end)
        return day;
    // The date is taken in the given zone, and both limits come from the start of a day there
    // rather than from adding 24 hours: a day on which the clocks change has 23 or 25 hours, and
    // some days do not begin at 00:00.
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, zone).date();
    day = Day{zone,
              today.startOfDay(zone).toMSecsSinceEpoch(),
              today.addDays(1).startOfDay(zone).toMSecsSinceEpoch(),
              today,
              today.addDays(-1),
              today.addDays(-6)};
    return day;
}

qint64 wallMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch()).count();
}

// The locale's short time of a second of the day: a minute's messages show
// the same text, and the locale's formatting is most of a badge's cost.
QString shortTime(const QLocale& locale, const QTime& time) {
    static QLocale madeIn;
    static QHash<int, QString> made;
    // The texts belong to one locale; another one empties the table before anything is looked up.
    if (!(locale == madeIn)) {
        made.clear();
        madeIn = locale;
    }
    // Milliseconds are dropped to form the key: 09:05:30.750 is 32730750 ms and becomes 32730. The
    // text is then made from that whole second, so it does not depend on which message came first.
    const int second = time.msecsSinceStartOfDay() / 1000;
    if (const auto found = made.constFind(second); found != made.constEnd())
        return *found;
    // A day has 86400 possible keys; the table is emptied at 4096 to stay small.
    if (made.size() >= 4096)
        made.clear();
    return *made.insert(second, locale.toString(QTime::fromMSecsSinceStartOfDay(second * 1000), QLocale::ShortFormat));
}

// The message's badge text and the width `badgeView` gives it (which it
// measures with), kept with the message until its time, the app's zone or
// locale changes or the wall clock leaves the day the text was made on
// ("Yesterday" becomes a weekday): a timestamp in local time costs a look
// at the zone files each time it is converted.
const QVMessageMemo::Badge& badgeFor(const QVMessageModel& message, os::BadgeView* badgeView) {
    const QDateTime timestamp = message.timestamp();
    const QTimeZone zone = os::locale::timeZone();
    const QLocale locale = os::locale::current();
    const qint64 now = wallMilliseconds();
    // A reference into the record's own memo, so assigning to it below stores the new badge, and
    // the returned reference stays good while the memo lives.
    QVMessageMemo::Badge& kept = QVMessageMemo::of(message).badge;
    // The day limits are compared with the present moment, not with the message's time: a badge
    // made at 23:59 is made again at 00:00 although its timestamp did not change.
    if (kept.valid && now >= kept.dayStart && now < kept.dayEnd && kept.timestamp == timestamp && kept.zone == zone &&
        kept.locale == locale)
        return kept;
    const Day& today = dayAt(now, zone);
    // The width starts at 0 and is filled in by the next statement, which needs the finished text.
    kept = QVMessageMemo::Badge{
        true, timestamp, zone, locale, today.start, today.end, QVMessageTableViewCell::timestampText(timestamp), 0};
    kept.width = badgeWidth(kept.text, badgeView);
    return kept;
}

// Showing a widget again costs even when it already shows.
void setHiddenIfChanged(os::View* view, bool hidden) {
    if (view->hidden() != hidden)
        view->setHidden(hidden);
}

void hideMenuIfVisible() {
    os::MenuController& menu = os::MenuController::shared();
    if (menu.isMenuVisible())
        menu.setMenuVisible(false, true);
}

// A null view is let through, since the bubble may not have made all of its views yet.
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
    // The frames given below are mostly starting values; configureTimestamp and layoutSubviews set
    // the real ones once a record is there.
    setup();
    const double width = screenWidth();

    m_timestampLabel = new os::BadgeView(os::Rect(0, kTimestampY, width, kTimestampHeight));
    m_timestampLabel->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleRightMargin);
    m_timestampLabel->setBadgeColor(styleColor(QVConfigurationHelper::kMessageTableTimestampBackgroundColorKey));
    m_timestampLabel->setTextColor(styleColor(QVConfigurationHelper::kMessageTableTimestampTextColorKey));
    m_timestampLabel->setFont(os::systemFont(10));
    contentView()->addSubview(m_timestampLabel);
    contentView()->bringSubviewToFront(m_timestampLabel);

    // Must be read before the record is moved into the bubble view further down. A cell made
    // without a record starts with its avatar on the left.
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
    // Stays hidden until layoutNameAndRole finds a role to show.
    m_userInfoLabel->setHidden(true);
    contentView()->addSubview(m_userInfoLabel);

    // From here on the bubble view is the holder of the record; the cell keeps no pointer of its
    // own.
    m_messageBubbleView = new QVMessageBubbleView(os::Rect(), std::move(message));
    contentView()->addSubview(m_messageBubbleView);
    // The bubble's frame spans a large part of the row, so it goes behind the badge, avatar and
    // labels added before it.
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

// Works from the record alone, so a table can size a row before it has a cell for it.
double QVMessageTableViewCell::calculateCellHeightWithMessage(const QVMessageModel& message, bool displaysTimestamp) {
    // A tag is drawn by the badge alone, with no bubble to measure, so its height is fixed.
    if (message.messageMediaType() == QVMessageMediaTypeTag)
        return 40;
    const double top = displaysTimestamp ? 30 : 8;
    const double name = showsName(message) ? kNameHeight : 0;
    const double bubble = QVMessageBubbleView::calculateCellHeightWithMessage(message);
    // Short bubbles get a minimum so that the avatar beside them has room. With a timestamp and a
    // name, a bubble of 40 gives 30 + 15 + 40 = 85, raised to 100; a bubble of 90 gives 135.
    return std::max(top + name + bubble, top + 70);
}

QString QVMessageTableViewCell::timestampText(const QDateTime& timestamp) {
    const QLocale locale = os::locale::current();
    const QTimeZone zone = os::locale::timeZone();
    const Day& now = dayAt(wallMilliseconds(), zone);
    // Converted before the date is taken: 23:30 UTC is already 01:30 of the next day in a zone two
    // hours ahead, and the day name must follow the reader's calendar.
    const QDateTime local = timestamp.toTimeZone(zone);
    const QDate day = local.date();

    QString dayPart;
    // Today and yesterday are tested first because the weekday test further down would accept them
    // too. With today the 15th, the 14th reads "Yesterday", the 10th to the 13th get their
    // weekday, and the 9th is written as a date.
    if (day == now.today) {
        dayPart = QString();
    } else if (day == now.yesterday) {
        dayPart = os::locale::localizedString(QStringLiteral("Yesterday"), QVConfigurationHelper::kStringsTable) +
                  QLatin1Char(' ');
    } else if (day.year() == now.sixDaysAgo.year() && day.month() == now.sixDaysAgo.month() &&
               day.day() > now.sixDaysAgo.day()) {
        dayPart = locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
    } else {
        dayPart = locale.toString(day, QStringLiteral("yy/MM/dd"));
    }
    return dayPart + QLatin1Char(' ') + shortTime(locale, local.time());
}

// Empty for a number outside 1 to 4; configUserNameWithMessage checks isRole before it asks.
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

// Roles 1 and 4 share a colour. An unknown role gives an invalid QColor, not a visible default.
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
    // A null record leaves the row exactly as it was, including what it showed before.
    if (!message)
        return;
    configureTimestamp(displaysTimestamp, message);
    configAvatarWithMessage(*message);
    configUserNameWithMessage(*message);
    configureMessageBubbleViewWithMessage(message);
    // The steps above set contents; places and visibility of name, role, avatar and bubble depend
    // on the record as well and are decided in layoutSubviews.
    setNeedsLayout();
}

QVBubbleMessageType QVMessageTableViewCell::bubbleMessageType() const {
    const QVMessageModelPtr message = m_messageBubbleView->message();
    // Without a record the cell counts as the local user's.
    return message ? message->bubbleMessageType() : QVBubbleMessageTypeSending;
}

void QVMessageTableViewCell::configureTimestamp(bool displayTimestamp, const QVMessageModelPtr& message) {
    // Remembered because layoutSubviews runs later and shifts avatar and bubble down when the
    // badge shows.
    m_displayTimestamp = displayTimestamp;
    setHiddenIfChanged(m_timestampLabel, !displayTimestamp);
    // A hidden badge is neither formatted nor measured. A tag's text has no other place to appear,
    // so a tag needs this flag set to be seen.
    if (!displayTimestamp)
        return;
    double fitted = 0;
    if (message->messageMediaType() == QVMessageMediaTypeTag) {
        fitted = badgeWidth(message->text(), m_timestampLabel);
        // Needed after the width is known: a width found in the table was returned without
        // touching the label.
        m_timestampLabel->setText(message->text());
    } else {
        const QVMessageMemo::Badge& badge = badgeFor(*message, m_timestampLabel);
        m_timestampLabel->setText(badge.text);
        fitted = badge.width;
    }
    // The badge hugs its text, centred on the screen, as wide as the screen at most.
    const double width = screenWidth();
    // On a screen 375 wide, a badge of 75 starts at (375 - 75) / 2 = 150. A text wider than the
    // screen is cut to 375 and starts at 0, never at a negative position.
    fitted = std::min(fitted, width);
    m_timestampLabel->setFrame(os::Rect((width - fitted) / 2, kTimestampY, fitted, kTimestampHeight));
}

QVRemoteImage* QVMessageTableViewCell::avatarLoader() {
    // Found once: every configuration asks for it.
    if (!m_avatarLoader)
        m_avatarLoader = QVRemoteImage::of(m_avatarButton);
    return m_avatarLoader;
}

os::Image QVMessageTableViewCell::avatarPlaceholder() const {
    const QString& name = rowStyle().avatarPlaceholderName;
    // Most rows show it: the last one looked up is kept with its name and scale.
    static QString keptName;
    static double keptScale = 0;
    static os::Image kept;
    const double scale = os::Screen::main().scale();
    // A change of screen scale reloads the picture for the new density. A name that gave no image
    // is not remembered as missing but tried again on the next call.
    if (name != keptName || scale != keptScale || kept.isNull()) {
        kept = os::Image::named(name);
        keptName = name;
        keptScale = scale;
    }
    return kept;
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
    avatarLoader()->setImageUrl(QUrl(), false);
    m_avatarButton->setImage(avatar.isNull() ? avatarPlaceholder() : avatar);
}

void QVMessageTableViewCell::configAvatarWithPhotoURLString(const QString& url, const os::Image& shownMeanwhile) {
    // Set before the load so that a reused row does not go on showing the previous sender while
    // the picture is on its way.
    m_avatarButton->setImage(shownMeanwhile);
    if (rowStyle().hostLoadsAvatars)
        return;
    QVRemoteImage* loader = avatarLoader();
    // The type goes in ahead of the address so that it is in place when the load is requested.
    loader->setMessageAvatarType(rowStyle().avatarType);
    loader->setImageWithURL(QUrl(url), shownMeanwhile);
}

void QVMessageTableViewCell::configUserNameWithMessage(const QVMessageModel& message) {
    m_userNameLabel->setText(message.sender());
    const qint64 role = message.roleType();
    // The role label keeps its old text and colour here; that does no harm because
    // layoutNameAndRole hides it for a record without a role.
    if (!isRole(role))
        return;
    m_userInfoLabel->setText(roleText(role));
    m_userInfoLabel->setBackgroundColor(roleColor(role));
}

void QVMessageTableViewCell::configureMessageBubbleViewWithMessage(const QVMessageModelPtr& message) {
    QVMessageBubbleView* bubble = m_messageBubbleView;
    os::View* target = nullptr;
    // One tap opens most kinds; a text bubble asks for two, which sends it to the double-tap
    // handler.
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
    // A tag has no target, so the branch that strips the recognisers runs and leaves the row
    // without a bubble tap.
    case QVMessageMediaTypeTag:
        break;
    }
    // A removed recogniser is deleted through the posted-event queue: the
    // tap the last kind had moves to this kind's view instead, unless the
    // views carry recognisers of someone else's or it is mid-gesture.
    if (target && canMoveBubbleTap()) {
        target->addGestureRecognizer(m_bubbleTap);
        // The count has to be set on every move: a row going from a text to a photo would
        // otherwise still wait for two taps.
        m_bubbleTap->setNumberOfTapsRequired(taps);
    } else {
        // Clears all four views, not just the new target, since the last tap may sit on whichever
        // view the previous kind used. Recognisers added by others go as well.
        for (os::View* view : tapViews())
            removeGestureRecognizers(view);
        m_bubbleTap = nullptr;
        if (target) {
            auto* tap = new os::TapGestureRecognizer([this](os::GestureRecognizer& recognizer) {
                // Decided when the tap fires, not when it is created, because the same recogniser
                // may since have moved to a kind with another tap count.
                if (static_cast<os::TapGestureRecognizer&>(recognizer).numberOfTapsRequired() == 2)
                    doubleTapGestureRecognizerHandle(recognizer);
                else
                    sigleTapGestureRecognizerHandle(recognizer);
            });
            tap->setNumberOfTapsRequired(taps);
            target->addGestureRecognizer(tap);
            m_bubbleTap = tap;
        }
    }
    // Hands over the record that layoutSubviews and the touch handlers later read back from the
    // bubble.
    bubble->configureCellWithMessage(message);
}

// Must include every view that configureMessageBubbleViewWithMessage can pick as a target; a tap
// on a view left out would not be found or removed on reuse.
std::array<os::View*, 4> QVMessageTableViewCell::tapViews() const {
    const QVMessageBubbleView* bubble = m_messageBubbleView;
    return {bubble->bubbleImageView(), bubble->bubblePhotoImageView(), bubble->emotionImageView(), m_messageBubbleView};
}

bool QVMessageTableViewCell::canMoveBubbleTap() const {
    // Fails when there is no tap to move, or when it is in the middle of recognising or waiting on
    // another recogniser, where a change of view would disturb the gesture.
    if (!m_bubbleTap || m_bubbleTap->state() != os::GestureRecognizer::State::Possible ||
        m_bubbleTap->isWaitingForFailure())
        return false;
    bool placed = false;
    for (const os::View* view : tapViews()) {
        for (const os::GestureRecognizer* recognizer : view->gestureRecognizers()) {
            // One recogniser of someone else's is enough to refuse, as a move would leave it
            // behind on a view that now serves another kind.
            if (recognizer != m_bubbleTap.data())
                return false;
            placed = true;
        }
    }
    // True only if the tap was actually met on one of the views; with no recogniser on them a new
    // one is made instead.
    return placed;
}

void QVMessageTableViewCell::layoutSubviews() {
    QVBaseTableViewCell::layoutSubviews();
    const QVMessageModelPtr message = m_messageBubbleView->message();
    if (!message)
        return;
    const os::Size content = contentView()->bounds().size;
    const QVMessageMediaType kind = message->messageMediaType();
    // Tags and notices have no visible sender, so avatar, name and role are hidden together.
    const bool hidesSender = kind == QVMessageMediaTypeTag || kind == QVMessageMediaTypeNotice;
    setHiddenIfChanged(m_messageBubbleView, kind == QVMessageMediaTypeTag);
    setHiddenIfChanged(m_avatarButton, hidesSender);
    if (hidesSender) {
        setHiddenIfChanged(m_userNameLabel, true);
        setHiddenIfChanged(m_userInfoLabel, true);
        // A notice spans the row with 14 free on each side, below the badge's strip: a content
        // area of 375 by 125 gives a bubble of 347 by 100. A tag needs no frame here, as
        // configureTimestamp already placed its badge.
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
        setHiddenIfChanged(m_userNameLabel, true);
        setHiddenIfChanged(m_userInfoLabel, true);
    }
    // With a content width of 375 the bubble view is 319 wide: a received one runs from 56 to 375,
    // a sent one from 0 to 319, so either leaves the avatar's column free.
    m_messageBubbleView->setFrame(
        os::Rect(received ? kBubbleLeft : 0, bubbleY, content.width - kBubbleLeft, bubbleHeight));
}

void QVMessageTableViewCell::layoutNameAndRole(const QVMessageModel& message, double avatarY) {
    const double nameWidth =
        os::boundingRectOfText(message.sender(), {screenWidth() - 50, kNameHeight}, m_userNameLabel->font()).size.width;
    setHiddenIfChanged(m_userNameLabel, false);
    // The name starts level with the avatar's top. Its x assumes an avatar on the left, which
    // holds because showsName admits received messages only.
    m_userNameLabel->setFrame(os::Rect(kAvatarSize + 3 * kMargin, avatarY, nameWidth, kNameHeight));

    if (!isRole(message.roleType())) {
        setHiddenIfChanged(m_userInfoLabel, true);
        return;
    }
    // Measured from the label's current text, so configUserNameWithMessage must have run for this
    // record first. The extra 4 leaves 2 on each side of the centred text: 24 becomes 28.
    const double roleWidth =
        os::boundingRectOfText(m_userInfoLabel->text(), {200, kRoleHeight}, m_userInfoLabel->font()).size.width + 4;
    const os::Rect name = m_userNameLabel->frame();
    setHiddenIfChanged(m_userInfoLabel, false);
    // The 1.5 centres the 12 high role label on the 15 high name: (15 - 12) / 2.
    m_userInfoLabel->setFrame(os::Rect(name.origin.x + name.size.width + 5, avatarY + 1.5, roleWidth, kRoleHeight));
}

// Empties what the row shows so that nothing of the old message flashes up in the next. The
// bubble's tap is left in place, which lets the next configuration move it instead of making
// another.
void QVMessageTableViewCell::prepareForReuse() {
    QVBaseTableViewCell::prepareForReuse();
    // Views a kind has not made yet are skipped, and so are views already
    // empty: clearing a view redraws it.
    const QVMessageBubbleView* bubble = m_messageBubbleView;
    const auto clearText = [](os::Label* label) {
        // Attributed text is checked separately, so a label counts as empty only when it has
        // neither form.
        if (label && (!label->text().isEmpty() || label->hasAttributedText()))
            label->setText({});
    };
    const auto clearImage = [](os::ImageView* view) {
        if (view && !view->image().isNull())
            view->setImage({});
    };
    clearText(bubble->displayTextView());
    clearImage(bubble->bubbleImageView());
    if (os::ImageView* emotion = bubble->emotionImageView()) {
        // The animation is stopped before its frames are taken away, and the still picture is
        // cleared last.
        if (emotion->isAnimating())
            emotion->stopAnimating();
        if (!emotion->animationImages().isEmpty())
            emotion->setAnimationImages({});
        clearImage(emotion);
    }
    clearImage(bubble->animationVoiceImageView());
    clearText(bubble->voiceDurationLabel());
    if (QVBubblePhotoImageView* photo = bubble->bubblePhotoImageView(); photo && !photo->messagePhoto().isNull())
        photo->setMessagePhoto({});
    clearText(bubble->geolocationsLabel());
    clearText(m_userNameLabel);
    clearText(m_userInfoLabel);
    if (!m_avatarButton->imageForState(os::ControlStateNormal).isNull())
        m_avatarButton->setImage({});
    if (!m_timestampLabel->text().isEmpty())
        m_timestampLabel->setText({});
}

// False without a delegate or when it does not respond to the operation; the handlers below check
// this before each delegate call, so each operation stays optional.
bool QVMessageTableViewCell::asks(QVMessageTableViewCellDelegate::Operation operation) const {
    return m_delegate && m_delegate->responds(operation);
}

// Touches.

void QVMessageTableViewCell::tapGestureRecognizerHandle(os::GestureRecognizer&) {
    using Op = QVMessageTableViewCellDelegate::Operation;
    // Runs for a tap anywhere on the row, also alongside the bubble's own tap, so the delegate can
    // hear of one touch through two operations.
    if (asks(Op::MessageDidTapped))
        m_delegate->messageDidTappedOnMessage(m_messageBubbleView->message(), m_indexPath, this);
    hideMenuIfVisible();
}

void QVMessageTableViewCell::sigleTapGestureRecognizerHandle(os::GestureRecognizer& recognizer) {
    // Other states of the gesture are ignored, so one completed tap gives one report.
    if (recognizer.state() != os::GestureRecognizer::State::Ended)
        return;
    // The menu is closed before the delegate is told, so it is already on its way out if the
    // delegate opens a viewer.
    hideMenuIfVisible();
    using Op = QVMessageTableViewCellDelegate::Operation;
    if (asks(Op::MultiMediaMessageDidSelected))
        m_delegate->multiMediaMessageDidSelectedOnMessage(m_messageBubbleView->message(), m_indexPath, this);
}

void QVMessageTableViewCell::doubleTapGestureRecognizerHandle(os::GestureRecognizer& recognizer) {
    if (recognizer.state() != os::GestureRecognizer::State::Ended)
        return;
    using Op = QVMessageTableViewCellDelegate::Operation;
    // Reports the record and index path without the cell, and leaves an open menu alone, unlike
    // the single tap.
    if (asks(Op::DidDoubleSelectedOnTextMessage))
        m_delegate->didDoubleSelectedOnTextMessage(m_messageBubbleView->message(), m_indexPath);
}

void QVMessageTableViewCell::avatarButtonClicked() {
    using Op = QVMessageTableViewCellDelegate::Operation;
    // The record comes from the bubble view at the time of the click, so a reused row reports the
    // message it shows now, not the one it was created with.
    if (asks(Op::DidSelectedAvatar))
        m_delegate->didSelectedAvatarOnMessage(m_messageBubbleView->message(), m_indexPath);
}
