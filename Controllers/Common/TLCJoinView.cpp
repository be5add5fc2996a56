/*
 * Builds a panel of a cancel bar, a grouped table and a confirm bar, and fills the table from the
 * chosen plan. displayProjects stores the plans and the course, then chooses the first plan
 * through projectButtonAction, which calls setSelectedProject to rewrite the price labels and
 * m_currentProjectInfos and reload the table. The table callbacks read that state: section 0 is
 * the price row, section 1 the plan buttons, section 2 the overview lines and section 3 a bare
 * header. The price row and button list are single views that move between cells, so cell reuse
 * must hand them back rather than delete them.
 */
#include "Controllers/Common/TLCJoinView.h"

#include "Helpers/NSString+Extensions.h"
#include "Helpers/TLConfig.h"
#include "Controllers/Common/TLServerDate.h"
#include "Models/TLVipLevelData.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/TableViewCell.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QColor kJoinAccent = os::rgb(255, 114, 0);
const QColor kJoinText = os::rgb(43, 51, 59);
const QColor kJoinSecondaryText = os::rgb(113, 119, 125);
const QColor kJoinSeparator = os::rgb(216, 216, 216);
const QColor kJoinPlainFill = os::rgb(246, 246, 246);
const QColor kJoinPriceRed = os::rgb(253, 72, 82);

constexpr double kJoinBarHeight = 50;
constexpr double kJoinPriceRowHeight = 58;
constexpr double kJoinHeaderHeight = 47;
constexpr double kJoinOverviewRowHeight = 33;
constexpr double kJoinOverviewFooterHeight = 10;
constexpr double kJoinLastHeaderHeight = 50;
constexpr double kJoinPlanRowHeight = 30;
// Lies below kProjectButtonTagBase, so looking for this tag inside a plan button cannot match the
// button's own tag. Callers cast it to int.
constexpr double kJoinHotTagTag = 9;

// The leading number of a text, as the platform reads numbers; 0 when none.
double leadingNumber(const QString& text) {
    // Only the start of the text counts and whatever follows the number is ignored: "8.5折" reads
    // as 8.5, ".5" as 0.5, and "折8" or an empty text as 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+))"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
}

// A section header: its title inset 8 from the top and 15 from the left,
// and a hairline along the top edge.
os::View* makeHeader(double width, double height, const QString& title, bool fullWidthLine) {
    auto* header = new os::View(os::Rect(0, 0, width, height));
    header->setBackgroundColor(os::white());
    auto* label = new os::Label(os::Rect(15, 8, std::max(0.0, width - 30), 20));
    label->setText(title);
    label->setTextColor(kJoinText);
    label->setFont(os::systemFont(15, os::FontWeight::Medium));
    header->addSubview(label);
    // The line is inset on both sides, so its width loses the inset twice: 375 wide gives a line
    // of 345 from x 15, or the full 375 with fullWidthLine.
    const double inset = fullWidthLine ? 0 : 15;
    auto* line = new os::View(os::Rect(inset, 0, std::max(0.0, width - 2 * inset), 0.3));
    line->setBackgroundColor(kJoinSeparator);
    header->addSubview(line);
    return header;
}

}  // namespace

TLCJoinView::TLCJoinView(const os::Rect& frame) : os::View(frame) { setUp(); }

