// The signalling live players' module XML as a hostile server could send it:
// any elements to the dispatcher of either channel, page downloads and the
// annotation file ending with any result and body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "livexmlmodules.h"
#include "room_recording_sink.h"

namespace {

class FuzzXmlPlayer : public ILiveXmlPlayer {
public:
    FuzzXmlPlayer(IRtmpPlayerSink* inSink, bool inLeft) : m_sink(inSink), m_left(inLeft) {}
    const char* EmsLogName() const override { return "CHttpPlayer"; }
    IRtmpPlayerSink* EmsSink() const override { return m_sink; }
    uint64_t EmsOwnUserId() const override { return 7; }
    UserStatusRecord& EmsUserStatus() override { return m_status; }
    void OnEmsFetchPage(uint32_t, uint32_t) override {}
    void OnEmsEjected() override {}
    void OnEmsMuteChat(bool, uint32_t) override {}
    void OnEmsWebAudio(EmsWebAudio, uint32_t) override {}
    void OnEmsRollCall(const std::string&, uint32_t, uint32_t) override {}
    void OnXmlJoinResult(const LiveJoinResult&) override {}
    void OnXmlRecordFiles(const LiveRecordFiles&) override {}
    void OnXmlClose() override {}
    bool XmlHasLeft() const override { return m_left; }
    bool StartPageDownload(const std::string&) override { return true; }
    void StartAnnotationDownload() override { ++m_annotationFetches; }

    int m_annotationFetches = 0;

private:
    IRtmpPlayerSink* m_sink;
    bool m_left;
    UserStatusRecord m_status;
};

// Pages land in one folder of the run, removed with it.
struct RunFolder {
    RunFolder()
    {
        std::string path = (std::filesystem::temp_directory_path() / "fuzz-live-xml-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        folder = path + "/";
    }
    ~RunFolder() { std::filesystem::remove_all(folder); }
    std::string folder;
};

const std::string& DataFolder()
{
    static const RunFolder run;
    return run.folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the channel, the leave flag and how the
    // downloads end; the rest is the text, whose second half is also the
    // downloaded body.
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    hvtest::RoomRecordingSink sink;
    FuzzXmlPlayer player(&sink, (mode & 0x02) != 0);
    CLiveXmlModules modules(player, (mode & 0x01) ? LiveXmlDialect::kHls : LiveXmlDialect::kHttp);
    modules.SetDataFolder(DataFolder());
    modules.SetRecordBaseUrl("http://127.0.0.1/rec/");
    modules.ArmAnnotationDownload();
    modules.HandleXmlText(text, (mode & 0x04) ? kNoXmlTimeStamp : mode);
    const std::string body = text.substr(text.size() / 2);
    for (int i = 0; i < 4 && modules.PageDownloadRunning(); ++i)
        modules.OnPageDownloadEnd((mode & 0x08) ? 404 : 0, body);
    // The same elements again reach the history and the current page.
    modules.HandleXmlText(text, mode);
    if (player.m_annotationFetches > 0)
        modules.OnAnnotationFileEnd((mode & 0x10) ? 500 : 0, text);
    return 0;
}
