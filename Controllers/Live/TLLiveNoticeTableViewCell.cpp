/*
 * Shows one announcement as a clock time above its text on a white rounded card. setNoticeInfo()
 * fills both labels from the announcement's JSON and asks for a new layout, sizeThatFits() works
 * out the height that text needs, and layoutSubviews() places the card and labels. The last two
 * add up the same constants independently, so a change to the vertical stacking in one must be
 * made in the other too.
 */
#include "Controllers/Live/TLLiveNoticeTableViewCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace {

// kCardInset applies to the card's left and right sides only; above and below the card, and
// between time and text, the distance is kGap.
constexpr double kCardInset = 15;
constexpr double kTextInset = 12;
constexpr double kTimeHeight = 16;
constexpr double kGap = 6;

}  // namespace

TLLiveNoticeTableViewCell::TLLiveNoticeTableViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(os::rgb(246, 246, 246));
    contentView()->setBackgroundColor(os::rgb(246, 246, 246));
    m_liveNoticeBackView = new os::View();
    m_liveNoticeBackView->setBackgroundColor(os::white());
    m_liveNoticeBackView->setCornerRadius(5);
    m_liveNoticeBackView->setMasksToBounds(true);
    contentView()->addSubview(m_liveNoticeBackView);
    m_liveNoticeTimeLabel = new os::Label();
    m_liveNoticeTimeLabel->setFont(os::systemFont(12));
    m_liveNoticeTimeLabel->setTextColor(os::rgb(153, 153, 153));
    m_liveNoticeBackView->addSubview(m_liveNoticeTimeLabel);
    m_liveNoticeLabel = new os::Label();
    m_liveNoticeLabel->setFont(os::systemFont(14));
    m_liveNoticeLabel->setTextColor(os::rgb(51, 51, 51));
    m_liveNoticeLabel->setNumberOfLines(0);
    m_liveNoticeBackView->addSubview(m_liveNoticeLabel);
}

// The pattern only counts digits, so QDate and QTime must still turn down values such as month 13
// or hour 25. A time without a zone, or with fractions of a second, does not match.
std::optional<QDateTime> TLLiveNoticeTableViewCell::parseNoticeTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|([+-])(\\d{2}):?(\\d{2}))$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(7) != QLatin1String("Z")) {
        // "+0800" gives 8 * 3600 = 28800 seconds; "-05:30" gives 5 * 3600 + 30 * 60 = 19800,
        // negated below. "Z" skips this block and keeps 0.
        offset = match.captured(9).toInt() * 3600 + match.captured(10).toInt() * 60;
        if (match.captured(8) == QLatin1String("-"))
            offset = -offset;
    }
    return QDateTime(date, time, QTimeZone(offset));
}

void TLLiveNoticeTableViewCell::setNoticeInfo(const QJsonObject& notice) {
    m_noticeInfo = notice;
    m_liveNoticeLabel->setText(notice.value(QStringLiteral("content")).toString());
    const std::optional<QDateTime> time = parseNoticeTime(notice.value(QStringLiteral("time")).toString());
    // A time that does not parse clears the label, so a reused cell cannot keep the time of its
    // former row.
    m_liveNoticeTimeLabel->setText(time ? time->toLocalTime().toString(QStringLiteral("HH:mm")) : QString());
    setNeedsLayout();
}

os::Size TLLiveNoticeTableViewCell::sizeThatFits(os::Size size) const {
    // The text loses both insets on each side: a width of 320 leaves 320 - 2 * (15 + 12) = 266.
    const double textWidth = std::max(0.0, size.width - 2 * (kCardInset + kTextInset));
    const double textHeight = m_liveNoticeLabel->sizeThatFits({textWidth, 0}).height;
    // The fixed parts add up to 58, so a text 34 high makes a row of 92.
    return {size.width, kGap + kTextInset + kTimeHeight + kGap + textHeight + kTextInset + kGap};
}

void TLLiveNoticeTableViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect area = contentView()->bounds();
    const os::Rect card(kCardInset, kGap, std::max(0.0, area.width() - 2 * kCardInset),
                        std::max(0.0, area.height() - 2 * kGap));
    m_liveNoticeBackView->setFrame(card);
    m_liveNoticeTimeLabel->setFrame(os::Rect(kTextInset, kTextInset, card.width() - 2 * kTextInset, kTimeHeight));
    // Inverse of sizeThatFits(): a row of 92 gives a card of 80, and 80 - 24 - 16 - 6 leaves the
    // text its 34.
    m_liveNoticeLabel->setFrame(os::Rect(kTextInset, kTextInset + kTimeHeight + kGap, card.width() - 2 * kTextInset,
                                         std::max(0.0, card.height() - 2 * kTextInset - kTimeHeight - kGap)));
}
