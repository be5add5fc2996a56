#pragma once

#include "Models/TLCourseData.h"
#include "os/ui/TableViewCell.h"

#include <QString>

#include <memory>

namespace os {
class Button;
class ImageView;
class Label;
class View;
}  // namespace os

// A course of the downloads tab: cover, title, the classroom badge, the
// number of cached lessons and their size on disk (counted off the main
// thread from the finished list and the lesson folders).
class TLDownloadCourseCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLDownloadCourseCell");

    explicit TLDownloadCourseCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLCourseData>& courseData() const { return m_courseData; }
    void setCourseData(std::shared_ptr<TLCourseData> course);
    // Counts the course's cached lessons and adds up their folders; the
    // labels change on the main thread, for the row's current course only.
    void getFileSizeWithCourseId(const QString& courseId);

    os::ImageView* headImageView() const { return m_headImageView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* cacheCountLabel() const { return m_cacheCountLabel; }
    os::Button* cacheSize() const { return m_cacheSize; }
    os::View* classRoomView() const { return m_classRoomView; }
    os::Label* classRoomLabel() const { return m_classRoomLabel; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    std::shared_ptr<TLCourseData> m_courseData;
    quint64 m_generation = 0;
    os::ImageView* m_headImageView = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Label* m_cacheCountLabel = nullptr;
    os::Button* m_cacheSize = nullptr;
    os::View* m_classRoomView = nullptr;
    os::Label* m_classRoomLabel = nullptr;
};
