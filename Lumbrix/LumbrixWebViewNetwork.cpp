#include "Lumbrix/LumbrixWebView.h"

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
