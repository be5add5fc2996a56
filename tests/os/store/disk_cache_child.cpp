// One disk cache operation in a process of its own, so that a test can run
// it on a file system it mounted in a mount namespace of its own.
//
//   disk_cache_child <folder> set <key> <text>   prints "stored" or "failed: <error>"
//   disk_cache_child <folder> get <key>          prints "value: <text>" or "absent"
//   disk_cache_child <folder> queue <key> <count>
//       queues the write of <count> lesson records under <key>, whose
//       completion queues "written" under "<key>.after", prints "queued" and
//       returns from main at once, the writes still queued
//
// Exits 0 when it printed, 2 on bad arguments.
#include "os/foundation/KeyedArchiver.h"
#include "os/store/DiskCache.h"
#include "tests/os/store/DiskCacheLesson.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QVariantList>

#include <cstdio>
#include <memory>

namespace {

QVariantList lessons(int count) {
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        auto lesson = std::make_shared<DiskCacheLesson>();
        lesson->title = QStringLiteral("lesson %1").arg(i);
        lesson->minutes = i;
        list.append(QVariant::fromValue(os::ArchivablePtr(lesson)));
    }
    return list;
}

}  // namespace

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
    } else if (args[2] == QLatin1String("queue") && args.size() == 5) {
        os::KeyedArchiver::registerClass(QStringLiteral("DiskCacheTestLesson"), [] { return std::make_shared<DiskCacheLesson>(); });
        const QString key = args[3];
        cache.setObject(lessons(args[4].toInt()), key, [folder = args[1], key] {
            // Work that queued work queues: on another store of the same folder.
            auto again = std::make_shared<os::store::DiskCache>(folder);
            again->setObject(QStringLiteral("written"), key + QStringLiteral(".after"), [again] {});
        });
        said = QStringLiteral("queued");
    } else if (args[2] == QLatin1String("get") && args.size() == 4) {
        const QVariant value = cache.object(args[3]);
        said = value.isValid() ? QStringLiteral("value: ") + value.toString() : QStringLiteral("absent");
    } else {
        return 2;
    }
    std::fprintf(stdout, "%s\n", qPrintable(said));
    return 0;
}
