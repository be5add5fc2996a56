// Packet handling of the transport stream reader: filters by PID, section
// assembly with the CRC check, and the PAT, SDT and PMT tables.
#include <algorithm>
#include <cstring>

#include "logwrapper.h"
#include "tscrc.h"
#include "tsbytes.h"
#include "tsreader.h"

namespace {

constexpr int kSectionHeaderSize = 8;
constexpr int kCrcSize = 4;

}  // namespace

// m_filters owns the filter while m_pids holds a plain pointer for lookup by PID, so the two must
// change together. The caller has already checked that the PID is in range and its slot free.
TsFilter* CTsReader::AddFilter(std::unique_ptr<TsFilter> inFilter)
{
    TsFilter* filter = inFilter.get();
    m_pids[static_cast<size_t>(filter->pid)] = filter;
    m_filters.push_back(std::move(inFilter));
    return filter;
}

// Gives null for a PID out of range or one that already has a filter of either kind; to replace a
// filter, call RemoveFilter first.
TsFilter* CTsReader::OpenSectionFilter(int inPid, bool inCheckCrc)
{
    if (inPid < 0 || inPid >= kPidCount || m_pids[static_cast<size_t>(inPid)])
        return nullptr;
    auto filter = std::make_unique<TsFilter>();
    filter->pid = inPid;
    filter->kind = TS_FILTER_SECTION;
    filter->section = std::make_unique<TsSectionFilter>();
    filter->section->checkCrc = inCheckCrc;
    return AddFilter(std::move(filter));
}

TsFilter* CTsReader::OpenPesFilter(int inPid, int inPcrPid)
{
    if (inPid < 0 || inPid >= kPidCount || m_pids[static_cast<size_t>(inPid)])
        return nullptr;
    auto filter = std::make_unique<TsFilter>();
    filter->pid = inPid;
    filter->kind = TS_FILTER_PES;
    filter->pes = std::make_unique<TsPesFilter>();
    filter->pes->pid = inPid;
    filter->pes->pcrPid = inPcrPid;
    return AddFilter(std::move(filter));
}

// Takes the filter out of the lookup table at once but only parks the object in m_removedFilters,
// which HandlePacket empties. The PID must be in range, as it is not checked here.
void CTsReader::RemoveFilter(int inPid)
{
    TsFilter*& slot = m_pids[static_cast<size_t>(inPid)];
    if (!slot)
        return;
    // The filter may be the one whose packet is being handled: it is freed
    // once that packet is done.
    for (auto it = m_filters.begin(); it != m_filters.end(); ++it) {
        if (it->get() == slot) {
            m_removedFilters.push_back(std::move(*it));
            m_filters.erase(it);
            break;
        }
    }
    // Cleared last, because the loop above finds the owner by comparing with this slot.
    slot = nullptr;
}

CTsReader::Program* CTsReader::FindProgram(uint32_t inNumber)
{
    for (Program& program : m_programs) {
        if (program.number == inNumber)
            return &program;
    }
    return nullptr;
}

// An unknown program or a full list is passed over silently, and a PID already listed is added
// again.
void CTsReader::AddPidToProgram(uint32_t inNumber, int inPid)
{
    Program* program = FindProgram(inNumber);
    if (!program || program->pids.size() >= static_cast<size_t>(kMaxProgramPids))
        return;
    program->pids.push_back(inPid);
}

