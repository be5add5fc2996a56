// Reader of an MPEG transport stream given as a file or as bytes, complete or
// still growing: yields one unit per audio PES packet and one unit per run of
// H.264 NAL units of one type in each video PES packet.
#ifndef HALVIC_FLASH1_TS_TSREADER_H
#define HALVIC_FLASH1_TS_TSREADER_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refctl.h"
#include "tsfilter.h"
#include "tstag.h"
#include "ucfile.h"

enum {
    TS_READ_NEED_MORE = -2,   // input still growing: call again after more arrived
    TS_READ_END = -1,         // complete input: nothing left
};

class CTsReader {
public:
    static constexpr int kProbeSize = 8192;
    static constexpr int kMaxResyncBytes = 65536;
    static constexpr int kMaxProgramPids = 64;
    static constexpr int kPidCount = 8192;

    CTsReader();
    ~CTsReader();
    CTsReader(const CTsReader&) = delete;
    CTsReader& operator=(const CTsReader&) = delete;

    // The input is a path, or with inFromMemory the stream's bytes; inFinished
    // tells that it is complete. 0, or the file object's failure code.
    int Open(const std::string& inInput, bool inFromMemory, bool inFinished);
    int Close();
    // Appends the units of at least one PES packet and returns 0;
    // TS_READ_NEED_MORE while growing input has no complete packet;
    // TS_READ_END at the end of complete input; a positive byte count when
    // complete input ends inside a packet (the next call reports the end).
    int ReadTags(CTsTagList& ioTags);
    // Continues growing input: the bytes (or the file) now hold more, and may
    // be complete. Reading resumes at the last complete packet.
    int SetInput(const std::string& inInput, bool inChangeInput, bool inFinished);

    int GetRawPacketSize() const { return m_rawPacketSize; }
    bool IsFinished() const { return m_bFinished; }
    bool IsAnalysed() const { return m_analysed; }
    bool HasProgramMap() const { return m_stopParse; }
    int64_t GetFirstTimeStamp() const { return m_firstTimeStamp; }
    int64_t GetStartTimeStamp() const { return m_startTimeStamp; }
    int64_t GetCurrentAudioTimeStamp() const { return m_currentAudioTimeStamp; }
    int64_t GetLastPesTimeStamp() const { return m_lastPesTimeStamp; }
    int64_t GetSdtTime() const { return m_sdtTime; }
    int64_t GetPatTime() const { return m_patTime; }
    uint32_t GetAudioPesCount() const { return m_audioPesCount; }
    uint32_t GetPesCountSinceSdt() const { return m_pesCountSinceSdt; }
    uint32_t GetPesCountSincePat() const { return m_pesCountSincePat; }
    int32_t GetEndPosition() const { return m_endPosition; }
    int32_t GetLastGoodPosition() const { return m_lastGoodPosition; }
    // Elementary stream PIDs by program, as the last PAT and program maps gave them.
    struct Program {
        uint32_t number = 0;
        std::vector<int> pids;
    };
    const std::vector<Program>& GetPrograms() const { return m_programs; }

private:
    // Input
    int OpenInput();
    int Probe();
    // The next packet: in the reader's chunk, or copied to ioBuffer.
    int ReadPacket(uint8_t* ioBuffer, const uint8_t*& outPacket);
    int ReadRaw(void* outBuffer, int inCount);
    int Seek(int64_t inOffset, int inOrigin);
    void DropChunk();
    bool FillChunk();
    int32_t Position();

    // Packets and sections
    void HandlePacket(const uint8_t* inPacket);
    void WriteSectionData(TsFilter& ioFilter, const uint8_t* inData, int inLength, bool inStart);
    void OnSection(int inPid, const uint8_t* inSection, int inLength);
    void ParsePat(const uint8_t* inSection, int inLength);
    void ParseSdt(const uint8_t* inSection, int inLength);
    void ParsePmt(const uint8_t* inSection, int inLength);
    void ParseStreamDescriptors(TsPesFilter& ioPes, const uint8_t* inData, int inLength, bool inProgramHasIod);

    // Filters and programs
    TsFilter* AddFilter(std::unique_ptr<TsFilter> inFilter);
    TsFilter* OpenSectionFilter(int inPid, bool inCheckCrc);
    TsFilter* OpenPesFilter(int inPid, int inPcrPid);
    void RemoveFilter(int inPid);
    void FreeFilters();
    Program* FindProgram(uint32_t inNumber);
    void AddPidToProgram(uint32_t inNumber, int inPid);

    // PES reassembly and output
    void PushPesData(TsPesFilter& ioPes, const uint8_t* inData, int inLength, bool inStart);
    bool ParsePesHeader(TsPesFilter& ioPes);
    bool ReservePesBuffer(TsPesFilter& ioPes, int inSize);
    void OutputPes(TsPesFilter& ioPes);
    void SplitNalUnits(const uint8_t* inData, int inLength, int64_t inPts, CBlobData* inBlob);
    void AddNalUnit(CBlobData* inBlob, int inOffset, int inLength, int64_t inPts, int& ioLastType);
    bool FlushPendingPes();

    CSmartPointer<IUCFile> m_file;
    int32_t m_position = -1;   // the reader's position in the input
    // Complete input is read a chunk at a time; the file stands at its end.
    static constexpr int kChunkSize = 1 << 16;
    std::vector<uint8_t> m_chunk;
    int m_chunkPos = 0;
    int m_chunkLength = 0;
    bool m_autoGuess = false;
    int m_rawPacketSize = kTsPacketSize;
    std::string m_strInput;
    bool m_fromMemory = false;
    int64_t m_lastPesTimeStamp = 0;
    int64_t m_sdtTime = 0;
    int64_t m_patTime = 0;
    int64_t m_firstTimeStamp = -1;
    int64_t m_currentAudioTimeStamp = -1;
    int64_t m_startTimeStamp = -1;
    uint32_t m_audioPesCount = 0;
    uint32_t m_pesCountSinceSdt = 0;
    uint32_t m_pesCountSincePat = 0;
    int32_t m_endPosition = -1;
    bool m_pesReady = false;
    // The filter of each PID (or null); the filters themselves are owned by
    // m_filters, so that closing visits only the PIDs in use.
    std::array<TsFilter*, kPidCount> m_pids{};
    std::vector<std::unique_ptr<TsFilter>> m_filters;
    // Filters removed while their own packet or section was being handled;
    // freed once that packet is done.
    std::vector<std::unique_ptr<TsFilter>> m_removedFilters;
    bool m_stopParse = false;
    bool m_earlyPes = false;
    bool m_bFinished = false;
    bool m_analysed = false;
    int32_t m_lastGoodPosition = 0;
    std::vector<Program> m_programs;
    uint32_t m_programRegistration = 0;   // of the program map being parsed
    // Where the units of the packet being handled go (null outside ReadTags).
    CTsTagList* m_outTags = nullptr;
};

#endif
