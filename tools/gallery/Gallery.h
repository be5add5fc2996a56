#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace os {
class View;
class ViewController;
}

// The gallery: every control and screen worth looking at registers an
// entry that builds it; the gallery lays each out and renders it offscreen
// at the screen's scale into "<name>.png", so a person can look at them.
namespace gallery {

// What an entry builds: the view to render and the object that owns
// everything built (the view itself, or for a screen its controller);
// the owner is destroyed after rendering.
struct Built {
    std::unique_ptr<QObject> owner;
    os::View* view = nullptr;
};
// A plain view that owns itself.
Built of(os::View* view);
// A screen as it shows once it has appeared; the controller owns it.
Built ofController(os::ViewController* controller);
// An empty white view to place controls on.
os::View* canvas(double width, double height);

// The text and accent colours of the controls' sample content.
inline const QColor kText = QColor(43, 51, 59);
inline const QColor kAccent = QColor(255, 114, 0);

using Factory = std::function<Built()>;

struct Entry {
    QString name;  // "group/name": also the file name, with "/" as "-"
    Factory make;
};

// Registers an entry; returns true so it can initialise a static:
//   static const bool registered = gallery::add("label/plain", [] { ... return gallery::of(view); });
bool add(const QString& name, Factory make);
const std::vector<Entry>& entries();

struct Rendered {
    QString name;
    QString path;
};

// Renders every entry whose name contains `filter` (all for an empty
// filter) into `folder`, creating it; returns the files written.
std::vector<Rendered> renderAll(const QString& folder, const QString& filter = {});

}  // namespace gallery
