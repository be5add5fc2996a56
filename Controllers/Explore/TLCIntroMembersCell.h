#pragma once

#include "Models/TLClassMemberData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLMemberData.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QList>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <variant>

// The members row: fetches the first members of a classroom, course set or
// plan and shows up to five avatars with names under "<kind>学员".
class TLCIntroMembersCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCIntroMembersCell");
    static constexpr int kMaxMembers = 5;
    static constexpr int kAvatarTag = 100;
    static constexpr int kNameTag = 200;

    // One member shown: a classroom's (TLClassMemberData) or a course's (TLMemberData).
    using Member = std::variant<std::shared_ptr<TLClassMemberData>, std::shared_ptr<TLMemberData>>;

    explicit TLCIntroMembersCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    const QString& courseId() const { return m_courseId; }
    void setCourseId(const QString& courseId);
    const QString& projectId() const { return m_projectId; }
    void setProjectId(const QString& projectId);
    qint64 studentNum() const { return m_studentNum; }
    void setStudentNum(qint64 studentNum);
    const QString& title() const { return m_title; }

    void requestClassroomOrCourseMembers();
    // Keeps the first five and shows them.
    void members(const QList<Member>& list);
    const QList<Member>& membersArray() const { return m_membersArray; }
    void setMembersArray(const QList<Member>& membersArray);

    os::Label* titleLabel() const { return m_titleLabel; }
    // Null once members came.
    os::Label* emptyPlaceHolderLabel() const { return m_emptyPlaceHolderLabel; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    void showEmpty();

    std::shared_ptr<TLClassroomData> m_classroomData;
    QString m_courseId;
    QString m_projectId;
    qint64 m_studentNum = 0;
    QString m_title;
    QList<Member> m_membersArray;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_emptyPlaceHolderLabel;
};
