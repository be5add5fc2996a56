// The start-code scan of the reader's video units. The wide scans are named
// here so that each can be run, whichever one the processor would pick.
#ifndef HALVIC_FLASH1_TS_TSSTARTCODE_H
#define HALVIC_FLASH1_TS_TSSTARTCODE_H

#include <cstdint>

enum class TsStartCodeScan { Plain, Sse2, Avx2 };

// Whether this build and processor can run the scan.
bool TsStartCodeScanSupported(TsStartCodeScan inScan);
// The widest scan this processor runs.
TsStartCodeScan TsBestStartCodeScan();

// The first place in [inFrom, inLimit] where 00 00 01 begins, or -1.
// inLimit is at most inLength - 3; no byte past inLength is read. A scan
// the processor cannot run is not called (the plain one is).
int TsFindThreeByteStartCode(TsStartCodeScan inScan, const uint8_t* inData, int inLength, int inFrom, int inLimit);

// Offset and length of the first start code (00 00 01, or 00 00 00 01 when
// its leading zero is at or after inFrom) that begins in [inFrom, inLimit];
// false when there is none. inLimit is clamped to inLength - 3.
bool TsFindStartCode(const uint8_t* inData, int inLength, int inFrom, int inLimit, int& outOffset, int& outSize,
                     TsStartCodeScan inScan = TsBestStartCodeScan());

#endif
