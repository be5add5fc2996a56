/*
 * Fills and lays out one directory row as a unit heading, a task or a lesson. The three setters
 * each leave a complete state behind, since the table reuses cells and a row would otherwise keep
 * parts of the one shown before. Tasks and lessons share showRow and differ in the action button,
 * whose visibility layoutSubviews turns into space at the right.
 */
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

namespace {
constexpr double kMargin = 15;
constexpr double kTypeWidth = 40;
}  // namespace

TLDirectoryTaskCell::TLDirectoryTaskCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_typeLabel = new os::Label;
    m_typeLabel->setFont(os::systemFont(11));
    m_typeLabel->setTextAlignment(os::TextAlignment::Center);
    m_typeLabel->setCornerRadius(2);
    m_typeLabel->setBorderWidth(1);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setLineBreakMode(os::LineBreakMode::TruncateTail);
    m_marksLabel = new os::Label;
    m_marksLabel->setFont(os::systemFont(11));
    m_marksLabel->setTextAlignment(os::TextAlignment::Right);
    m_actionButton = new os::Button;
    m_actionButton->setTitle(QStringLiteral("···"));
    m_actionButton->setTitleColor(os::rgb(113, 119, 125));
    m_actionButton->setHidden(true);
    QPointer<TLDirectoryTaskCell> self(this);
    // actionTapped is read at the moment of the tap, so it can be set or replaced after
    // construction; while it is empty, a tap does nothing.
    m_actionButton->addTarget(
        [self](os::Control&) {
            if (self && self->actionTapped)
                self->actionTapped(self->m_actionButton);
        },
        os::ControlEventTouchUpInside);
    for (os::View* view : std::initializer_list<os::View*>{m_typeLabel, m_titleLabel, m_marksLabel, m_actionButton})
        contentView()->addSubview(view);
}

void TLDirectoryTaskCell::setUnit(const TLChapterData& unit) {
    m_isUnit = true;
    // Clears the marks of the task this cell may have shown earlier, so that rowState() does not
    // report them for a heading.
    m_state = TLTaskRowState{};
    m_state.locked = true;  // a heading opens nothing
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_typeLabel->setHidden(true);
    m_actionButton->setHidden(true);
    m_titleLabel->setText(tl_directory::headingText(unit));
    m_titleLabel->setTextColor(os::rgb(113, 119, 125));
    m_marksLabel->setText(QString());
    setNeedsLayout();
}

void TLDirectoryTaskCell::setTask(const TLPTaskData& task, const TLTaskRowState& state) {
    m_actionButton->setHidden(true);
    showRow(task.title, state);
}

void TLDirectoryTaskCell::setLesson(const TLLessonData& lesson, const TLTaskRowState& state) {
    m_actionButton->setHidden(false);
    showRow(lesson.title, state);
}

// Leaves the action button alone; the caller has to set its visibility, as setTask and setLesson
// do.
void TLDirectoryTaskCell::showRow(const QString& title, const TLTaskRowState& state) {
    m_isUnit = false;
    m_state = state;
    setSelectionStyle(state.selectable() ? os::TableViewCellSelectionStyle::Default
                                         : os::TableViewCellSelectionStyle::None);
    // Orange for a row that can be opened, grey for a locked or unpublished one, used for both the
    // type text and its border.
    const QColor accent = state.selectable() ? os::rgb(255, 114, 0) : os::rgb(189, 194, 198);
    m_typeLabel->setHidden(false);
    m_typeLabel->setText(state.typeText);
    m_typeLabel->setTextColor(accent);
    m_typeLabel->setBorderColor(accent);
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(state.selectable() ? os::rgb(43, 51, 59) : os::rgb(189, 194, 198));
    QStringList marks;
    if (state.free)
        marks << QStringLiteral("免费");
    if (state.finished)
        marks << QStringLiteral("已学完");
    if (!state.liveWindow.isEmpty())
        marks << state.liveWindow;
    if (state.cached)
        marks << QStringLiteral("已缓存");
    // One reason is enough: a task both locked and unpublished shows only the locked mark.
    if (state.locked)
        marks << QStringLiteral("未解锁");
    else if (!state.published)
        marks << QStringLiteral("未发布");
    m_marksLabel->setText(marks.join(QLatin1Char(' ')));
    m_marksLabel->setTextColor(os::rgb(113, 119, 125));
    setNeedsLayout();
}

os::Size TLDirectoryTaskCell::sizeThatFits(os::Size size) const { return os::Size(size.width, kRowHeight); }

// The title ends where the marks begin, at 55% of the width, so the two cannot overlap. At width
// 320 a task's title runs from 65 to 176 and its marks from 176 to 305. With the action button
// shown, the marks end at 265 and the button takes 280 to 320.
void TLDirectoryTaskCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    // A unit has no type label, so its title starts at the margin, in the place of that label.
    const double titleX = m_isUnit ? kMargin : kMargin + kTypeWidth + 10;
    m_typeLabel->setFrame(os::Rect(kMargin, 16, kTypeWidth, 18));
    const double actionWidth = m_actionButton->hidden() ? 0 : 40;
    m_actionButton->setFrame(os::Rect(width - actionWidth, 0, actionWidth, kRowHeight));
    m_marksLabel->setFrame(os::Rect(width * 0.55, 0, width * 0.45 - kMargin - actionWidth, kRowHeight));
    m_titleLabel->setFrame(os::Rect(titleX, 0, width * 0.55 - titleX, kRowHeight));
}
