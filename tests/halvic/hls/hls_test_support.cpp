/*
 * Records what an HLS source hands to its sink and drives that source against nginx or scripted
 * peers. The sink stores deliveries under a mutex and gives the test copies, so the two threads
 * share no live list. HlsRig serves the lecture, starts one clock thread, manual or real, and
 * creates the player there; later calls to the player go through OnThread. DocRig adds a record
 * XML to such a rig, and PeerSource runs a player without nginx. The helpers at the end build
 * answers, move the clock and filter packets.
 */
#include "hls_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "datapackage.h"
#include "timesource.h"

namespace hlstest {

void RecordingReaderSink::OnInit(int nResult, uint8_t, uint8_t bHasVideo, uint32_t, uint32_t, uint32_t,
                                 CReaderRecordLists*, uint32_t, uint32_t)
{
    {
        // The lock ends before the hook runs, because Start called from the hook may deliver
        // packages, and OnPackage takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_inits.push_back(nResult);
    }
    m_hasVideo = bHasVideo;
    if (m_onInit)
        m_onInit(nResult);
}

void RecordingReaderSink::OnPackage(CReaderPackageList& packages)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (packages.empty())
        ++m_emptyLists;
    for (const CReaderPackage& package : packages) {
        Delivered d;
        d.time = package.m_dwTimeStamp;
        d.type = package.m_dwType;
        d.tick = GetTickCount();
        // Packages of one call share a number, counted from 0. A call with an empty list uses up a
        // number too, as the counter moves after the loop.
        d.list = m_lists;
        if (package.m_pRecord) {
            d.dataKind = package.m_pRecord->m_dwType;
            d.info = package.m_pRecord->m_strInfo;
        }
        if (package.m_pData)
            d.payload = package.m_pData->FlattenPackage();
        m_records.push_back(std::move(d));
    }
    ++m_lists;
}

void RecordingReaderSink::OnStop(uint32_t dwTotalPlayedTimestamp)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stops.push_back(dwTotalPlayedTimestamp);
}

int RecordingReaderSink::OnDocIndex(CDocPageTimestampIndex*, uint32_t dwDocNum)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_docIndex = dwDocNum;
    return 0;
}

std::vector<int> RecordingReaderSink::Inits() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_inits;
}

std::vector<Delivered> RecordingReaderSink::Records() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_records;
}

std::vector<uint32_t> RecordingReaderSink::Stops() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stops;
}

size_t RecordingReaderSink::EmptyLists() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_emptyLists;
}

// List numbers start again at 0. The document count, the video flag, the audio queue length and
// the hook keep their values.
void RecordingReaderSink::Clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_inits.clear();
    m_records.clear();
    m_stops.clear();
    m_lists = 0;
    m_emptyLists = 0;
}

uint32_t RecordingReaderSink::DocIndexCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_docIndex;
}

HlsRig::HlsRig(const RigOptions& options) : m_options(options)
{
    std::string error;
    m_lecture = &hvtest::MakeHlsLecture(options.seconds, options.videoKbps, &error);
    if (m_lecture->folder.empty() || !m_server.Ok()) {
        ADD_FAILURE() << "fixture or server: " << error << m_server.Error();
        return;
    }
    std::vector<std::string> bases = options.leadingBases;
    // "/slow/" is a server's throttled view of its root.
    const auto serve = [this](hvtest::NginxPeer& server, const std::string& path, std::vector<std::string>& out) {
        const bool slow = path == "/slow/";
        hvtest::ServeHlsLecture(*m_lecture, server.Root() + (slow ? std::string("/") : path));
        out.push_back(server.Url(path));
    };
    for (const std::string& path : options.basePaths)
        serve(m_server, path, bases);
    if (options.secondServer) {
        m_second = std::make_unique<hvtest::NginxPeer>();
        for (const std::string& path : options.secondPaths)
            serve(*m_second, path, bases);
    }
    m_cache = m_server.Folder() + "/cache/";
    std::filesystem::create_directories(m_cache);
    if (options.manualClock)
        m_manual = std::make_unique<hvtest::VodThread>();
    else
        m_real = std::make_unique<hvtest::TaskThread>(true);
    m_bases = bases;
    Create();
    m_ok = true;
}

