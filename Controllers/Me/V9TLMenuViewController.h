#pragma once

#include "Controllers/Me/TLMenuViewController.h"

// The second generation's Me tab ("我"): a single study page instead of
// separate course and classroom pages, and for teachers a teaching page
// before it.
class V9TLMenuViewController : public TLMenuViewController {
    Q_OBJECT
public:
    V9TLMenuViewController();
};
