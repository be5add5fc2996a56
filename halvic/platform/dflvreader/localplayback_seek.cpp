// Seeking of the local playback: the index seek, the file scan, the second
// FLV by time, and the key-frame questions.
#include "localplayback.h"

#include "datapackage.h"
#include "logwrapper.h"
#include "resultcode.h"

// Moves the main FLV, the second FLV and the timed data items together to a new time, and answers
// questions about key frames. Skip is the outer step: it lets SeekAV place the streams, then sets
// the data time, the screen-share marks and the AVC configuration from the key time that comes
// back. SeekAV uses the index when there is one and otherwise reads tags forward, saving the
// stream state first for the case of failure. SeekSubFlv makes the second FLV follow by lecture
// time. GetKeyTimes may read ahead and then restores the reader's position.
uint32_t CLocalPlayback::CurrentMainFlvTime() const
{
    if (m_dwCurrentMainTime == kNone)
        return kNone;
    return m_dwCurrentMainTime >= m_dwMainStartTime ? m_dwCurrentMainTime - m_dwMainStartTime : 0;
}

int CLocalPlayback::Skip(uint32_t timeStamp, uint32_t& timeReached, CReaderPackageList* list)
{
    if (!m_reader) {
        UC_ASSERTE_AS(UC_HERE, false, "m_reader");
        return RV_ERROR_FAILURE;
    }
    const uint32_t oldTime = m_dwCurrentMainTime;
    // Filled with the present main-FLV time because SeekAV returns at once, without writing its
    // key time, when the target equals it.
    uint32_t key = CurrentMainFlvTime();
    const int rv = SeekAV(timeStamp, key, list);
    if (RV_FAILED(rv)) {
        UC_INFO_TRACE("CLocalPlayback::Skip, dwTimeStamp=" << timeStamp << ", dwKeyTime=" << key << ", rv=" << rv
                                                           << " this=" << Self());
        return rv;
    }
    // In normal playback the data items follow the time at which the video really resumes. With
    // keys at 2000 and 4000, no list and a target of 3000, both the data and timeReached go to
    // 2000. With m_bOnlyGetData the asked time itself is used, although SeekAV still has to
    // succeed first.
    if (!m_bOnlyGetData) {
        SetDataTime(key);
        timeReached = key;
        uint32_t width = 0, height = 0;
        const bool shareAtKey = ScreenShareAt(key + m_dwMainStartTime, &width, &height);
        if (m_bHaveVideo || shareAtKey) {
            m_bPassThrough = true;
            if (shareAtKey)
                m_bAsStart = true;
        }
        // Seeking out of a share passes over its stop item. For a share from 60000 to 120000, a
        // seek from 90000 to 30000 sets m_bAsStop, while one from 90000 to 100000 does not.
        // oldTime had to be read before SeekAV changed the current time.
        if (ScreenShareAt(oldTime, nullptr, nullptr) && !shareAtKey)
            m_bAsStop = true;
    } else {
        SetDataTime(timeStamp);
        timeReached = timeStamp;
    }
    // A decoder needs the sequence header before the frames it applies to, so it goes to the front
    // of the list. Without a list it is held in m_pendingAvc, which must be set after SeekAV
    // because SeekAV clears it.
    if (CUCFlvTag* avc = GetAVCConfigure(key)) {
        if (list) {
            CReaderPackage package;
            if (RV_SUCCEEDED(Assign(package, avc->GetTimeStamp(), avc, CReaderPackage::FLAG_MAIN, false)))
                list->push_front(std::move(package));
        } else {
            m_pendingAvc = avc;
        }
    }
    UC_INFO_TRACE("CLocalPlayback::Skip, dwTimeStamp=" << timeStamp << ", dwKeyTime=" << key << ", rv=" << rv
                                                       << " this=" << Self());
    return RV_OK;
}

