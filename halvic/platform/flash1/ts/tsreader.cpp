// Input side of the transport stream reader: opening, probing the packet
// size, reading packets from complete or growing input, and the read loop.
#include "tsreader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "logwrapper.h"

namespace {

// How many packet starts line up at the best offset for one packet size.
int ScorePacketSize(const uint8_t* inData, int inLength, int inPacketSize)
{
    std::vector<int> stat(static_cast<size_t>(inPacketSize), 0);
    int best = 0;
    for (int i = 0; i + 3 < inLength; ++i) {
        if (inData[i] == 0x47 && !(inData[i + 1] & 0x80) && (inData[i + 3] & 0x30)) {
            int& count = stat[static_cast<size_t>(i % inPacketSize)];
            if (++count > best)
                best = count;
        }
    }
    return best;
}

}  // namespace

CTsReader::CTsReader() = default;

CTsReader::~CTsReader()
{
    Close();
}

int CTsReader::Close()
{
    if (m_file)
        m_file->fclose();
    m_file = nullptr;
    m_programs.clear();
    FreeFilters();
    return RV_OK;
}

void CTsReader::FreeFilters()
{
    for (const auto& filter : m_filters)
        m_pids[static_cast<size_t>(filter->pid)] = nullptr;
    m_filters.clear();
    m_removedFilters.clear();
}

int CTsReader::OpenInput()
{
    if (m_file)
        m_file->fclose();
    DropChunk();
    // Complete input is read through the reader's own chunk, so the file
    // needs no buffer of its own (that would copy every byte once more).
    m_file = CreateUCFile(m_fromMemory ? UC_FILE_MEMORY : m_bFinished ? UC_FILE_SIMPLE : UC_FILE_BUFFER);
    UC_ASSERTE_RETURN(m_file.Get(), RV_ERROR_OUT_OF_MEMORY);
    int rv = m_file->fopen(m_strInput, "rb");
    m_position = RV_FAILED(rv) ? -1 : m_file->ftell();
    return rv;
}

int CTsReader::Seek(int64_t inOffset, int inOrigin)
{
    // The file stands at the chunk's end: relative moves are made absolute.
    if (inOrigin == SEEK_CUR && m_position >= 0) {
        inOffset += m_position;
        inOrigin = SEEK_SET;
    }
    const int64_t chunkStart = static_cast<int64_t>(m_position) - m_chunkPos;
    if (inOrigin == SEEK_SET && m_chunkLength > 0 && inOffset >= chunkStart &&
        inOffset <= chunkStart + m_chunkLength) {
        m_chunkPos = static_cast<int>(inOffset - chunkStart);
        m_position = static_cast<int32_t>(inOffset);
        return RV_OK;
    }
    DropChunk();
    int rv = m_file->fseek(inOffset, inOrigin);
    m_position = m_file->ftell();
    return rv;
}

void CTsReader::DropChunk()
{
    m_chunkPos = 0;
    m_chunkLength = 0;
}

bool CTsReader::FillChunk()
{
    if (m_chunk.empty())
        m_chunk.resize(kChunkSize);
    const int64_t got = m_file->fread(m_chunk.data(), kChunkSize);
    m_chunkPos = 0;
    m_chunkLength = got > 0 ? static_cast<int>(got) : 0;
    return m_chunkLength > 0;
}

int CTsReader::Open(const std::string& inInput, bool inFromMemory, bool inFinished)
{
    Close();
    m_fromMemory = inFromMemory;
    m_strInput = inInput;
    const bool wasFinished = m_bFinished;
    m_bFinished = inFinished;   // decides how the input is read
    int rv = OpenInput();
    if (RV_FAILED(rv)) {
        m_bFinished = wasFinished;
        m_file = nullptr;
        return rv;
    }
    m_autoGuess = false;
    m_rawPacketSize = kTsPacketSize;
    m_lastPesTimeStamp = m_sdtTime = m_patTime = 0;
    m_firstTimeStamp = m_currentAudioTimeStamp = m_startTimeStamp = -1;
    m_audioPesCount = m_pesCountSinceSdt = m_pesCountSincePat = 0;
    m_pesReady = false;
    m_stopParse = false;
    m_earlyPes = false;
    m_bFinished = inFinished;
    m_analysed = Probe() == 0;
    m_endPosition = -1;
    m_lastGoodPosition = 0;
    return RV_OK;
}

int CTsReader::SetInput(const std::string& inInput, bool inChangeInput, bool inFinished)
{
    UC_ASSERTE(!m_bFinished);
    if (inFinished)
        m_bFinished = true;
    if (inChangeInput)
        m_strInput = inInput;
    int rv = OpenInput();
    if (RV_FAILED(rv))
        return rv;
    return Seek(m_lastGoodPosition, SEEK_SET);
}

int32_t CTsReader::Position()
{
    // Kept by the reader: asking the file costs a system call per packet.
    return m_file ? m_position : -1;
}

int CTsReader::ReadRaw(void* outBuffer, int inCount)
{
    if (!m_bFinished) {
        // Growing input: nothing is read ahead of the last complete packet.
        int64_t got = m_file->fread(outBuffer, inCount);
        if (got <= 0)
            return 0;
        m_position += static_cast<int32_t>(got);
        return static_cast<int>(got);
    }
    int done = 0;
    while (done < inCount) {
        if (m_chunkPos == m_chunkLength && !FillChunk())
            break;
        const int piece = std::min(inCount - done, m_chunkLength - m_chunkPos);
        std::memcpy(static_cast<uint8_t*>(outBuffer) + done, m_chunk.data() + m_chunkPos, static_cast<size_t>(piece));
        m_chunkPos += piece;
        done += piece;
    }
    m_position += done;
    return done;
}

