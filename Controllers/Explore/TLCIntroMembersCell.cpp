/*
 * Shows a heading over up to five avatar and name pairs, or a placeholder text when the list is
 * empty. The constructor builds the views up front and tags them, and the later steps look the
 * pairs up by tag instead of keeping pointers. Setting a classroom, course id or plan id picks the
 * heading word and starts a request at once, whose answer runs through members() and
 * setMembersArray() to the views. Filling the cell deletes the placeholder and an empty answer
 * deletes the pairs, so both lookups must expect null. Layout is computed from the content width
 * and a fixed set of heights.
 */
#include "Controllers/Explore/TLCIntroMembersCell.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"

#include <QPointer>

namespace {
constexpr double kMembersMargin = 15;
constexpr double kMembersTitleHeight = 40;
constexpr double kMemberAvatarSize = 50;
constexpr double kMemberNameHeight = 20;

// Wraps each pointer in the Member variant, so classroom and course lists share one path to the
// views. Null pointers are kept as entries and checked later, when they are shown.
template <class T>
QList<TLCIntroMembersCell::Member> asMembers(const QList<std::shared_ptr<T>>& list) {
    QList<TLCIntroMembersCell::Member> members;
    for (const std::shared_ptr<T>& member : list)
        members.append(member);
    return members;
}
}  // namespace

TLCIntroMembersCell::TLCIntroMembersCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::fontWithName(QStringLiteral("PingFangSC-Medium"), 15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setText(QStringLiteral("学员"));
    contentView()->addSubview(m_titleLabel);
    m_emptyPlaceHolderLabel = new os::Label;
    m_emptyPlaceHolderLabel->setText(QStringLiteral("暂无学员"));
    m_emptyPlaceHolderLabel->setFont(os::systemFont(13));
    m_emptyPlaceHolderLabel->setTextColor(os::rgb(113, 119, 125));
    m_emptyPlaceHolderLabel->setTextAlignment(os::TextAlignment::Center);
    contentView()->addSubview(m_emptyPlaceHolderLabel);
    // Each slot i owns tags 100 + i and 200 + i, so slot 2 is 102 and 202. The two ranges stay
    // apart as long as kMaxMembers does not exceed 100. The pairs start hidden, and
    // setMembersArray() reveals as many as there are members.
    for (int i = 0; i < kMaxMembers; ++i) {
        auto* avatar = new os::ImageView;
        avatar->setTag(kAvatarTag + i);
        avatar->setHidden(true);
        contentView()->addSubview(avatar);
        auto* name = new os::Label;
        name->setTag(kNameTag + i);
        name->setFont(os::systemFont(12));
        name->setTextColor(os::rgb(113, 119, 125));
        name->setTextAlignment(os::TextAlignment::Center);
        name->setHidden(true);
        contentView()->addSubview(name);
    }
}

// A null classroom is stored but starts no request and leaves the views as they are.
void TLCIntroMembersCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (!m_classroomData)
        return;
    // The word must be in place before the answer arrives, because setStudentNum() builds the
    // heading from it.
    m_title = QStringLiteral("班级");
    requestClassroomOrCourseMembers();
}

void TLCIntroMembersCell::setCourseId(const QString& courseId) {
    m_courseId = courseId;
    if (m_courseId.isEmpty())
        return;
    m_title = QStringLiteral("课程");
    requestClassroomOrCourseMembers();
}

void TLCIntroMembersCell::setProjectId(const QString& projectId) {
    m_projectId = projectId;
    if (m_projectId.isEmpty())
        return;
    m_title = QStringLiteral("计划");
    requestClassroomOrCourseMembers();
}

