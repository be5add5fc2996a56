/*
 * Declares a table row that keeps the classroom and the project it was last given, and a label for
 * the VIP offer. The setters store the record and refresh the text in one step, while
 * configureViewWithViplevelId changes the text alone and leaves both records as they are.
 */
#pragma once

#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>

#include <memory>

// The intro page's VIP offer row: "成为<level>会员，免费学习大量课程".
class TLCIntroVipCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("TLCIntroVipCell");
    // What the row says until a known level names itself.
    static inline const QString kResourceText = QStringLiteral("会员免费学");

    explicit TLCIntroVipCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                             const QString& reuseIdentifier = kReuseIdentifier);

    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    const std::shared_ptr<TLCProjectData>& projectInfoData() const { return m_projectInfoData; }
    void setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData);
    void configureViewWithViplevelId(const QString& vipLevelId);

    os::Label* vipDescriptionLabel() const { return m_vipDescriptionLabel; }

    void layoutSubviews() override;
    os::Size sizeThatFits(os::Size size) const override;

private:
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLCProjectData> m_projectInfoData;
    // A QPointer does not own the label; it turns null when the label is destroyed, so the
    // accessor can then return null.
    QPointer<os::Label> m_vipDescriptionLabel;
};
