#pragma once

#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

// The audience row: a course set's or plan's audiences, or a classroom's
// services under "提供服务", one "  • " line each. The list is written once.
class TLCIntroSuitableCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCIntroSuitableCell");

    explicit TLCIntroSuitableCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = kReuseIdentifier);

    // Spelled so: the page hands the course set in under this name.
    const std::shared_ptr<TLCourseInfoData>& coureseData() const { return m_coureseData; }
    void setCoureseData(std::shared_ptr<TLCourseInfoData> coureseData);
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    const std::shared_ptr<TLCProjectData>& projectInfoData() const { return m_projectInfoData; }
    void setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData);

    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* listLabel() const { return m_listLabel; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

protected:
    // Writes the lines ("  • %@" each) while the list is still empty.
    void writeList(const QStringList& lines);

private:

    std::shared_ptr<TLCourseInfoData> m_coureseData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLCProjectData> m_projectInfoData;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_listLabel;
};
