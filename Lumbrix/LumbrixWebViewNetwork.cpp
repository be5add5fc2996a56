#include "Lumbrix/LumbrixWebView.h"

#include "os/ui/Screen.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// `text` as a JavaScript string literal in double quotes (JSON's escapes).
QString stringLiteral(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

void LumbrixWebView::onReconnect() { runScript(QStringLiteral("SDK.onReconnect();")); }

void LumbrixWebView::getNetworkList(Subscriber block) {
    m_networkSelectBlock = std::move(block);
    runScript(QStringLiteral("MT.network.getOperators()"));
}

void LumbrixWebView::networkSetOperator(const QString& key) {
    runScript(QStringLiteral("MT.network.setOperator(") + stringLiteral(key) + QStringLiteral(");"));
}

void LumbrixWebView::vodPlayInit() { runScript(QStringLiteral("SDK.vodPlayInit()")); }

void LumbrixWebView::onKeyboardDidShowWithWidth(double width, double height) {
    (void)width;
    // This desktop system counts as the newest phone system: only the
    // tablet's keyboard comes without the bar.
    constexpr double kKeyboardBarHeight = 44.0;
    const bool tablet = os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad;
    m_keybroadHeight = tablet ? height : height - kKeyboardBarHeight;
}
