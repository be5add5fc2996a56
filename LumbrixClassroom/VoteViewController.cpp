/*
 * Builds one panel that serves as ballot or as result sheet, and turns taps into a list of chosen
 * options. Each refresh loads the view if needed, deletes the previous rows from the scroll view
 * and stacks new ones from the JSON payload by measured text height. The choice is kept nowhere
 * but in the selected state of the option buttons, which are found by tag; the submit button hands
 * it to the block. The option count and the limit come from the last ballot, and a result shown
 * later still uses that limit for its title.
 */
#include "LumbrixClassroom/VoteViewController.h"

#include "LumbrixClassroom/LumbrixColors.h"
#include "LumbrixClassroom/LumbrixFadeOut.h"
#include "os/ui/AlertController.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"

#include <QJsonArray>

#include <algorithm>


namespace {

constexpr int kOptionTag = 100;
constexpr double kPanelWidth = 300;
constexpr double kPanelHeight = 400;

// `fontSize` has to match the label's own font, or the rows would be too low or too high for their
// text.
os::Rect measured(const QString& text, double fontSize, os::Size box) {
    return os::boundingRectOfText(text, box, os::systemFont(fontSize));
}

os::Label* voteLabel(const os::Rect& frame, double fontSize, const QColor& colour) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(fontSize));
    label->setTextColor(colour);
    return label;
}

// "A、text", "B、text", ...
QString optionText(int index, const QString& text) {
    return QStringLiteral("%1、%2").arg(QChar(u'A' + index), text);
}

QString textOf(const QJsonValue& value) {
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// Everything the page put into the scroll view goes; its indicators stay.
void clearContent(os::ScrollView* scrollView) {
    // Deleting the option buttons also frees their tags, so a lookup by tag cannot meet a button
    // of the previous vote.
    for (os::View* child : scrollView->contentSubviews())
        delete child;
}

}  // namespace

VoteViewController::VoteViewController(QObject* owner) : os::ViewController(owner) {}

void VoteViewController::loadView() {
    // The page's own layout: a dimmed backdrop and a white panel with the
    // status, the who-and-when line, the title, the options and the submit
    // and close buttons.
    using A = os::LayoutAttribute;
    using R = os::LayoutRelation;
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::black(0.5));
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);

    m_panel = new os::View(os::Rect(0, 0, kPanelWidth, kPanelHeight));
    m_panel->setBackgroundColor(os::white());
    m_panel->setCornerRadius(8);
    root->addSubview(m_panel);
    m_topSpace = os::LayoutConstraint::make(m_panel, A::Top, R::Equal, root, A::Top, 1, 100);
    os::LayoutConstraint::activate({
        m_topSpace,
        os::LayoutConstraint::make(m_panel, A::CenterX, R::Equal, root, A::CenterX),
        os::LayoutConstraint::make(m_panel, A::Width, R::Equal, kPanelWidth),
        os::LayoutConstraint::make(m_panel, A::Height, R::Equal, kPanelHeight),
    });

    m_voteImage = new os::ImageView(os::Rect(15, 10, 20, 20));
    m_voteImage->setImage(os::Image::named(QStringLiteral("vote")));
    m_panel->addSubview(m_voteImage);
    m_vote = voteLabel(os::Rect(40, 10, 200, 20), 15, os::black());
    m_panel->addSubview(m_vote);
    auto* close = new os::Button(os::ButtonType::Custom, os::Rect(kPanelWidth - 40, 5, 30, 30));
    close->setImage(os::Image::named(QStringLiteral("close_button")));
    close->addTarget([this](os::Control&) { deleteBtnClicked(); }, os::ControlEventTouchUpInside);
    m_panel->addSubview(close);
    m_closeButton = close;
    m_nickName = voteLabel(os::Rect(15, 38, kPanelWidth - 30, 16), 11, LumbrixColors::lightGrey());
    m_nickName->setNumberOfLines(0);
    m_panel->addSubview(m_nickName);

    m_voteTitle = voteLabel(os::Rect(15, 86, kPanelWidth - 30, 20), 12, os::black());
    m_voteTitle->setNumberOfLines(0);
    m_panel->addSubview(m_voteTitle);
    // A taller title pushes the top of the list down; as the list's bottom is tied to the panel,
    // the list gets shorter and the panel keeps its height.
    m_voteTitleHeight = os::LayoutConstraint::make(m_voteTitle, A::Height, R::Equal, 20);
    m_scrollView = new os::ScrollView(os::Rect(15, 110, kPanelWidth - 30, 240));
    m_panel->addSubview(m_scrollView);
    // The panel's bottom is the list's bottom + 48, which ends the list at 352 of 400 and leaves 6
    // points above the submit button at 358. The result page, without that button, sets 5.
    m_scrollViewToBottom = os::LayoutConstraint::make(m_panel, A::Bottom, R::Equal, m_scrollView, A::Bottom, 1, 48);
    os::LayoutConstraint::activate({
        os::LayoutConstraint::make(m_voteTitle, A::Top, R::Equal, m_panel, A::Top, 1, 86),
        os::LayoutConstraint::make(m_voteTitle, A::Left, R::Equal, m_panel, A::Left, 1, 15),
        os::LayoutConstraint::make(m_voteTitle, A::Width, R::Equal, kPanelWidth - 30),
        m_voteTitleHeight,
        os::LayoutConstraint::make(m_scrollView, A::Top, R::Equal, m_voteTitle, A::Bottom, 1, 6),
        os::LayoutConstraint::make(m_scrollView, A::Left, R::Equal, m_panel, A::Left, 1, 15),
        os::LayoutConstraint::make(m_scrollView, A::Width, R::Equal, kPanelWidth - 30),
        m_scrollViewToBottom,
    });

    m_voteBtn = new os::Button(os::ButtonType::Custom, os::Rect(15, kPanelHeight - 42, kPanelWidth - 30, 34));
    m_voteBtn->setTitle(QStringLiteral("提交"));
    m_voteBtn->setTitleColor(os::white());
    m_voteBtn->setCornerRadius(5);
    m_voteBtn->addTarget([this](os::Control&) { voteBtnClicked(); }, os::ControlEventTouchUpInside);
    m_panel->addSubview(m_voteBtn);
    m_tick = new os::ImageView(os::Rect(kPanelWidth / 2 - 20, 150, 40, 40));
    m_tick->setImage(os::Image::named(QStringLiteral("tick")));
    m_tick->setHidden(true);
    m_panel->addSubview(m_tick);
    m_successLabel = voteLabel(os::Rect(15, 200, kPanelWidth - 30, 20), 14, os::black());
    m_successLabel->setTextAlignment(os::TextAlignment::Center);
    m_successLabel->setHidden(true);
    m_panel->addSubview(m_successLabel);
    setView(root);
}

