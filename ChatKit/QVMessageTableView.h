#pragma once

#include "os/ui/TableView.h"

// The table of the chat table screen: a plain table view; the chat table
// attaches its keyboard behaviour to it.
class QVMessageTableView : public os::TableView {
    Q_OBJECT
public:
    using os::TableView::TableView;
};
