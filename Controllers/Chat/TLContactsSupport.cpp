/*
 * Turns the contact and group lists into plain QVariant lists for the data cache and back, and
 * creates the chat screen for a user, a room or a school app. The reading side checks that titles
 * and sections match in number and returns an empty value otherwise, so callers test isEmpty()
 * instead of handling errors. Layout changes must be made in archived() and fromArchive()
 * together.
 */
#include "Controllers/Chat/TLContactsSupport.h"

#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/V9TLChatViewController.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLSessionResets.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"

namespace {

template <class T>
QVariantList archivedRecords(const QList<std::shared_ptr<T>>& records) {
    QVariantList list;
    for (const auto& record : records)
        list.append(T::archivedValue(record));
    return list;
}

// Records that cannot be rebuilt are left out, so a section may come back shorter, or even empty,
// while its title stays.
template <class T>
QList<std::shared_ptr<T>> recordsFrom(const QVariant& value) {
    QList<std::shared_ptr<T>> records;
    for (const QVariant& element : value.toList()) {
        if (auto record = T::fromArchivedValue(element))
            records.append(std::move(record));
    }
    return records;
}

}  // namespace

QVariant TLCollatedContacts::archived() const {
    QVariantList sections{QVariant(fixedEntries)};
    // The QVariant wrapper keeps each section as one element; appending a bare QVariantList would
    // add its items one by one and break the match with the titles.
    for (const auto& section : friends)
        sections.append(QVariant(archivedRecords(section)));
    QVariantList list{QVariant(titles), sections};
    // The total is the optional third element: titles "", "A" with one friend u and total "1" give
    // [["", "A"], [entries, [u]], "1"].
    if (total)
        list.append(*total);
    return list;
}

TLCollatedContacts TLCollatedContacts::fromArchive(const QVariant& cached) {
    const QVariantList list = cached.toList();
    TLCollatedContacts contacts;
    // A value that is not a list converts to an empty one and also ends here.
    if (list.size() < 2)
        return contacts;
    const QStringList titles = list.at(0).toStringList();
    const QVariantList sections = list.at(1).toList();
    // Every title needs its section.
    if (titles.isEmpty() || sections.size() != titles.size())
        return contacts;
    contacts.titles = titles;
    contacts.fixedEntries = sections.at(0).toStringList();
    // Starts at 1 because section 0 holds texts, not users; sections[1] becomes friends[0].
    for (qsizetype i = 1; i < sections.size(); ++i)
        contacts.friends.append(recordsFrom<TLUserData>(sections.at(i)));
    if (list.size() > 2 && !list.at(2).isNull())
        contacts.total = list.at(2).toString();
    return contacts;
}

QVariant TLCollatedRooms::archived() const {
    QVariantList list;
    for (const auto& section : sections)
        list.append(QVariant(archivedRecords(section)));
    return QVariantList{QVariant(titles), list};
}

// Rooms have no fixed section, so titles and sections pair up index for index, without the shift
// used for contacts.
TLCollatedRooms TLCollatedRooms::fromArchive(const QVariant& cached) {
    const QVariantList list = cached.toList();
    TLCollatedRooms rooms;
    if (list.size() < 2 || list.at(0).toStringList().size() != list.at(1).toList().size())
        return rooms;
    rooms.titles = list.at(0).toStringList();
    for (const QVariant& section : list.at(1).toList())
        rooms.sections.append(recordsFrom<TLChatRoomData>(section));
    return rooms;
}

namespace tl_contacts {

void registerSessionReset() {
    TLSessionResets::registerReset(QStringLiteral("contacts"), [] {
        TLDataCache::sharedCache()->removeCachedDataWithKey(kContactsCacheKey);
        TLDataCache::sharedCache()->removeCachedDataWithKey(kChatroomCacheKey);
    });
}

// The caller takes the new controller; both generations are returned as the plain base type.
os::ViewController* chatWithUser(bool secondGeneration, const std::shared_ptr<TLUserData>& user) {
    if (secondGeneration)
        return new V9TLChatViewController(user);
    return new TLChatViewController(user);
}

os::ViewController* chatWithRoom(bool secondGeneration, const std::shared_ptr<TLChatRoomData>& room) {
    if (secondGeneration)
        return new V9TLChatViewController(room);
    return new TLChatViewController(room);
}

os::ViewController* chatWithSchoolApp(bool secondGeneration, const std::shared_ptr<TLSchoolAppData>& app) {
    if (secondGeneration)
        return new V9TLChatViewController(app);
    return new TLChatViewController(app);
}

}  // namespace tl_contacts