// Routes one packet by its PID: section payload goes through WriteSectionData to the table
// parsers, PES payload to PushPesData. Parsing a table can add and remove filters, including the
// one in use here, so removed filters are freed only when this method is done with them.
void CTsReader::HandlePacket(const uint8_t* inPacket)
{
    const int pid = ((inPacket[1] & 0x1F) << 8) | inPacket[2];
    const bool unitStart = (inPacket[1] & 0x40) != 0;
    TsFilter* filter = m_pids[static_cast<size_t>(pid)];
    if (!filter) {
        // A PID without a filter is picked up only in guessing mode and at the start of a unit, so
        // that its data does not begin in the middle. No PCR PID is known yet, hence -1.
        if (!unitStart || !m_autoGuess)
            return;
        filter = OpenPesFilter(pid, -1);
    }
    const int adaptation = (inPacket[3] >> 4) & 3;
    const int cc = inPacket[3] & 0x0F;
    const int previousCc = filter->lastCc;
    filter->lastCc = cc;
    // Neither value announces a payload. The counter has been stored already, so the next packet
    // is compared with this one.
    if (adaptation == 0 || adaptation == 2)
        return;
    const uint8_t* data = inPacket + 4;
    const uint8_t* end = inPacket + kTsPacketSize;
    if (adaptation == 3) {
        // The length byte and 182 more take 183 of the 184 bytes after the header, which leaves at
        // least one byte of payload.
        if (data[0] > 182)
            return;
        data += 1 + data[0];
        if (data >= end)
            return;
    }

    if (filter->kind == TS_FILTER_SECTION) {
        // The counter wraps at 16, so 0 follows 15. A negative previous value means no packet came
        // before; a repeated packet has the same counter and is not in order.
        const bool inOrder = previousCc < 0 || ((previousCc + 1) & 0x0F) == cc;
        if (unitStart) {
            // The pointer counts the bytes that still belong to the previous section: with 5, five
            // bytes finish the old section and the new one starts at the sixth.
            const int pointer = data[0];
            ++data;
            if (data + pointer > end)
                return;
            if (pointer > 0 && inOrder) {
                WriteSectionData(*filter, data, pointer, false);
                // Finishing the old section may have removed or replaced this filter. The old
                // object is still parked in m_removedFilters, so a replacement cannot share its
                // address and the comparison holds.
                if (m_pids[static_cast<size_t>(pid)] != filter) {
                    m_removedFilters.clear();
                    return;
                }
            }
            data += pointer;
            if (data < end)
                WriteSectionData(*filter, data, static_cast<int>(end - data), true);
        } else if (inOrder) {
            WriteSectionData(*filter, data, static_cast<int>(end - data), false);
        }
    } else if (m_stopParse) {
        PushPesData(*filter->pes, data, static_cast<int>(end - data), unitStart);
    } else {
        m_earlyPes = true;
    }
    m_removedFilters.clear();
}

// Collects a section from packet payloads and hands it to OnSection once it is complete. A start
// discards whatever was unfinished; after completion, further data is ignored until the next
// start.
void CTsReader::WriteSectionData(TsFilter& ioFilter, const uint8_t* inData, int inLength, bool inStart)
{
    TsSectionFilter& section = *ioFilter.section;
    if (inStart) {
        std::memcpy(section.buffer, inData, static_cast<size_t>(inLength));
        section.length = inLength;
        section.expectedLength = -1;
        section.endOfSection = false;
    } else {
        if (section.endOfSection)
            return;
        int room = kTsMaxSectionSize - section.length;
        int length = std::min(room, inLength);
        if (length <= 0)
            return;
        std::memcpy(section.buffer + section.length, inData, static_cast<size_t>(length));
        section.length += length;
    }
    if (section.expectedLength == -1 && section.length >= 3) {
        // The low 12 bits count what follows the first three bytes: 0xB0 0x0D gives 13 + 3 = 16.
        // With an oversized value expectedLength stays -1, so the section is never delivered.
        int expected = (Rb16(section.buffer + 1) & 0x0FFF) + 3;
        if (expected > kTsMaxSectionSize)
            return;
        section.expectedLength = expected;
    }
    if (section.expectedLength != -1 && section.length >= section.expectedLength) {
        section.endOfSection = true;
        // The sum runs over the section with its own CRC field, so an intact one gives 0. On a
        // mismatch endOfSection stays set and the filter waits for the next start.
        if (section.checkCrc && TsCrc32(section.buffer, static_cast<size_t>(section.expectedLength)) != 0)
            return;
        OnSection(ioFilter.pid, section.buffer, section.expectedLength);
    }
}

