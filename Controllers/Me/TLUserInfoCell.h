#pragma once

#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class TLUserData;

// The user header at the top of both generations' Me tab: avatar, nickname
// and role labels of the logged-in user, or "未登录"; a tap runs the block
// the tab supplies.
class TLUserInfoCell : public os::View {
    Q_OBJECT
public:
    using TapBlock = std::function<void()>;

    explicit TLUserInfoCell(const os::Rect& frame = {});

    // "普通用户 ", "管理员 ", "超级管理员 ", "教师 " for the roles known, in
    // the user's order; other roles add nothing.
    static QString rolesText(const QStringList& roles);

    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<TLUserData> userData);
    void setUserInfoTapped(TapBlock block) { m_userInfoTapped = std::move(block); }

    os::View* view() const { return m_view; }
    os::ImageView* userImageView() const { return m_userImageView; }
    os::Label* userName() const { return m_userName; }
    os::Label* userRoles() const { return m_userRoles; }

    void touchesEnded(const std::vector<os::Touch>& touches) override;
    void layoutSubviews() override;

private:
    void setUp();

    QPointer<os::View> m_view;
    QPointer<os::ImageView> m_userImageView;
    QPointer<os::Label> m_userName;
    QPointer<os::Label> m_userRoles;
    std::shared_ptr<TLUserData> m_userData;
    TapBlock m_userInfoTapped;
};
