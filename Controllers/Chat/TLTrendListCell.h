#pragma once

#include "os/ui/BadgeView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"

#include <QColor>
#include <QList>

#include <limits>
#include <memory>

class TLConversation;

// A row of the messages tab: the conversation's avatar with its unread
// badge, the other side's name, a kind label for classrooms, courses and
// teachers, the latest message without its tags and the chat-style time
// of the latest activity.
class TLTrendListCell : public os::TableViewCell {
    Q_OBJECT
public:
    // The kind of a row whose type has no label of its own.
    static constexpr quint64 kOtherKind = std::numeric_limits<quint64>::max();
    static constexpr double kRowHeight = 65;

    explicit TLTrendListCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                             const QString& reuseIdentifier = {});

    os::ImageView* tCellImage() const { return m_image; }
    os::Label* tCellName() const { return m_name; }
    os::Label* tCellType() const { return m_type; }
    os::Label* tCellContent() const { return m_content; }
    os::Label* tCellTime() const { return m_time; }
    os::View* unReadCountView() const { return m_unReadCountView; }
    // The badge shown on unReadCountView (null without unread messages).
    os::BadgeView* unreadBadge() const { return m_badge && !m_badge->hidden() ? m_badge : nullptr; }

    const std::shared_ptr<TLConversation>& tlCellData() const { return m_data; }
    // Fills the row from the conversation.
    void setTlCellData(std::shared_ptr<TLConversation> conversation);
    quint64 tlCellType() const { return m_kind; }
    // 0 "班级", 1 "课程", 2 "教师" show their label; any other kind hides it.
    void listCellWithType(quint64 kind);
    qint64 markAsRead() const { return m_markAsRead; }
    // A count other than 0 shows it as the badge; 0 hides the badge.
    void setMarkAsRead(qint64 count);

    // The kind number of a conversation type.
    static quint64 kindOfType(const QString& type);
    // The row's swipe button, "删除" in red, running `handler`.
    static QList<os::TableViewRowAction> rightUtilBtns(os::TableViewRowAction::Handler handler);
    // The chat-style time of seconds since 1970 as text.
    static QString relativeTime(const QString& seconds);

    void layoutSubviews() override;
    // The kind label and the badge keep their colours through highlight
    // and selection.
    void setHighlighted(bool highlighted, bool animated = false) override;
    void setSelected(bool selected, bool animated = false) override;

private:
    void placeBadge();
    template <class Base>
    void keepingColours(Base base);

    std::shared_ptr<TLConversation> m_data;
    quint64 m_kind = kOtherKind;
    qint64 m_markAsRead = 0;
    os::ImageView* m_image = nullptr;
    os::Label* m_name = nullptr;
    os::Label* m_type = nullptr;
    os::Label* m_content = nullptr;
    os::Label* m_time = nullptr;
    os::View* m_unReadCountView = nullptr;
    os::BadgeView* m_badge = nullptr;  // made on the first unread count, then reused
};