// The PID alone picks the parser: 0 for the PAT, 17 for the SDT, and any other section filter is
// taken to carry a program map. Each parser then checks the table id itself.
void CTsReader::OnSection(int inPid, const uint8_t* inSection, int inLength)
{
    // Every table starts with the 8-byte long section header and ends with its CRC.
    if (inLength < kSectionHeaderSize + kCrcSize)
        return;
    if (inPid == 0)
        ParsePat(inSection, inLength);
    else if (inPid == 17)
        ParseSdt(inSection, inLength);
    else
        ParsePmt(inSection, inLength);
}

// Rebuilds the program list from scratch and opens a section filter for each program map PID,
// through which ParsePmt later fills in the streams.
void CTsReader::ParsePat(const uint8_t* inSection, int inLength)
{
    if (inSection[0] != 0x00)
        return;
    m_programs.clear();
    m_pesCountSincePat = 0;
    m_patTime = m_lastPesTimeStamp;
    const int end = inLength - kCrcSize;
    // Entries are 4 bytes each and stop before the CRC: a 16-byte section has its end at 12 and so
    // holds one program, at offset 8.
    for (int p = kSectionHeaderSize; p + 4 <= end; p += 4) {
        const uint32_t number = static_cast<uint32_t>(Rb16(inSection + p));
        const int pmtPid = Rb16(inSection + p + 2) & 0x1FFF;
        // Program number 0 points to the network information table, not to a program map.
        if (number == 0)
            continue;
        // The PAT's own PID cannot carry a program map as well.
        if (pmtPid == 0) {
            UC_WARNING_TRACE("CTsReader::ParsePat, program map on PID 0 ignored, program=" << number
                                                                                          << " this=" << this);
            continue;
        }
        // Opening fails on an occupied PID, so a filter left from an earlier PAT, or a PES filter,
        // has to go first.
        RemoveFilter(pmtPid);
        OpenSectionFilter(pmtPid, true);
        m_programs.push_back(Program{number, {}});
        AddPidToProgram(number, 0);
        AddPidToProgram(number, pmtPid);
    }
}

// Keeps no names: it walks the services only to find a well-formed service descriptor, and then
// restarts the SDT count and time.
void CTsReader::ParseSdt(const uint8_t* inSection, int inLength)
{
    if (inSection[0] != 0x42)
        return;
    const int end = inLength - kCrcSize;
    int p = kSectionHeaderSize + 3;   // original network id and a reserved byte
    while (p + 5 <= end) {
        p += 3;   // service id and the EIT flags
        const int descriptorsLength = Rb16(inSection + p) & 0x0FFF;
        p += 2;
        const int descriptorsEnd = p + descriptorsLength;
        if (descriptorsEnd > end)
            return;
        while (p + 2 <= descriptorsEnd) {
            const int tag = inSection[p];
            const int length = inSection[p + 1];
            p += 2;
            const int descriptorEnd = p + length;
            if (descriptorEnd > descriptorsEnd)
                break;
            if (tag == 0x48 && length >= 1) {
                int q = p + 1;   // service type
                bool namesRead = true;
                // Provider name and service name each follow their own length byte. With lengths 3
                // and 4 the descriptor needs 1 + 4 + 5 = 10 bytes; a name that runs past its end
                // leaves the count and time alone.
                for (int name = 0; name < 2 && namesRead; ++name) {
                    if (q >= descriptorEnd || q + 1 + inSection[q] > descriptorEnd)
                        namesRead = false;
                    else
                        q += 1 + inSection[q];
                }
                if (namesRead) {
                    m_pesCountSinceSdt = 0;
                    m_sdtTime = m_lastPesTimeStamp;
                }
            }
            p = descriptorEnd;
        }
        p = descriptorsEnd;
    }
}

