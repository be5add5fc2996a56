// The recorded-lecture source benchmarks' sink: counts what a source hands
// over, by kind, in the shape of the demuxer's totals it is compared with.
#ifndef BENCH_HALVIC_BENCH_READER_SINK_H
#define BENCH_HALVIC_BENCH_READER_SINK_H

#include <atomic>
#include <cstdint>

#include "bench_media_support.h"
#include "datapackage.h"
#include "dflvreader.h"

namespace hvbench {

class CountingReaderSink : public IDFlvReaderSink {
public:
    void OnInit(int nResult, uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, CReaderRecordLists*, uint32_t,
                uint32_t) override
    {
        m_init = nResult;
    }
    void OnPackage(CReaderPackageList& packages) override
    {
        for (const CReaderPackage& record : packages) {
            const uint64_t bytes = record.m_pData ? record.m_pData->GetPackageLength() : 0;
            if (record.m_dwType == CReaderPackage::KIND_AUDIO) {
                ++m_totals.audioUnits;
                m_totals.audioBytes += bytes;
            } else if (record.m_dwType == CReaderPackage::KIND_KEY_FRAME && bytes <= 3) {
                // The AVC end of sequence: no picture, no packet of the demuxer.
                ++m_totals.otherUnits;
            } else if (record.m_dwType == CReaderPackage::KIND_KEY_FRAME ||
                       record.m_dwType == CReaderPackage::KIND_INTER_FRAME) {
                ++m_totals.videoUnits;
                m_totals.videoBytes += bytes;
            } else {
                ++m_totals.otherUnits;
                m_totals.otherBytes += bytes;
            }
        }
    }
    // A source may stop on its own thread.
    void OnStop(uint32_t) override { m_stopped = true; }
    int OnDocIndex(CDocPageTimestampIndex*, uint32_t) override { return 0; }
    uint32_t OnGetAudioQueueLen() override { return 0; }

    int m_init = -1;
    std::atomic<bool> m_stopped{false};
    ReadTotals m_totals;
};

}  // namespace hvbench

#endif
