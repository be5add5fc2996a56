// The input of the live class screen: chat messages and flowers from the
// chat bars, questions from the question bar, the emoji panels, and the
// fourth page with the private group chats while the room has any.
#include "LumbrixClassroom/LumbrixViewController.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/GroupTableViewController.h"
#include "LumbrixClassroom/LumbrixDictionary.h"
#include "LumbrixClassroom/LumbrixEmoji.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "Lumbrix/LumbrixSDK.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/NumberConversion.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>

namespace {


// Sends chat text, questions and flowers to the SDK as events, then resets the bars, and builds or
// removes the group chat page. The set-up methods give the bars actions made by inputAction(), and
// the narrow and the wide bar share handlers that tell them apart by comparing the sender with
// each bar's buttons. Replies arrive later in chatSent() and questionAsked(), which choose what to
// show by the reply's code. The group page lives from the first groupTableVC() call until
// chatGroupRemove() finds no group left; this index counts pages from 0.
constexpr int kGroupPage = 3;
// The emoji panel's height as the chat bar's panel is placed back.
constexpr double kExpressionPanelHeight = 72;

// Reads the code from a number or from text. A reply without a usable code gives 0, which
// chatSent() treats as sent.
qint64 codeOf(const QVariant& reply) {
    const QVariant code = LumbrixDictionary::valueAt(reply, {QStringLiteral("code")});
    if (code.typeId() == QMetaType::QString)
        return os::integerValueOfText(code.toString());
    return code.canConvert<double>() ? os::clampedInteger<qint64>(code.toDouble()) : 0;
}

QString messageOf(const QVariant& reply) {
    return LumbrixDictionary::text(LumbrixDictionary::valueAt(reply, {QStringLiteral("msg")}));
}

}  // namespace

os::Control::Action LumbrixViewController::inputAction(void (LumbrixViewController::*handler)(os::Control&)) {
    // The controls keep the action, so it holds only a weak pointer to the controller and does
    // nothing once that is gone.
    QPointer<LumbrixViewController> self(this);
    return [self, handler](os::Control& sender) {
        if (self)
            ((*self).*handler)(sender);
    };
}

void LumbrixViewController::setUpChatBar(LumbrixTextfieldView* bar) {
    bar->createChatTFView({}, inputAction(&LumbrixViewController::chatButtonClicked));
    bar->expressionButton()->addTarget(inputAction(&LumbrixViewController::expressionsBtnClicked),
                                       os::ControlEventTouchUpInside);
}

void LumbrixViewController::setUpAskBar(LumbrixTextfieldView* bar) {
    bar->createAskTFView({}, inputAction(&LumbrixViewController::askButtonClicked));
}

// Uses the same two handlers as the chat bar, so a change to either handler affects both bars.
void LumbrixViewController::setUpLongBar(LumbrixTextfieldView* bar) {
    bar->createLongTFView({}, inputAction(&LumbrixViewController::chatButtonClicked));
    bar->expressionButton()->addTarget(inputAction(&LumbrixViewController::expressionsBtnClicked),
                                       os::ControlEventTouchUpInside);
}

os::Control::Action LumbrixViewController::expressionAction() {
    // Two handlers differ by one letter: expressionBtnClicked() inserts a single emoji, while
    // expressionsBtnClicked() opens or closes a panel.
    return inputAction(&LumbrixViewController::expressionBtnClicked);
}

// -- chat and flowers -------------------------------------------------------

void LumbrixViewController::chatButtonClicked(os::Control& sender) {
    // Before the class starts the method returns early, so the typed text stays in the field.
    if (unStart()) {
        endEditingEverywhere();
        toast(QStringLiteral("还没开始上课"));
        return;
    }
    LumbrixTextfieldView* chat = chatTFView();
    LumbrixTextfieldView* wide = longTFView();
    if (&sender == chat->flowerButton() || &sender == wide->flowerButton()) {
        if (lumbrixSDK())
            lumbrixSDK()->emitEvent(QStringLiteral("flower:post:send"), {});
    } else if (&sender == chat->sendButton() || &sender == wide->sendButton()) {
        os::TextField* chatField = chat->myTextField();
        // The chat bar wins if it has the focus or holds text, otherwise the wide bar's text is
        // sent. A focused but empty chat bar therefore sends empty text even if the wide bar holds
        // some.
        const QString text = chatField->isFirstResponder() || !chatField->text().isEmpty()
                                 ? chatField->text()
                                 : wide->myTextField()->text();
        if (lumbrixSDK()) {
            QPointer<LumbrixViewController> self(this);
            // The text is copied into the callback because both fields are emptied below, before
            // the reply can be relied on.
            lumbrixSDK()->emitEvent(QStringLiteral("chat:send"), {{QStringLiteral("msg"), text}},
                                    [self, text](const QVariant& reply) {
                                        if (self)
                                            self->chatSent(text, reply);
                                    });
        }
    }
    // Reached after a flower as well as after a message, so either one empties both fields.
    chat->myTextField()->setText({});
    wide->myTextField()->setText({});
    const double slidesEdge = pptView()->frame().maxX();
    const os::Rect area = scrollView()->frame();
    // The wide bar goes back to the bottom of the list, starting where the slides end. With slides
    // ending at x = 600 and a list 320 wide reaching down to y = 700, it lies at (600, 650), 320 x
    // 50.
    wide->setFrame(os::Rect(slidesEdge, area.maxY() - 50, area.width(), 50));
    os::View* widePanel = expressionsView2();
    // Only x changes here: expressionsBtnClicked() may have moved the panel to x = 5 while the
    // wide bar held text.
    widePanel->setFrame(os::Rect(slidesEdge, widePanel->frame().y(), widePanel->frame().width(),
                                 widePanel->frame().height()));
    chat->showSendButton(false);
    wide->showSendButton(false);
    endEditingEverywhere();
}

