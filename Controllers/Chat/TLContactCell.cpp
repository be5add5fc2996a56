/*
 * Builds a contacts row from five subviews made once in the constructor, then filled by the setter
 * for the kind of data shown. Setters delete the subviews their kind does not need; the QPointer
 * members then turn null, which is why later code tests them before use. For a user or notice,
 * checkUserRelationship asks the server, showRelation turns the answer into the button's look, and
 * a tap runs addContact. The data must be set before either request, since otherUserId reads the
 * user from it. Replies may come after the cell is deleted, so both callbacks hold it by QPointer.
 */
#include "Controllers/Chat/TLContactCell.h"

#include "Controllers/Chat/TLNotificationsData.h"
#include "Controllers/Common/NSDate+TimeAgo.h"
#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

constexpr double kAvatarSize = 40;
constexpr double kInset = 15;

// Numbers become their text and strings stay as they are. Other JSON types give an empty string,
// which showRelation treats as an unknown relationship and hides the button.
QString wordOf(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

}  // namespace

TLContactCell::TLContactCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_avatar = new os::ImageView();
    // Half the side length turns the square picture into a circle; the mask on the next line clips
    // the image to it.
    m_avatar->setCornerRadius(kAvatarSize / 2);
    m_avatar->setMasksToBounds(true);
    contentView()->addSubview(m_avatar);
    m_name = new os::Label();
    m_name->setFont(os::systemFont(15));
    m_name->setTextColor(os::rgb(43, 51, 59));
    contentView()->addSubview(m_name);
    m_identify = new os::Label();
    m_identify->setFont(os::systemFont(10));
    m_identify->setTextColor(os::white());
    // Stays hidden until a setter decides that this row has a tag.
    m_identify->setHidden(true);
    contentView()->addSubview(m_identify);
    m_timeLabel = new os::Label();
    m_timeLabel->setFont(os::systemFont(12));
    m_timeLabel->setTextColor(os::rgb(113, 119, 125));
    contentView()->addSubview(m_timeLabel);
    m_addButton = new os::Button();
    m_addButton->titleLabel()->setFont(os::systemFont(13));
    // Hidden until the server names the relationship.
    m_addButton->setHidden(true);
    m_addButton->addTarget([this](os::Control& sender) { addContact(sender); }, os::ControlEventTouchUpInside);
    contentView()->addSubview(m_addButton);
}

// Deletes a subview for good. The caller's QPointer clears itself on deletion, so a second call,
// as when a reused cell gets new data, passes null and returns.
void TLContactCell::removeOutlet(os::View* view) {
    if (!view)
        return;
    view->removeFromSuperview();
    delete view;
}

// Null data is stored, but the views keep what they showed. The other data setters follow the same
// rule.
void TLContactCell::setUserData(std::shared_ptr<TLUserData> userData) {
    m_userData = std::move(userData);
    if (!m_userData)
        return;
    // An address that cannot be completed becomes an empty URL, with the named icon as the
    // placeholder.
    if (m_avatar)
        m_avatar->setImageWithURL(TLTools::completeURLWithHost(m_userData->mediumAvatar).value_or(QUrl()),
                                  os::Image::named(QStringLiteral("AvatarIcon")));
    if (m_name)
        m_name->setText(m_userData->nickname);
    if (m_identify) {
        const bool teacher = m_userData->roles.contains(QStringLiteral("ROLE_TEACHER"));
        m_identify->setText(QStringLiteral("教师 "));
        // Set both ways rather than only shown, so a reused cell does not keep the tag of a
        // teacher it displayed before.
        m_identify->setHidden(!teacher);
    }
    removeOutlet(m_timeLabel);
}

void TLContactCell::showTag(const QString& text, const QColor& colour) {
    if (!m_identify)
        return;
    m_identify->setText(text);
    m_identify->setBackgroundColor(colour);
    m_identify->setHidden(text.isEmpty());
}

void TLContactCell::setChatRoomData(std::shared_ptr<TLChatRoomData> chatRoomData) {
    m_chatRoomData = std::move(chatRoomData);
    if (!m_chatRoomData)
        return;
    const bool course = m_chatRoomData->type == QLatin1String("course");
    const bool classroom = m_chatRoomData->type == QLatin1String("classroom");
    // The placeholder depends on the type, so a group that is neither course nor classroom leaves
    // the picture untouched.
    if (m_avatar && (course || classroom))
        m_avatar->setImageWithURL(
            TLTools::completeURLWithHost(QUrl(m_chatRoomData->picture)).value_or(QUrl()),
            os::Image::named(course ? QStringLiteral("courseDefault") : QStringLiteral("classroomDefault")));
    if (m_name)
        m_name->setText(m_chatRoomData->title);
    if (course)
        showTag(QStringLiteral("课程"), os::rgb(255, 114, 0));
    else if (classroom)
        showTag(QStringLiteral("班级"), os::rgb(74, 144, 226));
    else
        showTag({}, {});
    removeOutlet(m_timeLabel);
}

