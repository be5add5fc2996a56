/*
 * Walks AAC bytes by the length in each ADTS header, moving one byte at a time only while no
 * header is in step, and separately turns a header's rate index into a frame duration.
 */
#include "hlsadts.h"

#include "logwrapper.h"
#include "resultcode.h"

int SplitAdtsFrames(const uint8_t* data, uint32_t length, std::vector<CAdtsFrame>& frames)
{
    uint32_t i = 0;
    while (length > 7 && i < length - 7) {
        if (data[i] == 0xFF && (data[i + 1] & 0x01) != 0) {
            // The 13-bit length counts the header too and spans three bytes: low bits 0, then 0x2E
            // and 0x80, give 46 * 8 + 4 = 372 bytes.
            const uint32_t frame = (static_cast<uint32_t>(data[i + 3] & 0x03) << 11) |
                                   (static_cast<uint32_t>(data[i + 4]) << 3) | (data[i + 5] >> 5);
            if (frame != 0) {
                if (frame > length - i) {
                    // The last frame runs past the data: the scan ends here.
                    i = length + 1;
                    break;
                }
                frames.push_back(CAdtsFrame{i, frame});
                i += frame;
                continue;
            }
        }
        ++i;
    }
    if (i != length) {
        UC_WARNING_TRACE("CHlsPlayer::GetAudioPackage length error");
        return RV_ERROR_FAILURE;
    }
    return RV_OK;
}

uint32_t AdtsFrameTicks90k(const uint8_t* data, uint32_t length)
{
    static const uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};
    if (length < 7 || data[0] != 0xFF || (data[1] & 0xF0) != 0xF0)
        return 0;
    const uint32_t index = (data[2] >> 2) & 0x0F;
    if (index >= sizeof kRates / sizeof kRates[0])
        return 0;
    // The division drops the fraction: 48000 Hz gives 1920 ticks, 44100 Hz gives 2089.
    return static_cast<uint32_t>(1024ull * 90000ull / kRates[index]);
}
