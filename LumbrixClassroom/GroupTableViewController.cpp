/*
 * Lists the private groups with their owner's picture and name and an unread dot, and routes
 * messages to them. Each group has a row, an unread mark at the same index and a message list
 * under its id in groupDict. A message goes into that list first; it is then passed to the chat if
 * that group is open, or leaves the mark set. Tapping a row hands the same message list to the
 * single chat controller and pushes it, and returning to the list clears the chat's group id so
 * that new messages count as unread again.
 */
#include "LumbrixClassroom/GroupTableViewController.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "os/ui/BarButtonItem.h"
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QUrl>

namespace {

// Makes ids comparable whether they come as number or text. With 17 digits 1234567 becomes
// "1234567"; the default six would give "1.23457e+06" and match nothing. A missing id becomes
// empty text.
QString groupIdOf(const QJsonObject& object) {
    const QJsonValue id = object.value(QLatin1String("groupid"));
    return id.isDouble() ? QString::number(id.toDouble(), 'g', 17) : id.toString();
}

// Pictures are fetched only over http(s).
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// A group row: it remembers which group it shows and its picture load, so a
// picture that arrives after the cell went to another group is not shown.
class GroupRowCell : public os::TableViewCell {
public:
    static QString reuseIdentifier() { return QStringLiteral("groupCell"); }
    GroupRowCell() : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
        setSelectionStyle(os::TableViewCellSelectionStyle::None);
    }
    ~GroupRowCell() override { cancelLoad(); }
    void cancelLoad() {
        // Token 0 stands for no load in progress, so calling this repeatedly is harmless.
        if (token)
            os::ImageCache::shared().cancel(token);
        token = 0;
    }
    QString groupId;
    os::ImageCache::Token token = 0;
};
}  // namespace

GroupTableViewController::GroupTableViewController() = default;

GroupTableViewController::~GroupTableViewController() {
    // With a parent, the chat is left for that parent to delete; deleting it here too would free
    // it twice.
    if (m_gcTVC && !m_gcTVC->parent())
        delete m_gcTVC;
}

// Made on first use and then kept, so every group is shown by the same controller.
GroupChatTableViewController* GroupTableViewController::gcTVC() {
    if (!m_gcTVC)
        m_gcTVC = new GroupChatTableViewController;
    return m_gcTVC;
}

void GroupTableViewController::viewDidLoad() {
    RootTableViewController::viewDidLoad();
    // Rows, message lists and marks start empty together, since rows and marks are matched by
    // index.
    setDataSource(std::make_shared<LumbrixRows>());
    groupDict.clear();
    messageMark.clear();
    tableView()->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    tableView()->setRowHeight(50);
    gcTVC()->heightArray().clear();
}

