#pragma once

#include "Controllers/Explore/TLCIntroMembersCell.h"
#include "Controllers/Explore/TLCIntroSuitableCell.h"
#include "Controllers/Explore/TLCIntroTeachersCell.h"
#include "Controllers/Explore/TLCIntroVipCell.h"
#include "Models/V9TLClassroomAllData.h"
#include "Models/V9TLCourseAllData.h"

#include <memory>

// The second generation's VIP, audience, teacher and members rows: the
// first generation's rows, filled from the older mobile API's records.

class V9TLCIntroVipCell : public TLCIntroVipCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroVipCell");
    explicit V9TLCIntroVipCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                               const QString& reuseIdentifier = kReuseIdentifier);
    // "成为<level>，免费学习大量课程" with the bundle's level of the record.
    void setCourseAllData(std::shared_ptr<V9TLCourseAllData> courseAllData);
    void setClassroomAllData(std::shared_ptr<V9TLClassroomAllData> classroomAllData);

private:
    void showLevel(const QList<std::shared_ptr<TLVipLevelData>>& levels, const QString& vipLevelId);
};

class V9TLCIntroSuitableCell : public TLCIntroSuitableCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroSuitableCell");
    explicit V9TLCIntroSuitableCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = kReuseIdentifier);
    // The course's audiences.
    void setCoureseData(std::shared_ptr<V9TLCourseData> coureseData);
    // The classroom's services by their names, under "提供服务".
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);
};

class V9TLCIntroTeachersCell : public TLCIntroTeachersCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroTeachersCell");
    explicit V9TLCIntroTeachersCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = kReuseIdentifier);
    // The course's first teacher under "讲师" (none: the row takes no touches).
    void setCourseData(std::shared_ptr<V9TLCourseData> courseData);
    // The head teacher, fetched by its identifier, under "班主任".
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);
};

class V9TLCIntroMembersCell : public TLCIntroMembersCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("V9TLCIntroMembersCell");
    explicit V9TLCIntroMembersCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                   const QString& reuseIdentifier = kReuseIdentifier);
    // Fetch the first members of the classroom or the course.
    void setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData);
    void setCourseData(std::shared_ptr<V9TLCourseData> courseData);
};
