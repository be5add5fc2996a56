#include "Controllers/Chat/TLCInfoViewController.h"

TLCInfoViewController::TLCInfoViewController(const QString& classId, int type)
    : m_classId(classId), m_type(type)
{
    setTitle(type == 1 ? QStringLiteral("课程详情") : QStringLiteral("班级详情"));
}