void HlsRig::Create()
{
    OnThread([this]() {
        m_player = new CHlsPlayer(&m_sink, m_bases, "record.xml", m_lecture->playlist, m_lecture->audioPlaylist,
                                  m_cache, m_options.bandwidth, m_options.audioOnly, m_options.recordId);
        return 0;
    });
}

void HlsRig::Destroy()
{
    // Makes a second call harmless: a test may call Finish, and the destructor calls it again.
    if (!m_player)
        return;
    Run([](CHlsPlayer& p) { return p.Stop(); });
    OnThread([this]() {
        delete m_player;
        m_player = nullptr;
        return 0;
    });
}

void HlsRig::Recreate()
{
    Destroy();
    // Done between the two steps, so that what the old source reports from Stop is not taken for
    // the new one's.
    m_sink.Clear();
    Create();
}

HlsRig::~HlsRig() { Finish(); }

void HlsRig::Finish()
{
    // The source goes first because its Stop and delete run on the clock thread, which is finished
    // next.
    Destroy();
    if (m_manual)
        m_manual->Finish();
    if (m_real)
        m_real->Finish();
    m_manual.reset();
    m_real.reset();
}

int HlsRig::OnThread(const std::function<int()>& fn)
{
    if (m_manual)
        return m_manual->Run(fn);
    if (m_real)
        return m_real->Run(fn);
    return -1;
}

int HlsRig::Run(const std::function<int(CHlsPlayer&)>& fn)
{
    // Without a source the answer is 0, the same as success; without a thread it is -1.
    return OnThread([&]() { return m_player ? fn(*m_player) : 0; });
}

uint32_t HlsRig::LastTagTime()
{
    return static_cast<uint32_t>(Run([](CHlsPlayer& p) { return static_cast<int>(p.GetLastTagTime()); }));
}

int HlsRig::InitAndWait()
{
    const int rv = Run([&](CHlsPlayer& p) { return p.Init(0, m_options.docByData ? 1 : 0, 0); });
    if (rv != 0)
        return rv;
    if (!hvtest::WaitUntil([&] { return !m_sink.Inits().empty(); }, 20000))
        return -1;
    return m_sink.Inits().front();
}

int HlsRig::InitPlaying()
{
    // Start runs inside OnInit, on the source's thread, as the player calls it.
    m_sink.m_onInit = [this](int result) {
        // The hook is already on the source's thread, so this nested Run must execute in place;
        // queueing it and waiting would hang.
        if (result == 0)
            Run([](CHlsPlayer& p) { return p.Start(0, 1, 0); });
    };
    return InitAndWait();
}

int HlsRig::NotifyXml(const std::string& xmlPath)
{
    // The name must match the one given to the player in Create, and the file must be there before
    // the source is told.
    std::filesystem::copy_file(xmlPath, m_cache + "record.xml", std::filesystem::copy_options::overwrite_existing);
    return Run([](CHlsPlayer& p) { return p.NotifyXmlOK(); });
}

void HlsRig::AdvanceClock(uint32_t ms)
{
    if (m_manual)
        m_manual->Advance(ms);
}

void HlsRig::Advance(uint32_t ms)
{
    if (!m_manual)
        return;
    // Whole ticks only: 120 ms takes three of them and moves the clock by 150.
    for (uint32_t done = 0; done < ms; done += 50) {
        // The manual clock never runs ahead of the loopback transfers.
        hvtest::WaitUntil([&] { return Run([](CHlsPlayer& p) { return p.IsFetching() ? 1 : 0; }) == 0; }, 10000);
        m_manual->Advance(50);
    }
}

bool HlsRig::AdvanceUntil(const std::function<bool()>& cond, uint32_t maxMs)
{
    if (!m_manual)
        return hvtest::WaitUntil(cond, static_cast<int>(maxMs));
    for (uint32_t done = 0; done < maxMs; done += 50) {
        // Tested before each tick and once more after the last, so a condition that already holds
        // costs no manual time.
        if (cond())
            return true;
        Advance(50);
    }
    return cond();
}

int HlsRig::Requests(const std::string& name) const
{
    int count = 0;
    for (const std::string& line : m_server.AccessLog()) {
        // The slash and the blank pin the whole file name: "a.ts" is not found in "/ba.ts " or in
        // "/a.ts?x ".
        if (line.find("/" + name + " ") != std::string::npos)
            ++count;
    }
    if (m_second) {
        for (const std::string& line : m_second->AccessLog()) {
            if (line.find("/" + name + " ") != std::string::npos)
                ++count;
        }
    }
    return count;
}

