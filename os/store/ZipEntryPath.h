#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Lexical checks of archive entry paths, before anything touches the disk.
namespace os::store::zippath {

// The components of entry `name` below the target folder ("." and empty
// components dropped); nullopt when the name is absolute or has a ".."
// component. An empty list names the target folder itself.
std::optional<QStringList> safeComponents(const QString& name);

// Whether a link at `linkPath` (components below the target) with the
// target text `target` leads to a place inside the target folder without
// ever stepping above it. Absolute targets never do.
bool linkStaysInside(const QStringList& linkPath, const QString& target);

}  // namespace os::store::zippath