void LumbrixViewController::chatSent(const QString& text, const QVariant& reply) {
    // Code 0 shows the message through loadData() and posts the reply's "data" as a chat row, -1
    // shows the reply's own message, and any other code shows a fixed prompt to say something.
    const qint64 code = codeOf(reply);
    if (code == 0) {
        loadData(text);
        os::NotificationCenter::defaultCenter().post(
            QStringLiteral("chat"), {},
            {{QStringLiteral("mess"), LumbrixDictionary::valueAt(reply, {QStringLiteral("data")})}});
    } else if (code == -1) {
        toast(messageOf(reply));
    } else {
        toast(QStringLiteral("请说点什么吧。"));
    }
}

// -- questions --------------------------------------------------------------

void LumbrixViewController::askButtonClicked(os::Control&) {
    LumbrixTextfieldView* ask = askTFView();
    if (lumbrixSDK()) {
        QPointer<LumbrixViewController> self(this);
        // Questions are sent without checking whether a class is running; questionAsked() handles
        // the refusal, code 1202. The field has to be read here, before it is emptied below.
        lumbrixSDK()->emitEvent(QStringLiteral("question:ask"), {{QStringLiteral("msg"), ask->myTextField()->text()}},
                                [self](const QVariant& reply) {
                                    if (self)
                                        self->questionAsked(reply);
                                });
    }
    ask->myTextField()->setText({});
    os::Keyboard::endEditing(view());
}

void LumbrixViewController::questionAsked(const QVariant& reply) {
    if (codeOf(reply) == 1202) {
        askTFView()->myTextField()->resignFirstResponder();
        toast(QStringLiteral("当前不在直播中"));
        return;
    }
    // Any other reply that carries a message shows it, whatever its code; an empty one shows
    // nothing.
    if (const QString message = messageOf(reply); !message.isEmpty())
        toast(message);
}

// -- emoji panels -----------------------------------------------------------

void LumbrixViewController::expressionsBtnClicked(os::Control& sender) {
    if (&sender == chatTFView()->expressionButton()) {
        expressionsView()->setHidden(!expressionsView()->hidden());
    } else if (&sender == longTFView()->expressionButton()) {
        os::View* panel = expressionsView2();
        // With an empty wide field the panel starts at the slides' right edge, with text in it at
        // x = 5. The place is worked out on each press, whether the panel opens or closes.
        const double x = longTFView()->myTextField()->text().isEmpty() ? pptView()->frame().maxX() : 5;
        panel->setFrame(os::Rect(x, panel->frame().y(), panel->frame().width(), panel->frame().height()));
        panel->setHidden(!panel->hidden());
    }
}

void LumbrixViewController::expressionBtnClicked(os::Control& sender) {
    const QStringList& names = LumbrixEmoji::panelNames();
    // The button's tag is a base plus its index in the emoji names, so base + 2 picks the third
    // name. Tags outside the list are ignored.
    const int index = int(sender.tag()) - UIViewLumbrixView::kEmojiButtonTag;
    if (index < 0 || index >= names.size())
        return;
    // The bar is chosen by the button's direct parent, so emoji buttons must stay immediate
    // children of their panel.
    LumbrixTextfieldView* bar = sender.superview() == expressionsView() ? chatTFView() : longTFView();
    os::TextField* field = bar->myTextField();
    // The emoji is appended to the end of the text as its name in square brackets, wherever the
    // cursor stands.
    field->setText(field->text() + QLatin1Char('[') + names.at(index) + QLatin1Char(']'));
    bar->showSendButton(true);
    field->becomeFirstResponder();
    hideExpressionPanels();
}

// -- group chats ------------------------------------------------------------

os::NavigationController* LumbrixViewController::nav() const { return m_nav; }

