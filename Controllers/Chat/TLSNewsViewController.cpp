#include "Controllers/Chat/TLSNewsViewController.h"

TLSNewsViewController::TLSNewsViewController(const std::shared_ptr<TLSchoolAppData>& newsAppData)
    : m_newsAppData(newsAppData)
{
    setTitle(QStringLiteral("资讯"));
}
