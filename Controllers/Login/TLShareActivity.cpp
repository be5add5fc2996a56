/*
 * Draws one platform's tile and sends the share items to that platform. A tap and performActivity
 * both end in share, which picks the route by platform type; the tap runs the click block first
 * and waits. The WeChat, QQ and Weibo routes check for an installed app, fetch the cover through
 * setThumbImage and send from its completion, with or without a picture. The sending functions are
 * static and work on copies of the items, so they don't need the tile to outlive the wait or the
 * download.
 */
#include "Controllers/Login/TLShareActivity.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLShareItems.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/net/HttpClient.h"
#include "os/social/QQApi.h"
#include "os/social/WeChatApi.h"
#include "os/social/WeiboApi.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QBuffer>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace {

constexpr auto kShareDelay = std::chrono::milliseconds(700);
constexpr double kLogoSize = 48;
constexpr double kThumbSide = 300;

// The senders read index 0 as the address, 1 as the title, 2 as the description and 3 as the
// cover's address. A missing index gives an empty string, so short lists need no check.
QString item(const QVariantList& items, int index) { return items.value(index).toString(); }

// A null image can't be saved and gives empty bytes.
QByteArray jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

}  // namespace

TLShareActivity::TLShareActivity(quint64 platformType, const QVariantList& shareItems)
    : os::View(os::Rect(0, 0, kWidth, kHeight)), m_platformType(platformType),
      m_shareItems(TLShareItems::prepared(shareItems)) {
    // Runs after the initialiser list because the icon and the title are chosen by m_platformType.
    configUI();
}

void TLShareActivity::configUI() {
    m_logo = new os::ImageView(os::Rect(6, 0, kLogoSize, kLogoSize));
    m_logo->setUserInteractionEnabled(true);
    m_logo->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapped(); }));
    const os::Image icon = activityImage();
    // An unknown platform type also ends here: it has no icon and no title, so the tile is a grey
    // square.
    if (icon.isNull())
        m_logo->setBackgroundColor(os::rgb(246, 246, 246));
    else
        m_logo->setImage(icon);
    addSubview(m_logo);
    m_title = new os::Label(os::Rect(0, 51, kWidth, 20));
    m_title->setFont(os::systemFont(13));
    m_title->setTextColor(os::rgb(113, 119, 125));
    m_title->setTextAlignment(os::TextAlignment::Center);
    m_title->setNumberOfLines(2);
    m_title->setText(activityTitle());
    addSubview(m_title);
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

// The click block must leave this tile alive until it returns, because the members are copied for
// the delayed share only afterwards. The host is held by a guarded pointer and arrives as null if
// it was destroyed during the wait.
void TLShareActivity::tapped() {
    if (m_shareActivityClicked)
        m_shareActivityClicked();
    // The panel (and this tile with it) may be gone by then: the scheduled
    // share keeps what it needs.
    os::dispatchAfter(kShareDelay, [type = m_platformType, items = m_shareItems, host = m_showViewController] {
        share(type, items, host.data());
    });
}

// Shares at once, without the click block and the delay.
void TLShareActivity::performActivity() { share(m_platformType, m_shareItems, m_showViewController.data()); }

// Only the chat route uses `host`; an unknown type does nothing.
void TLShareActivity::share(quint64 platformType, const QVariantList& items, os::ViewController* host) {
    switch (platformType) {
    case Transpond:
        TLMessageManager::sharedManager()->transpondMessageContent(TLShareItems::chatCardJSON(items),
                                                                    QStringLiteral("multi"), host);
        return;
    case WechatSession:
    case WechatTimeline:
    case WechatFavorite:
        shareToWechat(platformType, items);
        return;
    case QQ:
    case Qzone:
        shareToQQ(platformType, items);
        return;
    case Weibo:
        shareToWeibo(items);
        return;
    default:
        return;
    }
}

QImage TLShareActivity::thumbnail(const QImage& image, double maxSizeKB, bool* reencoded) {
    if (reencoded)
        *reencoded = false;
    if (image.isNull())
        return {};
    // The longer side decides: 1200 by 800 gives ratio 4 and becomes 300 by 200, while 200 by 100
    // gives about 0.67 and keeps its size.
    const double ratio = std::max(image.width() / kThumbSide, image.height() / kThumbSide);
    QSize size = image.size();
    if (ratio > 1)
        size = QSize(qRound(image.width() / ratio), qRound(image.height() / ratio));
    QImage drawn(size, QImage::Format_RGB32);
    // The target format has no alpha channel, so transparent parts of the cover come out white.
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    // Painting has to end before the picture is encoded or returned.
    painter.end();
    // The integer division drops the part above a whole KB: with a limit of 32, a JPEG of 33791
    // bytes counts as 32 and passes, and one of 33792 counts as 33 and is encoded again.
    if (jpeg(drawn, 100).size() / 1024 > maxSizeKB) {
        if (reencoded)
            *reencoded = true;
        return QImage::fromData(jpeg(drawn, 60), "JPEG");
    }
    return drawn;
}