void TLContactCell::setSchoolAppData(std::shared_ptr<TLSchoolAppData> schoolAppData) {
    m_schoolAppData = std::move(schoolAppData);
    if (!m_schoolAppData)
        return;
    if (m_avatar)
        m_avatar->setImageWithURL(TLTools::completeURLWithHost(m_schoolAppData->avatar).value_or(QUrl()),
                                  os::Image::named(QStringLiteral("AvatarIcon")));
    if (m_name)
        m_name->setText(m_schoolAppData->code == QLatin1String("global") ? QStringLiteral("网校公告")
                                                                         : m_schoolAppData->name);
    if (m_identify)
        m_identify->setHidden(true);
    removeOutlet(m_timeLabel);
}

void TLContactCell::setTrendNewData(std::shared_ptr<TLConversation> conversation) {
    m_trendNewData = std::move(conversation);
    if (!m_trendNewData)
        return;
    // The conversation's address is used directly, without the host completion that the other
    // setters apply.
    if (m_avatar)
        m_avatar->setImageWithURL(QUrl(m_trendNewData->avatar), os::Image::named(QStringLiteral("AvatarIcon")));
    if (m_name)
        m_name->setText(m_trendNewData->targetName);
    removeOutlet(m_identify);
    removeOutlet(m_timeLabel);
    removeOutlet(m_addButton);
}

void TLContactCell::typeCellWithImage(const os::Image& image, const QString& nameText) {
    if (m_avatar)
        m_avatar->setImage(image);
    if (m_name)
        m_name->setText(nameText);
    if (m_identify)
        m_identify->setHidden(true);
    removeOutlet(m_timeLabel);
}

void TLContactCell::setHighlighted(bool highlighted, bool animated) {
    // The base class may recolour subviews while highlighting, so the tag's colour is read before
    // the call and put back after it. setSelected does the same.
    const QColor tag = m_identify ? m_identify->backgroundColor() : QColor();
    os::TableViewCell::setHighlighted(highlighted, animated);
    if (m_identify)
        m_identify->setBackgroundColor(tag);
}

void TLContactCell::setSelected(bool selected, bool animated) {
    const QColor tag = m_identify ? m_identify->backgroundColor() : QColor();
    os::TableViewCell::setSelected(selected, animated);
    if (m_identify)
        m_identify->setBackgroundColor(tag);
}

void TLContactCell::setNoticeData(std::shared_ptr<TLNoticeData> noticeData) {
    m_noticeData = std::move(noticeData);
    if (!m_noticeData)
        return;
    if (m_avatar)
        m_avatar->setImageWithURL(TLTools::completeURLWithHost(m_noticeData->avatar).value_or(QUrl()),
                                  os::Image::named(QStringLiteral("AvatarIcon")));
    removeOutlet(m_identify);
    if (m_name) {
        // Only "follow" counts as a new follower; any other value reads as the end of following.
        const bool follow = m_noticeData->opration == QLatin1String("follow");
        m_name->setText((follow ? QStringLiteral("用户%1关注了你。") : QStringLiteral("用户%1取消了对你的关注。"))
                            .arg(m_noticeData->userName));
    }
    if (m_timeLabel)
        m_timeLabel->setText(tl_time_ago::timeAgoFromServerTime(m_noticeData->createdTime, false));
    // The time text decides whether the name takes the full height or shares it with the time, so
    // the frames must be worked out again.
    setNeedsLayout();
}

// The user's data wins over a notice when both are set, and with neither the result is empty.
QString TLContactCell::otherUserId() const {
    if (m_userData)
        return m_userData->userIdentifier;
    return m_noticeData ? m_noticeData->userId : QString();
}

void TLContactCell::checkUserRelationship() {
    TLConfig* config = TLConfig::sharedConfig();
    const QString me = config->userData() ? config->userData()->userIdentifier : QString();
    QPointer<TLContactCell> self(this);
    // Kept from the moment of asking, so the reply can be compared with the user the cell shows
    // when it arrives.
    const QString other = otherUserId();
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"users/%1/friendship", {me}), config->userToken(),
        {{QStringLiteral("toIds"), other}}, TLNetAPIClient::GET,
        [self, other](QJsonValue result, std::optional<os::Error> error) {
            // The cell is tested first because the lines below use it. An error, a reply that is
            // not an array and an empty array leave the button as it was.
            if (!self || error || !result.isArray() || result.toArray().isEmpty())
                return;
            // A reused cell that shows another user by now keeps its own button.
            if (self->otherUserId() != other)
                return;
            // One identifier was sent, so the first entry is the answer for it.
            self->showRelation(wordOf(result.toArray().first()));
        });
}

