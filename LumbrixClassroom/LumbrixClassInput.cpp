/*
 * Handles what the user types and taps in a live class, and the group chat page. The setUp methods
 * wire the bars' buttons through action() to the handlers here, which emit room events on the
 * current session; the replies come back to chatSent() and questionAsked(). The emoji handlers
 * edit the same text fields that sending reads later. Group events build the group list on first
 * need, and groupRemove() takes the page down when no group is left. Views are asked for at each
 * use, and the work left to the owner goes through optional hooks.
 */
#include "LumbrixClassroom/LumbrixClassInput.h"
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

namespace {

// Counted from 0, so this is the fourth page. It gives both the page's x position and the tag of
// its tab's dot.
constexpr int kInputGroupPage = 3;
// The emoji panel's height as the chat bar's panel is placed back.
constexpr double kInputEmojiPanelHeight = 72;

// Brings a reply's "code" to one integer type, whether it arrives as text or as a number, so
// "1202" and 1202 compare alike. A value that cannot be read as a number gives 0, which chatSent()
// takes as success.
qint64 inputReplyCode(const QVariant& reply) {
    const QVariant code = LumbrixDictionary::valueAt(reply, {QStringLiteral("code")});
    if (code.typeId() == QMetaType::QString)
        return os::integerValueOfText(code.toString());
    return code.canConvert<double>() ? os::clampedInteger<qint64>(code.toDouble()) : 0;
}

QString inputReplyMessage(const QVariant& reply) {
    return LumbrixDictionary::text(LumbrixDictionary::valueAt(reply, {QStringLiteral("msg")}));
}

}  // namespace

LumbrixClassInput::LumbrixClassInput(QObject* owner, Views views, Hooks hooks)
    : m_owner(owner), m_views(std::move(views)), m_hooks(std::move(hooks)) {}

os::Control::Action LumbrixClassInput::action(void (LumbrixClassInput::*handler)(os::Control&)) {
    // Controls can outlive this object, so the action holds it weakly and a late press does
    // nothing.
    QPointer<LumbrixClassInput> self(this);
    return [self, handler](os::Control& sender) {
        if (self)
            ((*self).*handler)(sender);
    };
}

void LumbrixClassInput::toast(const QString& text) const {
    if (m_hooks.toast)
        m_hooks.toast(text);
}

void LumbrixClassInput::endEditing() const {
    if (m_hooks.endEditing)
        m_hooks.endEditing();
}

void LumbrixClassInput::setUpChatBar(LumbrixTextfieldView* bar) {
    // One handler serves the flower and send buttons of both the chat and the wide bar and tells
    // them apart by the sender. It reads both bars on a press, so both must exist by then,
    // whichever was pressed.
    bar->createChatTFView({}, action(&LumbrixClassInput::chatButtonClicked));
    bar->expressionButton()->addTarget(action(&LumbrixClassInput::panelButtonClicked), os::ControlEventTouchUpInside);
}

void LumbrixClassInput::setUpAskBar(LumbrixTextfieldView* bar) {
    bar->createAskTFView({}, action(&LumbrixClassInput::askButtonClicked));
}

void LumbrixClassInput::setUpWideBar(LumbrixTextfieldView* bar) {
    bar->createLongTFView({}, action(&LumbrixClassInput::chatButtonClicked));
    bar->expressionButton()->addTarget(action(&LumbrixClassInput::panelButtonClicked), os::ControlEventTouchUpInside);
}

os::Control::Action LumbrixClassInput::emojiAction() { return action(&LumbrixClassInput::emojiButtonClicked); }

// -- chat and flowers -------------------------------------------------------

