#pragma once

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "os/ui/TableViewCell.h"

#include <QString>

#include <memory>

namespace os {
class Button;
class DownloadButton;
class Label;
}  // namespace os

// A row of a course's status list: the pick button (in sight while
// editing), the lesson's title, the error label of a failed download and
// the download button, whose look follows the lesson's status and whose
// ring follows the progress its download manager reports.
class TLDownloadLessonCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLDownloadLessonCell");
    static constexpr double kSelectLeftEditing = 15;
    static constexpr double kSelectLeftHidden = -20;

    explicit TLDownloadLessonCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLDownLessonsData>& downloadLeeson() const { return m_lesson; }
    void setDownloadLeeson(std::shared_ptr<TLDownLessonsData> lesson);
    double progress() const { return m_progress; }
    // The look of a status code (0 waiting ... 5 starting).
    void configButtonStateWith(quint64 status);
    bool isEditting() const { return m_isEditting; }
    void setIsEditting(bool editing);
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected);
    // Adds up the lesson folder's files off the main thread and titles the
    // downloaded look "%.1fM" on it.
    void getFileSize();

    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* errorLabel() const { return m_errorLabel; }
    os::Button* selectButton() const { return m_selectButton; }
    double selectButtonLeftLayout() const { return m_selectLeft; }
    os::DownloadButton* downloadButton() const { return m_downloadButton; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    void downloadButtonTapped(int look);

    std::shared_ptr<TLDownLessonsData> m_lesson;
    double m_progress = 0;
    bool m_isEditting = false;
    bool m_isSelected = false;
    double m_selectLeft = kSelectLeftHidden;
    // Bumped for every lesson the row shows: late size results and reports
    // of an earlier lesson are dropped.
    quint64 m_generation = 0;
    os::Label* m_titleLabel = nullptr;
    os::Label* m_errorLabel = nullptr;
    os::Button* m_selectButton = nullptr;
    os::DownloadButton* m_downloadButton = nullptr;
};
