// halvic-provider [--service-port N] [--media-port N] [--rtmp-port N] [--site-port N] [--run-folder DIR]
//   (0 or none: a free port)
// Runs the demo's Halvic provider on 127.0.0.1 until SIGTERM or SIGINT and
// prints the addresses clients need. With --site-port it runs the site over
// TLS as well and prints its domain and CA file; --run-folder receives the
// app's settings ("settings.json") and the core's conf/setup.cfg.
// A signal that comes while it starts ends the start at its next step: it
// stops what it started and exits 0 without its addresses.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/halvic/HalvicProvider.h"

namespace {

bool ParsePort(const char* inText, uint16_t& outPort) {
    char* end = nullptr;
    const long value = std::strtol(inText, &end, 10);
    if (end == inText || *end != '\0' || value < 0 || value > 65535)
        return false;
    outPort = static_cast<uint16_t>(value);
    return true;
}

// Whether a stop signal came: it stays pending until the wait takes it.
bool StopSignalPending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1);
}

int Usage() {
    std::fprintf(stderr, "usage: halvic-provider [--service-port N] [--media-port N] [--rtmp-port N] [--site-port N] "
                         "[--run-folder DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    demo::HalvicProvider::Options options;
    std::string runFolder;
    options.liveClass = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--run-folder" && i + 1 < argc) {
            runFolder = argv[++i];
            continue;
        }
        options.site = options.site || arg == "--site-port";
        uint16_t* port = arg == "--service-port" ? &options.servicePort
                         : arg == "--media-port" ? &options.mediaPort
                         : arg == "--rtmp-port"  ? &options.rtmpPort
                         : arg == "--site-port"  ? &options.sitePort
                                                 : nullptr;
        if (!port || i + 1 == argc || !ParsePort(argv[++i], *port))
            return Usage();
    }
    // Blocked before any thread starts, so that every thread leaves them to
    // the wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    options.site = options.site || !runFolder.empty();
    // A stop that comes while the peers start ends the start at its next step.
    options.stopRequested = StopSignalPending;
    demo::HalvicProvider provider;
    if (!provider.Start(options)) {
        if (StopSignalPending())
            return 0;
        std::fprintf(stderr, "halvic-provider: %s\n", provider.Error().c_str());
        return 1;
    }
    std::printf("service %s\nmedia http://127.0.0.1:%u/\nlecture %s\n", provider.ServiceUrl().c_str(),
                static_cast<unsigned>(provider.MediaPort()), provider.RecordXmlUrl().c_str());
    // The live class: the class id, and the core settings (conf/setup.cfg,
    // section general) that send a client to this provider's servers.
    // The classes over signalling: the HTTP class, and the HLS class with
    // its window.
    std::printf("live %s\nstream %s\nhttp %s %s\nhls %s %s\nsetup.cfg [general] RtmpPort=%u LiveHttpPort=%u\n",
                demo::HalvicProvider::kLiveClassId, provider.LiveStreamUrl().c_str(),
                demo::HalvicProvider::kHttpClassId, provider.SignallingUrl().c_str(),
                demo::HalvicProvider::kHlsClassId, provider.HlsUrl().c_str(),
                static_cast<unsigned>(provider.RtmpPort()), static_cast<unsigned>(provider.MediaPort()));
    if (options.site)
        std::printf("site %s\nca %s\n", provider.Site().Domain().c_str(), provider.Site().CaFile().c_str());
    if (!runFolder.empty() && !provider.Site().WriteRunFolder(runFolder, provider.RtmpPort(), provider.MediaPort())) {
        std::fprintf(stderr, "halvic-provider: cannot write %s\n", runFolder.c_str());
        provider.Stop();
        return 1;
    }
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    provider.Stop();
    return 0;
}
