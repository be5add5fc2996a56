// One disk cache operation in a process of its own, so that a test can run
// it on a file system it mounted in a mount namespace of its own.
//
//   disk_cache_child <folder> set <key> <text>   prints "stored" or "failed: <error>"
//   disk_cache_child <folder> get <key>          prints "value: <text>" or "absent"
//
// Exits 0 when it printed, 2 on bad arguments.
#include "os/store/DiskCache.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    os::store::DiskCache cache(args[1]);
    QString said;
    if (args[2] == QLatin1String("set") && args.size() == 5) {
        const std::optional<os::Error> error = cache.setObject(args[4], args[3]);
        said = error ? QStringLiteral("failed: ") + error->localizedDescription() : QStringLiteral("stored");
    } else if (args[2] == QLatin1String("get") && args.size() == 4) {
        const QVariant value = cache.object(args[3]);
        said = value.isValid() ? QStringLiteral("value: ") + value.toString() : QStringLiteral("absent");
    } else {
        return 2;
    }
    std::fprintf(stdout, "%s\n", qPrintable(said));
    return 0;
}
