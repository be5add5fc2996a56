/*
 * Keeps one process-wide list of named factories and turns it into PNG files. Entries arrive
 * through add(); renderAll() then sorts them, runs the factories whose names match, takes a
 * snapshot of the view and saves it. Each Built lives for one turn of the loop, so its owner is
 * destroyed before the next factory runs.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/Color.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <memory>

namespace gallery {
namespace {

// Built on first use, so add() works from the static initialisers of other source files in
// whatever order those run.
std::vector<Entry>& registry() {
    static std::vector<Entry> all;
    return all;
}

}  // namespace

Built of(os::View* view) {
    Built built;
    built.owner.reset(view);
    built.view = view;
    return built;
}

Built ofController(os::ViewController* controller) {
    Built built;
    built.owner.reset(controller);
    built.view = controller->view();
    // Runs the appearance callbacks without a window, then forces the layout so that the snapshot
    // finds subviews in place.
    controller->beginAppearanceTransition(true, false);
    controller->endAppearanceTransition();
    controller->view()->layoutIfNeeded();
    return built;
}

os::View* canvas(double width, double height) {
    auto* root = new os::View(os::Rect(0, 0, width, height));
    root->setBackgroundColor(os::white());
    return root;
}

bool add(const QString& name, Factory make) {
    registry().push_back({name, std::move(make)});
    return true;
}

const std::vector<Entry>& entries() {
    auto& all = registry();
    // Registration order depends on static initialisation; sorting by name makes the output order
    // repeatable.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return all;
}

std::vector<Rendered> renderAll(const QString& folder, const QString& filter) {
    std::vector<Rendered> written;
    if (!QDir().mkpath(folder))
        return written;
    for (const Entry& entry : entries()) {
        if (!filter.isEmpty() && !entry.name.contains(filter))
            continue;
        Built built = entry.make();
        os::View* view = built.view;
        if (!view)
            continue;
        if (view->frame().isEmpty())
            view->setFrame(os::Screen::main().bounds());
        const QImage image = view->snapshot();
        QString fileName = entry.name;
        // A slash would point into a subfolder that mkpath() did not create: "label/plain" becomes
        // "label-plain.png".
        fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
        const QString path = QDir(folder).filePath(fileName + QStringLiteral(".png"));
        if (image.save(path, "PNG"))
            written.push_back({entry.name, path});
    }
    return written;
}

}  // namespace gallery