// Refills the program's PID list, reads the program descriptors, then makes sure each listed
// stream has a PES filter with its type and codec. Streams of a program the PAT did not name still
// get filters, but their PIDs are not listed.
void CTsReader::ParsePmt(const uint8_t* inSection, int inLength)
{
    if (inSection[0] != 0x02)
        return;
    const uint32_t number = static_cast<uint32_t>(Rb16(inSection + 3));
    const int end = inLength - kCrcSize;
    if (Program* program = FindProgram(number))
        program->pids.clear();
    int p = kSectionHeaderSize;
    m_programRegistration = 0;
    bool hasIod = false;
    if (p + 4 <= end) {
        const int pcrPid = Rb16(inSection + p) & 0x1FFF;
        AddPidToProgram(number, pcrPid);
        const int infoLength = Rb16(inSection + p + 2) & 0x0FFF;
        p += 4;
        const int infoEnd = p + infoLength;
        // The declared length may reach past the section, so the walk stops at whichever end comes
        // first.
        while (p + 2 <= std::min(infoEnd, end)) {
            const int tag = inSection[p];
            const int length = inSection[p + 1];
            p += 2;
            if (p + length > std::min(infoEnd, end))
                break;
            if (tag == 0x1D)
                hasIod = true;   // an initial object descriptor: only its presence matters here
            else if (tag == 0x05 && length >= 4)
                m_programRegistration = Rb32(inSection + p);
            p += length;
        }
        // The streams begin at the declared end, even when the descriptor walk broke off early.
        p = infoEnd;
        while (p + 5 <= end) {
            const int streamType = inSection[p];
            const int pid = Rb16(inSection + p + 1) & 0x1FFF;
            const int descriptorsLength = Rb16(inSection + p + 3) & 0x0FFF;
            p += 5;
            if (p + descriptorsLength > end)
                break;
            TsFilter* filter = m_pids[static_cast<size_t>(pid)];
            // A PID now listed as a stream cannot keep its section filter. If that filter
            // delivered this very section, HandlePacket notices the change afterwards.
            if (filter && filter->kind == TS_FILTER_SECTION) {
                RemoveFilter(pid);
                filter = nullptr;
            }
            if (!filter)
                filter = OpenPesFilter(pid, pcrPid);
            if (!filter) {
                p += descriptorsLength;
                continue;
            }
            TsPesFilter& pes = *filter->pes;
            // A repeated program map does not overwrite the type once set; a filter opened by
            // guessing gets its type here when it has none.
            if (pes.streamType < 0) {
                pes.streamType = streamType;
                pes.info = TsStreamInfoForType(streamType, m_programRegistration);
            }
            AddPidToProgram(number, pid);
            ParseStreamDescriptors(pes, inSection + p, descriptorsLength, hasIod);
            p += descriptorsLength;
        }
    }
    // From here on HandlePacket lets PES data through, even if the map listed no streams.
    m_stopParse = true;
}

// Uses the descriptors to name the codec of a private-data stream (type 0x06), whose type alone
// does not tell it. A descriptor that overruns the list ends the walk.
void CTsReader::ParseStreamDescriptors(TsPesFilter& ioPes, const uint8_t* inData, int inLength, bool inProgramHasIod)
{
    int p = 0;
    while (p + 2 <= inLength) {
        const int tag = inData[p];
        const int length = inData[p + 1];
        p += 2;
        if (p + length > inLength)
            break;
        // The first descriptor that yields a codec wins, since later ones no longer pass this
        // test. The tag is tried first, then the four-byte identifier of a registration descriptor
        // (0x05).
        if (ioPes.streamType == 0x06 && ioPes.info.codec == TsCodec::None) {
            TsStreamInfo info = TsStreamInfoForDescriptor(tag);
            if (info.codec == TsCodec::None && tag == 0x05 && length >= 4)
                info = TsStreamInfoForRegistration(Rb32(inData + p));
            if (info.codec != TsCodec::None)
                ioPes.info = info;
        }
        // LATM audio described through an object descriptor is not expected.
        if (tag == 0x1F && ioPes.info.codec == TsCodec::AacLatm && inProgramHasIod)
            UC_ASSERTE(FALSE);
        p += length;
    }
}
