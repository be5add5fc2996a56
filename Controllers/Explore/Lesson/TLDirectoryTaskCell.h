#pragma once

#include "Controllers/Explore/Lesson/TLDirectorySections.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <functional>

// A row of a plan's directory: a unit heading, or a task with its type, its
// title and its marks (free, finished, live window, cached). A task that is
// locked or unpublished shows greyed.
class TLDirectoryTaskCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLDirectoryTaskCell");
    static constexpr double kRowHeight = 50;

    explicit TLDirectoryTaskCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);

    // A unit heading row.
    void setUnit(const TLChapterData& unit);
    // A task row.
    void setTask(const TLPTaskData& task, const TLTaskRowState& state);
    // A second-generation lesson row, with its action button.
    void setLesson(const TLLessonData& lesson, const TLTaskRowState& state);
    // The lesson's action button (hidden on other rows) and what it runs.
    os::Button* actionButton() const { return m_actionButton; }
    std::function<void(os::Button* sender)> actionTapped;

    const TLTaskRowState& rowState() const { return m_state; }
    os::Label* typeLabel() const { return m_typeLabel; }
    os::Label* titleLabel() const { return m_titleLabel; }
    // The marks, joined by blanks: "免费", "已学完", the live window, "已缓存".
    os::Label* marksLabel() const { return m_marksLabel; }

    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;

private:
    TLTaskRowState m_state;
    bool m_isUnit = false;
    QPointer<os::Label> m_typeLabel;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_marksLabel;
    QPointer<os::Button> m_actionButton;
    void showRow(const QString& title, const TLTaskRowState& state);
};
