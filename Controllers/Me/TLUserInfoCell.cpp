/*
 * Builds a coloured panel with an avatar and two labels and fills it from a user record. The
 * subviews are made once, at construction; setUserData then rewrites their contents on each call,
 * with a null record standing for nobody logged in. Positions come from the panel's current size
 * at layout time, and a finished touch runs the tap block if one is set.
 */
#include "Controllers/Me/TLUserInfoCell.h"

#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

#include <algorithm>

namespace {

constexpr double kAvatarSize = 64;

}  // namespace

TLUserInfoCell::TLUserInfoCell(const os::Rect& frame) : os::View(frame) { setUp(); }

void TLUserInfoCell::setUp() {
    m_view = new os::View(bounds());
    m_view->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    // The panel covers the whole cell, so it gives up touches to let them reach the cell's own
    // touchesEnded.
    m_view->setUserInteractionEnabled(false);
    m_view->setBackgroundColor(os::rgb(255, 114, 0));
    addSubview(m_view);
    m_userImageView = new os::ImageView;
    m_userImageView->setCornerRadius(kAvatarSize / 2);
    m_userImageView->setMasksToBounds(true);
    m_view->addSubview(m_userImageView);
    m_userName = new os::Label;
    m_userName->setFont(os::systemFont(17, os::FontWeight::Medium));
    m_userName->setTextColor(os::white());
    m_view->addSubview(m_userName);
    m_userRoles = new os::Label;
    m_userRoles->setFont(os::systemFont(12));
    m_userRoles->setTextColor(os::white(0.8));
    m_view->addSubview(m_userRoles);
    // Comes last because it writes to the image view and both labels, which must exist by then.
    setUserData(nullptr);
}

// The space after each label is the separator: ROLE_USER then ROLE_TEACHER gives "普通用户 教师 ".
QString TLUserInfoCell::rolesText(const QStringList& roles) {
    QString text;
    for (const QString& role : roles) {
        if (role == QLatin1String("ROLE_USER"))
            text += QStringLiteral("普通用户 ");
        else if (role == QLatin1String("ROLE_ADMIN"))
            text += QStringLiteral("管理员 ");
        else if (role == QLatin1String("ROLE_SUPER_ADMIN"))
            text += QStringLiteral("超级管理员 ");
        else if (role == QLatin1String("ROLE_TEACHER"))
            text += QStringLiteral("教师 ");
    }
    return text;
}

void TLUserInfoCell::setUserData(std::shared_ptr<TLUserData> userData) {
    m_userData = std::move(userData);
    const os::Image avatar = os::Image::named(QStringLiteral("AvatarIcon"));
    if (!m_userData) {
        // Keeps a former user's avatar that is still loading from replacing the placeholder.
        m_userImageView->cancelImageLoad();
        m_userImageView->setImage(avatar);
        m_userName->setText(QStringLiteral("未登录"));
        m_userRoles->setText(QString());
        return;
    }
    const std::optional<QUrl> address = TLTools::completeURLWithHost(m_userData->mediumAvatar);
    m_userImageView->setImageWithURL(address.value_or(QUrl()), avatar);
    m_userName->setText(m_userData->nickname);
    m_userRoles->setText(rolesText(m_userData->roles));
}

void TLUserInfoCell::touchesEnded(const std::vector<os::Touch>& touches) {
    os::View::touchesEnded(touches);
    if (m_userInfoTapped)
        m_userInfoTapped();
}

void TLUserInfoCell::layoutSubviews() {
    os::View::layoutSubviews();
    const double height = m_view->bounds().height();
    const double width = m_view->bounds().width();
    m_userImageView->setFrame(os::Rect(20, (height - kAvatarSize) / 2, kAvatarSize, kAvatarSize));
    const double textX = 20 + kAvatarSize + 15;
    // On a panel 320 wide and 100 high the avatar sits at y 18 and the name at x 99, y 24, 201
    // wide. Below a width of 119 the label gets 0 instead of a negative width.
    m_userName->setFrame(os::Rect(textX, height / 2 - 26, std::max(0.0, width - textX - 20), 24));
    m_userRoles->setFrame(os::Rect(textX, height / 2 + 4, std::max(0.0, width - textX - 20), 18));
}
