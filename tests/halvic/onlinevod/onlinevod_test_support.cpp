/*
 * Copies what a reader source reports and drives that source on a thread whose clock moves by
 * explicit steps. Reports land in the sink under a mutex, so a test can read copies while the
 * source goes on. Calls into the source are wrapped in lambdas and run on that thread, which also
 * makes and deletes it. A source must exist before it is called, and should be destroyed before
 * the next one is made.
 */
#include "onlinevod_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "datapackage.h"
#include "onlineplayer.h"
#include "runtime_test_support.h"

namespace ovtest {

void RecordingReaderSink::OnInit(int nResult, uint8_t bHasAudio, uint8_t bHasVideo, uint32_t dwWidth,
                                 uint32_t dwHeight, uint32_t dwTotalTimeStamp, CReaderRecordLists* pDocs,
                                 uint32_t dwAudioCodec, uint32_t dwVideoCodec)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_inits.push_back({nResult, bHasAudio, bHasVideo, dwWidth, dwHeight, dwTotalTimeStamp, pDocs != nullptr,
                       dwAudioCodec, dwVideoCodec});
}

// The first call is list 1, and its packages all carry that number, so a test can tell which ones
// came together.
void RecordingReaderSink::OnPackage(CReaderPackageList& packages)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_lists;
    for (const CReaderPackage& p : packages) {
        Record r;
        r.time = p.m_dwTimeStamp;
        r.type = p.m_dwType;
        r.flag = p.m_wFlag;
        if (p.m_pData)
            r.payload = p.m_pData->FlattenPackage();
        if (p.m_pRecord) {
            r.hasRecord = true;
            r.recordType = p.m_pRecord->m_dwType;
            r.info = p.m_pRecord->m_strInfo;
        }
        r.list = m_lists;
        m_records.push_back(std::move(r));
    }
}

void RecordingReaderSink::OnStop(uint32_t dwTotalPlayedTimestamp)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stops.push_back(dwTotalPlayedTimestamp);
}

std::vector<InitReport> RecordingReaderSink::Inits() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_inits;
}

std::vector<Record> RecordingReaderSink::Records() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_records;
}

std::vector<uint32_t> RecordingReaderSink::Stops() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stops;
}

size_t RecordingReaderSink::Lists() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_lists;
}

// Drops the records alone: inits, stops and the list counter run on, so tests compare those with
// counts taken earlier.
void RecordingReaderSink::ClearRecords()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_records.clear();
}

std::vector<Record> Frames(const std::vector<Record>& records)
{
    std::vector<Record> frames;
    for (const Record& r : records) {
        // AVC configurations and data items match neither this test nor the audio one, so they
        // fall out.
        const bool video = r.type == CReaderPackage::KIND_KEY_FRAME || r.type == CReaderPackage::KIND_INTER_FRAME;
        // The AVC end of sequence is a key frame without a picture: no packet for ffprobe.
        if (r.type == CReaderPackage::KIND_KEY_FRAME && r.payload.size() <= 3)
            continue;
        if (video || r.type == CReaderPackage::KIND_AUDIO)
            frames.push_back(r);
    }
    return frames;
}

SourceRun::~SourceRun()
{
    // Deletion runs on m_thread, so it has to come before Finish.
    Destroy();
    m_thread.Finish();
}

void SourceRun::Destroy()
{
    m_thread.Run([&] {
        // Deleting null does nothing, so Destroy may be called before the first Create or twice in
        // a row.
        delete source;
        source = nullptr;
        return 0;
    });
}

bool SourceRun::Create(const std::string& inXmlUrl, const std::string& inFolder, const std::string& inConfID,
                       bool inXmlSaved, const std::function<void(IDFlvReader&)>& inThen)
{
    m_folder = inFolder;
    m_thread.Run([&] {
        source = CreateOnlineVodPlayer(&sink, inXmlUrl, inFolder, 0, 1, inConfID, inXmlSaved);
        if (source && inThen)
            inThen(*source);
        return 0;
    });
    return source != nullptr;
}

// Dereferences source unchecked: Create must have succeeded and Destroy must not have run since.
int SourceRun::Call(const std::function<int(IDFlvReader&)>& inFn)
{
    return m_thread.Run([&] { return inFn(*source); });
}

bool SourceRun::AdvanceUntil(const std::function<bool()>& inDone, int64_t inStepMs, int inMaxSteps)
{
    // The condition is tested before each step, so one that already holds moves no time. The
    // defaults allow 20000 steps of 50 ms, 1000 s of clock.
    for (int i = 0; i < inMaxSteps; ++i) {
        if (inDone())
            return true;
        m_thread.Advance(inStepMs);
    }
    return inDone();
}

bool SourceRun::Fetching()
{
    return m_thread.Run([&] {
        // The cast gives null for no source or one of another class, and both count as not
        // fetching.
        const auto* player = dynamic_cast<COnlineVodPlayer*>(source);
        return player && player->IsFetching() ? 1 : 0;
    }) != 0;
}

uintmax_t SourceRun::CachedBytes() const
{
    uintmax_t total = 0;
    std::error_code error;
    // The error_code overloads keep the walk from throwing while files change under it; a folder
    // that does not exist gives 0.
    for (auto it = std::filesystem::recursive_directory_iterator(m_folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error))
            total += it->file_size(error);
    }
    return total;
}

bool SourceRun::PlayUntil(const std::function<bool()>& inDone, int64_t inStepMs, int inMaxSteps)
{
    // The bound of one wait for a transfer to make progress.
    constexpr int kTransferProgressMs = 20000;
    for (int i = 0; i < inMaxSteps; ++i) {
        if (inDone())
            return true;
        if (Fetching()) {
            // Taken before the wait, which runs in real time with the clock standing still.
            const uintmax_t had = CachedBytes();
            // A transfer that stalls ends the run: the condition then tells.
            if (!hvtest::WaitUntil([&] { return inDone() || !Fetching() || CachedBytes() != had; },
                                   kTransferProgressMs))
                return inDone();
        }
        m_thread.Advance(inStepMs);
    }
    return inDone();
}

hvtest::Lecture MakeLecture(int inVersion, bool inModules)
{
    hvtest::LectureOptions options;
    options.version = inVersion;
    options.modules = inModules;
    std::string error;
    hvtest::Lecture lecture = hvtest::MakeLecture(options, &error);
    // ADD_FAILURE does not end the test, so callers check xmlPath themselves.
    if (lecture.xmlPath.empty())
        ADD_FAILURE() << "the lecture was not made: " << error;
    return lecture;
}

}  // namespace ovtest
