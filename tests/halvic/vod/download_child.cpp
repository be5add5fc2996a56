// A host process for the kill-and-resume test: it downloads one lecture as
// the download service does (resume when the save file or its ".xml" is
// there), pumping the core's main thread like the host's heartbeat timer,
// and exits 0 once the lecture is complete (2 on failure).
//   halvic_vod_download_child <record XML URL> <save file> [<step> <file> <bytes>]
// With a hold point it stops itself where the test kills it, so the kill
// never lands before the point nor after the end: it pumps the main thread
// until <step> is reached, then pumps no more (the transfers in flight go on,
// but nothing is counted done) until <file> in the save folder has <bytes>
// bytes ("-" 0: at once), writes "held" on standard output and stops.
//   start      no pass of the main thread at all
//   listed     the record XML was read and its files started
//   data-done  a data file completed in this run and the next one started
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "dflvdownload.h"
#include "heartbeat.h"
#include "recorddownload.h"
#include "threadmgr.h"

namespace {

// The host's heartbeat period.
constexpr int kPassMs = 2;

int64_t FileSize(const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return -1;
    std::fseek(fp, 0, SEEK_END);
    const long size = std::ftell(fp);
    std::fclose(fp);
    return size;
}

class ChildSink : public IDFlvDownloadSink {
public:
    ChildSink(std::string xml, std::string save) : m_xml(std::move(xml)), m_save(std::move(save)) {}
    void OnDownloadProcess(uint32_t dwPercent, int64_t) override
    {
        m_last = static_cast<int>(dwPercent);
        if (dwPercent == 100) {
            std::rename(m_xml.c_str(), m_save.c_str());
            StopDownloadFlv();
        }
    }
    int Last() const { return m_last; }
    bool Ended() const { return m_last == 100 || m_last == 255; }

private:
    std::string m_xml;
    std::string m_save;
    int m_last = -1;
};

// Data files still listed (completed ones leave the list).
size_t ListedDataFiles(const CRemotePlayback& remote)
{
    size_t count = 0;
    for (const std::string& name : remote.GetRemainingList())
        count += CRemotePlayback::IsMediaName(name) ? 0 : 1;
    return count;
}

// The main-thread state that ends the pumping, as the step names it; null
// for an unknown name.
std::function<bool()> StepReached(const std::string& step)
{
    if (step == "start")
        return [] { return true; };
    if (step == "listed")
        return [] {
            CRecordDownload* download = GetCurrentRecordDownload();
            const int state = download ? download->GetRemote()->GetState() : CRemotePlayback::STATE_FAILED;
            return state == CRemotePlayback::STATE_MEDIA || state == CRemotePlayback::STATE_NO_MEDIA_LEFT;
        };
    if (step == "data-done") {
        CRecordDownload* download = GetCurrentRecordDownload();
        if (!download)
            return nullptr;
        const size_t atStart = ListedDataFiles(*download->GetRemote());
        return [atStart] {
            CRecordDownload* current = GetCurrentRecordDownload();
            if (!current)
                return false;
            const CRemotePlayback& remote = *current->GetRemote();
            const size_t listed = ListedDataFiles(remote);
            // The one listed beyond the queue is the one in flight.
            return listed < atStart && listed > remote.GetDataQueue().size();
        };
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 6)
        return 64;
    const std::string url = argv[1];
    const std::string save = argv[2];
    const std::string folder = save.substr(0, save.rfind('/') + 1);
    const std::string xml = save + ".xml";
    if (!CThreadManager::Instance())
        return 70;
    const bool resume = FileSize(save) >= 0 || FileSize(xml) >= 0;
    ChildSink sink(xml, save);
    if (DownloadFlv(url, xml, folder, resume, &sink, 2, std::string()) != 0)
        return 71;

    if (argc == 6) {
        const std::function<bool()> reached = StepReached(argv[3]);
        const std::string file = argv[4] == std::string("-") ? std::string() : folder + argv[4];
        const int64_t bytes = std::stoll(argv[5]);
        if (!reached)
            return 64;
        while (!reached()) {
            OPHeartBeat();
            // The point lies before the end: ending first is a failure to hold.
            if (sink.Ended())
                return 3;
            poll(nullptr, 0, kPassMs);
        }
        while (!file.empty() && FileSize(file) < bytes)
            poll(nullptr, 0, kPassMs);
        std::fputs("held\n", stdout);
        std::fflush(stdout);
        // Every thread stops: the folder stays as it is until the kill.
        raise(SIGSTOP);
        return 3;
    }

    // The host's heartbeat timer.
    while (!sink.Ended()) {
        OPHeartBeat();
        poll(nullptr, 0, kPassMs);
    }
    for (int i = 0; i < 5; ++i)
        OPHeartBeat();
    return sink.Last() == 100 ? 0 : 2;
}
