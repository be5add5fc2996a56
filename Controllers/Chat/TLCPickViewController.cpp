/*
 * Lets the user choose who receives something, from recent conversations or through a pushed
 * chooser. Loading the view copies the wanted conversations out of the message store into a list
 * that backs section 1; section 0 is a single fixed row that opens the chooser. Both routes end in
 * pick, which hands the choice to the installed block. The static installer registers a factory
 * with the message manager, so a picker can be made on demand with the manager's own block inside
 * it.
 */
#include "Controllers/Chat/TLCPickViewController.h"

#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLContactViewController.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

TLCPickViewController::TLCPickViewController(QObject* owner) : os::ViewController(owner) {}

TLCPickViewController::~TLCPickViewController() {
    // The table holds pointers back to this controller, so they are cleared before it goes in case
    // the table lives longer.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLCPickViewController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setRowHeight(56);
    setView(m_tableView);
}

void TLCPickViewController::viewDidLoad() {
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        QStringLiteral("取消"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { cancel(); }, this));
    m_tableView->setTableFooterView(new os::View());
    m_tableView->registerClass<TLContactCell>(kCellIdentifier);
    m_tableView->registerClass<os::TableViewCell>(kNewChatIdentifier);
    // The list is rebuilt from nothing, so loading the view again cannot double the rows. A store
    // that returns no value counts as having no conversations.
    m_recentContacts.clear();
    for (const auto& conversation : TLIMDBManager::sharedManager()->selectConversations().value_or(QList<std::shared_ptr<TLConversation>>())) {
        const QString& type = conversation->type;
        // These three types are left out of the list; a conversation of another type is kept, in
        // the order the store returned it.
        if (type != QLatin1String("global") && type != QLatin1String("news") && type != QLatin1String("notice"))
            m_recentContacts.append(conversation);
    }
    // Connected after the list is filled, so the table's first questions already see the final
    // rows.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLCPickViewController::cancel() {
    // The container goes with everything pushed in it.
    if (os::NavigationController* navigation = navigationController(); navigation && navigation->presentingViewController())
        navigation->dismissViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// Without a block the choice is ignored. Nothing is dismissed here, so the same picker can report
// more than one pick.
void TLCPickViewController::pick(const TLMessageTarget& picked, const QString& conversationNo) {
    if (m_contactPicked)
        m_contactPicked(this, picked, conversationNo);
}

int TLCPickViewController::numberOfRowsInSection(os::TableView*, int section) {
    return section == 0 ? 1 : int(m_recentContacts.size());
}

os::TableViewCell* TLCPickViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                const os::IndexPath& indexPath) {
    // The two sections use different cell classes. The plain cell is returned here, before the
    // cast below, which is valid for cells registered under kCellIdentifier.
    if (indexPath.section == 0) {
        os::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kNewChatIdentifier, indexPath);
        cell->textLabel()->setText(QStringLiteral("创建新的聊天"));
        cell->setAccessoryType(os::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    auto* cell = static_cast<TLContactCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    // value() gives a null pointer instead of asserting when the row is outside the list.
    cell->setTrendNewData(m_recentContacts.value(indexPath.row));
    return cell;
}

// Section 0 has no header view and takes almost no height; the 22 for section 1 matches the height
// of the label built in viewForHeaderInSection.
std::optional<double> TLCPickViewController::heightForHeaderInSection(os::TableView*, int section) {
    return section == 0 ? 0.1 : 22.0;
}

os::View* TLCPickViewController::viewForHeaderInSection(os::TableView* tableView, int section) {
    if (section == 0)
        return nullptr;
    auto* label = new os::Label(os::Rect(5, 0, tableView->bounds().width(), 22));
    label->setBackgroundColor(os::rgb(246, 246, 246));
    label->setTextColor(os::rgb(113, 119, 125));
    label->setFont(os::systemFont(14));
    label->setText(QStringLiteral("  最近聊天"));
    return label;
}

void TLCPickViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Rows of section 1 are picked directly; the row of section 0 falls through to the chooser
    // below.
    if (indexPath.section == 1) {
        const auto conversation = m_recentContacts.value(indexPath.row);
        if (conversation)
            pick(conversation, conversation->convNo);
        return;
    }
    // The chooser's callback may outlast this picker, so it holds a guarded pointer and does
    // nothing once the picker is gone.
    QPointer<TLCPickViewController> self(this);
    auto* chooser = new TLContactViewController([self](TLContactViewController::Picked picked) {
        if (!self)
            return;
        // The choice is either a chat room or a user. A room passes on its conversationId, or a
        // null string if the room pointer is null; a user has no conversation number here, so a
        // null string goes with it.
        if (const auto* room = std::get_if<std::shared_ptr<TLChatRoomData>>(&picked))
            self->pick(*room, *room ? (*room)->conversationId : QString());
        else
            self->pick(std::get<std::shared_ptr<TLUserData>>(picked), QString());
    });
    // Pushing needs a navigation container around the picker; the pointer is used without a check.
    navigationController()->pushViewController(chooser, true);
}

void TLCPickViewController::installAsForwardingPicker() {
    TLMessageManager::setContactPickerBlock([](TLMessageManager::ContactPicked picked) -> os::ViewController* {
        // Each request gets a new picker, created without an owner and returned to the message
        // manager.
        auto* picker = new TLCPickViewController;
        picker->setContactPicked(
            [picked = std::move(picked)](TLCPickViewController* view, TLMessageTarget target, QString number) {
                // The wrapper set on the picker is itself never empty, so the check in pick always
                // passes and the inner block has to be tested here.
                if (picked)
                    picked(view, std::move(target), std::move(number));
            });
        return picker;
    });
}
