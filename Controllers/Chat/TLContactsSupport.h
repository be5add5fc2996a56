#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class TLChatRoomData;
class TLSchoolAppData;
class TLUserData;
namespace os {
class ViewController;
}

// The collated friends list: the titles (the first always "", the fixed
// section), the fixed entries' texts, one list of friends per further
// title, and the friends reply's total as the server sent it.
struct TLCollatedContacts {
    QStringList titles;
    QStringList fixedEntries;
    QList<QList<std::shared_ptr<TLUserData>>> friends;
    std::optional<QString> total;

    bool isEmpty() const { return titles.isEmpty(); }
    // As the data cache keeps it: [titles, sections, total], the first
    // section the entry texts, the others archived users.
    QVariant archived() const;
    // Unreadable values give an empty list.
    static TLCollatedContacts fromArchive(const QVariant& cached);
};

// The discussion groups in sections: one title per non-empty section.
struct TLCollatedRooms {
    QStringList titles;
    QList<QList<std::shared_ptr<TLChatRoomData>>> sections;

    bool isEmpty() const { return titles.isEmpty(); }
    QVariant archived() const;
    static TLCollatedRooms fromArchive(const QVariant& cached);
};

// What the contacts family shares: its cache keys and which generation's
// chat screen a row opens.
namespace tl_contacts {

// The logged-in user's friends and groups (removed at logout), and the
// school's service accounts (kept).
inline const QString kContactsCacheKey = QStringLiteral("collationedContactsCache");
inline const QString kChatroomCacheKey = QStringLiteral("chatroomCache");
inline const QString kSchoolAppsCacheKey = QStringLiteral("SchoolAppsCache");

// Removes the user's cached friends and groups at logout (registered once).
void registerSessionReset();

os::ViewController* chatWithUser(bool secondGeneration, const std::shared_ptr<TLUserData>& user);
os::ViewController* chatWithRoom(bool secondGeneration, const std::shared_ptr<TLChatRoomData>& room);
os::ViewController* chatWithSchoolApp(bool secondGeneration, const std::shared_ptr<TLSchoolAppData>& app);

}  // namespace tl_contacts
