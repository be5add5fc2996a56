#include "os/module/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace os::modules {
namespace {

// Modules are asked for from any thread (a recording's length is read on its
// queue): the folders and the loaded modules are kept under one lock.
std::recursive_mutex& loaderLock() {
    static std::recursive_mutex lock;
    return lock;
}

QStringList& overriddenFolders() {
    static QStringList folders;
    return folders;
}

// The program's own folder, read from the kernel: it is known before any
// application object exists.
QString programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return QFileInfo(QString::fromLocal8Bit(path, int(length))).absolutePath();
}

// Modules stay loaded for the life of the process (by path): their classes'
// code and meta-objects must outlive every object made from them.
QHash<QString, void*>& loadedModules() {
    static QHash<QString, void*> handles;
    return handles;
}

Error moduleError(int code, const QString& fileName, const QString& message) {
    return Error(kModuleErrorDomain, code,
                 {{kLocalizedDescriptionKey, message}, {kModuleNameKey, fileName}});
}

std::variant<void*, Error> openModule(const QString& fileName) {
    const QStringList folders = searchFolders();
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo(path).isFile())
            continue;
        if (void* handle = loadedModules().value(path))
            return handle;
        // Everything now: a missing symbol is an error here, not a crash later.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return moduleError(ModuleErrorLoadFailed, fileName,
                               QStringLiteral("The module %1 cannot be loaded: %2")
                                   .arg(path, QString::fromLocal8Bit(::dlerror())));
        loadedModules().insert(path, handle);
        return handle;
    }
    return moduleError(ModuleErrorNotFound, fileName,
                       QStringLiteral("The module %1 is not installed (looked in %2)")
                           .arg(fileName, folders.join(QStringLiteral(", "))));
}

}  // namespace

QStringList searchFolders() {
    std::lock_guard lock(loaderLock());
    if (!overriddenFolders().isEmpty())
        return overriddenFolders();
    QStringList folders;
    if (const QString program = programFolder(); !program.isEmpty())
        folders.append(program);
#ifdef TL_BUILD_MODULE_DIR
    if (!folders.contains(QStringLiteral(TL_BUILD_MODULE_DIR)))
        folders.append(QStringLiteral(TL_BUILD_MODULE_DIR));
#endif
    return folders;
}

void setSearchFolders(const QStringList& folders) {
    std::lock_guard lock(loaderLock());
    overriddenFolders() = folders;
}

std::variant<void*, Error> entryPoint(const QString& fileName, const char* entry) {
    std::lock_guard lock(loaderLock());
    std::variant<void*, Error> module = openModule(fileName);
    if (const Error* error = std::get_if<Error>(&module))
        return *error;
    ::dlerror();
    void* address = ::dlsym(std::get<void*>(module), entry);
    if (!address)
        return moduleError(ModuleErrorEntryMissing, fileName,
                           QStringLiteral("The module %1 has no entry point %2")
                               .arg(fileName, QString::fromLatin1(entry)));
    return address;
}

}  // namespace os::modules