void TLContactCell::showRelation(const QString& relation) {
    // Remembered even when there is no button or the word is unknown; addContact later reads it to
    // choose the text after a successful request.
    m_relation = relation;
    if (!m_addButton)
        return;
    struct Look {
        bool enabled;
        const char16_t* title;
        QColor colour;
        const char* image;
    };
    std::optional<Look> look;
    // "follower" means the other user already follows this one, so following back is still on
    // offer, just as for "none". "following" and "friend" show a state and cannot be tapped.
    if (relation == QLatin1String("none") || relation == QLatin1String("follower"))
        look = Look{true, u" ＋添加 ", os::rgb(255, 114, 0), "border"};
    else if (relation == QLatin1String("following"))
        look = Look{false, u"等待验证", os::rgb(255, 170, 0), "ClearImage"};
    else if (relation == QLatin1String("friend"))
        look = Look{false, u"已添加", os::rgb(113, 119, 125), "ClearImage"};
    // An unknown word hides the button, which also clears the look left by an earlier answer.
    if (!look) {
        m_addButton->setHidden(true);
        return;
    }
    m_addButton->setHidden(false);
    m_addButton->setEnabled(look->enabled);
    m_addButton->setTitle(QString::fromUtf16(look->title));
    m_addButton->setTitleColor(look->colour);
    m_addButton->setBackgroundImage(os::Image::named(QString::fromLatin1(look->image)));
}

void TLContactCell::addContact(os::Control& sender) {
    // Blocks a second tap while the request runs. Only a failure enables the button again; after
    // success it stays disabled.
    sender.setEnabled(false);
    QPointer<TLContactCell> self(this);
    QPointer<os::Control> button(&sender);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"users/%1/followers", {otherUserId()}), TLConfig::sharedConfig()->userToken(),
        QVariantMap(), TLNetAPIClient::POST, [self, button](QJsonValue result, std::optional<os::Error> error) {
            // Success needs an object with the key "success"; its value is not read. A reply that
            // is not an object converts to an empty one and counts as failed.
            if (error || !result.toObject().contains(QStringLiteral("success"))) {
                TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("添加好友失败"));
                if (button)
                    button->setEnabled(true);
                return;
            }
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("已发送好友申请"));
            // The success message is shown even if the cell is gone, but the button's new look and
            // the notification need it.
            if (!self || !self->m_addButton)
                return;
            os::Button* add = self->m_addButton;
            add->setBackgroundImage(os::Image::named(QStringLiteral("ClearImage")));
            // If the other user was already a follower, following back completes the friendship:
            // the button reads "已添加" and listeners are notified. Otherwise it shows "等待验证", as
            // showRelation does for "following".
            if (self->m_relation == QLatin1String("follower")) {
                os::NotificationCenter::defaultCenter().post(kFollowFriendNotification);
                add->setTitle(QStringLiteral("已添加"));
                add->setTitleColor(os::rgb(113, 119, 125));
            } else {
                add->setTitle(QStringLiteral("等待验证"));
                add->setTitleColor(os::rgb(255, 170, 0));
            }
        });
}

void TLContactCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double buttonWidth = 72;
    if (m_avatar)
        m_avatar->setFrame(os::Rect(kInset, (b.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize));
    const double textX = kInset + kAvatarSize + 10;
    // At a width of 320, textX is 65 and the text gets 320 - 65 - 72 - 30 = 153. Below 167 the
    // result would be negative, so it is held at 0.
    const double textWidth = std::max(0.0, b.width() - textX - buttonWidth - 2 * kInset);
    const bool timed = m_timeLabel && !m_timeLabel->text().isEmpty();
    // With a time text and a height of 60, the name sits at 10 to 30 and the time starts at 32.
    // Without one, the name fills the full height.
    if (m_name)
        m_name->setFrame(os::Rect(textX, timed ? b.height() / 2 - 20 : 0, textWidth, timed ? 20 : b.height()));
    if (m_timeLabel)
        m_timeLabel->setFrame(os::Rect(textX, b.height() / 2 + 2, textWidth, 16));
    // The tag covers the last 30 points of the text column: at a width of 320 it runs from 188 to
    // 218, and the button starts at 233.
    if (m_identify)
        m_identify->setFrame(os::Rect(textX + textWidth - 30, (b.height() - 14) / 2, 30, 14));
    if (m_addButton)
        m_addButton->setFrame(os::Rect(b.width() - kInset - buttonWidth, (b.height() - 28) / 2, buttonWidth, 28));
}