// Null before the view is loaded, for an index without a button, and on a result page, whose rows
// carry no option tags.
os::Button* VoteViewController::optionButton(int index) const {
    if (!m_scrollView)
        return nullptr;
    return qobject_cast<os::Button*>(m_scrollView->viewWithTag(kOptionTag + index));
}

// The object name tells the mark from other image views the button may contain; the search runs
// from the last child, so the one added last wins.
os::ImageView* VoteViewController::markOf(os::Button& option) {
    const QList<os::View*> children = option.subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto* image = qobject_cast<os::ImageView*>(*it); image && image->objectName() == QLatin1String("mark"))
            return image;
    }
    return nullptr;
}

// Draws the name and the rest of the line in two styles on one label. The height is measured with
// the whole line at size 11, the larger of the two fonts, so it is enough for the smaller part
// too.
void VoteViewController::showWhoAndWhen(const QString& nickname, const QString& rest) {
    const QString line = nickname + rest;
    const os::Rect size = measured(line, 11, {m_scrollView->frame().width(), 44});
    const os::Rect frame = m_nickName->frame();
    m_nickName->setFrame(os::Rect(frame.x(), frame.y(), frame.width(), size.height()));
    os::TextAttributes rest10;
    rest10.font = os::systemFont(10);
    rest10.foregroundColor = LumbrixColors::lightGrey();
    os::AttributedString text(line, rest10);
    // A name of two characters styles the range {0, 2}; an empty name has no range to style, and
    // the whole line keeps the grey.
    if (!nickname.isEmpty()) {
        os::TextAttributes name11;
        name11.font = os::systemFont(11);
        name11.foregroundColor = os::rgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
        text.setAttributes(name11, {0, int(nickname.size())});
    }
    m_nickName->setAttributedText(text);
}

// A limit of 1 means single choice; any other value, 0 included, reads as multiple choice.
QString VoteViewController::kind() const {
    return m_optional == 1 ? QStringLiteral("单选") : QStringLiteral("多选");
}

