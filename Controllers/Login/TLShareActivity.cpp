#include "Controllers/Login/TLShareActivity.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLShareItems.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Timer.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QBuffer>
#include <QUrl>

#include <chrono>

namespace {

constexpr auto kShareDelay = std::chrono::milliseconds(700);
constexpr double kLogoSize = 50;

// None of the platform apps is installed on this desktop.
void wechatShare() { TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装微信")); }
void qqShare() { TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装QQ客户端")); }
void sinaShare() { TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装微博客户端")); }

void share(quint64 platformType, const QVariantList& items, os::ViewController* host) {
    switch (platformType) {
    case TLShareActivity::Transpond:
        TLMessageManager::sharedManager()->transpondMessageContent(TLShareItems::chatCardJSON(items),
                                                                    QStringLiteral("multi"), host);
        return;
    case TLShareActivity::WechatSession:
    case TLShareActivity::WechatTimeline:
    case TLShareActivity::WechatFavorite:
        wechatShare();
        return;
    case TLShareActivity::QQ:
    case TLShareActivity::Qzone:
        qqShare();
        return;
    case TLShareActivity::Weibo:
        sinaShare();
        return;
    default:
        return;
    }
}

}  // namespace

TLShareActivity::TLShareActivity(quint64 platformType, const QVariantList& shareItems)
    : os::View(os::Rect(0, 0, kWidth, kHeight)), m_platformType(platformType),
      m_shareItems(TLShareItems::prepared(shareItems)) {
    configUI();
}

void TLShareActivity::configUI() {
    m_logo = new os::ImageView(os::Rect((kWidth - kLogoSize) / 2, 0, kLogoSize, kLogoSize));
    m_logo->setImage(activityImage());
    addSubview(m_logo);
    m_title = new os::Label(os::Rect(0, kLogoSize + 5, kWidth, kHeight - kLogoSize - 5));
    m_title->setTextAlignment(os::TextAlignment::Center);
    m_title->setFont(os::systemFont(12));
    m_title->setTextColor(os::rgb(113, 119, 125));
    m_title->setText(activityTitle());
    addSubview(m_title);
    addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapped(); }));
}

QString TLShareActivity::activityTitle() const { return activityTitle(m_platformType); }

QString TLShareActivity::activityTitle(quint64 platformType) {
    switch (platformType) {
    case Transpond: return QStringLiteral("校友");
    case WechatSession: return QStringLiteral("微信");
    case WechatTimeline: return QStringLiteral("朋友圈");
    case WechatFavorite: return QStringLiteral("微信收藏");
    case QQ: return QStringLiteral("QQ");
    case Qzone: return QStringLiteral("QQ空间");
    case Weibo: return QStringLiteral("微博");
    default: return QString();
    }
}

os::Image TLShareActivity::activityImage() const {
    switch (m_platformType) {
    case Transpond: return os::Image::named(QStringLiteral("TranspondIcon"));
    case WechatSession: return os::Image::named(QStringLiteral("WechatIcon"));
    case WechatTimeline: return os::Image::named(QStringLiteral("WechatTimeline"));
    case WechatFavorite: return os::Image::named(QStringLiteral("WechatFavoriteIcon"));
    case QQ: return os::Image::named(QStringLiteral("QQIcon"));
    case Qzone: return os::Image::named(QStringLiteral("QzoneShareIcon"));
    case Weibo: return os::Image::named(QStringLiteral("WeiboIcon"));
    default: return os::Image();
    }
}

void TLShareActivity::tapped() {
    if (m_shareActivityClicked)
        m_shareActivityClicked();
    // The panel may be gone by then: the share keeps what it needs.
    os::dispatchAfter(kShareDelay, [type = m_platformType, items = m_shareItems, host = m_showViewController] {
        share(type, items, host.data());
    });
}

void TLShareActivity::performActivity() { share(m_platformType, m_shareItems, m_showViewController.data()); }

std::optional<os::Image> TLShareActivity::setThumbImage(const QString& imageURL, double maxSizeKB) {
    const os::Image image = os::ImageCache::shared().cachedImage(QUrl(imageURL));
    if (image.isNull())
        return std::nullopt;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.pixels().save(&buffer, "JPEG");
    if (encoded.size() > maxSizeKB * 1024)
        return std::nullopt;
    return image;
}

void TLShareActivity::sendWechatShare() { wechatShare(); }

void TLShareActivity::sendQQShare() { qqShare(); }

void TLShareActivity::sendSinaShare() { sinaShare(); }
