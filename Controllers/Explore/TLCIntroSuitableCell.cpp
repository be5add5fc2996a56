/*
 * Writes a title and a bulleted list taken from a course, a plan or a classroom. Each setter keeps
 * its data object and hands the lines to writeList(), where the first list with any lines wins and
 * later ones are ignored. The row's height follows from the list text, measured with the same
 * width rule in sizeThatFits() and layoutSubviews().
 */
#include "Controllers/Explore/TLCIntroSuitableCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

namespace {
constexpr double kSuitableMargin = 15;
constexpr double kSuitableTitleHeight = 40;
}  // namespace

TLCIntroSuitableCell::TLCIntroSuitableCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_titleLabel = new os::Label;
    m_titleLabel->setText(QStringLiteral("适合人群"));
    m_titleLabel->setFont(os::fontWithName(QStringLiteral("PingFangSC-Medium"), 15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_listLabel = new os::Label;
    m_listLabel->setFont(os::systemFont(13));
    m_listLabel->setTextColor(os::rgb(113, 119, 125));
    m_listLabel->setNumberOfLines(0);
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_listLabel);
}

void TLCIntroSuitableCell::setCoureseData(std::shared_ptr<TLCourseInfoData> coureseData) {
    m_coureseData = std::move(coureseData);
    if (m_coureseData)
        writeList(m_coureseData->audiences);
}

void TLCIntroSuitableCell::setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData) {
    m_projectInfoData = std::move(projectInfoData);
    if (m_projectInfoData)
        writeList(m_projectInfoData->audiences);
}

void TLCIntroSuitableCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (!m_classroomData)
        return;
    QStringList names;
    // A null service still adds an empty name, so the list keeps one line per service.
    for (const std::shared_ptr<TLPServiceData>& service : m_classroomData->service)
        names.append(service ? service->fullName : QString());
    // The title changes even if the list has been written already, since only writeList() checks
    // for that.
    m_titleLabel->setText(QStringLiteral("提供服务"));
    writeList(names);
}

// An empty list leaves the label empty, so a later setter can still fill it. The lines "A" and "B"
// become "  • A" and "  • B", joined by a newline with none at the end.
void TLCIntroSuitableCell::writeList(const QStringList& lines) {
    if (!m_listLabel->text().isEmpty())
        return;
    QStringList bulleted;
    for (const QString& line : lines)
        bulleted.append(QStringLiteral("  • %1").arg(line));
    m_listLabel->setText(bulleted.join(QLatin1Char('\n')));
    setNeedsLayout();
}

void TLCIntroSuitableCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width() - 2 * kSuitableMargin;
    m_titleLabel->setFrame(os::Rect(kSuitableMargin, 0, width, kSuitableTitleHeight));
    // The 10000 is a height bound for measuring; the label gets only the height its text needs.
    m_listLabel->setFrame(
        os::Rect(kSuitableMargin, kSuitableTitleHeight, width, m_listLabel->sizeThatFits(os::Size(width, 10000)).height));
}

// Must subtract the same margins as layoutSubviews(), or the text could wrap differently from what
// was measured. At width 375 the text gets 345, and a list 48 high gives 40 + 48 + 15 = 103.
os::Size TLCIntroSuitableCell::sizeThatFits(os::Size size) const {
    const double width = size.width - 2 * kSuitableMargin;
    return os::Size(size.width, kSuitableTitleHeight + m_listLabel->sizeThatFits(os::Size(width, 10000)).height + 15);
}