void LumbrixClassInput::chatButtonClicked(os::Control& sender) {
    // Before class starts neither messages nor flowers go out. Returning here skips the clearing
    // below, so the typed text is kept.
    if (m_hooks.notStarted && m_hooks.notStarted()) {
        endEditing();
        toast(QStringLiteral("还没开始上课"));
        return;
    }
    LumbrixTextfieldView* chat = m_views.chatBar();
    LumbrixTextfieldView* wide = m_views.wideBar();
    if (&sender == chat->flowerButton() || &sender == wide->flowerButton()) {
        if (LumbrixSDK* room = session())
            room->emitEvent(QStringLiteral("flower:post:send"), {});
    } else if (&sender == chat->sendButton() || &sender == wide->sendButton()) {
        os::TextField* chatField = chat->myTextField();
        // The fields decide the text, not the button pressed: the chat field wins while it is
        // being edited or holds text, otherwise the wide field is read. With the chat field empty
        // and idle and "hi" in the wide one, "hi" is sent.
        const QString text = chatField->isFirstResponder() || !chatField->text().isEmpty()
                                 ? chatField->text()
                                 : wide->myTextField()->text();
        if (LumbrixSDK* room = session()) {
            QPointer<LumbrixClassInput> self(this);
            // The text is copied into the callback because the fields are emptied below, and
            // chatSent() still needs it when the reply comes.
            room->emitEvent(QStringLiteral("chat:send"), {{QStringLiteral("msg"), text}},
                            [self, text](const QVariant& reply) {
                                if (self)
                                    self->chatSent(text, reply);
                            });
        }
    }
    chat->myTextField()->setText({});
    wide->myTextField()->setText({});
    // Puts the wide bar back at the slides' right edge, 50 high along the bottom of the pages.
    // With the slides ending at 700 and pages 300 wide ending at 600, the bar goes to (700, 550)
    // and is 300 wide.
    const double slidesEdge = m_views.slides()->frame().maxX();
    const os::Rect area = m_views.pages()->frame();
    wide->setFrame(os::Rect(slidesEdge, area.maxY() - 50, area.width(), 50));
    os::View* widePanel = m_views.widePanel();
    // The panel follows the bar sideways only; its y and size stay.
    widePanel->setFrame(os::Rect(slidesEdge, widePanel->frame().y(), widePanel->frame().width(),
                                 widePanel->frame().height()));
    chat->showSendButton(false);
    wide->showSendButton(false);
    endEditing();
}

void LumbrixClassInput::chatSent(const QString& text, const QVariant& reply) {
    const qint64 code = inputReplyCode(reply);
    if (code == 0) {
        // On success the hook gets the text as typed, while observers of "chat" get the reply's
        // "data" under "mess".
        if (m_hooks.chatTaken)
            m_hooks.chatTaken(text);
        os::NotificationCenter::defaultCenter().post(
            QStringLiteral("chat"), {},
            {{QStringLiteral("mess"), LumbrixDictionary::valueAt(reply, {QStringLiteral("data")})}});
    } else if (code == -1) {
        // For -1 the reply's own message is shown; other failure codes get the fixed prompt below.
        toast(inputReplyMessage(reply));
    } else {
        toast(QStringLiteral("请说点什么吧。"));
    }
}

// -- questions --------------------------------------------------------------

void LumbrixClassInput::askButtonClicked(os::Control&) {
    LumbrixTextfieldView* ask = m_views.askBar();
    if (LumbrixSDK* room = session()) {
        QPointer<LumbrixClassInput> self(this);
        // The question is read from the field here, before the field is emptied below.
        room->emitEvent(QStringLiteral("question:ask"), {{QStringLiteral("msg"), ask->myTextField()->text()}},
                        [self](const QVariant& reply) {
                            if (self)
                                self->questionAsked(reply);
                        });
    }
    ask->myTextField()->setText({});
    os::Keyboard::endEditing(m_views.root());
}

void LumbrixClassInput::questionAsked(const QVariant& reply) {
    // Code 1202 has its own fixed text and returns early, so the reply's message is not shown as a
    // second toast.
    if (inputReplyCode(reply) == 1202) {
        m_views.askBar()->myTextField()->resignFirstResponder();
        toast(QStringLiteral("当前不在直播中"));
        return;
    }
    // Other replies show their message whatever the code, and an empty message shows nothing.
    if (const QString message = inputReplyMessage(reply); !message.isEmpty())
        toast(message);
}

