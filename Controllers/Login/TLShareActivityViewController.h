#pragma once

#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace os {
class Button;
}

// The share panel: one tile per platform over the hosting screen. A tap
// closes the panel and, 0.7 seconds later, runs the tile's share.
//
// Placeholder for the panel's own layout (a plain sheet of titled tiles at
// the bottom of the screen). The platform apps are absent on this desktop,
// so the WeChat, QQ and Weibo tiles show their "not installed" errors; the
// chat-forward tile (type 0) forwards the page as a chat card.
class TLShareActivityViewController : public os::ViewController {
    Q_OBJECT
public:
    // Platform types of the tiles.
    enum PlatformType : int {
        Transpond = 0,
        WechatSession = 1,
        WechatTimeline = 2,
        WechatFavorite = 3,
        QQ = 4,
        Qzone = 5,
        Weibo = 6,
    };

    // `items` as the share panel's caller gives them (prepared here);
    // `host` is the screen the chat forward names.
    TLShareActivityViewController(const QVariantList& items, const QList<int>& platformTypes,
                                  os::ViewController* host);

    const QVariantList& shareItems() const { return m_shareItems; }
    const QList<int>& platformTypes() const { return m_platformTypes; }
    // The localised title of a tile type; empty for an unknown type.
    static QString activityTitle(int platformType);
    // The tile of a type, once the view is loaded (null when not offered).
    os::Button* tileButton(int platformType) const;

    // What a tap on the tile does: closes the panel, then shares 0.7 seconds
    // later (on os::clock).
    void performActivity(int platformType);

protected:
    void viewDidLoad() override;

private:
    static void share(int platformType, const QVariantList& items, QPointer<os::ViewController> host);

    QVariantList m_shareItems;
    QList<int> m_platformTypes;
    QPointer<os::ViewController> m_host;
    QList<QPair<int, os::Button*>> m_tiles;
};
