#pragma once

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

#include <QPointer>
#include <QString>

#include <memory>

class TLChatRoomData;
class TLConversation;
class TLNoticeData;
class TLSchoolAppData;
class TLUserData;

// The row of the contacts family: a friend or found user, a discussion
// group, a service account, a recent conversation, a friend notice or a
// fixed entry with an icon. For users it asks how the logged-in user
// relates to the row's user and offers a follow button.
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
    const std::shared_ptr<TLChatRoomData>& chatRoomData() const { return m_chatRoomData; }
    const std::shared_ptr<TLSchoolAppData>& schoolAppData() const { return m_schoolAppData; }
    const std::shared_ptr<TLConversation>& trendNewData() const { return m_trendNewData; }
    // The last relationship word the server gave.
    const QString& relation() const { return m_relation; }

    // A friend or found user: the medium avatar, the nickname and the
    // teacher tag "教师 "; the time label goes.
    void setUserData(std::shared_ptr<TLUserData> userData);
    // A discussion group: its picture (a course or classroom default until
    // it loads; other types keep the picture shown), its title and the tag
    // "课程" (orange) or "班级" (blue), hidden for other types; the time label goes.
    void setChatRoomData(std::shared_ptr<TLChatRoomData> chatRoomData);
    // A service account: its avatar and name ("网校公告" for "global"); no
    // tag; the time label goes.
    void setSchoolAppData(std::shared_ptr<TLSchoolAppData> schoolAppData);
    // A recent conversation: its avatar address as given and its target's
    // name; the tag, the time label and the add button go.
    void setTrendNewData(std::shared_ptr<TLConversation> conversation);
    // A fixed entry: the image and the text; no tag; the time label goes.
    void typeCellWithImage(const os::Image& image, const QString& nameText);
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
    // The tag keeps its own background through highlight and selection.
    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;

private:
    QString otherUserId() const;
    void showRelation(const QString& relation);
    void showTag(const QString& text, const QColor& colour);
    static void removeOutlet(os::View* view);

    QPointer<os::ImageView> m_avatar;
    QPointer<os::Label> m_name;
    QPointer<os::Label> m_identify;
    QPointer<os::Button> m_addButton;
    QPointer<os::Label> m_timeLabel;
    std::shared_ptr<TLUserData> m_userData;
    std::shared_ptr<TLNoticeData> m_noticeData;
    std::shared_ptr<TLChatRoomData> m_chatRoomData;
    std::shared_ptr<TLSchoolAppData> m_schoolAppData;
    std::shared_ptr<TLConversation> m_trendNewData;
    QString m_relation;
};
