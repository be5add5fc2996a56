// Media for the audio codec tests: fixtures and reference PCM made by
// ffmpeg, ADTS frame splitting, Ogg Speex files written and read here, and
// signal-to-noise measures.
#ifndef TESTS_HALVIC_AUDIO_AUDIO_TEST_SUPPORT_H
#define TESTS_HALVIC_AUDIO_AUDIO_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

using Bytes = std::string;

// "ffmpeg <inArgs> <folder>/<inName>" once per name in the fixture folder;
// the path, or "" with the tool's messages in outError.
std::string MakeMedia(const std::string& inName, const std::vector<std::string>& inArgs, std::string* outError);

// A file of interleaved 16-bit little-endian samples.
std::vector<int16_t> ReadPcm(const std::string& inPath);
std::vector<int16_t> AsSamples(const uint8_t* inBytes, int inLength);

// The ADTS frames of a stream by their frame length fields (empty when the
// bytes are not a whole number of frames).
std::vector<Bytes> SplitAdts(const Bytes& inStream);

// 10 log10(signal energy / energy of the difference) over the first inCount
// samples of both.
double SnrDb(const int16_t* inReference, const int16_t* inTest, size_t inCount);
// The same for a whole tone: the least-squares sine of that frequency fitted
// to inSamples[inSkip..] is the signal, the rest is noise.
double ToneSnrDb(const std::vector<int16_t>& inSamples, double inFrequency, double inSampleRate, size_t inSkip);

// A mono tone of 16-bit samples.
std::vector<int16_t> Tone(double inFrequency, double inSampleRate, size_t inCount, double inAmplitude);

// An Ogg Speex file (wideband, mono, 16 kHz) of packets holding
// inFramesPerPacket frames each, one packet per page.
Bytes OggSpeexFile(const std::vector<Bytes>& inPackets, int inFramesPerPacket);
// Every packet of an Ogg file with one logical stream, headers included;
// false when the pages do not parse to the end.
bool OggPackets(const Bytes& inFile, std::vector<Bytes>& outPackets);

}  // namespace audiotest

#endif
