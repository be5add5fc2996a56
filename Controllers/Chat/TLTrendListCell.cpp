/*
 * Shows one conversation as a list row. setTlCellData fills the texts and avatar, then hands the
 * kind number to listCellWithType and the unread count to setMarkAsRead, which can also be called
 * on their own. Layout then shares the top line between name, kind label and time, and pins the
 * badge inside a host view laid over the avatar. Highlight and selection pass through a wrapper
 * that puts the label and badge colours back afterwards.
 */
#include "Controllers/Chat/TLTrendListCell.h"

#include "Controllers/Common/NSDate+TimeAgo.h"
#include "Helpers/NSString+Extensions.h"
#include "TolvaneIM/TLConversation.h"
#include "os/foundation/Locale.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

#include <QDateTime>

#include <cmath>

namespace {

constexpr double kAvatarSize = 45;
constexpr double kInset = 12;
constexpr double kTimeWidth = 90;

// One conversation type. `number` is unique within the table, because kindOfNumber has to find the
// same entry again from the number alone.
struct Kind {
    const char* type;
    quint64 number;
    const char* label;  // null: no kind label
    QColor colour;
    const char* placeholder;  // null: none
};

const Kind kKinds[] = {
    {"classroom", 0, "班级", QColor::fromRgbF(74.0 / 255, 144.0 / 255, 226.0 / 255, 1), "classroomDefault"},
    {"course", 1, "课程", QColor::fromRgbF(1.0, 114.0 / 255, 0, 1), "courseDefault"},
    {"teacher", 2, "教师", QColor::fromRgbF(1.0, 170.0 / 255, 0, 1), nullptr},
    {"user", 3, nullptr, {}, nullptr},
    {"article", 4, nullptr, {}, nullptr},
    {"global", 5, nullptr, {}, nullptr},
};

// Null for a type outside the table, such as "notice"; callers then use kOtherKind and the app's
// icon.
const Kind* kindOf(const QString& type) {
    for (const Kind& kind : kKinds)
        if (type == QLatin1String(kind.type))
            return &kind;
    return nullptr;
}

// Groups have their own pictures; people the person outline; the school's
// accounts and anything else the app's icon.
os::Image defaultAvatar(const Kind* kind) {
    if (kind && kind->placeholder)
        return os::Image::named(QString::fromLatin1(kind->placeholder));
    // Numbers 2 and 3 are teacher and user, which have no placeholder of their own. Renumbering
    // the table means changing this test as well.
    if (kind && (kind->number == 2 || kind->number == 3))
        return os::Image::named(QStringLiteral("AvatarIcon"));
    return os::Image::named(QStringLiteral("icon"));
}

// Lets listCellWithType work from a bare number. kOtherKind equals no entry's number, so it yields
// null and the label is hidden.
const Kind* kindOfNumber(quint64 number) {
    for (const Kind& kind : kKinds)
        if (kind.number == number)
            return &kind;
    return nullptr;
}

}  // namespace

TLTrendListCell::TLTrendListCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_image = new os::ImageView();
    // Half the side length, so the square avatar is clipped to a circle.
    m_image->setCornerRadius(kAvatarSize / 2);
    m_image->setMasksToBounds(true);
    m_image->setFadesInImages(true);
    contentView()->addSubview(m_image);
    m_name = new os::Label();
    m_name->setFont(os::systemFont(15));
    m_name->setTextColor(os::rgb(43, 51, 59));
    contentView()->addSubview(m_name);
    m_type = new os::Label();
    m_type->setFont(os::systemFont(10));
    m_type->setTextColor(os::white());
    m_type->setTextAlignment(os::TextAlignment::Center);
    m_type->setContentInsets({1, 4, 1, 4});
    m_type->setCornerRadius(2);
    m_type->setMasksToBounds(true);
    m_type->setHidden(true);
    contentView()->addSubview(m_type);
    m_content = new os::Label();
    m_content->setFont(os::systemFont(13));
    m_content->setTextColor(os::rgb(113, 119, 125));
    contentView()->addSubview(m_content);
    m_time = new os::Label();
    m_time->setFont(os::systemFont(12));
    m_time->setTextColor(os::rgb(158, 163, 168));
    m_time->setTextAlignment(os::TextAlignment::Right);
    contentView()->addSubview(m_time);
    // The badge's host: a plain view over the avatar.
    m_unReadCountView = new os::View();
    m_unReadCountView->setUserInteractionEnabled(false);
    contentView()->addSubview(m_unReadCountView);
}

