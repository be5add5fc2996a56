#pragma once

#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// One tile of the share panel for one platform: a 48-point icon over its
// title, 60 by 71 points. A tap runs `shareActivityClicked` (the panel
// closes itself there) and, 0.7 seconds later, shares the items to the
// platform, or forwards them as a link card into a chat of the school's IM.
class TLShareActivity : public os::View {
    Q_OBJECT
public:
    enum PlatformType : quint64 {
        Transpond = 0,
        WechatSession = 1,
        WechatTimeline = 2,
        WechatFavorite = 3,
        QQ = 4,
        Qzone = 5,
        Weibo = 6,
    };
    static constexpr double kWidth = 60;
    static constexpr double kHeight = 71;
    // The thumbnails' limits in KB, and the cover download's cap in bytes.
    static constexpr double kWechatThumbLimitKB = 32;
    static constexpr double kQQThumbLimitKB = 1024;
    static constexpr double kWeiboThumbLimitKB = 10240;
    static constexpr qint64 kCoverDownloadCap = 8 * 1024 * 1024;

    using ThumbCompletion = std::function<void(std::optional<QImage> thumbnail)>;

    // initWithType:shareItems: (keeps a prepared copy of the items).
    TLShareActivity(quint64 platformType, const QVariantList& shareItems);

    void configUI();
    QString activityTitle() const;
    static QString activityTitle(quint64 platformType);
    os::Image activityImage() const;
    // The tap: the click block, then the share 0.7 seconds later (os::clock).
    void tapped();
    // The share itself.
    void performActivity();
    // The cover at `imageURL` as a thumbnail within `maxSizeKB`: only an
    // http(s) address, fetched off the main thread (at most
    // kCoverDownloadCap bytes); nothing for any other address or a failed
    // read. `completion` runs on the main thread.
    static void setThumbImage(const QString& imageURL, double maxSizeKB, ThumbCompletion completion);
    // The longer side brought to 300 points (never enlarged), drawn at
    // scale 1; when its best JPEG exceeds `maxSizeKB` whole KB, the picture
    // of a quality 0.6 JPEG instead (`reencoded` then says so).
    static QImage thumbnail(const QImage& image, double maxSizeKB, bool* reencoded = nullptr);
    void sendWechatShare();
    void sendQQShare();
    void sendSinaShare();

    const std::function<void()>& shareActivityClicked() const { return m_shareActivityClicked; }
    void setShareActivityClicked(std::function<void()> block) { m_shareActivityClicked = std::move(block); }
    os::ViewController* showViewController() const { return m_showViewController.data(); }
    void setShowViewController(os::ViewController* controller) { m_showViewController = controller; }
    os::Label* title() const { return m_title; }
    quint64 platformType() const { return m_platformType; }
    const QVariantList& shareItems() const { return m_shareItems; }
    os::ImageView* logo() const { return m_logo; }

private:
    static void share(quint64 platformType, const QVariantList& items, os::ViewController* host);
    static void shareToWechat(quint64 platformType, const QVariantList& items);
    static void shareToQQ(quint64 platformType, const QVariantList& items);
    static void shareToWeibo(const QVariantList& items);

    std::function<void()> m_shareActivityClicked;
    QPointer<os::ViewController> m_showViewController;
    QPointer<os::Label> m_title;
    quint64 m_platformType;
    QVariantList m_shareItems;
    QPointer<os::ImageView> m_logo;
};