// -- emoji panels -----------------------------------------------------------

void LumbrixClassInput::panelButtonClicked(os::Control& sender) {
    if (&sender == m_views.chatBar()->expressionButton()) {
        os::View* panel = m_views.chatPanel();
        // The same button opens and closes the panel.
        panel->setHidden(!panel->hidden());
    } else if (LumbrixTextfieldView* wide = m_views.wideBar(); &sender == wide->expressionButton()) {
        os::View* panel = m_views.widePanel();
        // With an empty field the panel opens at the slides' right edge; with text in it, at x 5.
        // Only x changes, and it is set before the panel is shown or hidden.
        const double x = wide->myTextField()->text().isEmpty() ? m_views.slides()->frame().maxX() : 5;
        panel->setFrame(os::Rect(x, panel->frame().y(), panel->frame().width(), panel->frame().height()));
        panel->setHidden(!panel->hidden());
    }
}

void LumbrixClassInput::emojiButtonClicked(os::Control& sender) {
    const QStringList& names = LumbrixEmoji::panelNames();
    // The button's tag carries its place in the names: kEmojiButtonTag + 2 means the third one.
    // Tags outside the list are ignored, which keeps at() below in range.
    const int index = int(sender.tag()) - UIViewLumbrixView::kEmojiButtonTag;
    if (index < 0 || index >= names.size())
        return;
    // The panel holding the button decides which bar gets the emoji; a button anywhere but
    // directly in the chat panel writes to the wide bar.
    LumbrixTextfieldView* bar = sender.superview() == m_views.chatPanel() ? m_views.chatBar() : m_views.wideBar();
    os::TextField* field = bar->myTextField();
    // The code is added at the end of the text, not at the cursor: "hi" and a name "x" become
    // "hi[x]".
    field->setText(field->text() + QLatin1Char('[') + names.at(index) + QLatin1Char(']'));
    bar->showSendButton(true);
    // Focus goes to the field just filled. For the chat bar, this also makes chatButtonClicked()
    // pick that field's text.
    field->becomeFirstResponder();
    if (m_hooks.hidePanels)
        m_hooks.hidePanels();
}

// -- group chats ------------------------------------------------------------

GroupTableViewController* LumbrixClassInput::groupList() {
    // The list is built once and kept until groupRemove() drops it. A group message can be the
    // first to need it, so groupSend() comes through here too.
    if (m_groupList)
        return m_groupList;
    os::ScrollView* pages = m_views.pages();
    const os::Rect area = pages->frame();
    // On pages 300 wide the group page starts at x 900.
    const os::Rect frame(kInputGroupPage * area.width(), 0, area.width(), area.height());
    m_groupList = new GroupTableViewController;
    m_groupList->view()->setFrame(frame);
    m_groupList->view()->setBackgroundColor(os::white());
    m_nav = new os::NavigationController(m_groupList, m_owner.data());
    m_nav->view()->setFrame(frame);
    // Inserted below the chat panel, so that the emoji panel is not covered by the group page.
    pages->insertSubviewBelow(m_nav->view(), m_views.chatPanel());
    return m_groupList;
}

// Null before groupList() has first run and again after groupRemove() has taken the page down.
os::NavigationController* LumbrixClassInput::groupNavigation() const { return m_nav; }

void LumbrixClassInput::showGroupDot() {
    os::Button* tab = m_views.groupTab();
    // A selected tab means the group page is already chosen, so no dot is needed.
    if (tab->selected())
        return;
    // The tag search may answer the tab itself; the last check keeps this from unhiding a tab that
    // is hidden for lack of groups.
    if (os::View* dot = tab->viewWithTag(UIViewLumbrixView::kTabDotTag + kInputGroupPage); dot && dot != tab)
        dot->setHidden(false);
}

