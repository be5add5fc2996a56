/*
 * Provides a live panel's filter button, clock times and markup escaping; HVPQaView builds its
 * button here once and restyles it at each switch.
 */
#include "halvic/sdk/live/chat/LivePanelParts.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/Font.h"

#include <QDateTime>

namespace hvlivepanel {

namespace {

os::Image onlyMineImage(const QString& name)
{
    return os::Image(hvkit::bundle::image(name), 2.0);
}

}  // namespace

os::Button* makeOnlyMineButton(const QString& title)
{
    auto* button = new os::Button();
    // In a button of 114 by 31 this leaves the icon 114 - 10 - 82 = 22 wide and 31 - 9 = 22 high.
    button->setImageEdgeInsets({4.5, 10, 4.5, 82});
    button->setTitle(title);
    button->titleLabel()->setFont(os::systemFont(11));
    styleOnlyMineButton(button, false);
    return button;
}

void styleOnlyMineButton(os::Button* button, bool checked)
{
    const QString state = checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
    button->setTitleColor(checked ? QColor(Qt::white) : QColor(98, 98, 98));
    button->setBackgroundImage(onlyMineImage(QStringLiteral("chat-mine-%1-bg@2x").arg(state))
                                   .resizableImageWithCapInsets({10, 17, 10, 17}));
    button->setImage(onlyMineImage(QStringLiteral("chat-mine-%1-icon@2x").arg(state)));
}

QString clockTime(int64_t micros)
{
    // For example, 1500000 microseconds become 1500 ms, which is 00:00:01 in UTC before the shift
    // to local time.
    return QDateTime::fromMSecsSinceEpoch(micros / 1000).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString escapedMarkup(const QString& text)
{
    QString out = text;
    // The ampersand must go first, or the ones written by the other two replacements would be
    // escaped again.
    out.replace('&', QLatin1String("&amp;")).replace('<', QLatin1String("&lt;")).replace('>', QLatin1String("&gt;"));
    return out;
}

}  // namespace hvlivepanel
