/*
 * Ties one group chat's id, type and generation to a controller that serves as its own grid's data
 * source and layout delegate. Those three values are fixed at construction and have no setters.
 * The members and the group's record come later from requests, so their holders start out empty or
 * null. Grid methods read the member list and the entry texts, while the actions work from the id
 * and the type.
 */
#pragma once

#include "os/foundation/Error.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewFlowLayout.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

// Forward declarations are enough for the shared pointers below; a source that reads a record's
// fields must include its model header.
class TLClassMemberData;
class TLClassroomData;
class TLCourseData;
class V9TLClassroomData;
class V9TLCourseData;

// The information page of a course (type 1) or classroom (type 0) group
// chat: the members, the announcement and the course or classroom, the
// clear-history entry and the leave button on one grid, and a share button.
class TLCInfoViewController : public os::ViewController,
                              public os::CollectionViewDataSource,
                              public os::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    // Each identifier is used twice, for registering a class and for dequeuing it, and cells are
    // cast to the registered class without a check. Keep both uses in step.
    static inline const QString kCellIdentifier = QStringLiteral("collectionCellID");
    static inline const QString kListCellIdentifier = QStringLiteral("listCellIdentifier");
    static inline const QString kHeaderIdentifier = QStringLiteral("headerIdentifier");
    static inline const QString kFooterIdentifier = QStringLiteral("footerIdentifier");

    TLCInfoViewController(const QString& classId, int type);
    ~TLCInfoViewController() override;

    const QString& classId() const { return m_classId; }
    int type() const { return m_chatType; }
    int chatType() const { return m_chatType; }
    bool secondGeneration() const { return m_secondGeneration; }
    // Null until loadView has run, and again once the view is destroyed.
    os::CollectionView* collectionView() const { return m_collectionView; }
    // Null until viewDidLoad creates it.
    os::BarButtonItem* shareItem() const { return m_shareItem; }
    const QList<std::shared_ptr<TLClassMemberData>>& classMembers() const { return m_classMembers; }
    void setClassMembers(const std::optional<QList<std::shared_ptr<TLClassMemberData>>>& members);
    // The member tapped last; null before the first tap.
    const std::shared_ptr<TLClassMemberData>& classMember() const { return m_classMember; }
    // Not const, because the first call fills the list.
    const QStringList& listArray();

    // Disables the share button without a null check, so it may be called only after viewDidLoad.
    void requestChatroomData(int type);
    void requestNewChatRoomMembersData();
    // The actions: leave (after confirmation), delete the downloads, share,
    // and the clear-history confirmation.
    void deleteClass();
    // Removes the downloads straight away, without asking; the confirmation is part of
    // deleteClass.
    void deleteDownloadLesson();
    void showSocialShareMenu();
    void confirmClearMessages();
    // The five share items (web link, title, description, picture, in-app address).
    QVariantList shareItems() const;

    // The count is fixed, and the grid methods branch on these numbers: 0 members, 1 announcement
    // and group, 2 clearing and leaving.
    int numberOfSectionsInCollectionView(os::CollectionView*) override { return 3; }
    int numberOfItemsInSection(os::CollectionView*, int section) override;
    os::CollectionViewCell* cellForItemAtIndexPath(os::CollectionView* collectionView,
                                                   const os::IndexPath& indexPath) override;
    os::CollectionReusableView* viewForSupplementaryElementOfKind(os::CollectionView* collectionView,
                                                                  const QString& kind,
                                                                  const os::IndexPath& indexPath) override;
    std::optional<os::Size> sizeForItemAtIndexPath(os::CollectionView*, os::CollectionViewLayout*,
                                                   const os::IndexPath& indexPath) override;
    std::optional<os::EdgeInsets> insetForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                         int section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                              int section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(os::CollectionView*, os::CollectionViewLayout*,
                                                                   int) override;
    std::optional<os::Size> referenceSizeForHeaderInSection(os::CollectionView*, os::CollectionViewLayout*,
                                                            int section) override;
    std::optional<os::Size> referenceSizeForFooterInSection(os::CollectionView*, os::CollectionViewLayout*,
                                                            int section) override;
    void didSelectItemAtIndexPath(os::CollectionView* collectionView, const os::IndexPath& indexPath) override;

protected:
    // For derived classes, which pass true to switch requests, pages and return targets to the
    // second generation.
    TLCInfoViewController(const QString& classId, int type, bool secondGeneration);
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // This word goes into page addresses, the message store's calls and the clear notification. It
    // must be the same in all of them, since an id alone doesn't say which kind of group is meant.
    QString groupKind() const { return m_chatType == 1 ? QStringLiteral("course") : QStringLiteral("classroom"); }
    QString membersCacheKey() const;
    void pushPage(os::ViewController* page);
    // Gives null when the matching route is not installed; pushPage accepts that.
    os::ViewController* groupPage() const;
    void leaveReplied(const std::optional<os::Error>& error);
    void popAfterLeaving();

    QString m_classId;
    // Compared only with 1, so any other value is handled as a classroom.
    int m_chatType = 0;
    bool m_secondGeneration = false;
    // These two are guarded pointers that turn null when the object is destroyed, so they don't
    // keep it alive.
    QPointer<os::CollectionView> m_collectionView;
    QPointer<os::BarButtonItem> m_shareItem;
    QList<std::shared_ptr<TLClassMemberData>> m_classMembers;
    std::shared_ptr<TLClassMemberData> m_classMember;
    QStringList m_listArray;
    // A reply fills just one of these four, chosen by the requested type and the generation. All
    // are null until then, and users of them must cope with that.
    std::shared_ptr<TLCourseData> m_courseData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<V9TLCourseData> m_v9CourseData;
    std::shared_ptr<V9TLClassroomData> m_v9ClassroomData;
};