void LumbrixClassInput::groupCreate(const QVariant& payload) {
    showGroupDot();
    GroupTableViewController* groups = groupList();
    // A payload that is not a map is added as an empty record.
    groups->addObj(QJsonObject::fromVariantMap(LumbrixDictionary::map(payload).value_or(QVariantMap())));
    groups->tableView()->reloadData();
    m_views.groupTab()->setHidden(false);
    if (m_hooks.setPageCount)
        m_hooks.setPageCount(4);
    os::ScrollView* pages = m_views.pages();
    const os::Rect area = pages->frame();
    // Room for four pages: at a width of 300 the content becomes 1200 wide. groupRemove() sets it
    // back to three.
    pages->setContentSize(os::Size{4 * area.width(), area.height() - 40});
}

void LumbrixClassInput::groupSend(const QVariant& payload) {
    showGroupDot();
    groupList()->addMessage(QJsonObject::fromVariantMap(LumbrixDictionary::map(payload).value_or(QVariantMap())));
}

// A group goes through the list's own removal, by its "groupid", so its
// row, unread mark and messages leave together.
void LumbrixClassInput::groupRemove(const QVariant& payload) {
    const QString groupId = LumbrixDictionary::text(LumbrixDictionary::valueAt(payload, {QStringLiteral("groupid")}));
    if (m_groupList) {
        // An unknown group is only logged; what happens next depends on whether the list still
        // holds groups.
        if (!m_groupList->removeGroup(groupId))
            qCInfo(lcClassroom) << "chat:group:remove for a group the list does not hold:" << groupId;
        // While groups remain, a reload is enough and the page stays. The code below runs when the
        // last group has gone or no list was ever built.
        if (!m_groupList->dataSource()->isEmpty()) {
            m_groupList->tableView()->reloadData();
            return;
        }
    }
    os::Button* tab = m_views.groupTab();
    tab->setHidden(true);
    tab->setSelected(false);
    if (m_hooks.setPageCount)
        m_hooks.setPageCount(3);
    moveChatBarToTheFirst(true);
    os::ScrollView* area = m_views.pages();
    const double width = area->frame().width();
    // More than half way from the third page to the fourth counts as being on the group page. At a
    // width of 300 the mark is 750: the third page at 600 stays, the fourth at 900 goes back to
    // the first. The jump comes before the content shrinks, so the offset is not left past its
    // end.
    if (area->contentOffset().x > 2.5 * width)
        area->setContentOffset(os::Point{0, 0});
    area->setContentSize(os::Size{3 * width, area->frame().height() - 40});
    if (m_nav) {
        // The view leaves the screen at once, while the controller is deleted later from the event
        // loop, so calls still running on it can finish.
        m_nav->view()->removeFromSuperview();
        m_nav->deleteLater();
    }
    // Both pointers are cleared together, so the next group event builds a new list and
    // controller.
    m_nav = nullptr;
    m_groupList = nullptr;
}

void LumbrixClassInput::moveChatBarToTheFirst(bool first) {
    // With false the call changes nothing; only a move to the first page is handled.
    if (!first)
        return;
    LumbrixTextfieldView* chat = m_views.chatBar();
    // The draft is dropped with the move, and so the send button is hidden as well.
    chat->myTextField()->setText({});
    const os::Rect bar = chat->frame();
    chat->setFrame(os::Rect(0, bar.y(), bar.width(), bar.height()));
    chat->showSendButton(false);
    os::View* panel = m_views.chatPanel();
    // Places the panel just above the bar, 5 in from its left: with the bar at (0, 550), the panel
    // goes to x 5 and y 550 - 72 + 5 = 483. It keeps its own size, so a different panel height
    // would need a new constant.
    panel->setFrame(os::Rect(chat->frame().minX() + 5, chat->frame().minY() - kInputEmojiPanelHeight + 5,
                             panel->frame().width(), panel->frame().height()));
}