// Reads from the first tag on until an audio tag holds the AAC sequence header, and keeps the
// bytes behind its two-byte prefix. The reader is left wherever reading stopped, so a caller
// cannot count on its earlier position. If nothing is found, m_strAACConfigure stays empty and a
// later seek searches again.
void CLocalPlayback::FindAACConfigure()
{
    if (RV_FAILED(m_reader->Seek(static_cast<int32_t>(m_dwFirstTagPos), SEEK_SET)))
        return;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(m_reader->GetNextTag(tag)) || !tag)
            return;
        if (tag->GetTagType() != FLV_TAG_AUDIO)
            continue;
        std::string body = tag->GetData() ? tag->GetData()->FlattenPackage() : std::string();
        // In an FLV AAC tag the first byte describes the sound format and the second is the packet
        // type, where 0 is the sequence header and 1 a raw frame.
        if (body.size() >= 2 && body[1] == 0) {
            m_strAACConfigure = body.substr(2);
            UC_ASSERTE_AS(UC_HERE, m_strAACConfigure.length() == 5, "m_strAACConfigure.length() == 5");
            return;
        }
    }
}

// Tries in this order: already there, time 0, the index, then a scan of the file. keyTime is where
// delivery resumes, which is not always a key frame: with a list, the frames up to the asked time
// are handed over and delivery goes on behind them.
int CLocalPlayback::SeekAV(uint32_t timeStamp, uint32_t& keyTime, CReaderPackageList* list)
{
    if (!m_reader) {
        UC_ASSERTE_AS(UC_HERE, false, "m_reader");
        return RV_ERROR_FAILURE;
    }
    // What a failed seek puts back.
    const uint32_t savedPos = m_reader->Tell();
    const uint32_t savedSubPos = m_dwSubStartTime != kNone ? m_subReader.Tell() : kNone;
    const CSmartPointer<CUCFlvTag> savedMainTag = m_mainTag;
    const CSmartPointer<CUCFlvTag> savedPendingAvc = m_pendingAvc;
    const CSmartPointer<CUCFlvTag> savedSubTag = m_subTag;
    const uint32_t savedMainTime = m_dwCurrentMainTime;
    const uint32_t savedSubTime = m_dwSubTime;
    const uint32_t savedLastPos = m_dwLastPos;

    m_mainTag = nullptr;
    m_pendingAvc = nullptr;
    const uint32_t before = CurrentMainFlvTime();
    if (timeStamp == before)
        return RV_OK;
    m_dwCurrentMainTime = 0;
    if (timeStamp == 0) {
        m_reader->Seek(static_cast<int32_t>(m_dwFirstTagPos), SEEK_SET);
        m_lastAvcConfig = nullptr;
        SeekSubFlv(0);
        keyTime = 0;
        return RV_OK;
    }
    UC_INFO_TRACE("CLocalPlayback::SeekAV, dwTimeStamp=" << timeStamp << ", m_bHaveAVIndex=" << m_bHaveAVIndex
                                                         << ", m_dwLastKeyTimeStamp=" << m_dwLastKeyTimeStamp
                                                         << ", dwCurrentMainTime=" << before << " this=" << Self());
    if (m_nAudioKind == 2 && m_strAACConfigure.empty())
        FindAACConfigure();

    // The frames this seek hands over; they reach the caller's list only when it succeeds.
    CReaderPackageList frames;
    // Common end of the successful paths below. It turns the main-FLV key back into a lecture
    // time, brings the second FLV along, and only now moves the collected frames behind whatever
    // the caller's list already held.
    auto succeed = [&](uint32_t key) {
        keyTime = key;
        m_dwCurrentMainTime = m_dwMainStartTime + key;
        SeekSubFlv(key);
        if (list)
            list->splice(list->end(), frames);
        return RV_OK;
    };

    bool noKeyBefore = false;
    if (m_bHaveVideo && m_bHaveAVIndex && !m_listAVIndex.empty()) {
        // at: the first entry after the time; the one before it is the key at or before the time.
        size_t at = 0;
        while (at < m_listAVIndex.size() && m_listAVIndex[at].m_dwTime <= timeStamp)
            ++at;
        if (at == 0) {
            noKeyBefore = true;
        } else if (at < m_listAVIndex.size() || m_listAVIndex.back().m_dwTime == timeStamp) {
            // With keys 0, 2000 and 4000, time 3000 gives at = 2 and so the entry at 2000. Time
            // 4000 gives at = 3, past the end, and gets here only because the last entry matches
            // it exactly.
            const AVIndexEntry& entry = m_listAVIndex[at - 1];
            UC_ASSERTE_AS(UC_HERE, timeStamp >= entry.m_dwTime, "dwTimeStamp >= dwLastKey");
            uint32_t key = entry.m_dwTime;
            m_reader->Seek(static_cast<int32_t>(entry.m_dwPos), SEEK_SET);
            // The decoder has to work through the frames from the key on to show the picture at
            // the asked time. For 3000, the frames from 2000 to the first one at or after 3000 are
            // collected; if that one is at 3010, key becomes 3010 and the reader stands behind it.
            if (list && m_xml_reader.HasVideoAt(timeStamp + m_dwMainStartTime)) {
                for (;;) {
                    const uint32_t pos = m_reader->Tell();
                    CSmartPointer<CUCFlvTag> tag;
                    if (RV_FAILED(m_reader->GetNextTag(tag)) || !tag)
                        break;
                    if (tag->GetTagType() != FLV_TAG_VIDEO)
                        continue;
                    m_dwLastPos = pos;
                    CReaderPackage package;
                    if (RV_SUCCEEDED(Assign(package, tag->GetTimeStamp(), tag.Get(), CReaderPackage::FLAG_MAIN)))
                        frames.push_back(std::move(package));
                    if (tag->GetTimeStamp() >= timeStamp) {
                        key = tag->GetTimeStamp();
                        break;
                    }
                }
            }
            UC_INFO_TRACE("CLocalPlayback::SeekAV, seek to dwLastPos=" << entry.m_dwPos << ",dwKeyTimeStamp=" << key
                                                                       << ", real pos=" << m_reader->Tell()
                                                                       << " this=" << Self());
            m_lastAvcConfig = GetAVCConfigure(entry.m_dwTime);
            return succeed(key);
        } else {
            const AVIndexEntry& last = m_listAVIndex.back();
            m_reader->Seek(static_cast<int32_t>(last.m_dwPos), SEEK_SET);
            m_lastAvcConfig = GetAVCConfigure(last.m_dwTime);
            UC_WARNING_TRACE("CLocalPlayback::SeekAV, can't seek the time, dwTimeStamp="
                             << timeStamp << ", duration=" << m_xml_reader.GetDuration() << " this=" << Self());
            return succeed(last.m_dwTime);
        }
    }

    // The file scan.
    if (before == 0 || before == kNone || timeStamp < before) {
        // The scan only runs forward. From 10000 it can go on to a target of 12000, but 8000 has
        // to start over from the first tag, as does a reader that is at the start or has ended.
        m_reader->Seek(static_cast<int32_t>(m_dwFirstTagPos), SEEK_SET);
        m_lastAvcConfig = nullptr;
        SeekSubFlv(0);
    }
    UC_INFO_TRACE("CLocalPlayback::SeekAV, move in file this=" << Self());
    // A multi-file reader jumps to the file holding the time; one file stays.
    if (m_multiReader)
        m_multiReader->Seek(static_cast<int32_t>(timeStamp), -1);
    const bool audioMode = noKeyBefore || !m_xml_reader.HasVideoAt(timeStamp + m_dwMainStartTime);

    struct EarlierKey {
        bool known = false;
        uint32_t time = 0;
        uint32_t pos = 0;
    } earlier;
    // The configuration in force where the scan starts: the one read last.
    CReaderPackage config;
    bool haveConfig = m_lastAvcConfig &&
                      RV_SUCCEEDED(Assign(config, m_lastAvcConfig->GetTimeStamp(), m_lastAvcConfig.Get(),
                                          CReaderPackage::FLAG_MAIN, false));
    bool framesFromKey = false;
    // Back to a key frame before the time; it is read again from the file,
    // so it is delivered once.
    auto backToEarlier = [&]() {
        m_reader->Seek(static_cast<int32_t>(earlier.pos), SEEK_SET);
        m_dwLastPos = earlier.pos;
        return succeed(earlier.time);
    };
    for (;;) {
        const uint32_t pos = m_reader->Tell();
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(m_reader->GetNextTag(tag)) || !tag)
            break;
        const uint32_t ts = tag->GetTimeStamp();
        if (audioMode) {
            if (tag->GetTagType() == FLV_TAG_AUDIO && ts >= timeStamp) {
                // The tag has been consumed from the reader, so it is kept as the tag read ahead;
                // otherwise delivery would begin one tag later.
                m_mainTag = tag;
                return succeed(ts);
            }
            continue;
        }
        if (tag->GetTagType() != FLV_TAG_VIDEO)
            continue;
        bool isKey = false, isConfig = false;
        FlvVideoFlags(tag.Get(), isKey, isConfig);
        if (isConfig)
            m_lastAvcConfig = tag;
        if (list) {
            m_dwLastPos = pos;
            CReaderPackage package;
            const bool assigned = RV_SUCCEEDED(Assign(package, ts, tag.Get(), CReaderPackage::FLAG_MAIN));
            // A key frame at or before the time starts the frames over, behind
            // the configuration seen last; so does the first key frame of a
            // scan that started between two of them. A key frame after the
            // time only ends the frames.
            if (isKey && !isConfig && (ts <= timeStamp || !framesFromKey)) {
                // For a time of 5000 with keys at 2000, 4000 and 6000, the frames are restarted at
                // 2000 and again at 4000, and end with the first frame at or after 5000. What
                // remains is the configuration followed by the frames from 4000 on.
                frames.clear();
                if (haveConfig)
                    frames.push_back(config);
                framesFromKey = true;
            }
            if (isConfig) {
                config = package;
                haveConfig = assigned;
            }
            if (assigned)
                frames.push_back(std::move(package));
            if (ts >= timeStamp) {
                m_dwLastPos = m_reader->Tell();
                return succeed(ts);
            }
        } else if (isKey && ts >= timeStamp) {
            // Delivery resumes at a key exactly at the time, or at the first key met when no
            // earlier one is known. Otherwise the earlier key wins: for 5000 with keys at 4000 and
            // 6000, the seek ends at 4000.
            if (!earlier.known || ts == timeStamp) {
                m_dwLastPos = pos;
                UC_INFO_TRACE("CLocalPlayback::SeekAV1, key time=" << ts << ",m_dwLastPos=" << pos
                                                                   << " this=" << Self());
                m_mainTag = tag;
                return succeed(ts);
            }
            UC_ASSERTE_AS(UC_HERE, timeStamp >= earlier.time, "dwTimeStamp >= dwLastKey");
            UC_INFO_TRACE("CLocalPlayback::SeekAV, key time=" << ts << ",m_dwLastPos=" << earlier.pos
                                                              << " this=" << Self());
            return backToEarlier();
        }
        // Of several key tags with one timestamp, the first position is kept. A sequence header
        // commonly shares its time with the key frame behind it, so going back reads both.
        if (isKey && ts < timeStamp && (!earlier.known || ts != earlier.time)) {
            earlier.known = true;
            earlier.time = ts;
            earlier.pos = pos;
        }
    }
    if (earlier.known && !audioMode)
        return backToEarlier();

    // Nothing usable was found. The collected frames die with the local list, so the caller's list
    // is unchanged.
    UC_WARNING_TRACE("CLocalPlayback::SeekAV1, can't seek the time, dwTimeStamp="
                     << timeStamp << ", duration=" << m_xml_reader.GetDuration() << " this=" << Self());
    // A failed seek leaves every stream as it was, the tag read ahead included.
    if (savedPos != kNone)
        m_reader->Seek(static_cast<int32_t>(savedPos), SEEK_SET);
    if (savedSubPos != kNone)
        m_subReader.Seek(static_cast<int32_t>(savedSubPos), SEEK_SET);
    m_mainTag = savedMainTag;
    m_pendingAvc = savedPendingAvc;
    m_subTag = savedSubTag;
    m_dwCurrentMainTime = savedMainTime;
    m_dwSubTime = savedSubTime;
    m_dwLastPos = savedLastPos;
    return RV_ERROR_FAILURE;
}

