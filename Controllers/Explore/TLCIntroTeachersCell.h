#pragma once

#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLTeacherData.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QList>
#include <QPointer>

#include <memory>

// The teacher row: a classroom's head teacher ("班主任") or a plan's first
// teacher ("讲师") with avatar, name and title.
class TLCIntroTeachersCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCIntroTeachersCell");

    explicit TLCIntroTeachersCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    const std::shared_ptr<TLCProjectData>& projectInfoData() const { return m_projectInfoData; }
    void setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData);
    const std::shared_ptr<TLTeacherData>& teacherData() const { return m_teacherData; }
    void setTeacherData(std::shared_ptr<TLTeacherData> teacherData);
    void configureViewTeachers(const QList<std::shared_ptr<TLTeacherData>>& teachers);
    // The plan intro page shows the title on its first teacher row only.
    void removeTitleLabel();

    // Null once removed.
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* nameLabel() const { return m_nameLabel; }
    os::Label* descriptionLabel() const { return m_descriptionLabel; }
    os::ImageView* avatarImageView() const { return m_avatarImageView; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

protected:
    // Avatar, nickname and title of any user record.
    void showTeacher(const TLUserData& teacher);

private:

    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLCProjectData> m_projectInfoData;
    std::shared_ptr<TLTeacherData> m_teacherData;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_nameLabel;
    QPointer<os::Label> m_descriptionLabel;
    QPointer<os::ImageView> m_avatarImageView;
};
