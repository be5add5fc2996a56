// A host process for the kill-and-resume test: it downloads one lecture as
// the download service does (resume when the save file or its ".xml" is
// there), pumping the core's main thread like the host's heartbeat timer,
// and exits 0 once the lecture is complete (2 on failure).
//   halvic_vod_download_child <record XML URL> <save file>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "dflvdownload.h"
#include "heartbeat.h"
#include "threadmgr.h"

namespace {

bool Exists(const std::string& path)
{
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp)
        std::fclose(fp);
    return fp != nullptr;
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

private:
    std::string m_xml;
    std::string m_save;
    int m_last = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    const std::string url = argv[1];
    const std::string save = argv[2];
    const std::string folder = save.substr(0, save.rfind('/') + 1);
    const std::string xml = save + ".xml";
    if (!CThreadManager::Instance())
        return 70;
    const bool resume = Exists(save) || Exists(xml);
    ChildSink sink(xml, save);
    if (DownloadFlv(url, xml, folder, resume, &sink, 2, std::string()) != 0)
        return 71;
    // The host's heartbeat timer.
    while (sink.Last() != 100 && sink.Last() != 255) {
        OPHeartBeat();
        usleep(2000);
    }
    for (int i = 0; i < 5; ++i)
        OPHeartBeat();
    return sink.Last() == 100 ? 0 : 2;
}