// The second FLV is rewound and read forward tag by tag, as it has no index here. The tag found is
// kept in m_subTag, with its lecture time in m_dwSubTime. If the file ends first, m_subTag stays
// null and m_dwSubTime stays 0.
void CLocalPlayback::SeekSubFlv(uint32_t timeStamp)
{
    if (m_dwSubStartTime == kNone)
        return;
    m_subTag = nullptr;
    m_dwSubTime = 0;
    m_subReader.Seek(static_cast<int32_t>(m_dwSubFirstTagPos), SEEK_SET);
    const uint64_t lectureTime = static_cast<uint64_t>(timeStamp) + m_dwMainStartTime;
    if (timeStamp == 0 || m_dwSubStartTime >= lectureTime)
        return;
    // Tags of the second FLV count from its own start. With a main start of 1000, a seek to 9000
    // is lecture time 10000; a second FLV that starts at 4000 is then searched for 6000, and a tag
    // at 6020 gives m_dwSubTime 10020.
    const uint64_t target = lectureTime - m_dwSubStartTime;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(m_subReader.GetNextTag(tag)) || !tag)
            return;
        if (tag->GetTimeStamp() >= target) {
            m_subTag = tag;
            m_dwSubTime = m_dwSubStartTime + tag->GetTimeStamp();
            return;
        }
    }
}

