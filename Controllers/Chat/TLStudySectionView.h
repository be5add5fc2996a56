/*
 * Declares a header view that keeps a shared record, a finished flag and one tap callback, and
 * exposes its child views through getters. The record and the flag are set independently of each
 * other.
 */
#pragma once

#include "os/ui/View.h"

#include <functional>
#include <memory>

class TLMessageData;

namespace os {
class ImageView;
class Label;
}

// A section header for one lesson's notification: its text, its start time
// and whether the lesson is finished. A tap runs `courseSectionTap`.
class TLStudySectionView : public os::View {
    Q_OBJECT
public:
    explicit TLStudySectionView(const os::Rect& frame = os::Rect(0, 0, 375, 60));

    const std::shared_ptr<TLMessageData>& messageData() const { return m_messageData; }
    void setMessageData(std::shared_ptr<TLMessageData> messageData);
    bool isLessonFinish() const { return m_isLessonFinish; }
    void setIsLessonFinish(bool finished);
    const std::function<void()>& courseSectionTap() const { return m_courseSectionTap; }
    // Replaces the earlier callback. It may be set before or after the record, as both are looked
    // up at the tap; an empty function makes the tap do nothing.
    void setCourseSectionTap(std::function<void()> tap) { m_courseSectionTap = std::move(tap); }

    os::ImageView* imageView() const { return m_imageView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* creatTimeLabel() const { return m_creatTimeLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLMessageData> m_messageData;
    // Starts false without any picture being loaded for it; setIsLessonFinish is what ties the
    // flag to an image.
    bool m_isLessonFinish = false;
    std::function<void()> m_courseSectionTap;
    os::ImageView* m_imageView = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Label* m_creatTimeLabel = nullptr;
};
