#pragma once

#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/AttributedString.h"
#include "os/ui/RichText.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <functional>
#include <memory>

// The description row: a course set's or plan's `summary`, or a
// classroom's `about`, as rich text from HTML (13 points, secondary grey,
// pictures no wider than the screen less 50 points). A loading indicator
// covers the row until the text is set; `reloadCell` then lets the page
// measure the row again.
class TLCourseAboutCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCourseAboutCell");

    explicit TLCourseAboutCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                               const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCourseInfoData>& courseData() const { return m_courseData; }
    void setCourseData(std::shared_ptr<TLCourseInfoData> courseData);
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    const std::shared_ptr<TLCProjectData>& projectInfoData() const { return m_projectInfoData; }
    void setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData);

    std::function<void()> reloadCell;

    // The description as the row shows it. Pictures come from web (http,
    // https) addresses only: any other address is dropped from `text`, so
    // school HTML never reads local files or the app's own resources.
    static os::AttributedString descriptionText(const QString& html);
    static bool isWebImageAddress(const QUrl& url);

    os::RichTextView* textView() const { return m_textView; }
    // Whether the description is still being set.
    bool isLoadingText() const { return m_loading; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    void renderHTML(const QString& html);

    std::shared_ptr<TLCourseInfoData> m_courseData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLCProjectData> m_projectInfoData;
    QPointer<os::RichTextView> m_textView;
    bool m_loading = false;
    // Tells a newer description from one set before it.
    quint64 m_generation = 0;
};