// Lays everything out once from the bounds the constructor received. The table sits between two
// bars of 50: in a panel 400 high it runs from 50 to 350, and the confirm bar starts at 350.
void TLCJoinView::setUp() {
    const double width = bounds().width();
    const double height = bounds().height();
    setBackgroundColor(os::clearColor());
    loadPriceView();

    m_containerView = new os::TableView(os::Rect(0, kJoinBarHeight, width, std::max(0.0, height - 2 * kJoinBarHeight)),
                                        os::TableViewStyle::Grouped);
    m_containerView->setBounces(false);
    m_containerView->setBackgroundColor(os::white());
    m_containerView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    m_containerView->setShowsVerticalScrollIndicator(false);
    m_containerView->registerClass(os::cellFactory<os::TableViewCell>(), kCellIdentifier);
    m_containerView->setDataSource(this);
    m_containerView->setDelegate(this);
    addSubview(m_containerView);

    m_cancelButton = new os::Button(os::ButtonType::Custom, os::Rect(0, 0, width, kJoinBarHeight));
    m_cancelButton->setTitle(QStringLiteral("取消"));
    m_cancelButton->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Right);
    m_cancelButton->setContentEdgeInsets(os::EdgeInsets{0, 0, 0, 25});
    m_cancelButton->titleLabel()->setFont(os::systemFont(15));
    m_cancelButton->setTitleColor(kJoinText);
    m_cancelButton->setBackgroundColor(os::white());
    // The cancel bar is the panel's top strip, so it carries the rounded corners. The panel's own
    // background is clear, which lets what lies behind show through at those corners.
    m_cancelButton->setCornerRadius(10);
    m_cancelButton->setMaskedCorners(os::RectCornerTopLeft | os::RectCornerTopRight);
    m_cancelButton->setMasksToBounds(true);
    auto* hairline = new os::View(os::Rect(0, 49.5, width, 0.5));
    hairline->setBackgroundColor(kJoinSeparator);
    m_cancelButton->addSubview(hairline);
    // The lambda captures the panel itself, which is also the parent view of the button.
    m_cancelButton->addTarget([this](os::Control& sender) { cancelTapped(qobject_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    addSubview(m_cancelButton);

    m_confirmButton = new os::Button(os::ButtonType::Custom, os::Rect(0, height - kJoinBarHeight, width, kJoinBarHeight));
    m_confirmButton->setTitle(QStringLiteral("确认"));
    m_confirmButton->setTitleColor(os::white());
    m_confirmButton->titleLabel()->setFont(os::systemFont(17, os::FontWeight::Medium));
    m_confirmButton->setBackgroundColor(kJoinAccent);
    m_confirmButton->addTarget([this](os::Control& sender) { confirmTapped(qobject_cast<os::Button*>(&sender)); },
                               os::ControlEventTouchUpInside);
    addSubview(m_confirmButton);

    m_projectsList = new TLWrapRowView(os::Rect(15, 0, std::max(0.0, width - 30), kJoinPlanRowHeight));
    m_projectsList->setMaxItemSize(os::Size{std::max(0.0, width - 30), kJoinPlanRowHeight});
    m_projectsList->setItemMargins(os::EdgeInsets{0, 10, 15, 10});
    m_projectsList->setContentInsets(os::EdgeInsets{8, 0, 20, 0});
    // The list and the price row live in table rows; they belong to the panel.
    m_projectsList->setParent(this);
    // Stays hidden while it hangs directly on the panel; cellForRowAtIndexPath puts it into the
    // section 1 cell and shows it there.
    m_projectsList->hide();
}

// The price row ("TLCJoinView" layout): the price, the struck list price and
// the discount tag in one line.
void TLCJoinView::loadPriceView() {
    const double width = bounds().width();
    m_priceView = new os::View(os::Rect(0, 0, width, kJoinPriceRowHeight));
    m_priceView->setBackgroundColor(os::white());
    m_projectPrice = new os::Label(os::Rect(15, 14, 150, 30));
    m_projectPrice->setFont(os::systemFont(22, os::FontWeight::Medium));
    m_priceView->addSubview(m_projectPrice);
    m_originPrice = new os::Label(os::Rect(170, 18, 90, 22));
    m_originPrice->setFont(os::systemFont(13));
    m_originPrice->setTextColor(os::rgb(189, 194, 198));
    m_priceView->addSubview(m_originPrice);
    m_discountTag = new os::Label(os::Rect(265, 19, 40, 20));
    m_discountTag->setText(QStringLiteral("打折"));
    m_discountTag->setFont(os::systemFont(11));
    m_discountTag->setTextColor(os::white());
    m_discountTag->setTextAlignment(os::TextAlignment::Center);
    m_discountTag->setBackgroundColor(kJoinPriceRed);
    m_discountTag->setCornerRadius(2);
    m_discountTag->setMasksToBounds(true);
    m_priceView->addSubview(m_discountTag);
    // The struck price and the tag start hidden, and setSelectedProject shows them only when the
    // course has a discount in range.
    m_originPrice->hide();
    m_discountTag->hide();
    m_priceView->setParent(this);
    m_priceView->hide();
}

// Both members must be stored before the loop, because choosing the first button inside it already
// reads the plan from m_projectsArray and the discount from m_courseSetInfo. A null plan still
// gets a button, with an empty title, so that tags and list positions stay in step.
void TLCJoinView::displayProjects(Projects projects, std::shared_ptr<TLCourseInfoData> courseSetInfo) {
    m_projectsArray = std::move(projects);
    m_courseSetInfo = std::move(courseSetInfo);
    for (qsizetype i = 0; i < m_projectsArray.size(); ++i) {
        const std::shared_ptr<TLCProjectData>& project = m_projectsArray[i];
        auto* button = new os::Button(os::ButtonType::Custom);
        button->setTitle(project ? project->title : QString());
        button->titleLabel()->setFont(os::systemFont(10, os::FontWeight::Medium));
        button->setContentEdgeInsets(os::EdgeInsets{10, 15, 10, 15});
        // The tag carries the plan's position: the third button gets 102, and projectButtonAction
        // subtracts the base to get back to index 2.
        button->setTag(kProjectButtonTagBase + int(i));
        selectProjectButton(button, false);
        button->addTarget([this](os::Control& sender) { projectButtonAction(qobject_cast<os::Button*>(&sender)); },
                          os::ControlEventTouchUpInside);
        if (project && project->isHot) {
            auto* hot = new os::ImageView;
            hot->setImage(os::Image::named(QStringLiteral("hotIcon")));
            hot->setTag(int(kJoinHotTagTag));
            button->addSubview(hot);
        }
        m_projectsList->addItem(button);
        if (i == 0)
            projectButtonAction(button);
    }
    // The list grows to hold every row of buttons; it never shrinks.
    const double needed = m_projectsList->heightForWidth(m_projectsList->bounds().width());
    const os::Rect frame = m_projectsList->frame();
    if (needed > frame.height())
        m_projectsList->setFrame(os::Rect(frame.x(), frame.y(), frame.width(), needed));
    // The buttons need their final sizes before the loop below reads their widths: a button 80
    // wide gets its hot tag at x 58, flush with its right edge.
    m_projectsList->layoutIfNeeded();
    // The hot tags sit in the buttons' top-right corners (a view draws
    // nothing outside its bounds).
    for (os::View* item : m_projectsList->items()) {
        if (os::View* hot = item->viewWithTag(int(kJoinHotTagTag)))
            hot->setFrame(os::Rect(item->bounds().width() - 22, 0, 22, 12));
    }
    // Choosing the first plan has already reloaded the table, but that was before the list grew.
    // This reload makes the table ask again for the section 1 height, which is the list's frame
    // height.
    m_containerView->reloadData();
}

void TLCJoinView::projectButtonAction(os::Button* sender) {
    if (!sender)
        return;
    // The old button is cleared before the new one is marked, so tapping the chosen button again
    // leaves it chosen. m_previousSelected is a QPointer and reads as null if the button has been
    // destroyed.
    if (m_previousSelected)
        selectProjectButton(m_previousSelected, false);
    selectProjectButton(sender, true);
    m_previousSelected = sender;
    // value() returns a null plan for a position outside the list, and setSelectedProject accepts
    // null.
    setSelectedProject(m_projectsArray.value(sender->tag() - kProjectButtonTagBase));
}

void TLCJoinView::selectProjectButton(os::Button* button, bool chosen) {
    button->setSelected(chosen);
    button->setBackgroundColor(chosen ? kJoinAccent : kJoinPlainFill);
    button->setTitleColor(chosen ? os::white() : kJoinText);
}

// Rebuilds the overview lines from scratch on each call, so nothing of the former plan's lines
// remains. With a null plan the list stays empty and section 2 has no rows.
void TLCJoinView::setSelectedProject(std::shared_ptr<TLCProjectData> project) {
    m_selectedProject = std::move(project);
    m_currentProjectInfos.clear();
    if (!m_selectedProject) {
        m_containerView->reloadData();
        return;
    }
    const TLCProjectData& plan = *m_selectedProject;

    if (tl_catalog::textReadsAsTrue(plan.isFree)) {
        os::TextAttributes orange;
        orange.foregroundColor = kJoinAccent;
        m_projectPrice->setAttributedText(os::AttributedString(QStringLiteral("免费"), orange));
    } else {
        os::TextAttributes red;
        red.foregroundColor = kJoinPriceRed;
        os::AttributedString price(QStringLiteral("￥ %1").arg(plan.price), red);
        // The currency sign is smaller than the amount.
        os::TextAttributes sign;
        sign.font = os::systemFont(15);
        // The range covers just the first character, the currency sign; the space and the amount
        // after it keep the label's larger font.
        price.addAttributes(sign, os::TextRange{0, 1});
        m_projectPrice->setAttributedText(price);
    }

    // A campaign's discount is a rate in tenths; "0" is no campaign.
    const double discount = m_courseSetInfo ? leadingNumber(m_courseSetInfo->discount) : 0;
    // Both ends are excluded: "8.5" shows the struck price and the tag, while "0", "10", an
    // unreadable text or a missing course hides them. Ten tenths would be the full price.
    const bool discounted = m_courseSetInfo && !m_courseSetInfo->discount.isEmpty() && discount > 0 && discount < 10;
    if (discounted)
        m_originPrice->setAttributedText(NSStringExtensions::underlineTextColor(
            QStringLiteral("¥%1").arg(plan.originPrice), os::rgb(189, 194, 198)));
    m_originPrice->setHidden(!discounted);
    m_discountTag->setHidden(!discounted);

    // The two-argument arg() fills both places in one pass, so a "%1" inside a service name is
    // kept as text and not replaced.
    const QString line = QStringLiteral("%1: %2");
    if (!plan.services.isEmpty()) {
        QStringList names;
        for (const std::shared_ptr<TLPServiceData>& service : plan.services)
            names.append(service ? service->fullName : QString());
        m_currentProjectInfos.append(line.arg(QStringLiteral("承诺服务"), names.join(QStringLiteral("、"))));
    }
    // A learn mode other than these two adds no line, so the number of overview rows varies from
    // plan to plan.
    if (plan.learnMode == TLCProjectData::LearnModeFree || plan.learnMode == TLCProjectData::LearnModeLock)
        m_currentProjectInfos.append(line.arg(QStringLiteral("学习方式"), plan.learnMode == TLCProjectData::LearnModeFree
                                                                             ? QStringLiteral("自由式学习")
                                                                             : QStringLiteral("解锁式学习")));
    // The validity and task lines are added for every plan. When the expiry text is empty, the
    // validity line still appears with its label alone.
    m_currentProjectInfos.append(line.arg(QStringLiteral("有效期"), learningExpiryDateWithData(plan.learningExpiryDate)));
    m_currentProjectInfos.append(QStringLiteral("%1: %2%3").arg(QStringLiteral("学习任务"), plan.publishedTaskNum,
                                                                 QStringLiteral("个")));
    // This line must stay the last one appended: cellForRowAtIndexPath finds it by position, as
    // the final row when hasVipLine() is true, and gives it the accent colour.
    if (hasVipLine()) {
        // The level may be unknown to the configuration; the line is then kept without a name,
        // because hasVipLine() still counts on it being there.
        const std::shared_ptr<TLVipLevelData> level = TLConfig::sharedConfig()->vipLevelById(plan.vipLevelId);
        m_currentProjectInfos.append(QStringLiteral("%1%2").arg(level ? level->name : QString(),
                                                                 QStringLiteral("会员免费加入")));
    }
    m_containerView->reloadData();
}

bool TLCJoinView::hasVipLine() const {
    // The level id is text, so it is read as a number first: "3" gives a line, while "0", an empty
    // id or one that does not start with a number gives none.
    return m_selectedProject && leadingNumber(m_selectedProject->vipLevelId) >= 1;
}

QString TLCJoinView::learningExpiryDateWithData(const std::shared_ptr<TLExpiryDateData>& data) {
    if (!data)
        return {};
    switch (data->expiryMode) {
    case TLExpiryDateData::ExpiryModeForever:
        return QStringLiteral("永久有效");
    case TLExpiryDateData::ExpiryModeDate:
        return QStringLiteral("%1 %2 %3").arg(TLServerDayText(data->expiryStartDate), QStringLiteral("至"),
                                              TLServerDayText(data->expiryEndDate));
    case TLExpiryDateData::ExpiryModeDays:
        // The day count is already text and just gets its unit, so "30" becomes "30天".
        return data->expiryDays + QStringLiteral("天");
    case TLExpiryDateData::ExpiryModeEndDate:
        return QStringLiteral("%1 %2").arg(TLServerDayText(data->expiryEndDate), QStringLiteral("截止"));
    default:
        return {};
    }
}

void TLCJoinView::cancelTapped(os::Button*) {
    if (m_cancelAction)
        m_cancelAction();
}

void TLCJoinView::confirmTapped(os::Button*) {
    // Hands over the current plan as it is, which is null when none has been chosen, so the
    // receiver must be ready for that.
    if (m_confirmAction)
        m_confirmAction(m_selectedProject);
}

// ---- Table -------------------------------------------------------------------

int TLCJoinView::numberOfRowsInSection(os::TableView*, int section) {
    // Section 3 falls to the default: it has a header but no rows.
    switch (section) {
    case 0:
    case 1:
        return 1;
    case 2:
        return int(m_currentProjectInfos.size());
    default:
        return 0;
    }
}

os::TableViewCell* TLCJoinView::cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    os::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // A reused cell starts empty; the price row and the plan list go back
    // to the panel until a row shows them again.
    for (os::View* view : cell->contentView()->subviews()) {
        // The text label belongs to the cell and is used again by the overview rows, so it must
        // survive the clearing.
        if (view == cell->textLabel())
            continue;
        // These two views exist once for the whole panel. Deleting them with the other leftovers
        // would empty their QPointers, and the later uses of m_priceView and m_projectsList would
        // dereference null.
        if (view == m_priceView || view == m_projectsList) {
            view->removeFromSuperview();
            view->setParent(this);
            view->hide();
        } else {
            view->removeFromSuperview();
            // Deletion waits for the event loop, so the view is not destroyed in the middle of the
            // table's current call.
            view->deleteLater();
        }
    }
    // A cell last used for an overview line may now serve the price row or the buttons, where old
    // text would show behind them.
    cell->textLabel()->setText(QString());
    cell->textLabel()->setAttributedText(os::AttributedString());
    switch (indexPath.section) {
    case 0:
        // The width is taken from the table each time the row is filled, while the height must
        // match what heightForRowAtIndexPath returns for section 0.
        m_priceView->setFrame(os::Rect(0, 0, tableView->bounds().width(), kJoinPriceRowHeight));
        cell->contentView()->addSubview(m_priceView);
        m_priceView->show();
        break;
    case 1:
        cell->contentView()->addSubview(m_projectsList);
        m_projectsList->show();
        break;
    case 2: {
        os::Label* label = cell->textLabel();
        label->setText(m_currentProjectInfos.value(indexPath.row));
        label->setFont(os::systemFont(13));
        label->setNumberOfLines(2);
        // With five overview lines and a membership level, row 4 is the accented one; without a
        // level, all rows are grey.
        const bool vipLine = hasVipLine() && indexPath.row == m_currentProjectInfos.size() - 1;
        label->setTextColor(vipLine ? kJoinAccent : kJoinSecondaryText);
        break;
    }
    default:
        break;
    }
    return cell;
}

std::optional<double> TLCJoinView::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    switch (indexPath.section) {
    case 0:
        return kJoinPriceRowHeight;
    case 1:
        // The height follows the list's frame, so any change to that frame needs a table reload to
        // take effect.
        return m_projectsList->frame().height();
    default:
        return kJoinOverviewRowHeight;
    }
}

// Sections 1 to 3 must agree with viewForHeaderInSection, which builds its headers with the same
// height constants.
std::optional<double> TLCJoinView::heightForHeaderInSection(os::TableView*, int section) {
    switch (section) {
    case 1:
    case 2:
        return kJoinHeaderHeight;
    case 3:
        return kJoinLastHeaderHeight;
    default:
        return 0.0;
    }
}

std::optional<double> TLCJoinView::heightForFooterInSection(os::TableView*, int section) {
    return section == 2 ? kJoinOverviewFooterHeight : 0.0;
}

os::View* TLCJoinView::viewForHeaderInSection(os::TableView* tableView, int section) {
    const double width = tableView->bounds().width();
    switch (section) {
    case 1:
        return makeHeader(width, kJoinHeaderHeight, QStringLiteral("教学计划"), false);
    case 2:
        return makeHeader(width, kJoinHeaderHeight, QStringLiteral("概述"), false);
    case 3:
        // The empty title leaves only the full-width line, which closes the overview.
        return makeHeader(width, kJoinLastHeaderHeight, QString(), true);
    default:
        return nullptr;
    }
}
