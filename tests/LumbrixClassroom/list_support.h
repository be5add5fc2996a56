#pragma once

#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <functional>

namespace lumbrixlists {

inline QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }
inline QVariantMap map(const char* json) { return object(json).toVariantMap(); }

// Every view below `root` that is a T, depth first.
template <class T>
QList<T*> descendants(os::View* root) {
    QList<T*> found;
    std::function<void(os::View*)> walk = [&](os::View* view) {
        for (os::View* child : view->subviews()) {
            if (auto* typed = qobject_cast<T*>(child))
                found.append(typed);
            walk(child);
        }
    };
    walk(root);
    return found;
}

// The texts of the labels below `root`.
inline QStringList labelTexts(os::View* root) {
    QStringList texts;
    for (os::Label* label : descendants<os::Label>(root))
        texts.append(label->text());
    return texts;
}

// The cell of a row, after laying the table out with the row in view.
inline os::TableViewCell* shownCell(os::TableView* table, int row) {
    table->scrollToRowAtIndexPath(os::IndexPath::forRow(row, 0), os::TableViewScrollPosition::None, false);
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0));
}

}  // namespace lumbrixlists