// Relies on m_listAVCConfigures being in time order, as it stops at the first entry after the
// time. With configurations at 0 and 50000, a time of 40000 gives the one at 0. The list owns the
// tag, so a caller that keeps it needs its own reference.
CUCFlvTag* CLocalPlayback::GetAVCConfigure(uint32_t timeStamp)
{
    CUCFlvTag* found = nullptr;
    for (const AVCConfigure& avc : m_listAVCConfigures) {
        if (avc.m_dwTime > timeStamp)
            break;
        UC_INFO_TRACE("CLocalPlayback::GetAVCConfigure, acvtime.m_dwTime=" << avc.m_dwTime << ", dwTimeStamp="
                                                                           << timeStamp << " this=" << Self());
        found = avc.m_tag.Get();
    }
    return found;
}

int CLocalPlayback::GetKeyTimes(uint32_t timeStamp, uint32_t& before, uint32_t& after)
{
    uint32_t earlier = kNone;
    if (m_bHaveAVIndex || m_dwLastKeyTimeStamp >= timeStamp) {
        for (size_t i = 0; i < m_listAVIndex.size(); ++i) {
            if (m_listAVIndex[i].m_dwTime >= timeStamp) {
                // With keys 0, 2000 and 4000, a time of 3000 gives 2000 and 4000. The first entry
                // has no key before it, so both outputs then get its time.
                after = m_listAVIndex[i].m_dwTime;
                before = i > 0 ? m_listAVIndex[i - 1].m_dwTime : after;
                return RV_OK;
            }
        }
        before = after = m_listAVIndex.empty() ? kNone : m_listAVIndex.back().m_dwTime;
        if (m_bHaveAVIndex)
            return RV_OK;
        earlier = before;
    }
    if (!m_reader)
        return RV_ERROR_FAILURE;
    // Scan on from the current position; the reader goes back there afterwards.
    const uint32_t savedPos = m_reader->Tell();
    bool sawVideo = false;
    int rv = RV_ERROR_FAILURE;
    for (;;) {
        CSmartPointer<CUCFlvTag> tag;
        if (RV_FAILED(m_reader->GetNextTag(tag)) || !tag)
            break;
        if (tag->GetTagType() != FLV_TAG_VIDEO)
            continue;
        sawVideo = true;
        bool isKey = false, isConfig = false;
        if (!FlvVideoFlags(tag.Get(), isKey, isConfig) || !isKey)
            continue;
        if (tag->GetTimeStamp() >= timeStamp) {
            after = tag->GetTimeStamp();
            before = earlier != kNone ? earlier : after;
            rv = RV_OK;
            break;
        }
        earlier = tag->GetTimeStamp();
    }
    // No key at or after the time was read. The last key seen serves for both outputs; if there
    // was no video at all, the asked time limited to the duration does. With video but no key the
    // outputs are not touched here. The result stays a failure in all three cases.
    if (RV_FAILED(rv)) {
        if (earlier != kNone) {
            before = after = earlier;
        } else if (!sawVideo) {
            before = after = std::min(m_xml_reader.GetDuration(), timeStamp);
        }
    }
    if (savedPos != kNone)
        m_reader->Seek(static_cast<int32_t>(savedPos), SEEK_SET);
    return rv;
}
