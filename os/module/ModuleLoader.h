#pragma once

#include "os/foundation/Error.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace os {

// Errors of loading a module.
inline const QString kModuleErrorDomain = QStringLiteral("ModuleErrorDomain");
enum ModuleErrorCode {
    ModuleErrorNotFound = 1,      // no file of that name in any module folder
    ModuleErrorLoadFailed = 2,    // the file is there but the loader refused it (a library missing, a symbol)
    ModuleErrorEntryMissing = 3,  // the file loaded but does not have the entry point asked for
};
// The user-info key of the module's file name (QString).
inline const QString kModuleNameKey = QStringLiteral("ModuleName");

// A module: a shared library of this project that carries a heavy platform
// part (the libmpv player, the web engine), opened only when a screen first
// needs it, so that the program's start loads none of its libraries.
//
// A module is looked for beside the program first (where it is installed),
// then in the build tree's module folder. Modules resolve the platform
// layer's symbols against the program, which exports them.
namespace modules {

// The folders searched, in order.
QStringList searchFolders();
// Replaces the folders searched (empty: back to the default ones); for tests.
void setSearchFolders(const QStringList& folders);

// The address of `entry` (a function with C linkage) in the module file
// `fileName` ("libtl_media_mpv.so"), loaded on the first call and kept
// loaded; or why it cannot be had. Any thread.
std::variant<void*, Error> entryPoint(const QString& fileName, const char* entry);

}  // namespace modules
}  // namespace os
