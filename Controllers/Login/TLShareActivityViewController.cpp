#include "Controllers/Login/TLShareActivityViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLShareItems.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"

#include <chrono>

namespace {

constexpr double kTileWidth = 60;
constexpr double kTileHeight = 71;
constexpr double kSheetHeight = 2 * kTileHeight + 60;
constexpr auto kShareDelay = std::chrono::milliseconds(700);

}  // namespace

TLShareActivityViewController::TLShareActivityViewController(const QVariantList& items,
                                                             const QList<int>& platformTypes,
                                                             os::ViewController* host)
    : m_shareItems(TLShareItems::prepared(items)), m_platformTypes(platformTypes), m_host(host) {
    setModalPresentationStyle(os::ModalPresentationStyle::OverFullScreen);
}

QString TLShareActivityViewController::activityTitle(int platformType) {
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

os::Button* TLShareActivityViewController::tileButton(int platformType) const {
    for (const auto& tile : m_tiles) {
        if (tile.first == platformType)
            return tile.second;
    }
    return nullptr;
}

void TLShareActivityViewController::viewDidLoad() {
    os::View* root = view();
    root->setBackgroundColor(os::black(0.4));
    const os::Rect screen = os::Screen::main().bounds();
    auto* sheet = new os::View(os::Rect{0, screen.size.height - kSheetHeight, screen.size.width, kSheetHeight});
    sheet->setBackgroundColor(os::rgb(246, 246, 246));
    root->addSubview(sheet);

    // Tiles in rows of five, as wide as the screen allows.
    const double gap = (screen.size.width - 5 * kTileWidth) / 6;
    for (int i = 0; i < m_platformTypes.size(); ++i) {
        const int type = m_platformTypes.at(i);
        const double x = gap + (i % 5) * (kTileWidth + gap);
        const double y = 15 + (i / 5) * (kTileHeight + 10);
        auto* tile = new os::Button(os::Rect{x, y, kTileWidth, kTileHeight});
        tile->setTitle(activityTitle(type));
        tile->setTitleColor(os::rgb(113, 119, 125));
        tile->titleLabel()->setFont(os::systemFont(13));
        tile->addTarget([this, type](os::Control&) { performActivity(type); }, os::ControlEventTouchUpInside);
        sheet->addSubview(tile);
        m_tiles.append({type, tile});
    }
}

void TLShareActivityViewController::performActivity(int platformType) {
    const QVariantList items = m_shareItems;
    QPointer<os::ViewController> host = m_host;
    dismissViewControllerAnimated(true);
    os::dispatchAfter(kShareDelay, [platformType, items, host] { share(platformType, items, host); });
}

void TLShareActivityViewController::share(int platformType, const QVariantList& items,
                                          QPointer<os::ViewController> host) {
    switch (platformType) {
    case Transpond:
        TLMessageManager::sharedManager()->transpondMessageContent(TLShareItems::chatCardJSON(items),
                                                                    QStringLiteral("multi"), host.data());
        return;
    // None of the platform apps is installed on this desktop.
    case WechatSession:
    case WechatTimeline:
    case WechatFavorite:
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装微信"));
        return;
    case QQ:
    case Qzone:
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装QQ客户端"));
        return;
    case Weibo:
        TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("您还未安装微博客户端"));
        return;
    default:
        return;
    }
}
