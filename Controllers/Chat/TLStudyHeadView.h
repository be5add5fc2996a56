#pragma once

#include "os/ui/View.h"

#include <functional>
#include <memory>

class TLBaseModel;

namespace os {
class ImageView;
class Label;
}

// The head of a study notification list: the course's or classroom's cover,
// title, first teacher and description. A tap on `headView` runs `tapBlock`.
class TLStudyHeadView : public os::View {
    Q_OBJECT
public:
    explicit TLStudyHeadView(const os::Rect& frame = os::Rect(0, 0, 375, 160));

    // A TLClassroomData, or a record read as a TLCourseData.
    const std::shared_ptr<TLBaseModel>& data() const { return m_data; }
    void setData(std::shared_ptr<TLBaseModel> data);
    const std::function<void()>& tapBlock() const { return m_tapBlock; }
    void setTapBlock(std::function<void()> tap) { m_tapBlock = std::move(tap); }

    os::View* headView() const { return m_headView; }
    os::ImageView* courseImage() const { return m_courseImage; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* nameLabel() const { return m_nameLabel; }
    os::Label* tagLabel() const { return m_tagLabel; }
    os::Label* descriveLabel() const { return m_descriveLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<TLBaseModel> m_data;
    std::function<void()> m_tapBlock;
    os::View* m_headView = nullptr;
    os::ImageView* m_courseImage = nullptr;
    os::Label* m_titleLabel = nullptr;
    os::Label* m_nameLabel = nullptr;
    os::Label* m_tagLabel = nullptr;
    os::Label* m_descriveLabel = nullptr;
};