GroupTableViewController* LumbrixViewController::groupTableVC() {
    // The lock covers both the check and the building, so two callers cannot each create a page.
    // scrollView() and expressionsView() are called while it is held.
    QMutexLocker locker(&lock());
    if (m_groupTableVC)
        return m_groupTableVC;
    const os::Rect area = scrollView()->frame();
    // The fourth page starts after three full widths: 960 for a width of 320.
    const os::Rect frame(kGroupPage * area.width(), 0, area.width(), area.height());
    m_groupTableVC = new GroupTableViewController;
    m_groupTableVC->view()->setFrame(frame);
    m_groupTableVC->view()->setBackgroundColor(os::white());
    m_nav = new os::NavigationController(m_groupTableVC, this);
    m_nav->view()->setFrame(frame);
    // Inserted below the emoji panel, so the page does not cover the panel when it opens.
    scrollView()->insertSubviewBelow(m_nav->view(), expressionsView());
    return m_groupTableVC;
}

void LumbrixViewController::showGroupDot() {
    if (groupBtn()->selected())
        return;
    // A search by tag can return the button itself, and unhiding that would show the whole tab, so
    // only a different view counts as the dot.
    if (os::View* dot = groupBtn()->viewWithTag(UIViewLumbrixView::kTabDotTag + kGroupPage); dot && dot != groupBtn())
        dot->setHidden(false);
}

void LumbrixViewController::chatGroupCreate(const QVariant& payload) {
    showGroupDot();
    GroupTableViewController* groups = groupTableVC();
    // The group is added before the reload, so the table draws it at once. A payload that is no
    // map is passed on as an empty object.
    groups->addObj(QJsonObject::fromVariantMap(LumbrixDictionary::map(payload).value_or(QVariantMap())));
    groups->tableView()->reloadData();
    groupBtn()->setHidden(false);
    setTableViewNum(4);
    // The scrolling area grows to four pages, 1280 for a width of 320, so that the group page can
    // be reached.
    const os::Rect area = scrollView()->frame();
    scrollView()->setContentSize(os::Size{4 * area.width(), area.height() - 40});
}

void LumbrixViewController::chatGroupSend(const QVariant& payload) {
    showGroupDot();
    // groupTableVC() builds the page if there is none yet, so a message may arrive before its
    // group. The tab and the scrolling width are left to chatGroupCreate().
    groupTableVC()->addMessage(QJsonObject::fromVariantMap(LumbrixDictionary::map(payload).value_or(QVariantMap())));
}

// A group goes through the list's own removal, by its "groupid", so its
// row, unread mark and messages leave together.
void LumbrixViewController::chatGroupRemove(const QVariant& payload) {
    const QString groupId = LumbrixDictionary::text(LumbrixDictionary::valueAt(payload, {QStringLiteral("groupid")}));
    if (m_groupTableVC) {
        // An unknown id is only logged, and the method goes on to check whether any group is left.
        if (!m_groupTableVC->removeGroup(groupId))
            qCInfo(lcClassroom) << "chat:group:remove for a group the list does not hold:" << groupId;
        // While other groups remain, the page and its tab stay. Everything below runs only when
        // the list is empty or was never built.
        if (!m_groupTableVC->dataSource()->isEmpty()) {
            m_groupTableVC->tableView()->reloadData();
            return;
        }
    }
    groupBtn()->setHidden(true);
    groupBtn()->setSelected(false);
    setTableViewNum(3);
    moveChatTFToTheFirst(true);
    os::ScrollView* area = scrollView();
    const double width = area->frame().width();
    // More than two and a half pages along means that the group page fills most of the view. With
    // a width of 320 the limit is 800: offset 960 returns to the first page, while 640, the third
    // page, stays.
    if (area->contentOffset().x > 2.5 * width)
        area->setContentOffset(os::Point{0, 0});
    area->setContentSize(os::Size{3 * width, area->frame().height() - 40});
    if (m_nav) {
        m_nav->view()->removeFromSuperview();
        // deleteLater() waits for the event loop, so code of the controller that is still running
        // can finish first. Clearing both pointers below makes the next groupTableVC() call build
        // a new page.
        m_nav->deleteLater();
    }
    m_nav = nullptr;
    m_groupTableVC = nullptr;
}

void LumbrixViewController::moveChatTFToTheFirst(bool first) {
    // Passing false does nothing. Passing true drops unsent text and returns the chat bar and its
    // emoji panel to the first page.
    if (!first)
        return;
    LumbrixTextfieldView* chat = chatTFView();
    chat->myTextField()->setText({});
    const os::Rect bar = chat->frame();
    chat->setFrame(os::Rect(0, bar.y(), bar.width(), bar.height()));
    chat->showSendButton(false);
    os::View* panel = expressionsView();
    // The panel sits above the bar and overlaps it by 5: for a bar at y = 600 it is placed at 533,
    // so a height of 72 ends at 605.
    panel->setFrame(os::Rect(chat->frame().minX() + 5, chat->frame().minY() - kExpressionPanelHeight + 5,
                             panel->frame().width(), panel->frame().height()));
}