quint64 TLTrendListCell::kindOfType(const QString& type) {
    const Kind* kind = kindOf(type);
    return kind ? kind->number : kOtherKind;
}

QList<os::TableViewRowAction> TLTrendListCell::rightUtilBtns(os::TableViewRowAction::Handler handler) {
    os::TableViewRowAction action =
        os::TableViewRowAction::make(os::TableViewRowAction::Style::Default, QStringLiteral("删除"), std::move(handler));
    action.backgroundColor = QColor::fromRgbF(253.0 / 255, 72.0 / 255, 82.0 / 255, 1);
    return {action};
}

QString TLTrendListCell::relativeTime(const QString& seconds) {
    // Text that is not a number converts to 0 and so counts as the start of 1970. "1500000000.5"
    // becomes 1500000000500 milliseconds, so the fraction of a second survives.
    const double value = seconds.toDouble();
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(value * 1000)), Qt::UTC);
    const QString text = tl_time_ago::wechatLikeTimeAgo(date, false);
    // "Yesterday" keeps the blank of its empty time part.
    const QString yesterday = os::locale::localizedString(QStringLiteral("Yesterday"));
    return text == yesterday ? text + QLatin1Char(' ') : text;
}

void TLTrendListCell::setTlCellData(std::shared_ptr<TLConversation> conversation) {
    m_data = std::move(conversation);
    // Null leaves the row's earlier contents in place and only drops the record.
    if (!m_data)
        return;
    const TLConversation& c = *m_data;
    m_content->setText(NSStringExtensions::removeHtmlTags(c.laterMsg));
    m_time->setText(relativeTime(c.updatedTime));
    m_name->setText(c.targetName);
    const Kind* kind = kindOf(c.type);
    // A row always shows an avatar: its picture, or until it arrives (or
    // when there is none, or it cannot be had) its kind's default. Else a
    // row whose badge hid the empty place shows a hole once it was read.
    // A row filled again with the same address keeps its picture and asks
    // nothing. Notices show the app's icon, so their address is not fetched.
    if (c.type == QLatin1String("notice"))
        m_image->setImage(os::Image::named(QStringLiteral("icon")));
    else
        m_image->setImageWithURL(QUrl(c.avatar), defaultAvatar(kind));
    // The number, not the entry, is passed on, so a full fill and a direct call of
    // listCellWithType take the same path. A type such as "notice" arrives as kOtherKind.
    listCellWithType(kind ? kind->number : kOtherKind);
    setMarkAsRead(c.unRead);
    setNeedsLayout();
}

void TLTrendListCell::listCellWithType(quint64 number) {
    m_kind = number;
    const Kind* kind = kindOfNumber(number);
    // Two cases hide the label: a number outside the table, and a listed kind without a label
    // text, such as user (3). m_kind keeps the number in both.
    if (!kind || !kind->label) {
        m_type->setHidden(true);
        return;
    }
    m_type->setText(QString::fromUtf8(kind->label));
    m_type->setBackgroundColor(kind->colour);
    m_type->setHidden(false);
    setNeedsLayout();
}

