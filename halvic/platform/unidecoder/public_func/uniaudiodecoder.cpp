/*
 * Maps a decoder type to the class that implements it and deletes such decoders again through
 * their common interface.
 */
#include "uniaudiodecoder.h"

#include "uniaaccodec.h"
#include "unispeexcodec.h"

IUniAudioDecoder* CreateUniAudioDecoder(int nType, int nOutSampleRate, int nOutChannels)
{
    switch (nType) {
    case UNI_AUDIO_DECODER_AAC:
        return new CUniAacCodec(nOutSampleRate, nOutChannels);
    case UNI_AUDIO_DECODER_SPEEX:
        return new CUniSpeexCodec(nOutSampleRate, nOutChannels);
    default:
        return nullptr;
    }
}

int DestroyUniAudioDecoder(IUniAudioDecoder* pDecoder)
{
    if (!pDecoder)
        return -1;
    // The type is asked before deleting, so a decoder this factory does not know stays with its
    // caller.
    const int type = pDecoder->GetType();
    if (type != UNI_AUDIO_DECODER_AAC && type != UNI_AUDIO_DECODER_SPEEX)
        return -1;
    delete pDecoder;
    return 0;
}