// Tries the classroom first, then the course, then the plan, and sends one request at most. A cell
// that still holds a classroom therefore asks for its members whatever ids are set besides. With
// no source set it does nothing.
void TLCIntroMembersCell::requestClassroomOrCourseMembers() {
    // The answer may come after the cell is gone. The QPointer then reads null and the callback
    // returns without touching the views.
    QPointer<TLCIntroMembersCell> self(this);
    if (m_classroomData) {
        TLClassMemberData::requestClassMembersDataByParameters(
            {{QStringLiteral("limits"), QStringLiteral("5")}}, TLConfig::sharedConfig()->userToken(),
            m_classroomData->classroomIdentifier, [self](QList<std::shared_ptr<TLClassMemberData>> list, auto) {
                if (self)
                    self->members(asMembers(list));
            });
    } else if (!m_courseId.isEmpty()) {
        TLMemberData::requestCourseSetMembersById(
            m_courseId, {{QStringLiteral("offset"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("5")}},
            [self](QList<std::shared_ptr<TLMemberData>> list, quint64, auto) {
                if (self)
                    self->members(asMembers(list));
            });
    } else if (!m_projectId.isEmpty()) {
        // This request carries no limit, so the list may be longer than the row has slots;
        // members() cuts it.
        TLMemberData::requestCourseProjectMembersById(
            m_projectId, {{QStringLiteral("role"), QStringLiteral("student")}},
            [self](QList<std::shared_ptr<TLMemberData>> list, quint64 total, auto) {
                if (!self)
                    return;
                self->members(asMembers(list));
                // Comes after the list so that the count kept is the reported total, not the
                // number of avatars shown.
                self->setStudentNum(qint64(total));
            });
    }
}

// mid() returns the whole list when it holds fewer than five, so short and empty lists pass
// through unchanged. The cut also keeps the slot index within the tags the constructor gave out.
void TLCIntroMembersCell::members(const QList<Member>& list) { setMembersArray(list.mid(0, kMaxMembers)); }

// Shows the given members in slot order. Slots beyond the list are not touched, so with three
// members slots 3 and 4 keep the state they had.
void TLCIntroMembersCell::setMembersArray(const QList<Member>& membersArray) {
    m_membersArray = membersArray;
    if (m_membersArray.isEmpty()) {
        showEmpty();
        return;
    }
    // From here on the placeholder pointer is null, and showEmpty() and layoutSubviews() test for
    // that.
    if (m_emptyPlaceHolderLabel) {
        m_emptyPlaceHolderLabel->removeFromSuperview();
        m_emptyPlaceHolderLabel->deleteLater();
        m_emptyPlaceHolderLabel = nullptr;
    }
    bool classroomMembers = false;
    for (int i = 0; i < m_membersArray.size(); ++i) {
        auto* avatar = qobject_cast<os::ImageView*>(contentView()->viewWithTag(kAvatarTag + i));
        auto* name = qobject_cast<os::Label*>(contentView()->viewWithTag(kNameTag + i));
        // The pair is missing once showEmpty() has removed it, and the slot is then skipped.
        if (!avatar || !name)
            continue;
        avatar->setHidden(false);
        name->setHidden(false);
        avatar->setCornerRadius(TLDisplayUtils::getLength(25));
        avatar->setMasksToBounds(true);
        QUrl address;
        QString nickname;
        if (const auto* member = std::get_if<std::shared_ptr<TLClassMemberData>>(&m_membersArray.at(i))) {
            classroomMembers = true;
            // A null member still takes its slot, with an empty address and an empty name.
            if (*member) {
                address = (*member)->avatar;
                nickname = (*member)->nickname;
            }
        } else if (const auto* member = std::get_if<std::shared_ptr<TLMemberData>>(&m_membersArray.at(i))) {
            if (*member && (*member)->user) {
                address = (*member)->user->largeAvatar;
                nickname = (*member)->user->nickname;
            }
        }
        avatar->setImageWithURL(address, os::Image::named(QStringLiteral("AvatarIcon")));
        name->setText(nickname);
    }
    // For a classroom the count is the number of members kept here, so five at most. Course and
    // plan members leave the count alone.
    if (classroomMembers)
        setStudentNum(m_membersArray.size());
    setNeedsLayout();
}

// Switches the row to its empty state: no interaction, no avatar pairs, placeholder visible.
// Nothing in this class undoes it, since the pairs are built only in the constructor.
void TLCIntroMembersCell::showEmpty() {
    setUserInteractionEnabled(false);
    for (int i = 0; i < kMaxMembers; ++i) {
        for (int tag : {kAvatarTag + i, kNameTag + i}) {
            if (os::View* view = contentView()->viewWithTag(tag)) {
                // deleteLater() waits for the event loop, so the view is detached first to keep
                // viewWithTag() from finding it in the meantime.
                view->removeFromSuperview();
                view->deleteLater();
            }
        }
    }
    if (m_emptyPlaceHolderLabel)
        m_emptyPlaceHolderLabel->setHidden(false);
}

// Stores the count and rewrites the heading as kind plus "学员", for example "班级学员". The number
// itself does not appear in the text. Without a kind the heading from the constructor stays.
void TLCIntroMembersCell::setStudentNum(qint64 studentNum) {
    m_studentNum = studentNum;
    if (!m_title.isEmpty() && m_titleLabel)
        m_titleLabel->setText(QStringLiteral("%1学员").arg(m_title));
}

void TLCIntroMembersCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    m_titleLabel->setFrame(os::Rect(kMembersMargin, 0, width - 2 * kMembersMargin, kMembersTitleHeight));
    if (m_emptyPlaceHolderLabel)
        m_emptyPlaceHolderLabel->setFrame(os::Rect(kMembersMargin, kMembersTitleHeight, width - 2 * kMembersMargin,
                                                   kMemberAvatarSize + kMemberNameHeight));
    // Five equal columns fill the width between the margins. At width 375 the pitch is (375 - 30)
    // / 5 = 69, so slot 1 starts at 15 + 69 = 84 and its 50 wide avatar, centred in the column, at
    // 93.5.
    const double pitch = (width - 2 * kMembersMargin) / kMaxMembers;
    for (int i = 0; i < kMaxMembers; ++i) {
        const double x = kMembersMargin + i * pitch;
        if (os::View* avatar = contentView()->viewWithTag(kAvatarTag + i))
            avatar->setFrame(os::Rect(x + (pitch - kMemberAvatarSize) / 2, kMembersTitleHeight, kMemberAvatarSize,
                                      kMemberAvatarSize));
        if (os::View* name = contentView()->viewWithTag(kNameTag + i))
            name->setFrame(os::Rect(x, kMembersTitleHeight + kMemberAvatarSize + 4, pitch, kMemberNameHeight));
    }
}

// The height is 40 + 50 + 4 + 20 + 15 = 129 whether members or the placeholder show, so an answer
// that arrives late does not change the row's height.
os::Size TLCIntroMembersCell::sizeThatFits(os::Size size) const {
    return os::Size(size.width, kMembersTitleHeight + kMemberAvatarSize + 4 + kMemberNameHeight + 15);
}