void TLTrendListCell::setMarkAsRead(qint64 count) {
    m_markAsRead = count;
    // One badge per row, made when first needed: a reload changes only its
    // text and whether it shows.
    if (count == 0) {
        if (m_badge)
            m_badge->setHidden(true);
        return;
    }
    // Reached for any count other than 0. The badge is added to the host view once and only hidden
    // afterwards, so scrolling does not pile up badges in a reused row.
    if (!m_badge) {
        m_badge = new os::BadgeView;
        m_badge->setFont(os::systemFont(12));
        m_unReadCountView->addSubview(m_badge);
    }
    const QString text = QString::number(count);
    // A hidden badge keeps its text, so going from 3 to 0 and back to 3 needs no new measuring.
    // When the text does change, the frame is first sized at the origin and placeBadge below moves
    // it.
    if (m_badge->text() != text) {
        m_badge->setText(text);
        m_badge->setFrame({os::Point{}, m_badge->sizeThatFits({})});
    }
    m_badge->setHidden(false);
    placeBadge();
}

void TLTrendListCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect bounds = contentView()->bounds();
    // The avatar is centred vertically and the other top edges follow from it. In a row 375 by 65,
    // top is 10, the texts start at 12 + 45 + 10 = 67, the time starts at 363 - 90 = 273, and the
    // name may take 273 - 8 - 67 = 198.
    const double top = (bounds.height() - kAvatarSize) / 2;
    const os::Rect avatar{kInset, top, kAvatarSize, kAvatarSize};
    m_image->setFrame(avatar);
    m_unReadCountView->setFrame(avatar);
    // Must follow the host's new frame, because the badge's position is computed from the host's
    // width.
    placeBadge();
    const double left = avatar.maxX() + 10;
    const double right = bounds.width() - kInset;
    m_time->setFrame({right - kTimeWidth, top, kTimeWidth, 20});
    double nameWidth = std::max(0.0, m_time->frame().x() - 8 - left);
    if (!m_type->hidden()) {
        const os::Size tag = m_type->sizeThatFits({});
        // The label sits right behind the name, so the name gets no more than its own text needs.
        // With 198 available and a label 28 wide, the name is limited to 198 - 28 - 6 = 164; a
        // name needing 60 gets 60 and the label starts 6 after it. The outer max keeps narrow rows
        // from giving a negative width.
        nameWidth = std::max(0.0, std::min(nameWidth - tag.width - 6, m_name->sizeThatFits({}).width));
        m_type->setFrame({left + nameWidth + 6, top + 10 - tag.height / 2, tag.width, tag.height});
    }
    m_name->setFrame({left, top, nameWidth, 20});
    m_content->setFrame({left, top + 25, std::max(0.0, right - left), 20});
}

// At the avatar's top right, inside its frame: a view shows nothing of a
// subview beyond its bounds.
void TLTrendListCell::placeBadge() {
    // Layout also runs for rows that never had an unread count, and those have no badge.
    if (!m_badge)
        return;
    const os::Size size = m_badge->frame().size;
    // A badge 18 wide in the 45-wide host starts at 27. One wider than the host starts at 0
    // instead of at a negative position.
    m_badge->setFrame({std::max(0.0, m_unReadCountView->bounds().width() - size.width), 0, size.width, size.height});
}

// Reads both colours, runs the base class call, then writes them back, so whatever that call does
// to the backgrounds of subviews does not last. Without this the white kind text could lose its
// coloured ground. The badge is tested because it may not have been made yet.
template <class Base>
void TLTrendListCell::keepingColours(Base base) {
    const QColor tag = m_type->backgroundColor();
    const QColor badge = m_badge ? m_badge->badgeColor() : QColor();
    base();
    m_type->setBackgroundColor(tag);
    if (m_badge)
        m_badge->setBadgeColor(badge);
}

void TLTrendListCell::setHighlighted(bool highlighted, bool animated) {
    keepingColours([&] { os::TableViewCell::setHighlighted(highlighted, animated); });
}

void TLTrendListCell::setSelected(bool selected, bool animated) {
    keepingColours([&] { os::TableViewCell::setSelected(selected, animated); });
}
