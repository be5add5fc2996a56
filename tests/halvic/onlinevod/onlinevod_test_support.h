// What the online FLV source tests share: a sink that keeps everything the
// source reports (across threads, payloads flattened), and the source run on
// a core thread whose clock the test moves.
#ifndef TESTS_HALVIC_ONLINEVOD_ONLINEVOD_TEST_SUPPORT_H
#define TESTS_HALVIC_ONLINEVOD_ONLINEVOD_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "demo/halvic/LectureFixtures.h"
#include "dflvreader.h"
#include "vod_test_support.h"

namespace ovtest {

struct InitReport {
    int result = 0;
    uint8_t audio = 0;
    uint8_t video = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t duration = 0;
    bool docs = false;
    uint32_t audioCodec = 0;
    uint32_t videoCodec = 0;
};

// One reader record as delivered.
struct Record {
    uint32_t time = 0;
    uint32_t type = 0;
    uint16_t flag = 0;
    std::string payload;     // unread bytes of the payload
    bool hasRecord = false;  // a data item
    uint32_t recordType = 0;
    std::string info;
    size_t list = 0;         // the OnPackage call it came in
};

class RecordingReaderSink : public IDFlvReaderSink {
public:
    void OnInit(int nResult, uint8_t bHasAudio, uint8_t bHasVideo, uint32_t dwWidth, uint32_t dwHeight,
                uint32_t dwTotalTimeStamp, CReaderRecordLists* pDocs, uint32_t dwAudioCodec,
                uint32_t dwVideoCodec) override;
    void OnPackage(CReaderPackageList& packages) override;
    void OnStop(uint32_t dwTotalPlayedTimestamp) override;
    int OnDocIndex(CDocPageTimestampIndex*, uint32_t) override { return 0; }
    uint32_t OnGetAudioQueueLen() override { return 0; }

    std::vector<InitReport> Inits() const;
    std::vector<Record> Records() const;
    std::vector<uint32_t> Stops() const;
    size_t Lists() const;
    void ClearRecords();

private:
    mutable std::mutex m_mutex;
    std::vector<InitReport> m_inits;
    std::vector<Record> m_records;
    std::vector<uint32_t> m_stops;
    size_t m_lists = 0;
};

// Media records only: audio and video frames, AVC configurations left out.
std::vector<Record> Frames(const std::vector<Record>& records);

// The source under test on its own core thread.
class SourceRun {
public:
    SourceRun() = default;
    ~SourceRun();
    SourceRun(const SourceRun&) = delete;
    SourceRun& operator=(const SourceRun&) = delete;

    // CreateOnlineVodPlayer on the thread; false when it returned none.
    // inThen runs on the source in the same turn of the thread (no report
    // can come in between).
    bool Create(const std::string& inXmlUrl, const std::string& inFolder, const std::string& inConfID = "",
                bool inXmlSaved = false, const std::function<void(IDFlvReader&)>& inThen = nullptr);
    // Any source, made on the thread by the factory with the sink; false for none.
    bool CreateWith(const std::function<IDFlvReader*(IDFlvReaderSink*)>& inMake);
    int Call(const std::function<int(IDFlvReader&)>& inFn);
    // Moves the clock by inStepMs until the condition holds (bounded).
    bool AdvanceUntil(const std::function<bool()>& inDone, int64_t inStepMs = 50, int inMaxSteps = 20000);
    // Moves the clock in steps until the condition holds (bounded); while a
    // transfer is under way a step waits until more of it is in (or it
    // ended), so playing never runs ahead of the bytes that arrive; one that
    // stalls for 20 s ends the run.
    bool PlayUntil(const std::function<bool()>& inDone, int64_t inStepMs = 50, int inMaxSteps = 20000);
    void Advance(int64_t inMs) { m_thread.Advance(inMs); }
    void Destroy();

    RecordingReaderSink sink;
    IDFlvReader* source = nullptr;

private:
    bool Fetching();
    // Bytes in the cache folder: what the transfers have written so far.
    uintmax_t CachedBytes() const;

    hvtest::VodThread m_thread;
    std::string m_folder;
};

// A lecture of the shared fixtures; empty xmlPath on failure.
hvtest::Lecture MakeLecture(int inVersion, bool inModules = true);

}  // namespace ovtest

#endif
