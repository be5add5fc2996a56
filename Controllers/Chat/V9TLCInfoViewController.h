#pragma once

#include "os/ui/ViewController.h"
#include <QString>

// The second generation's chat information page of a course (type 1) or
// classroom (type 0) group.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until the group information pages are built.
class V9TLCInfoViewController : public os::ViewController {
    Q_OBJECT
public:
    V9TLCInfoViewController(const QString& classId, int type);

    const QString& classId() const { return m_classId; }
    int type() const { return m_type; }

private:
    QString m_classId;
    int m_type{};
};
