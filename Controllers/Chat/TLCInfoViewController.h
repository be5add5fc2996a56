#pragma once

#include "os/ui/ViewController.h"
#include <QString>

// The chat information page of a course (type 1) or classroom (type 0) group.
//
// Placeholder: a titled, empty screen that keeps what it was opened with
// until its own feature is built.
class TLCInfoViewController : public os::ViewController {
    Q_OBJECT
public:
    TLCInfoViewController(const QString& classId, int type);

    const QString& classId() const { return m_classId; }
    int type() const { return m_type; }

private:
    QString m_classId;
    int m_type{};
};
