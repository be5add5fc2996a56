/*
 * Adapts course and classroom records to rows whose drawing lives in their base classes. Each
 * setter ignores a null record, picks the few fields its row needs and hands them to an inherited
 * method such as writeList() or showTeacher(). The data is at hand when the setter runs, except
 * for a classroom's head teacher, who is requested by identifier and shown when the reply comes.
 */
#include "Controllers/Explore/V9TLCIntroCells.h"

#include "Controllers/Common/UILabel+Extension.h"
#include "Models/TLVipLevelData.h"

#include <QJsonObject>
#include <QPointer>

V9TLCIntroVipCell::V9TLCIntroVipCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLCIntroVipCell(style, reuseIdentifier) {}

void V9TLCIntroVipCell::setCourseAllData(std::shared_ptr<V9TLCourseAllData> courseAllData) {
    // The bundle may arrive without its course, and the level to look for is named there.
    if (courseAllData && courseAllData->course)
        showLevel(courseAllData->vipLevels, courseAllData->course->vipLevelId);
}

void V9TLCIntroVipCell::setClassroomAllData(std::shared_ptr<V9TLClassroomAllData> classroomAllData) {
    if (classroomAllData && classroomAllData->classroom)
        showLevel(classroomAllData->vipLevels, classroomAllData->classroom->vipLevelId);
}

void V9TLCIntroVipCell::showLevel(const QList<std::shared_ptr<TLVipLevelData>>& levels, const QString& vipLevelId) {
    // The first level with the wanted identifier wins. When none matches, the label keeps the text
    // it had.
    for (const std::shared_ptr<TLVipLevelData>& level : levels) {
        if (level && level->vipLevelIdentifier == vipLevelId) {
            UILabelExtension::setText(vipDescriptionLabel(),
                                      QStringLiteral("成为%1，免费学习大量课程").arg(level->name), 13);
            return;
        }
    }
}

V9TLCIntroSuitableCell::V9TLCIntroSuitableCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLCIntroSuitableCell(style, reuseIdentifier) {}

void V9TLCIntroSuitableCell::setCoureseData(std::shared_ptr<V9TLCourseData> coureseData) {
    if (coureseData)
        writeList(coureseData->audiences);
}

void V9TLCIntroSuitableCell::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    if (!classroomData)
        return;
    QStringList names;
    for (const QJsonValue& service : classroomData->service) {
        const QJsonObject object = service.toObject();
        // The title stands in only when fullName is missing or not a string; an empty fullName is
        // kept. Each service adds one entry, so one with neither name adds an empty one.
        names.append(object.value(QStringLiteral("fullName")).toString(object.value(QStringLiteral("title")).toString()));
    }
    // Only classrooms change the heading; the course setter leaves the inherited one in place.
    titleLabel()->setText(QStringLiteral("提供服务"));
    writeList(names);
}

V9TLCIntroTeachersCell::V9TLCIntroTeachersCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLCIntroTeachersCell(style, reuseIdentifier) {}

void V9TLCIntroTeachersCell::setCourseData(std::shared_ptr<V9TLCourseData> courseData) {
    if (!courseData)
        return;
    if (titleLabel())
        titleLabel()->setText(QStringLiteral("讲师"));
    // The list can be empty or its first entry null; both count as having no teacher.
    if (!courseData->teachers.isEmpty() && courseData->teachers.first())
        showTeacher(*courseData->teachers.first());
    else
        setUserInteractionEnabled(false);
}

void V9TLCIntroTeachersCell::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    if (!classroomData)
        return;
    if (titleLabel())
        titleLabel()->setText(QStringLiteral("班主任"));
    // The reply can come after the row is destroyed, so the callback holds a guarded pointer.
    // Without a user in the reply, the row keeps just its new heading.
    QPointer<V9TLCIntroTeachersCell> self(this);
    TLUserData::requestUserDataByID(classroomData->headTeacherId,
                                    [self](std::shared_ptr<TLUserData> user, std::optional<os::Error>) {
                                        if (self && user)
                                            self->showTeacher(*user);
                                    });
}

V9TLCIntroMembersCell::V9TLCIntroMembersCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLCIntroMembersCell(style, reuseIdentifier) {}

void V9TLCIntroMembersCell::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    if (!classroomData)
        return;
    // The inherited setter takes the first generation's record, so one is made with the two fields
    // copied here; its other fields keep their defaults.
    auto classroom = std::make_shared<TLClassroomData>();
    classroom->classroomIdentifier = classroomData->classroomIdentifier;
    classroom->studentNum = classroomData->studentNum;
    // The qualified name is needed, since this class's own setClassroomData() hides the inherited
    // one.
    TLCIntroMembersCell::setClassroomData(classroom);
}

void V9TLCIntroMembersCell::setCourseData(std::shared_ptr<V9TLCourseData> courseData) {
    if (!courseData)
        return;
    // The count arrives as text; text that is no number becomes 0.
    setStudentNum(courseData->studentNum.toLongLong());
    setProjectId(courseData->courseId);
}
