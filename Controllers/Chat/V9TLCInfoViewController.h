#pragma once

#include "Controllers/Chat/TLCInfoViewController.h"

// The second generation's group information page: its records, its failure
// text, its course and classroom pages and its pop targets after leaving.
class V9TLCInfoViewController : public TLCInfoViewController {
    Q_OBJECT
public:
    V9TLCInfoViewController(const QString& classId, int type) : TLCInfoViewController(classId, type, true) {}
};
