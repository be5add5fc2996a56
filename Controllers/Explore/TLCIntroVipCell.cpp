/*
 * Shows one line of text offering VIP membership. The constructor puts a general offer in the
 * label; setting a classroom or a project passes that record's level id to
 * configureViewWithViplevelId, which looks the level up in TLConfig and puts its name into the
 * text. Both setters write to the same label, so the later call with a known level decides what is
 * read.
 */
#include "Controllers/Explore/TLCIntroVipCell.h"

#include "Controllers/Common/UILabel+Extension.h"
#include "Helpers/TLConfig.h"
#include "Models/TLVipLevelData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"

TLCIntroVipCell::TLCIntroVipCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_vipDescriptionLabel = new os::Label;
    m_vipDescriptionLabel->setFont(os::systemFont(13));
    m_vipDescriptionLabel->setTextColor(os::rgb(255, 114, 0));
    m_vipDescriptionLabel->setText(kResourceText);
    contentView()->addSubview(m_vipDescriptionLabel);
}

void TLCIntroVipCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (m_classroomData)
        configureViewWithViplevelId(m_classroomData->vipLevelId);
}

void TLCIntroVipCell::setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData) {
    m_projectInfoData = std::move(projectInfoData);
    if (m_projectInfoData)
        configureViewWithViplevelId(m_projectInfoData->vipLevelId);
}

void TLCIntroVipCell::configureViewWithViplevelId(const QString& vipLevelId) {
    // toInt gives 0 for empty or non-numeric text, so such ids stop here along with "0" and
    // negative ones.
    if (vipLevelId.toInt() <= 0)
        return;
    // A level the school does not list leaves the row's own text.
    const std::shared_ptr<TLVipLevelData> level = TLConfig::sharedConfig()->vipLevelById(vipLevelId);
    if (!level)
        return;
    UILabelExtension::setText(m_vipDescriptionLabel, QStringLiteral("成为%1会员，免费学习大量课程").arg(level->name), 13);
}

void TLCIntroVipCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect area = contentView()->bounds();
    // 15 points stay free on both sides: a row 375 wide gives a label 345 wide.
    m_vipDescriptionLabel->setFrame(os::Rect(15, 0, area.width() - 30, area.height()));
}

os::Size TLCIntroVipCell::sizeThatFits(os::Size size) const { return os::Size(size.width, 44); }