void VoteViewController::refreshUIWithParams(const QJsonObject& vote) {
    loadViewIfNeeded();
    m_vid = textOf(vote.value(QLatin1String("vid")));
    m_voteBtn->setHidden(false);
    m_scrollView->setHidden(false);
    m_nickName->setHidden(false);
    m_voteTitle->setHidden(false);
    m_tick->setHidden(true);
    m_successLabel->setHidden(true);
    m_scrollViewToBottom->setConstant(48);
    // On a view 568 points high the panel starts at 284 - 150 = 134; being 400 high, it sits 50
    // points below the centre.
    m_topSpace->setConstant(view()->frame().height() / 2 - 150);
    m_vote->setText(QStringLiteral("投票中..."));
    clearContent(m_scrollView);

    const QJsonObject info = vote.value(QLatin1String("info")).toObject();
    showWhoAndWhen(info.value(QLatin1String("nickname")).toString(),
                   QStringLiteral(" %1 发起了投票").arg(info.value(QLatin1String("startTime")).toString()));

    const QJsonArray options = vote.value(QLatin1String("opList")).toArray();
    m_btnCount = int(options.size());
    // Going through QVariant accepts both 2 and "2"; a missing or unreadable limit becomes 0.
    m_optional = vote.value(QLatin1String("optional")).toVariant().toInt();
    m_alertMessage = QStringLiteral("最多只能选 %1 项").arg(m_optional);
    m_imageName = m_optional == 1 ? QStringLiteral("circleUnselect") : QStringLiteral("rectUnselect");
    m_selectImageName = m_optional == 1 ? QStringLiteral("circleSelect") : QStringLiteral("rectSelect");

    const QString title = QStringLiteral("【%1】%2").arg(kind(), info.value(QLatin1String("title")).toString());
    m_voteTitle->setText(title);
    m_voteTitleHeight->setConstant(measured(title, 12, {view()->frame().width(), 200}).height());

    const double W = m_scrollView->frame().width();
    int y = 0;
    for (int i = 0; i < m_btnCount; ++i) {
        const QString text = optionText(i, options.at(i).toString());
        // The text starts at 40, right of the button, and wraps at W - 45: with W = 270 that is
        // 225, which leaves 5 points at the right edge.
        const os::Rect size = measured(text, 13, {W - 45, 99999});
        auto* label = voteLabel(os::Rect(40, y, size.width(), size.height() + 20), 13, os::black());
        label->setText(text);
        label->setNumberOfLines(0);
        m_scrollView->addSubview(label);
        // The 40-point button is centred on its label: text 16 high gives a label of 36, so the
        // button starts 2 points above the row and the next row begins 36 lower.
        auto* button = new os::Button(os::ButtonType::Custom,
                                      os::Rect(0, y + label->frame().height() / 2 - 20, 40, 40));
        button->setTag(kOptionTag + i);
        button->addTarget([this](os::Control& sender) { voteVCBtnClicked(static_cast<os::Button&>(sender)); },
                          os::ControlEventTouchUpInside);
        auto* mark = new os::ImageView(os::Rect(10, 10, 20, 20));
        mark->setObjectName(QStringLiteral("mark"));
        mark->setImage(os::Image::named(m_imageName));
        button->addSubview(mark);
        m_scrollView->addSubview(button);
        y += int(size.height() + 20);
        m_scrollView->setContentSize({W, double(y)});
    }
    setSubmitEnabled(false);
}

int VoteViewController::chosenCount() const {
    int chosen = 0;
    for (int i = 0; i < m_btnCount; ++i) {
        if (os::Button* option = optionButton(i); option && option->selected())
            ++chosen;
    }
    return chosen;
}

// The selected flag is what voteBtnClicked checks, so it must change together with the colour and
// the touch handling.
void VoteViewController::setSubmitEnabled(bool enabled) {
    m_voteBtn->setBackgroundColor(enabled ? os::rgb(0, 180, 255) : os::rgb(212, 212, 212));
    m_voteBtn->setSelected(enabled);
    m_voteBtn->setUserInteractionEnabled(enabled);
}

// Toggles one option. With a limit of 2 and A and B chosen, a tap on C shows the alert and changes
// nothing; a tap on A clears it and makes room. With a limit of 1, a tap on B while A is chosen
// selects B and then clears A, so no alert is needed.
void VoteViewController::voteVCBtnClicked(os::Button& option) {
    auto mark = [this](os::Button& button) {
        if (os::ImageView* image = markOf(button))
            image->setImage(os::Image::named(button.selected() ? m_selectImageName : m_imageName));
    };
    if (option.selected()) {
        option.setSelected(false);
    } else {
        // Equality is enough: the count grows by one a tap and is stopped here at the limit.
        if (chosenCount() == m_optional && m_optional != 1) {
            os::AlertHelper::showAlertWithTitle(this, QStringLiteral("提示"), m_alertMessage,
                                                QStringLiteral("确定"), {}, {});
            return;
        }
        option.setSelected(true);
    }
    // Has to follow the change of the selected state, since the picture is picked from it.
    mark(option);
    if (m_optional == 1 && option.selected()) {
        for (int i = 0; i < m_btnCount; ++i) {
            os::Button* other = optionButton(i);
            if (other && other != &option && other->selected()) {
                other->setSelected(false);
                mark(*other);
            }
        }
    }
    // Counted again, as the tap may have removed the last choice and submitting must then be
    // blocked.
    setSubmitEnabled(chosenCount() > 0);
}

