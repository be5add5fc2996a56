/*
 * Picks the page title: type 1 means course details, any other class details.
 */
#include "Controllers/Chat/V9TLCInfoViewController.h"

V9TLCInfoViewController::V9TLCInfoViewController(const QString& classId, int type) : m_classId(classId), m_type(type) {
    setTitle(type == 1 ? QStringLiteral("课程详情") : QStringLiteral("班级详情"));
}
