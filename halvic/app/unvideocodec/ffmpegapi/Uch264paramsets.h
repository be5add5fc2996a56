// H.264 byte work of the decoder wrapper, kept apart from FFmpeg so that it
// can be fed arbitrary bytes: the parameter sets of an AVC configuration
// record as Annex-B, length-prefixed frames as Annex-B, and the picture size
// of a sequence parameter set.
#ifndef HALVIC_UNVIDEOCODEC_UCH264PARAMSETS_H
#define HALVIC_UNVIDEOCODEC_UCH264PARAMSETS_H

#include <cstdint>

// Room for the parameter sets with their three start codes.
inline constexpr uint32_t kH264ParamSetsSize = 100;

// The first SPS and the first PPS of a configuration record (ISO/IEC
// 14496-15) as 0 0 0 1, SPS, 0 0 0 1, PPS, 0 0 0 1 into aOut; aOutLength the
// bytes written. RV_ERROR_FAILURE (nothing useful written) for a record
// without an SPS or a PPS, with a length running past its end, or whose
// parameter sets with the start codes do not fit in aCapacity.
int AvcRecordToAnnexB(const uint8_t* aRecord, uint32_t aLength, uint8_t* aOut, uint32_t aCapacity,
                      uint32_t& aOutLength);

// A frame of NAL units behind 4-byte big-endian lengths as Annex-B (each unit
// behind 0 0 0 1). A configuration record embedded in the frame gives its
// SPS and PPS as units. Stops at a unit that runs past the data or would not
// fit in aCapacity; nothing for 3 bytes or fewer. Returns the bytes written.
uint32_t AvccToAnnexB(const uint8_t* aData, uint32_t aLength, uint8_t* aOut, uint32_t aCapacity);

// The picture size of a sequence parameter set in whole macroblocks (no
// cropping, frame_mbs_only_flag ignored), optionally behind 0 0 0 1; its
// fields are read with the emulation-prevention bytes taken out. Returns
// seq_parameter_set_id; -2 when the unit is no SPS; -1 for a bad start, data
// that ends early, an overlong Exp-Golomb code, pic_order_cnt_type above 2, an
// id above the int range or a size beyond 16 bits. aWidth and aHeight stay 0 unless the size was read.
int ParseSpsSize(const uint8_t* aData, uint32_t aLength, uint32_t& aWidth, uint32_t& aHeight);

#endif
