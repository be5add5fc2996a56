// demo-school [--port N] [--fixtures DIR] [--server-version V] [--hls DIR]
//             [--lumbrix-port N] [--lumbrix-settings FILE] [--halvic-domain HOST:PORT]:
// serves the demo school on 127.0.0.1, its IM service and the Lumbrix
// provider beside it (with its recorded demo class and the demo live
// class's stream) until interrupted; the provider's app settings go to
// the settings file.
#include "demo/ImSocketServer.h"
#include "demo/LumbrixProvider.h"
#include "demo/SchoolServer.h"
#include "demo/SchoolServices.h"
#include "demo/live/RoomStream.h"
#include "demo/live/RtmpLiveSource.h"

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <string>
#include <thread>

namespace {

void usage() {
    std::fprintf(stderr, "usage: demo-school [--port N] [--fixtures DIR] [--server-version V] [--hls DIR]"
                         " [--lumbrix-port N] [--lumbrix-settings FILE] [--halvic-domain HOST:PORT]\n");
}

bool parsePort(const char* text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 65535)
        return false;
    port = int(value);
    return true;
}

// The settings hold the path of the provider's CA: private to the user.
bool writeSettings(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// The provider's live classes whose stream the demo school runs.
constexpr const char* kLumbrixLiveClasses[] = {"demo-live", "lbdemo-live"};

// The stream's address, or "" after saying why it did not start.
std::string startLumbrixLiveStream(demo::LumbrixProvider& lumbrix, const char* name) {
    const std::string live = lumbrix.startLiveStream(name);
    if (live.empty())
        std::fprintf(stderr, "demo-school: the Lumbrix live stream %s did not start: %s\n", name,
                     lumbrix.lastError().c_str());
    return live;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 18080;
    std::string fixtures = demo::SchoolServer::defaultFixturesDir();
    std::string serverVersion;
    // The HLS lessons the build made (demo-hls-lessons).
    std::string hls = DEMO_HLS_DIR;
    int lumbrixPort = 18443;
    std::string lumbrixSettings;
    std::string halvicDomain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--lumbrix-port") && i + 1 < argc) {
            if (!parsePort(argv[++i], arg == "--port" ? port : lumbrixPort)) {
                usage();
                return 2;
            }
        } else if (arg == "--lumbrix-settings" && i + 1 < argc) {
            lumbrixSettings = argv[++i];
        } else if (arg == "--halvic-domain" && i + 1 < argc) {
            halvicDomain = argv[++i];
        } else if (arg == "--fixtures" && i + 1 < argc) {
            fixtures = argv[++i];
        } else if (arg == "--server-version" && i + 1 < argc && argv[i + 1][0] != '\0') {
            serverVersion = argv[++i];
        } else if (arg == "--hls" && i + 1 < argc) {
            hls = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    // Wait for the stop signals on a thread of their own instead of in a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The accounts outlive the server: its services answer on its threads.
    demo::Accounts accounts;
    demo::SchoolServer server(fixtures);
    server.setServerVersion(serverVersion);
    server.setHlsFolder(hls);
    server.setHalvicDomain(halvicDomain);
    demo::SchoolServices services(server, accounts);
    services.setImMediaFolder(DEMO_IM_DIR);
    services.installAll();
    const std::shared_ptr<demo::ImService> im = services.im;
    const std::shared_ptr<demo::LiveService> live = services.live;
    std::mutex printing;
    server.setObserver([&printing](const demo::RecordedRequest& r, int status) {
        std::lock_guard lock(printing);
        // Method, path and status only: headers and bodies may hold tokens.
        std::printf("%s %s -> %s\n", r.method.c_str(), r.path.c_str(),
                    status ? std::to_string(status).c_str() : "dropped");
        std::fflush(stdout);
    });
    if (server.start(port) < 0) {
        std::fprintf(stderr, "demo-school: %s\n", server.lastError().c_str());
        return 1;
    }
    {
        std::lock_guard lock(printing);
        std::printf("Demo school at %s\n", server.baseUrl().c_str());
        std::fflush(stdout);
    }
    // The IM service runs its own thread; the application object carries
    // Qt's event machinery for it.
    QCoreApplication application(argc, argv);
    demo::ImSocketServer imSocket;
    QString imError;
    const std::string base = server.baseUrl().substr(0, server.baseUrl().size() - 1);
    if (!imSocket.isListening() || !imSocket.startDemo(QString::fromStdString(base), demo::ImSocketServer::defaultHistoryFile(), &imError)) {
        std::fprintf(stderr, "demo-school: the IM service did not start: %s\n", imError.toStdString().c_str());
        return 1;
    }
    const QString imAddress = imSocket.address(QStringLiteral("im"), QStringLiteral("token=demo"));
    im->setServers({{"demo", imAddress.toStdString()}});
    live->setImSocketAddress(QStringLiteral("ws://127.0.0.1:%1/live").arg(imSocket.port()).toStdString());
    // The running lesson's room plays the RTMP room stream (nginx's RTMP module fed by ffmpeg).
    std::unique_ptr<demo::RoomStream> roomStream;
    if (demo::RtmpLiveSource::Available()) {
        roomStream = std::make_unique<demo::RoomStream>();
        if (roomStream->Ok()) {
            live->setPlayUrl(roomStream->PlayUrl());
            std::lock_guard lock(printing);
            std::printf("Live room stream at %s\n", roomStream->StreamUrl().c_str());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "demo-school: the live room's stream did not start: %s\n", roomStream->Error().c_str());
        }
    }
    {
        std::lock_guard lock(printing);
        std::printf("IM service at %s\n", imAddress.toStdString().c_str());
        std::fflush(stdout);
    }
    demo::LumbrixProvider lumbrix;
    if (lumbrix.start(lumbrixPort) < 0 && (lumbrixPort == 0 || lumbrix.start(0) < 0)) {
        std::fprintf(stderr, "demo-school: the Lumbrix provider did not start: %s\n", lumbrix.lastError().c_str());
        return 1;
    }
    lumbrix.setMediaFolder(DEMO_LUMBRIX_DIR);
    if (!lumbrixSettings.empty() && !writeSettings(lumbrixSettings, lumbrix.appSettings())) {
        std::fprintf(stderr, "demo-school: cannot write %s\n", lumbrixSettings.c_str());
        return 1;
    }
    {
        std::lock_guard lock(printing);
        std::printf("Lumbrix provider at https://%s and https://%s\n", lumbrix.primaryHost().c_str(),
                    lumbrix.secondaryHost().c_str());
        std::fflush(stdout);
    }
    // The demo live classes play the provider's own live streams; they start
    // after the line the demo waits for, and play a moment later.
    for (const char* name : kLumbrixLiveClasses) {
        const std::string live = startLumbrixLiveStream(lumbrix, name);
        std::lock_guard lock(printing);
        if (!live.empty()) {
            std::printf("Lumbrix live stream at %s\n", live.c_str());
            std::fflush(stdout);
        }
    }
    std::thread stopper([&stopSignals, &application] {
        int received = 0;
        sigwait(&stopSignals, &received);
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    application.exec();
    stopper.join();
    lumbrix.stop();
    server.stop();
    return 0;
}
