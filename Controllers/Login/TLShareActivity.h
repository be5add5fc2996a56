#pragma once

#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// One tile of the share panel for one platform: icon and title, 60 by 71
// points. A tap runs `shareActivityClicked` (the panel closes itself
// there), then shares the items 0.7 seconds later.
//
// Placeholder for the tile of the social platforms' owner: the platform
// apps are absent on this desktop, so the WeChat, QQ and Weibo tiles show
// their "not installed" errors; the chat-forward tile (type 0) forwards
// the page as a chat card.
class TLShareActivity : public os::View {
    Q_OBJECT
public:
    // Platform types of the tiles.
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

    // initWithType:shareItems: (keeps a prepared copy of the items).
    TLShareActivity(quint64 platformType, const QVariantList& shareItems);

    void configUI();
    // The localised title of the tile's type; empty for an unknown type.
    QString activityTitle() const;
    static QString activityTitle(quint64 platformType);
    // The icon of the tile's type; a null image for an unknown type.
    os::Image activityImage() const;
    // The share itself (what the tap runs 0.7 seconds after the click block).
    void performActivity();
    // The picture at `imageURL` if it is already cached within `maxSizeKB`;
    // nothing otherwise.
    std::optional<os::Image> setThumbImage(const QString& imageURL, double maxSizeKB);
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

    // What a tap does: the click block, then the share 0.7 seconds later
    // (on os::clock).
    void tapped();

private:
    std::function<void()> m_shareActivityClicked;
    QPointer<os::ViewController> m_showViewController;
    QPointer<os::Label> m_title;
    quint64 m_platformType;
    QVariantList m_shareItems;
    QPointer<os::ImageView> m_logo;
};
