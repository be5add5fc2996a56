// A download run as the app makes it after a launch: queues the stored
// waiting lessons of the logged-in user and caches them. The kill test
// kills it in the middle and runs it again.
//
//   download_kill_child <data root> <mobile API base> <user id> <user token> <media server port>
//
// Prints "queued <n>" once the lessons are queued, "finished <id>" for each
// cached lesson and "failed <id>: <error>" for each failed one; when the
// queue rests, "status <id> <status>" for every queued lesson, and exits 0
// when every lesson was cached, 1 when one failed (2: bad arguments).
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    os::paths::setDataRoot(args[1]);
    os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, args[5].toInt());
    TLConfig* config = TLConfig::sharedConfig();
    config->setApiBaseURLString(args[2]);
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = args[3];
    config->setUserData(user);
    config->setUserToken(args[4]);

    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    QList<std::shared_ptr<TLDownLessonsData>> waiting;
    int failures = 0;
    int finished = 0;
    int listsWritten = 0;
    // Ends once the queue rests and every finished lesson's lists are written.
    const auto endWhenDone = [&] {
        if (tasks->downloadingVideo() || listsWritten < finished)
            return;
        for (const auto& lesson : waiting) say(QStringLiteral("status %1 %2").arg(lesson->Id).arg(lesson->downloadStatus));
        app.exit(failures ? 1 : 0);
    };
    const auto watch = [&](const std::shared_ptr<TLDownLessonsData>& lesson) {
        const auto manager = tasks->creatDownloadTaskWith(lesson);
        manager->changeStatus = [&](quint64 status, const std::shared_ptr<TLDownLessonsData>& record) {
            if (status == TLDownloadTasks::Finished) {
                say(QStringLiteral("finished ") + record->Id);
                ++finished;
            }
            if (status == TLDownloadTasks::Failed) {
                const auto failed = tasks->taskDictionary().value(record->Id);
                say(QStringLiteral("failed %1: %2")
                        .arg(record->Id, failed && failed->error() ? failed->error()->localizedDescription() : QString()));
                ++failures;
                // Once the queue moved on (this call comes before it).
                QMetaObject::invokeMethod(&app, [&] { endWhenDone(); }, Qt::QueuedConnection);
            }
        };
    };
    // A finished lesson's lists are written when "downloadOK" comes.
    os::NotificationCenter::defaultCenter().addObserver(TLDownloadTasks::kDownloadOKNotification,
                                                        [&](const os::Notification&) {
                                                            ++listsWritten;
                                                            // Once the queue moved on (this comes before it).
                                                            QMetaObject::invokeMethod(
                                                                &app, [&] { endWhenDone(); }, Qt::QueuedConnection);
                                                        });
    // As the app does at launch, before anything reads the lists.
    TLDownloadCacheLists::current().restoreFinishedLessons([](std::optional<os::Error> error) {
        if (error)
            say(QStringLiteral("restore failed: ") + error->localizedDescription());
    });
    // Readers skip each list's course record.
    TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists lists) {
        for (const auto& list : lists.downloading) {
            for (qsizetype i = 1; i < list.size(); ++i) {
                if (auto lesson = std::dynamic_pointer_cast<TLDownLessonsData>(list.at(i)))
                    waiting.append(lesson);
            }
        }
        say(QStringLiteral("queued %1").arg(waiting.size()));
        if (waiting.isEmpty()) {
            app.exit(0);
            return;
        }
        for (const auto& lesson : waiting) watch(lesson);
        tasks->downloadVideoWithArray(waiting);
    });
    return app.exec();
}
