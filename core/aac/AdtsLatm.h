// The two ways AAC travels on air and in files: ADTS frames (a header before each raw data
// block) and LATM AudioMuxElements in LOAS frames (the stream configuration in band).
#pragma once

#include "core/aac/AacBlock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

constexpr int kAacFrameSamples = 1024;

struct TAdtsHeader {
    TAacConfig Config;     // profile + 1 and the sampling frequency index
    int SampleRate = 0;    // Hz
    int ChannelConfig = 0; // 0: the channels are given by a PCE in the block
    bool Mpeg2 = false;
    bool ProtectionAbsent = true;
    int FrameLength = 0;   // bytes, header included
    int RawDataBlocks = 1; // raw data blocks in the frame, 1..4
};

// Reads the 7 header bytes at p; true for an ADTS header (sync 0xFFF, layer 0) with a valid
// sampling frequency and a frame length that holds at least the header.
bool ReadAdtsHeader(const std::uint8_t* p, TAdtsHeader& header);

// What a frame walk found: the access units (raw data blocks of 1024 or 960 samples) the frame
// carries, and whether every one of them could be walked.
struct TWalkResult {
    int Units = 0;
    bool Walked = false;
};

// Walks the raw data blocks of a whole ADTS frame and appends the DSE bytes of every block that
// can be walked; a block that cannot be walked, or that does not end where the frame (or its
// CRC) does, adds nothing. With `energy`, each block walked adds its energy estimate (see
// WalkRawDataBlock).
TWalkResult WalkAdtsFrame(const std::uint8_t* frame, const TAdtsHeader& header,
                          std::vector<std::uint8_t>& dse, double* energy = nullptr);

// Appends an ADTS frame holding one raw data block: MPEG-4, no CRC, the profile, sampling
// frequency index and channel configuration given, buffer fullness 0x7FF (variable rate).
// False, and nothing appended, when ADTS cannot carry the block: an object type other than 1 Main
// to 4 LTP (those the walk supports), an empty block, or a frame longer than 8191 bytes.
bool AppendAdtsFrame(std::vector<std::uint8_t>& out, const TAacConfig& config, int channelConfig,
                     const std::uint8_t* block, std::size_t length);

// LOAS (AudioSyncStream): sync 0x2B7 in 11 bits and a 13-bit length; the whole frame's length
// in bytes, 3 to 8194, or 0 when p (3 bytes) holds no LOAS header.
int LoasFrameLength(const std::uint8_t* p);

// Reads the AudioMuxElements of one LOAS stream, keeping the StreamMuxConfig between them.
// Supported: audioMuxVersion 0 and 1, one program with one layer, frame length type 0
// (payload lengths in bytes), any number of subframes.
class TLatmReader {
public:
    bool WalkBlocks = true; // false: the blocks are not walked, no DSE bytes are sought

    // One LOAS frame (header included, `length` bytes): walks the raw data block of each
    // subframe and appends the DSE bytes of every block that can be walked. No access units
    // while no usable StreamMuxConfig is known. With `adts`, each raw data block is also
    // appended to it as an ADTS frame (see AppendAdtsFrame) when ADTS can carry it (not 960
    // sample frames): for HE-AAC with the core's configuration, whose SBR players find in the
    // block.
    TWalkResult ReadFrame(const std::uint8_t* frame, std::size_t length,
                          std::vector<std::uint8_t>& dse,
                          std::vector<std::uint8_t>* adts = nullptr);

    // The core's sampling rate in Hz (0 while unknown) and samples per access unit.
    int SampleRate() const { return configured_ ? sampleRate_ : 0; }
    int FrameSamples() const { return frameSamples_; }
    const TAacConfig& Config() const { return config_; }
    int ChannelConfig() const { return channelConfig_; }

private:
    bool ReadStreamMuxConfig(TBitReader& r);
    bool ReadAudioSpecificConfig(TBitReader& r);

    bool configured_ = false;
    bool walkable_ = false; // the configuration is one the block walk supports
    int audioMuxVersion_ = 0;
    int subFrames_ = 1;
    TAacConfig config_;
    int channelConfig_ = 0;
    int sampleRate_ = 0;
    int frameSamples_ = kAacFrameSamples;
    std::vector<std::uint8_t> payload_;
};

} // namespace quillon
