#include "Controllers/Login/TLQRCodeViewController.h"

TLQRCodeViewController::TLQRCodeViewController() { setTitle(QStringLiteral("扫一扫")); }

void TLQRCodeViewController::finishScanWithText(const QString& text)
{
    if (!text.isEmpty() && text.contains(QLatin1String("http"))) {
        if (m_success)
            m_success(this, text);
    } else if (m_fail) {
        m_fail(this);
    }
}

void TLQRCodeViewController::cancelScan()
{
    if (m_cancel)
        m_cancel(this);
}
