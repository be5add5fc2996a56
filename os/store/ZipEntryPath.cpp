/*
 * Judges archive names and link targets purely as text, by splitting them at "/" and walking the
 * components. An entry name is refused for any "..", while a link target may use it as long as the
 * walk never climbs above the extraction root.
 */
#include "os/store/ZipEntryPath.h"

namespace os::store::zippath {

std::optional<QStringList> safeComponents(const QString& name) {
    if (name.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList components;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        components.append(part);
    }
    return components;
}

bool linkStaysInside(const QStringList& linkPath, const QString& target) {
    if (linkPath.isEmpty() || target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // The link resolves relative to the folder holding it.
    QStringList at = linkPath.mid(0, linkPath.size() - 1);
    // For a link at a/b/link, "../c" walks from a/b to a to a/c and passes, while "../../../c"
    // finds the list empty at its third "..".
    for (const QString& part : target.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (at.isEmpty())
                return false;
            at.removeLast();
            continue;
        }
        at.append(part);
    }
    return true;
}

}  // namespace os::store::zippath
