/*
 * Builds the chooser panel once in the constructor and fills its list from a JSON array in
 * setNetworkLinesArray. The panel's height constraint drives the layout: the list is pinned to the
 * panel's top and bottom, so changing that one constant resizes it. Button tags link a tap to a
 * line: they are assigned from the array position, and networkLineBtnClicked turns them back into
 * a number for the owner's block. A choice fades the panel and ends in closeBtnClicked, which the
 * close button calls directly.
 */
#include "LumbrixClassroom/LumbrixNetworkLines.h"

#include "LumbrixClassroom/LumbrixChosenLine.h"
#include "LumbrixClassroom/LumbrixColors.h"
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ScrollView.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The panel's own layout: a title row, the list, and a foot holding the
// close button.
constexpr double kTitleHeight = 44;
// 98 - 44 = 54 points: the 36-point close button with 9 points above and below it.
constexpr double kFootHeight = LumbrixNetworkLines::kPanelChrome - kTitleHeight;
constexpr double kListInset = 15;

// Takes a line back to its unchosen look, with the same border colour setNetworkLinesArray gives a
// new button.
void plainLine(os::View& line) {
    LumbrixChosenLine::clearFill(line);
    line.setBorderColor(LumbrixColors::lightGrey());
}

}  // namespace

LumbrixNetworkLines::LumbrixNetworkLines(const os::Rect& frame) : os::View(frame) {
    using A = os::LayoutAttribute;
    using R = os::LayoutRelation;
    setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);

    const double width = kPanelWidth;
    const double height = kEmptyPanelHeight;
    m_containerView = new os::View(
        os::Rect((frame.width() - width) / 2, (frame.height() - height) / 2, width, height));
    m_containerView->setBackgroundColor(os::white());
    addSubview(m_containerView);
    // Kept as a member because setNetworkLinesArray changes its constant to fit the rows.
    m_containerViewHeight = os::LayoutConstraint::make(m_containerView, A::Height, R::Equal, height);
    os::LayoutConstraint::activate({
        os::LayoutConstraint::make(m_containerView, A::CenterX, R::Equal, this, A::CenterX),
        os::LayoutConstraint::make(m_containerView, A::CenterY, R::Equal, this, A::CenterY),
        os::LayoutConstraint::make(m_containerView, A::Width, R::Equal, width),
        m_containerViewHeight,
    });

    auto* title = new os::Label(os::Rect(0, 0, width, kTitleHeight));
    title->setText(QStringLiteral("切换线路"));
    title->setFont(os::systemFont(16));
    title->setTextColor(os::black());
    title->setTextAlignment(os::TextAlignment::Center);
    m_containerView->addSubview(title);

    m_scrollView = new os::ScrollView(
        os::Rect(kListInset, kTitleHeight, width - 2 * kListInset, height - kPanelChrome));
    m_containerView->addSubview(m_scrollView);
    // The list gets no height of its own: top and bottom are tied to the panel, so a panel of 198
    // points leaves it 198 - 44 - 54 = 100.
    os::LayoutConstraint::activate({
        os::LayoutConstraint::make(m_scrollView, A::Top, R::Equal, m_containerView, A::Top, 1, kTitleHeight),
        os::LayoutConstraint::make(m_scrollView, A::Left, R::Equal, m_containerView, A::Left, 1, kListInset),
        os::LayoutConstraint::make(m_scrollView, A::Width, R::Equal, width - 2 * kListInset),
        os::LayoutConstraint::make(m_containerView, A::Bottom, R::Equal, m_scrollView, A::Bottom, 1, kFootHeight),
    });

    m_closeButton = new os::Button(os::ButtonType::Custom,
                                   os::Rect(kListInset, height - kFootHeight + 9, width - 2 * kListInset, 36));
    m_closeButton->setTitle(QStringLiteral("取消"));
    m_closeButton->setTitleColor(LumbrixColors::blue());
    m_closeButton->titleLabel()->setFont(os::systemFont(15));
    m_closeButton->addTarget([this](os::Control&) { closeBtnClicked(); }, os::ControlEventTouchUpInside);
    m_containerView->addSubview(m_closeButton);
    os::LayoutConstraint::activate({
        os::LayoutConstraint::make(m_closeButton, A::Left, R::Equal, m_containerView, A::Left, 1, kListInset),
        os::LayoutConstraint::make(m_closeButton, A::Width, R::Equal, width - 2 * kListInset),
        os::LayoutConstraint::make(m_closeButton, A::Height, R::Equal, 36),
        os::LayoutConstraint::make(m_containerView, A::Bottom, R::Equal, m_closeButton, A::Bottom, 1, 9),
    });

    // The look set in code.
    m_containerView->setCornerRadius(5);
    m_containerView->setShadowOffset({0, 0});
    m_containerView->setShadowColor(LumbrixColors::lightGrey());
    m_containerView->setShadowRadius(3);
    m_containerView->setShadowOpacity(1);
}

