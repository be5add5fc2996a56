#pragma once

#include "LumbrixClassroom/ChatModel.h"
#include "os/ui/TableViewCell.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace os {
class Button;
class View;
}

// The row of the live chat lists: a user's message (a header with the
// sender, the time and a teacher or assistant badge, then text, emoji and
// flowers) or a room notice in a framed box with an icon and, for votes,
// a link-like button. Setting the model only adds views: the list empties
// the content view and sets the cell's width first, and computes the row
// height itself.
class ChatCell : public os::TableViewCell {
    Q_OBJECT
public:
    // Called by a vote notice's button: (true: the published result, false:
    // the vote itself; the vote id as decimal text).
    using ButtonBlock = std::function<void(bool result, const QString& voteId)>;

    static QString reuseIdentifier() { return QStringLiteral("messageCell"); }
    ChatCell();

    bool isPrivate() const { return m_isPrivate; }
    void setIsPrivate(bool isPrivate) { m_isPrivate = isPrivate; }
    const ButtonBlock& btnBlock() const { return m_btnBlock; }
    void setBtnBlock(ButtonBlock block) { m_btnBlock = std::move(block); }
    std::shared_ptr<ChatModel> Model() const { return m_model; }
    void setModel(std::shared_ptr<ChatModel> model);

    // The header text of a message from the row's dictionary: the name (and
    // " 私聊你" when private) and the time, "HH:mm" or a flower gift's raw time.
    QString getUserNameAndTimeWith(const QJsonObject& row) const;
    // The vote button's action.
    void tableViewBtnClicked(os::Button& button);

    // A flower gift shows at most this many roses (the count comes from the room).
    static constexpr int kMaximumRoses = 99;
    // The body of a flower gift of `amount`.
    static QString flowerText(double amount);

private:
    void buildNotice();
    void buildMessage();

    bool m_isPrivate = false;
    ButtonBlock m_btnBlock;
    std::shared_ptr<ChatModel> m_model;
};