void VoteViewController::voteBtnClicked() {
    if (!m_voteBtn || !m_voteBtn->selected())
        return;
    QList<int> chosen;
    for (int i = 0; i < m_btnCount; ++i) {
        // Options count from 1 outside this page: A and C chosen give {1, 3}, in list order.
        if (os::Button* option = optionButton(i); option && option->selected())
            chosen << i + 1;
    }
    if (m_voteBlock)
        m_voteBlock(m_vid, chosen);
}

void VoteViewController::deleteBtnClicked() { lumbrixFadeOutAndRemove(view()); }

void VoteViewController::refreshUIWithResult(const QJsonObject& result) {
    loadViewIfNeeded();
    m_scrollView->setHidden(false);
    m_nickName->setHidden(false);
    m_voteTitle->setHidden(false);
    m_voteBtn->setHidden(true);
    m_tick->setHidden(true);
    m_successLabel->setHidden(true);
    m_scrollViewToBottom->setConstant(5);
    m_topSpace->setConstant(view()->frame().height() / 2 - 150);
    m_vote->setText(QStringLiteral("投票结果"));
    clearContent(m_scrollView);

    const QJsonObject info = result.value(QLatin1String("info")).toObject();
    m_voteTitle->setText(QStringLiteral("【%1】%2").arg(kind(), info.value(QLatin1String("title")).toString()));
    showWhoAndWhen(info.value(QLatin1String("nickname")).toString(),
                   QStringLiteral(" %1 结束了投票").arg(info.value(QLatin1String("endTime")).toString()));

    const QJsonArray stats = result.value(QLatin1String("statsList")).toArray();
    const double W = m_scrollView->frame().width();
    int y = 0;
    for (int i = 0; i < stats.size(); ++i) {
        const QJsonObject entry = stats.at(i).toObject();
        const QString text = optionText(i, entry.value(QLatin1String("op")).toString());
        const os::Rect size = measured(text, 13, {W - 10, 99999});
        auto* label = voteLabel(os::Rect(5, y, size.width(), size.height() + 30), 13, os::black());
        label->setText(text);
        label->setNumberOfLines(0);
        m_scrollView->addSubview(label);
        const double bottom = label->frame().maxY();
        auto* track = new os::ImageView(os::Rect(5, bottom - 8, W - 75, 5));
        track->setImage(os::Image::named(QStringLiteral("grayProgress")));
        m_scrollView->addSubview(track);
        // A share of 50 fills 97.5 of the track's 195 points (W = 270). A percent sent as a
        // numeric string is read too; a missing one gives 0 and a bar without width.
        const double share = entry.value(QLatin1String("percent")).toVariant().toDouble();
        auto* value = new os::ImageView(os::Rect(5, bottom - 8, share / 100 * (W - 75), 5));
        value->setImage(os::Image::named(QStringLiteral("blueProgress")));
        // Filling keeps the picture's proportions and so can overflow the thin bar; the clipping
        // cuts it to the share.
        value->setContentMode(os::ContentMode::ScaleAspectFill);
        value->setMasksToBounds(true);
        m_scrollView->addSubview(value);
        // 50 points hold "3(50%)" but not "12(100%)": the label widens to its
        // text up to the scroll view's edge, and a count wider still is shrunk
        // rather than cut.
        const QString countText = QStringLiteral("%1(%2%)").arg(textOf(entry.value(QLatin1String("opNum"))),
                                                               textOf(entry.value(QLatin1String("percent"))));
        // For W = 270 the count starts at 5 + 195 + 10 = 210 with 60 points left: a text 40 wide
        // gets 50, one 56 wide gets 56, one 80 wide gets 60. The inner max keeps the upper bound
        // from dropping below 50, which std::clamp does not allow.
        const double countX = track->frame().maxX() + 10;
        const double countWidth = std::clamp(measured(countText, 12, {0, 40}).width(), 50.0, std::max(50.0, W - countX));
        auto* count = voteLabel(os::Rect(countX, bottom - 28, countWidth, 40), 12, os::black());
        count->setText(countText);
        count->setAdjustsFontSizeToFitWidth(true);
        count->setMinimumScaleFactor(0.5);
        m_scrollView->addSubview(count);
        y += int(size.height() + 30);
        m_scrollView->setContentSize({W, double(y)});
    }
}
