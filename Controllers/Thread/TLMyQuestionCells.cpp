/*
 * Fills, measures and lays out two kinds of row through one base class. The base owns the course
 * name, the time and the separator, and calls the subclass at three points: to show an entry's
 * texts, to give the height above the course line, and to place its labels there. A subclass's
 * height must cover what its layout uses, since the row is measured from one and drawn from the
 * other. An entry is set first; measuring and layout then read the texts left in the labels.
 */
#include "Controllers/Thread/TLMyQuestionCells.h"

#include "Controllers/Common/NSDate+TimeAgo.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Thread/TLMyQuestionData.h"
#include "Controllers/Thread/TLThreadBadge.h"
#include "Helpers/NSString+Extensions.h"
#include "os/foundation/Locale.h"
#include "os/ui/Font.h"

namespace {

constexpr double kMyCellInset = 15;
constexpr double kCourseRowHeight = 28;

os::Label* myCellLabel(double size, const QColor& colour, int lines = 1) {
    auto* label = new os::Label();
    label->setFont(os::systemFont(size));
    label->setTextColor(colour);
    label->setNumberOfLines(lines);
    return label;
}

double labelHeight(const os::Label* label, double width) {
    return label ? label->sizeThatFits(os::Size(width, 200)).height : 0;
}

}  // namespace

TLMyQuestionCell::TLMyQuestionCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_course = myCellLabel(10, os::rgb(113, 119, 125));
    m_course->setBackgroundColor(os::rgb(246, 246, 246));
    m_course->setTextAlignment(os::TextAlignment::Center);
    m_time = myCellLabel(12, os::rgb(113, 119, 125));
    m_time->setTextAlignment(os::TextAlignment::Right);
    m_line = new os::View();
    m_line->setBackgroundColor(os::rgb(216, 216, 216));
    // The element type is spelled out because the guarded pointers differ in type, so no common
    // list type could be deduced.
    for (os::View* view : std::initializer_list<os::View*>{m_course, m_time, m_line})
        contentView()->addSubview(view);
}

void TLMyQuestionCell::setMyQuestionData(std::shared_ptr<TLMyQuestionData> data) {
    m_data = std::move(data);
    if (!m_data)
        return;
    // Called from here and not from the constructor, where the subclass's labels don't exist yet.
    showEntry(*m_data);
    m_course->setText(m_data->courseTitle);
    // Measured in the same 10-point font as the label and kept for layoutSubviews. A name 40
    // points wide gives a label of 48.
    m_courseWidth = NSStringExtensions::getSizeWithFont(m_data->courseTitle, os::systemFont(10), QSizeF(70, 12)).width() + 8;
    bool ok = false;
    const qint64 seconds = m_data->createdTime.toLongLong(&ok);
    // A time that is empty or not a whole number gives an empty text, which also clears the one
    // left in a reused cell.
    m_time->setText(ok ? tl_time_ago::wechatLikeTimeAgo(
                             QDateTime::fromSecsSinceEpoch(seconds, os::locale::timeZone()), true)
                       : QString());
    setNeedsLayout();
}

void TLMyQuestionCell::hideLastCellFooterLine(bool hide) { m_line->setHidden(hide); }

os::Size TLMyQuestionCell::sizeThatFits(os::Size size) const {
    // For a thread with a 36-point title: (15 + 36 + 20) + 28 + 15 = 114.
    return os::Size(size.width, entryHeight(size.width - 2 * kMyCellInset) + kCourseRowHeight + kMyCellInset);
}

void TLMyQuestionCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    layoutEntry(b);
    // Placed from the bottom: at a height of 114 the line starts at 82 and the course label at 88,
    // below the 71 points of the entry.
    const double courseTop = b.height() - kCourseRowHeight - 4;
    m_course->setFrame(os::Rect(kMyCellInset, courseTop + 6, m_courseWidth, 16));
    m_time->setFrame(os::Rect(b.width() / 2, courseTop, b.width() / 2 - kMyCellInset, kCourseRowHeight));
    m_line->setFrame(os::Rect(kMyCellInset, b.height() - 0.5, b.width() - kMyCellInset, 0.5));
}

TLAskQuestionCell::TLAskQuestionCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLMyQuestionCell(style, reuseIdentifier) {
    m_type = myCellLabel(10, os::rgb(255, 114, 0));
    m_type->setTextAlignment(os::TextAlignment::Center);
    m_title = myCellLabel(15, os::rgb(43, 51, 59), 2);
    m_postNum = myCellLabel(12, os::rgb(113, 119, 125));
    // The title goes in before the badge, which shares its left edge and has to be drawn over it.
    for (os::View* view : std::initializer_list<os::View*>{m_title, m_type, m_postNum})
        contentView()->addSubview(view);
}

void TLAskQuestionCell::showEntry(const TLMyQuestionData& data) {
    tl_thread_badge::setType(m_type, data.type);
    UILabelExtension::setText(m_title, data.title, 16, 10.0, 38);
    m_postNum->setText(data.postNum);
}

// The 20 holds the reply count, which layoutEntry puts 2 points below the title with a height of
// 16.
double TLAskQuestionCell::entryHeight(double width) const { return kMyCellInset + labelHeight(m_title, width) + 20; }

void TLAskQuestionCell::layoutEntry(const os::Rect& b) {
    const double width = b.width() - 2 * kMyCellInset;
    const double titleHeight = labelHeight(m_title, width);
    m_title->setFrame(os::Rect(kMyCellInset, kMyCellInset, width, titleHeight));
    m_type->setFrame(os::Rect(kMyCellInset, kMyCellInset + 1, 30, 15));
    m_postNum->setFrame(os::Rect(kMyCellInset, kMyCellInset + titleHeight + 2, width, 16));
}

TLPostQuestionCell::TLPostQuestionCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLMyQuestionCell(style, reuseIdentifier) {
    // A line count of 0 sets no limit, so a long reply makes the row grow.
    m_reply = myCellLabel(15, os::rgb(43, 51, 59), 0);
    m_thread = myCellLabel(13, os::rgb(113, 119, 125), 1);
    m_thread->setBackgroundColor(os::rgb(246, 246, 246));
    for (os::View* view : std::initializer_list<os::View*>{m_reply, m_thread})
        contentView()->addSubview(view);
}

void TLPostQuestionCell::showEntry(const TLMyQuestionData& data) {
    UILabelExtension::setText(m_reply, QStringLiteral("回复：%1").arg(data.content), 18);
    // Any type other than "question" is labelled as a topic.
    const bool question = data.type == QLatin1String("question");
    m_thread->setText((question ? QStringLiteral("问题：%1") : QStringLiteral("话题：%1")).arg(data.title));
}

double TLPostQuestionCell::entryHeight(double width) const {
    // The same sum as in layoutEntry: a 36-point reply gives 15 + 36 + 8 + 24 = 83, just where the
    // thread label ends.
    return kMyCellInset + labelHeight(m_reply, width) + 8 + 24;
}

void TLPostQuestionCell::layoutEntry(const os::Rect& b) {
    const double width = b.width() - 2 * kMyCellInset;
    const double replyHeight = labelHeight(m_reply, width);
    m_reply->setFrame(os::Rect(kMyCellInset, kMyCellInset, width, replyHeight));
    m_thread->setFrame(os::Rect(kMyCellInset, kMyCellInset + replyHeight + 8, width, 24));
}