void TLShareActivity::setThumbImage(const QString& imageURL, double maxSizeKB, ThumbCompletion completion) {
    const QUrl url(imageURL);
    const QString scheme = url.scheme().toLower();
    // A refused address completes before this function returns, unlike a download, so callers
    // can't rely on the completion coming later.
    if (imageURL.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        completion(std::nullopt);
        return;
    }
    // The completion captures the client, which keeps it alive after this function has returned.
    auto client = std::make_shared<os::net::HttpClient>();
    client->setMaxBodyBytes(kCoverDownloadCap);
    client->request(os::net::Method::Get, url.toString(QUrl::FullyEncoded), {},
                    [client, maxSizeKB, completion = std::move(completion)](const os::net::Response& response,
                                                                            std::optional<os::Error> error) mutable {
                        // A failed request and a body that isn't a picture both become a null
                        // image and so complete with nothing.
                        const QImage image = error ? QImage() : QImage::fromData(response.body);
                        if (image.isNull())
                            completion(std::nullopt);
                        else
                            completion(thumbnail(image, maxSizeKB));
                        // The client goes after its completion has returned.
                        os::dispatchMain([client] {});
                    });
}

void TLShareActivity::sendWechatShare() { shareToWechat(m_platformType, m_shareItems); }
void TLShareActivity::sendQQShare() { shareToQQ(m_platformType, m_shareItems); }
void TLShareActivity::sendSinaShare() { shareToWeibo(m_shareItems); }

void TLShareActivity::shareToWechat(quint64 platformType, const QVariantList& items) {
    if (!os::social::WeChatApi::current().isWXAppInstalled()) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装微信"));
        return;
    }
    // Favourites are scene 2, the timeline 1 and everything else 0, so sendWechatShare on a tile
    // of another platform goes to scene 0.
    const int scene = platformType == WechatFavorite ? 2 : platformType == WechatTimeline ? 1 : 0;
    setThumbImage(item(items, 3), kWechatThumbLimitKB, [items, scene](std::optional<QImage> thumb) {
        os::social::WeChatMediaMessage message;
        message.title = item(items, 1);
        message.description = item(items, 2);
        message.thumbnail = thumb.value_or(QImage());
        message.webpageUrl = item(items, 0);
        os::social::WeChatApi::current().sendMessageRequest(message, scene);
    });
}

void TLShareActivity::shareToQQ(quint64 platformType, const QVariantList& items) {
    os::social::QQApi& qq = os::social::QQApi::current();
    // Either client is enough to go on; which one receives the share is decided after the
    // download.
    if (!qq.isQQInstalled() && !qq.isTIMInstalled()) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装QQ客户端"));
        return;
    }
    const bool toQzone = platformType == Qzone;
    setThumbImage(item(items, 3), kQQThumbLimitKB, [items, toQzone](std::optional<QImage> thumb) {
        os::social::QQApi& api = os::social::QQApi::current();
        os::social::QQNewsObject news;
        news.url = QUrl(item(items, 0));
        news.title = item(items, 1);
        news.description = item(items, 2);
        if (thumb)
            news.previewImageData = jpeg(*thumb, 100);
        // QQ is preferred when both clients are installed; 1 is used only when QQ is absent.
        news.destination = api.isQQInstalled() ? 0 : 1;
        api.sendNews(news, toQzone);
    });
}

void TLShareActivity::shareToWeibo(const QVariantList& items) {
    if (!os::social::WeiboApi::current().isWeiboAppInstalled()) {
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装微博客户端"));
        return;
    }
    setThumbImage(item(items, 3), kWeiboThumbLimitKB, [items](std::optional<QImage> thumb) {
        os::social::WeiboMessage message;
        // Both values are filled in by one arg call, so a title that itself contains "%2" is not
        // replaced a second time. The description is not sent here.
        message.text = QStringLiteral("%1 %2").arg(item(items, 1), item(items, 0));
        if (thumb)
            message.imageData = jpeg(*thumb, 100);
        // The token is read when the cover has arrived, not at the tap, so a change during the
        // download is picked up.
        os::social::WeiboApi::current().sendMessageRequest(message, TLSocialSDK::weiboRedirectURI(),
                                                           QStringLiteral("all"),
                                                           TLSocialSDK::sharedClient()->weiboToken());
    });
}
