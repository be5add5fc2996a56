#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>
#include <QString>

#include <memory>

class TLNoticeData;
class TLUserData;

// The row of the contacts family. Built here: the user and notice forms,
// the relationship check and the follow request. The chat-room, service
// account, conversation and fixed-entry forms come with the contacts screens.
class TLContactCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kFollowFriendNotification = QStringLiteral("FollowFriend");

    explicit TLContactCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                           const QString& reuseIdentifier = {});

    // Outlets; a removed one is gone (null) for the rest of the cell's life.
    os::ImageView* avatar() const { return m_avatar; }
    os::Label* name() const { return m_name; }
    os::Label* identify() const { return m_identify; }
    os::Button* addButton() const { return m_addButton; }
    os::Label* timeLabel() const { return m_timeLabel; }

    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }
    const std::shared_ptr<TLNoticeData>& noticeData() const { return m_noticeData; }
    // The last relationship word the server gave.
    const QString& relation() const { return m_relation; }

    // A friend or found user: the medium avatar, the nickname and the
    // teacher tag "教师 "; the time label goes.
    void setUserData(std::shared_ptr<TLUserData> userData);
    // A friend notice: its avatar, "用户%1关注了你。" for "follow", else
    // "用户%1取消了对你的关注。", and its time without the time of day; the tag goes.
    void setNoticeData(std::shared_ptr<TLNoticeData> noticeData);

    // REST GET "users/<me>/friendship" {"toIds": the row's user}: the first
    // word of the answer sets the add button; an empty or failed answer
    // changes nothing.
    void checkUserRelationship();
    // The add button's tap: REST POST "users/<the row's user>/followers".
    void addContact(os::Control& sender);

    void layoutSubviews() override;

private:
    QString otherUserId() const;
    void showRelation(const QString& relation);
    static void removeOutlet(os::View* view);

    QPointer<os::ImageView> m_avatar;
    QPointer<os::Label> m_name;
    QPointer<os::Label> m_identify;
    QPointer<os::Button> m_addButton;
    QPointer<os::Label> m_timeLabel;
    std::shared_ptr<TLUserData> m_userData;
    std::shared_ptr<TLNoticeData> m_noticeData;
    QString m_relation;
};
