#pragma once

#include "os/ui/CollectionReusableView.h"
#include "os/ui/CollectionViewCell.h"

#include <QPointer>

#include <functional>
#include <memory>

class TLClassMemberData;
namespace os {
class Button;
class ImageView;
class Label;
class View;
}  // namespace os

// A member of the group information page's grid: avatar over nickname; no
// member is the "更多" item.
class TLCInfoCell : public os::CollectionViewCell {
    Q_OBJECT
public:
    explicit TLCInfoCell(const os::Rect& frame = {});
    os::ImageView* avatar() const { return m_avatar; }
    os::Label* nickname() const { return m_nickname; }
    const std::shared_ptr<TLClassMemberData>& memberData() const { return m_memberData; }
    void setMemberData(std::shared_ptr<TLClassMemberData> memberData);
    void layoutSubviews() override;

private:
    QPointer<os::ImageView> m_avatar;
    QPointer<os::Label> m_nickname;
    std::shared_ptr<TLClassMemberData> m_memberData;
};

// The page's section headers and footers: a grey band, the members'
// count under the members, or the leave button at the bottom.
class TLFooterReusableView : public os::CollectionReusableView {
    Q_OBJECT
public:
    explicit TLFooterReusableView(const os::Rect& frame = {});
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    os::View* line() const { return m_line; }
    os::Label* memberCount() const { return m_memberCount; }
    os::Button* deleteButton() const { return m_deleteButton; }
    void setDeleteClassBtnClick(std::function<void()> block) { m_deleteClassBtnClick = std::move(block); }
    // A member shows the count "全体成员组（%1）"; none shows the leave button.
    void setMemberData(std::shared_ptr<TLClassMemberData> memberData);
    void deleteBtnClick();
    void layoutSubviews() override;

private:
    int m_type = 0;
    std::shared_ptr<TLClassMemberData> m_memberData;
    std::function<void()> m_deleteClassBtnClick;
    QPointer<os::View> m_line;
    QPointer<os::Label> m_memberCount;
    QPointer<os::Button> m_deleteButton;
};
