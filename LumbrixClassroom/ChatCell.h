#pragma once

#include "LumbrixClassroom/ChatModel.h"
#include "os/ui/TableViewCell.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class LumbrixMessageLabel;

namespace os {
class Button;
class ImageView;
class Label;
class View;
}

// The row of the live chat lists: a user's message (a header with the
// sender, the time and a teacher or assistant badge, then text, emoji and
// flowers) or a room notice in a framed box with an icon and, for votes,
// a link-like button. The cell makes its views once and sets them anew for
// each model (a reused cell shows only its new row, and builds no views);
// the list sets the cell's width first and computes the row height itself.
class ChatCell : public os::TableViewCell {
    Q_OBJECT
public:
    // Called by a vote notice's button: (true: the published result, false:
    // the vote itself; the vote id as decimal text).
    using ButtonBlock = std::function<void(bool result, const QString& voteId)>;

    static QString reuseIdentifier() { return QStringLiteral("messageCell"); }
    ChatCell();
    ~ChatCell() override;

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
    // The header text of the model's message, read from its fields.
    QString headerText() const;
    void makeNoticeViews();
    void makeMessageViews();

    bool m_isPrivate = false;
    ButtonBlock m_btnBlock;
    std::shared_ptr<ChatModel> m_model;

    // The views the cell reuses; those a row does not show are taken out of
    // the content view (and deleted with the cell).
    QPointer<os::View> m_box;
    QPointer<os::ImageView> m_icon;
    QPointer<os::Label> m_noticeLabel;
    QPointer<os::Button> m_voteButton;
    QPointer<os::View> m_header;
    QPointer<os::Label> m_headerLabel;
    QPointer<os::Label> m_badge;
    QPointer<os::Label> m_nameLabel;
    QPointer<LumbrixMessageLabel> m_body;
};