int CTsReader::Probe()
{
    if (!m_file)
        return -1;
    int32_t start = Position();
    std::vector<uint8_t> probe(kProbeSize);
    int length = ReadRaw(probe.data(), kProbeSize);
    // Complete input shorter than the probe is judged on what it holds.
    if (length < kProbeSize && !m_bFinished) {
        Seek(start, SEEK_SET);
        return -1;
    }
    int score = ScorePacketSize(probe.data(), length, 188);
    int dvhsScore = ScorePacketSize(probe.data(), length, 192);
    int fecScore = ScorePacketSize(probe.data(), length, 204);
    if (dvhsScore > score && dvhsScore > fecScore)
        m_rawPacketSize = 192;
    else if (fecScore > score && fecScore > dvhsScore)
        m_rawPacketSize = 204;
    else
        m_rawPacketSize = 188;

    m_autoGuess = false;
    Seek(start, SEEK_SET);
    OpenSectionFilter(17, true);
    OpenSectionFilter(0, true);
    m_autoGuess = true;
    Seek(start, SEEK_SET);
    m_sdtTime = m_patTime = m_lastPesTimeStamp = 0;
    m_pesCountSinceSdt = m_pesCountSincePat = 0;
    return 0;
}

int CTsReader::ReadPacket(uint8_t* ioBuffer, const uint8_t*& outPacket)
{
    // Complete input: a whole packet in the chunk is used where it lies.
    if (m_bFinished && m_chunkLength - m_chunkPos >= m_rawPacketSize && m_chunk[static_cast<size_t>(m_chunkPos)] == 0x47) {
        outPacket = m_chunk.data() + m_chunkPos;
        m_chunkPos += m_rawPacketSize;
        m_position += m_rawPacketSize;
        m_lastGoodPosition = m_position;
        return 0;
    }
    outPacket = ioBuffer;
    uint8_t* packet = ioBuffer;
    auto stop = [this](int inCode) { return m_bFinished ? inCode : TS_READ_NEED_MORE; };

    // Growing input is read afresh from the last complete packet: a file at
    // its end does not see bytes appended later.
    if (!m_bFinished && Position() != m_lastGoodPosition) {
        if (!m_fromMemory) {
            int rv = OpenInput();
            if (RV_FAILED(rv))
                return TS_READ_NEED_MORE;
        }
        Seek(m_lastGoodPosition, SEEK_SET);
    }
    for (;;) {
        int32_t packetStart = Position();
        m_lastGoodPosition = packetStart;
        int got = ReadRaw(packet, kTsPacketSize);
        if (got == 0)
            return stop(TS_READ_END);
        if (got < kTsPacketSize)
            return stop(got);
        if (packet[0] == 0x47) {
            int extra = m_rawPacketSize - kTsPacketSize;
            if (extra > 0) {
                uint8_t skipped[16];
                int skippedCount = ReadRaw(skipped, extra);
                // The packet is taken only with its trailer while more may come.
                if (skippedCount < extra && !m_bFinished)
                    return TS_READ_NEED_MORE;
            }
            m_lastGoodPosition = Position();
            return 0;
        }
        // Lost sync: look for the next sync byte a byte at a time.
        Seek(-kTsPacketSize, SEEK_CUR);
        bool found = false;
        for (int i = 0; i < kMaxResyncBytes; ++i) {
            uint8_t c = 0;
            if (ReadRaw(&c, 1) != 1)
                return stop(TS_READ_END);
            if (c == 0x47) {
                Seek(-1, SEEK_CUR);
                found = true;
                break;
            }
        }
        if (!found)
            return TS_READ_END;
    }
}

int CTsReader::ReadTags(CTsTagList& ioTags)
{
    if (!m_file)
        return TS_READ_END;
    if (!m_analysed) {
        if (Probe() != 0) {
            if (m_bFinished)
                UC_ASSERTE(!m_bFinished);
            return TS_READ_NEED_MORE;
        }
        m_analysed = true;
    }
    m_outTags = &ioTags;
    m_pesReady = false;
    uint8_t buffer[kTsPacketSize];
    const uint8_t* packet = buffer;
    int rv = 0;
    if (!m_stopParse) {
        while (!m_stopParse && ioTags.empty()) {
            rv = ReadPacket(buffer, packet);
            if (rv != 0)
                break;
            HandlePacket(packet);
        }
        // Payload that came before the program map is read again from the
        // start, now that its streams are known.
        if (rv == 0 && (m_earlyPes || !ioTags.empty())) {
            ioTags.clear();
            m_earlyPes = false;
            Seek(0, SEEK_SET);
            m_lastGoodPosition = 0;
        }
    }
    while (rv == 0 && !m_pesReady) {
        rv = ReadPacket(buffer, packet);
        if (rv == 0)
            HandlePacket(packet);
    }
    if (rv < 0 && rv != TS_READ_NEED_MORE && FlushPendingPes())
        rv = 0;
    m_endPosition = Position();
    m_outTags = nullptr;
    return rv;
}
