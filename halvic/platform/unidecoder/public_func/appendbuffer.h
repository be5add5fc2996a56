// Growing a byte buffer by appending to it: the decoders' PCM buffers are
// kept between calls and only grow.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_APPENDBUFFER_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_APPENDBUFFER_H

#include <cstdint>

// Appends iAppendLen bytes of pAppend behind the iOldLen bytes held in
// pBuffer (iOldSize bytes allocated) and returns the buffer to use from now
// on, with its length in *piNewLen and its capacity in *piNewSize.
// - No buffer, or a capacity of 0 or less: a new buffer of iAppendLen + 100
//   bytes holding the data (a buffer passed without capacity is not released).
// - iOldLen + iAppendLen below the capacity: appended in place.
// - Otherwise (also when the data would fill the buffer exactly): a new
//   buffer of iOldLen + iAppendLen + 100 bytes takes the old bytes and the
//   data, and the old buffer is released.
// Buffers are allocated with new[] and released with delete[].
// Caller errors stop the program: pAppend or an out pointer null, iAppendLen
// negative, iOldLen outside 0..iOldSize for a buffer with capacity, or a new
// size beyond the int range. Callers check outside input before calling.
uint8_t* AppendBuffer(uint8_t* pBuffer, int iOldSize, int iOldLen, const uint8_t* pAppend, int iAppendLen,
                      int* piNewLen, int* piNewSize);

// Room AppendBuffer adds behind the data whenever it allocates.
inline constexpr int kAppendBufferSlack = 100;

#endif
