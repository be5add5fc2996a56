#include "Helpers/DownloadManager/TLDownloadTasks.h"

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/LocalFileServer.h"

#include <QDir>

namespace {
std::unique_ptr<TLDownloadTasks>& sharedSlot() {
    static std::unique_ptr<TLDownloadTasks> tasks;
    return tasks;
}
}  // namespace

TLDownloadTasks* TLDownloadTasks::shareTasks() {
    if (!sharedSlot())
        sharedSlot().reset(new TLDownloadTasks);
    return sharedSlot().get();
}

void TLDownloadTasks::resetDownloadTasks() { sharedSlot().reset(); }

// A queue that goes away takes its server with it: nothing else could stop it.
TLDownloadTasks::~TLDownloadTasks() = default;

std::optional<os::Error> TLDownloadTasks::startHttpServer() {
    stopHttpServer();
    auto server = std::make_unique<os::net::LocalFileServer>();
    server->mountFolder(QStringLiteral("/"), QDir(os::paths::documentsDir()).filePath(QStringLiteral("Downloads")),
                        std::chrono::seconds(0));
    if (std::optional<os::Error> error = server->start(mediaServerPort()))
        return error;
    m_httpServer = std::move(server);
    return std::nullopt;
}

void TLDownloadTasks::stopHttpServer() {
    if (m_httpServer)
        m_httpServer->stop();
    m_httpServer.reset();
}

int TLDownloadTasks::mediaServerPort() {
    bool ok = false;
    const int port = os::UserDefaults::standard().value(kMediaServerPortKey).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : kDefaultMediaServerPort;
}

bool TLDownloadTasks::stopAllDownload() {
    const std::shared_ptr<TLDownloadManager> current =
        m_downloadingVideo ? m_taskDictionary.value(m_downloadingVideo->Id) : nullptr;
    if (!current || !current->isDownloading())
        return false;
    m_downloadingVideo.reset();
    current->stopDownloadVideo();
    const QList<std::shared_ptr<TLDownLessonsData>> queued = m_downloadingArray;
    for (const auto& lesson : queued) {
        if (const auto manager = m_taskDictionary.value(lesson->Id))
            manager->setStatus(4);
    }
    return true;
}

void TLDownloadTasks::downloadVideoWithArray(const QList<std::shared_ptr<TLDownLessonsData>>& lessons) {
    m_downloadingArray.append(lessons);
    if (m_downloadingArray.isEmpty())
        return;
    for (const auto& lesson : lessons)
        creatDownloadTaskWith(lesson);
    if (!m_downloadingVideo) {
        const auto first = m_downloadingArray.first();
        creatDownloadTaskWith(first)->startDownloadVideo();
        m_downloadingVideo = first;
    }
}

std::shared_ptr<TLDownloadManager> TLDownloadTasks::creatDownloadTaskWith(
    const std::shared_ptr<TLDownLessonsData>& lesson) {
    std::shared_ptr<TLDownloadManager> manager = m_taskDictionary.value(lesson->Id);
    if (!manager) {
        manager = std::make_shared<TLDownloadManager>(lesson);
        m_taskDictionary.insert(lesson->Id, manager);
    }
    return manager;
}