void GroupTableViewController::viewWillAppear(bool animated) {
    RootTableViewController::viewWillAppear(animated);
    if (os::NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    // An empty id means that no chat is open. Without this, addMessage would go on treating the
    // last group as being read and clear its mark.
    gcTVC()->groupid.clear();
    tableView()->reloadData();
}

// Gives the first match or -1. Rows move when a group is removed, so callers look the index up
// afresh instead of storing it.
int GroupTableViewController::rowOfGroup(const QString& groupId) const {
    const LumbrixRows& groups = *dataSource();
    for (int i = 0; i < groups.size(); ++i) {
        if (groupIdOf(groups.at(i)) == groupId)
            return i;
    }
    return -1;
}

QJsonObject GroupTableViewController::ownerOf(const QJsonObject& group) {
    // NaN equals nothing, itself included, so a missing or non-numeric owner id matches no member,
    // not even one whose own id is missing. A default of 0 would pair the two.
    const double owner = group.value(QLatin1String("ownerid")).toDouble(qQNaN());
    const QJsonArray members = group.value(QLatin1String("members")).toArray();
    for (const QJsonValue& member : members) {
        const QJsonObject m = member.toObject();
        if (m.value(QLatin1String("xid")).toDouble(qQNaN()) == owner)
            return m;
    }
    return {};
}

void GroupTableViewController::addObj(const QJsonObject& group) {
    const QString id = groupIdOf(group);
    // A group delivered again starts over with an empty message list and a cleared mark but keeps
    // its row. A new one is appended to rows and marks alike, which keeps their indexes equal.
    groupDict.insert(id, std::make_shared<LumbrixRows>());
    const int row = rowOfGroup(id);
    if (row >= 0) {
        (*dataSource())[row] = group;
        messageMark[row] = 0;
        return;
    }
    dataSource()->append(group);
    messageMark.append(0);
}

void GroupTableViewController::addMessage(const QJsonObject& message) {
    const QString id = groupIdOf(message);
    const int row = rowOfGroup(id);
    const auto stored = groupDict.constFind(id);
    // Both the row and the message list are needed below, so a message lacking either is dropped
    // before anything changes.
    if (row < 0 || stored == groupDict.cend()) {
        qCWarning(lcClassroom) << "dropped a message for unknown group" << id;
        return;
    }
    (*stored)->append(message);
    messageMark[row] = 1;
    GroupChatTableViewController* chat = gcTVC();
    // The open chat shares the list just appended to, so it only has to add a height and show the
    // row. The mark set above is taken back because the message is already on screen.
    if (chat->groupid == id && !id.isEmpty()) {
        chat->addObj(message);
        messageMark[row] = 0;
    }
    tableView()->reloadData();
}

bool GroupTableViewController::removeGroup(const QString& groupId) {
    const int row = rowOfGroup(groupId);
    if (row < 0)
        return false;
    dataSource()->removeAt(row);
    // Removed at the same index as the row; otherwise each later group would show its neighbour's
    // mark.
    messageMark.removeAt(row);
    groupDict.remove(groupId);
    // Reads the member directly, since gcTVC() would create a chat just to clear its id.
    if (m_gcTVC && m_gcTVC->groupid == groupId)
        m_gcTVC->groupid.clear();
    if (groupid == groupId)
        groupid.clear();
    tableView()->reloadData();
    return true;
}

int GroupTableViewController::numberOfRowsInSection(os::TableView*, int) {
    return int(dataSource()->size());
}

os::TableViewCell* GroupTableViewController::cellForRowAtIndexPath(os::TableView* table,
                                                                   const os::IndexPath& indexPath) {
    auto* cell = dynamic_cast<GroupRowCell*>(table->dequeueReusableCellWithIdentifier(GroupRowCell::reuseIdentifier()));
    if (!cell)
        cell = new GroupRowCell;
    // Stops the load for the group this cell showed before, ahead of giving it a new one.
    cell->cancelLoad();
    // Removes what an earlier use added, such as its unread dot, but keeps the picture and the
    // name label, which are filled again below.
    const QList<os::View*> old = cell->contentView()->subviews();
    for (os::View* view : old) {
        if (view != cell->imageView() && view != cell->textLabel())
            delete view;
    }
    const int row = indexPath.row;
    const QJsonObject& group = dataSource()->at(row);
    const QJsonObject owner = ownerOf(group);
    cell->groupId = groupIdOf(group);
    cell->imageView()->setImage(os::Image::named(QStringLiteral("default_avatar")));
    cell->textLabel()->setText(owner.value(QLatin1String("nickname")).toString());
    cell->textLabel()->setFont(os::systemFont(13));

    // The unread dot comes once the picture is settled (shown, failed or
    // none to fetch), on the row that still shows this group.
    QPointer<GroupRowCell> target(cell);
    // The load can outlast both the cell and this list, so the callback holds guarded pointers and
    // checks them before use.
    QPointer<GroupTableViewController> self(this);
    const QString id = cell->groupId;
    auto settle = [target, self, id](const os::Image& image) {
        if (!target || !self || target->groupId != id)
            return;
        target->token = 0;
        if (!image.isNull())
            target->imageView()->setImage(image);
        // Looked up again because groups may have been removed while the picture loaded; the dot's
        // tag and state must use the present row.
        const int at = self->rowOfGroup(id);
        if (at < 0)
            return;
        // The dot's position comes from the picture's laid-out width: 34 points wide puts it at x
        // = 42.
        target->layoutIfNeeded();
        auto* dot = new os::ImageView(os::Rect(target->imageView()->frame().width() + 8, 8, 8, 8));
        dot->setImage(os::Image::named(QStringLiteral("rcircle")));
        dot->setTag(dotTag(at));
        dot->setHidden(self->messageMark.value(at) == 0);
        target->contentView()->addSubview(dot);
    };
    const QUrl avatar(owner.value(QLatin1String("avatar")).toString());
    if (!isWebAddress(avatar)) {
        // With nothing to fetch, the null image leaves the default avatar in place and the dot is
        // still added.
        settle({});
        return cell;
    }
    const os::ImageCache::Token token = os::ImageCache::shared().loadImage(
        avatar, [settle](const os::Image& image, std::optional<os::Error>, os::ImageCache::Source) { settle(image); });
    // Kept so that reusing or destroying the cell can cancel the load, and only while the cell
    // still shows this group.
    if (target && target->groupId == id && token)
        cell->token = token;
    return cell;
}

void GroupTableViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const int row = indexPath.row;
    if (row < 0 || row >= dataSource()->size())
        return;
    messageMark[row] = 0;
    const QJsonObject& group = dataSource()->at(row);
    const QString id = groupIdOf(group);
    GroupChatTableViewController* chat = gcTVC();
    const QJsonObject owner = ownerOf(group);
    if (!owner.isEmpty())
        chat->nickname = owner.value(QLatin1String("nickname")).toString();
    chat->groupid = id;
    groupid = id;
    // The chat receives this very list, not a copy, so later messages from addMessage appear among
    // its rows. Looking up an unknown id inserts a null entry, which is filled before use.
    std::shared_ptr<LumbrixRows>& messages = groupDict[id];
    if (!messages)
        messages = std::make_shared<LumbrixRows>();
    chat->setDataSource(messages);
    navigationItem()->setBackBarButtonItem(new os::BarButtonItem(QString(), os::BarButtonItem::Style::Plain, {}, this));
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(chat, true);
}