namespace {

RigOptions WithRecordId(RigOptions options, const std::string& recordId)
{
    options.recordId = recordId;
    return options;
}

}  // namespace

// The record id has to be in the options before rig is built, as its constructor already creates
// the player. The lecture's files are served after that, but before a test calls Init.
DocRig::DocRig(RigOptions options, const std::string& recordId) : rig(WithRecordId(std::move(options), recordId))
{
    std::string error;
    lecture = hvtest::MakeLecture(hvtest::LectureOptions{}, &error);
    ok = rig.Ok() && !lecture.xmlPath.empty();
    if (!ok)
        ADD_FAILURE() << "lecture: " << error;
    else
        hvtest::ServeLecture(lecture.folder, rig.Server().Root());
}

bool DocRig::WaitForCompanionFiles()
{
    // The other list's timer runs on the manual clock: time goes on while
    // the sink holds playback.
    return rig.AdvanceUntil(
        [&] {
            // An empty list alone could also mean that nothing has been queued yet, so both
            // requests must be logged first. The list is read on the source's thread.
            return rig.Requests(lecture.annoFile) >= 1 && rig.Requests(lecture.chatFile) >= 1 &&
                   rig.Run([](CHlsPlayer& p) { return p.OtherList().empty() && !p.IsFetchingOtherFile() ? 1 : 0; }) == 1;
        },
        20000);
}

int HlsRig::WaitRequests(const std::string& name, int atLeast, int maxMs) const
{
    hvtest::WaitUntil([&] { return Requests(name) >= atLeast; }, maxMs);
    return Requests(name);
}

PeerSource::PeerSource(const std::string& name, const std::string& playlistName)
    : cache(::testing::TempDir() + "hls-" + name + "-" + std::to_string(::getpid()) + "/"), playlist(playlistName)
{
    // Clears what an earlier run with the same process id may have left, so that nothing is played
    // from the cache.
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
}

PeerSource::~PeerSource()
{
    // The player is deleted on its own thread, then the thread is finished, and only then is the
    // folder removed, when the player can no longer write to it.
    thread.Run([&] {
        if (player)
            player->Stop();
        delete player;
        player = nullptr;
        return 0;
    });
    thread.Finish();
    std::filesystem::remove_all(cache);
}

int PeerSource::Init(const std::vector<std::string>& bases)
{
    return thread.Run([&] {
        player = new CHlsPlayer(&sink, bases, "record.xml", playlist, "", cache, 200000, 0, "");
        return player->Init(0, 1, 0);
    });
}

int PeerSource::Query(const std::function<int(CHlsPlayer&)>& fn)
{
    // Needs Init to have run first, as player is null until then.
    return thread.Run([&] { return fn(*player); });
}

std::string ScriptedAnswer(const std::string& status, const std::string& body, const std::string& extra)
{
    // The length is counted from the body: "abc" gives Content-Length: 3. An extra line without
    // its CRLF would run into the Connection line.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

bool TickUntil(hvtest::VodThread& thread, const std::function<bool()>& cond, int maxTicks)
{
    for (int tick = 0; tick < maxTicks && !cond(); ++tick) {
        // Each tick is 50 ms of manual time followed by up to 20 ms of real time for the transfers
        // to arrive. The default 400 ticks cover 20 s of play and wait at most about 8 s.
        thread.Advance(50);
        hvtest::WaitUntil(cond, 20);
    }
    return cond();
}

size_t CountOf(const std::vector<hvtest::HlsPacket>& packets, char type)
{
    size_t count = 0;
    for (const auto& p : packets)
        count += p.type == type;
    return count;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Delivered> OfType(const std::vector<Delivered>& records, char type)
{
    std::vector<Delivered> out;
    for (const Delivered& d : records) {
        // Records of other kinds, such as data records, match neither test and are left out; the
        // rest keep their order.
        const bool video = d.type == CReaderPackage::KIND_KEY_FRAME || d.type == CReaderPackage::KIND_INTER_FRAME;
        const bool audio = d.type == CReaderPackage::KIND_AUDIO;
        if ((type == 'v' && video) || (type == 'a' && audio))
            out.push_back(d);
    }
    return out;
}

}  // namespace hlstest