void LumbrixNetworkLines::setNetworkLinesArray(const std::optional<QJsonArray>& lines) {
    m_networkLinesArray = lines;
    if (!lines) {
        m_containerViewHeight->setConstant(kEmptyPanelHeight);
        return;
    }
    // Old buttons carry the same tags as the new ones, so they have to go first, or lineButton
    // could find a button of the previous list.
    for (os::View* old : m_scrollView->contentSubviews())
        delete old;
    const qsizetype count = lines->size();
    // Rounds up, so that an odd last line gets its own row: 3 lines make 2 rows and a panel of 2 *
    // 50 + 98 = 198. Four rows would need 298 and are held at 270, leaving a 172-point list that
    // scrolls over 200 points of content. An empty array gives 98, the title and foot alone.
    const qsizetype rows = (count + 1) / 2;
    m_containerViewHeight->setConstant(std::min(double(rows) * kRowHeight + kPanelChrome, kMaxPanelHeight));
    // Brings the new height into the frames before the list's width is read for placing the
    // buttons.
    layoutIfNeeded();
    m_scrollView->setBackgroundColor(os::clearColor());
    m_containerView->setBackgroundColor(os::white());

    const double w = m_scrollView->frame().width();
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject entry = lines->at(i).toObject();
        auto* line = new os::Button(os::ButtonType::Custom,
                                    os::Rect(double(i % 2) * (w / 2 + 5), double(i / 2) * kRowHeight, w / 2 - 5, kLineHeight));
        line->setCornerRadius(3);
        line->setBorderColor(LumbrixColors::lightGrey());
        line->setBorderWidth(0.5);
        line->setTitle(LumbrixDictionary::text(entry.value(QStringLiteral("name")).toVariant()));
        line->titleLabel()->setFont(os::systemFont(14));
        line->setTitleColor(os::black());
        // The tag is the button's only link to its line; lineButton and networkLineBtnClicked both
        // count from kFirstLineTag.
        line->setTag(kFirstLineTag + int(i));
        line->addTarget([this](os::Control& tapped) { networkLineBtnClicked(static_cast<os::Button&>(tapped)); },
                        os::ControlEventTouchUpInside);
        if (LumbrixDictionary::text(entry.value(QStringLiteral("current")).toVariant()) == QLatin1String("1"))
            LumbrixChosenLine::mark(*line);
        m_scrollView->addSubview(line);
    }
    m_scrollView->setContentSize({w, double(rows) * kRowHeight});
}

// The cast also turns a missing view, or one that is not a button, into null.
os::Button* LumbrixNetworkLines::lineButton(int index) const {
    return qobject_cast<os::Button*>(m_scrollView->viewWithTag(kFirstLineTag + index));
}

// Clears the look of all lines before marking the tapped one, so that a single line appears chosen
// whichever was current before.
void LumbrixNetworkLines::networkLineBtnClicked(os::Button& line) {
    for (os::View* other : m_scrollView->contentSubviews())
        plainLine(*other);
    LumbrixChosenLine::mark(line);
    QPointer<LumbrixNetworkLines> chooser(this);
    // Tag 101 is reported as 1 and tag 102 as 2. The block may delete the chooser and its buttons
    // with it, so neither `this` nor `line` may be touched afterwards without the check on the
    // guard pointer.
    if (m_networkLineBlock)
        m_networkLineBlock(line.tag() - (kFirstLineTag - 1));
    if (!chooser)
        return;  // the owner closed it from the block
    // The fade takes half a second, during which the owner may delete the chooser; both steps
    // therefore go through the guard pointer.
    os::animate(0.5, [chooser] { if (chooser) chooser->setAlpha(0); }, [chooser](bool) {
        if (chooser)
            chooser->closeBtnClicked();
    });
}

// The superview check makes a second call harmless, for example when the close button is tapped
// while a choice is still fading.
void LumbrixNetworkLines::closeBtnClicked() {
    if (!superview())
        return;
    // A chooser serves one choice: once off its owner it goes away.
    removeFromSuperview();
    // Deletion waits for the event loop because this can run inside the close button's own tap
    // handler, and the button is a child of the chooser.
    deleteLater();
}
