/*
 * Parses both AAC framings down to raw data blocks, which WalkRawDataBlock then walks for DSE
 * bytes. For ADTS, ReadAdtsHeader must accept the header before WalkAdtsFrame uses its fields. For
 * LOAS, TLatmReader::ReadFrame takes a new configuration when the frame brings one, otherwise
 * reuses the last, then copies out each subframe's payload. Such a payload can also be wrapped by
 * AppendAdtsFrame into a frame that ReadAdtsHeader reads back.
 */
#include "core/aac/AdtsLatm.h"

namespace quillon {

namespace {

constexpr int kAdtsHeaderSize = 7;
constexpr int kLoasHeaderSize = 3;

// LatmGetValue: 2 bits of byte count - 1, then the value's bytes.
std::uint32_t LatmValue(TBitReader& r) {
    // The count is 1 to 4 bytes, so the value fits 32 bits: count bits 01 and the bytes 0x01 0x2C
    // give 300.
    const int bytes = static_cast<int>(r.Read(2)) + 1;
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | r.Read(8);
    return value;
}

int AudioObjectType(TBitReader& r) {
    const int type = static_cast<int>(r.Read(5));
    // 31 is an escape to types from 32 up: 31 followed by 7 gives 39, one of the types
    // IsErrorResilient tests for.
    return type == 31 ? 32 + static_cast<int>(r.Read(6)) : type;
}

// Sampling frequency index and the rate it stands for (24 explicit bits for index 15).
void SamplingFrequency(TBitReader& r, int& index, int& rate) {
    index = static_cast<int>(r.Read(4));
    if (index == 15) {
        rate = static_cast<int>(r.Read(24));
        // An explicit rate still needs an index, because the configuration and the ADTS header
        // carry the index and not the rate.
        index = AacSampleRateIndexFor(rate);
    } else {
        rate = AacSampleRate(index);
    }
}

bool IsErrorResilient(int type) {
    return (type >= 17 && type <= 27) || type == 39;
}

} // namespace

bool ReadAdtsHeader(const std::uint8_t* p, TAdtsHeader& header) {
    // The mask leaves out the MPEG version and CRC bits, so 0xF1 and 0xF9 both pass, while 0xFD
    // fails on its layer bits.
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false; // sync 0xFFF, layer 00
    const int index = (p[2] >> 2) & 0x0F;
    if (index > 12) return false;
    // 13 bits spread over three bytes: low bits 0 in p[3], 0x2E in p[4] and 0x80 in p[5] give 46 *
    // 8 + 4 = 372.
    const int length = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
    header.Mpeg2 = (p[1] & 0x08) != 0;
    header.ProtectionAbsent = (p[1] & 0x01) != 0;
    header.Config.ObjectType = (p[2] >> 6) + 1;
    header.Config.SampleRateIndex = index;
    header.SampleRate = AacSampleRate(index);
    header.ChannelConfig = ((p[2] & 0x01) << 2) | (p[3] >> 6);
    header.FrameLength = length;
    header.RawDataBlocks = (p[6] & 0x03) + 1;
    // With CRC, one block makes a 9 byte header and four blocks 15: three block positions and the
    // CRC, 2 bytes each. A frame that ends with its header is refused, but by then the fields are
    // already set, so callers must go by the result.
    const int headerSize =
        kAdtsHeaderSize + (header.ProtectionAbsent ? 0 : 2 * header.RawDataBlocks);
    return length > headerSize;
}

TWalkResult WalkAdtsFrame(const std::uint8_t* frame, const TAdtsHeader& header,
                          std::vector<std::uint8_t>& dse, double* energy) {
    const auto frameBits = static_cast<std::size_t>(header.FrameLength) * 8;
    const bool checked = !header.ProtectionAbsent;
    const bool several = header.RawDataBlocks > 1;
    TBitReader r(frame, static_cast<std::size_t>(header.FrameLength));
    r.Skip(kAdtsHeaderSize * 8);
    // With CRC: the positions of the blocks after the first, then the header's CRC.
    if (checked) r.Skip(16u * static_cast<std::size_t>(header.RawDataBlocks));
    // Units is the header's count even when the walk fails, so that the caller can still count the
    // frame's samples.
    TWalkResult result{header.RawDataBlocks, false};
    for (int i = 0; i < header.RawDataBlocks; ++i) {
        const std::size_t before = dse.size();
        if (!WalkRawDataBlock(r, header.Config, dse, energy)) return result; // the rest is lost
        if (checked && several) r.Skip(16);                                  // each block's own CRC
        // A last block that ends anywhere but at the frame's end was misread, so its DSE bytes are
        // taken back. Those of earlier blocks stay.
        if (i + 1 == header.RawDataBlocks && r.Position() != frameBits) {
            dse.resize(before);
            return result;
        }
    }
    result.Walked = true;
    return result;
}

bool AppendAdtsFrame(std::vector<std::uint8_t>& out, const TAacConfig& config, int channelConfig,
                     const std::uint8_t* block, std::size_t length) {
    const std::size_t frameLength = length + kAdtsHeaderSize;
    // All checks come before the first insert, so a refusal leaves out as it was. 8191 is the
    // largest length 13 bits can hold.
    if (length == 0 || frameLength > 8191 || !AacWalkSupported(config)) return false;
    const auto profile = static_cast<unsigned>(config.ObjectType - 1);
    const auto index = static_cast<unsigned>(config.SampleRateIndex);
    const auto channels = static_cast<unsigned>(channelConfig & 7);
    const auto size = static_cast<unsigned>(frameLength);
    // Sync, MPEG-4, layer 0, no CRC; profile, index, channels; length; fullness 0x7FF, 1 block.
    const std::uint8_t header[kAdtsHeaderSize] = {
        0xFF,
        0xF1,
        static_cast<std::uint8_t>(profile << 6 | index << 2 | channels >> 2),
        static_cast<std::uint8_t>((channels & 3) << 6 | size >> 11),
        static_cast<std::uint8_t>(size >> 3),
        static_cast<std::uint8_t>((size & 7) << 5 | 0x1F),
        0xFC};
    // For object type 2, index 3, 2 channels and a 365 byte block the header is FF F1 4C 80 2E 9F
    // FC. The block must not lie inside out, since this insert may move its storage.
    out.insert(out.end(), header, header + kAdtsHeaderSize);
    out.insert(out.end(), block, block + length);
    return true;
}

int LoasFrameLength(const std::uint8_t* p) {
    if (p[0] != 0x56 || (p[1] & 0xE0) != 0xE0) return 0;
    // The length field counts the bytes after the header: 56 E1 2C gives 300 + 3 = 303.
    return (((p[1] & 0x1F) << 8) | p[2]) + kLoasHeaderSize;
}

bool TLatmReader::ReadAudioSpecificConfig(TBitReader& r) {
    const std::size_t start = r.Position();
    int type = AudioObjectType(r);
    int index = 0, rate = 0;
    SamplingFrequency(r, index, rate);
    // Set before any return, because ReadStreamMuxConfig can go on with the rate alone when the
    // rest is not understood.
    sampleRate_ = rate; // the core's rate, also for HE-AAC
    const int channels = static_cast<int>(r.Read(4));
    channelConfig_ = channels;
    if (type == 5 || type == 29) {
        // HE-AAC signalled explicitly: the SBR rate, then the core's object type.
        int extensionIndex = 0, extensionRate = 0;
        SamplingFrequency(r, extensionIndex, extensionRate);
        type = AudioObjectType(r);
        if (type == 22) r.Skip(4); // extensionChannelConfiguration
    }
    const bool generalAudio = (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 17 ||
                              (type >= 19 && type <= 23);
    config_ = {type, index};
    // Cleared first, so that each early return below leaves the block walk off.
    walkable_ = false;
    if (!generalAudio) return false;
    // GASpecificConfig
    const bool shortFrames = r.ReadBit(); // frameLengthFlag: 960 samples
    if (r.ReadBit()) r.Skip(14);          // coreCoderDelay
    const bool extension = r.ReadBit();
    // Channel configuration 0 puts a program config element here. The configuration can begin at
    // any bit of the frame, hence the start position handed over.
    if (channels == 0 && !SkipProgramConfigElement(r, start)) return false;
    if (type == 6 || type == 20) r.Skip(3); // layerNr
    if (extension) {
        if (type == 22) r.Skip(5 + 11);
        if (type == 17 || type == 19 || type == 20 || type == 23) r.Skip(3);
        r.Skip(1); // extensionFlag3
    }
    // Only error resilient types have these two bits; for the others the left side is false and
    // nothing is read.
    if (IsErrorResilient(type) && r.Read(2) >= 2) return false; // epConfig with error protection
    if (r.Overrun() || rate <= 0) return false;
    frameSamples_ = shortFrames ? 960 : kAacFrameSamples;
    walkable_ = AacWalkSupported(config_) && !shortFrames;
    return true;
}

bool TLatmReader::ReadStreamMuxConfig(TBitReader& r) {
    audioMuxVersion_ = static_cast<int>(r.Read(1));
    if (audioMuxVersion_ == 1 && r.ReadBit()) return false; // audioMuxVersionA
    if (audioMuxVersion_ == 1) LatmValue(r);                // taraBufferFullness
    const bool sameTimeFraming = r.ReadBit();
    subFrames_ = static_cast<int>(r.Read(6)) + 1;
    const int programs = static_cast<int>(r.Read(4)) + 1;
    const int layers = static_cast<int>(r.Read(3)) + 1;
    if (!sameTimeFraming || programs != 1 || layers != 1) return false;
    if (audioMuxVersion_ == 0) {
        // Version 0 gives no length for the configuration, so one that is not understood hides
        // where the next field begins.
        if (!ReadAudioSpecificConfig(r)) return false;
    } else {
        const std::uint32_t length = LatmValue(r);
        const std::size_t start = r.Position();
        const bool understood = ReadAudioSpecificConfig(r);
        // This also keeps the unsigned subtraction in the Skip below from wrapping round.
        if (r.Position() > start + length) return false;
        if (!understood) {
            // Its length is known, so only the walk is lost; the rate is still needed.
            if (sampleRate_ <= 0) return false;
            walkable_ = false;
        }
        r.Skip(start + length - r.Position());
    }
    if (r.Read(3) != 0) return false; // frameLengthType: payload lengths in bytes
    r.Skip(8);                        // latmBufferFullness
    if (r.ReadBit()) { // otherDataPresent: its length (the other data follows the payloads)
        if (audioMuxVersion_ == 1) {
            LatmValue(r);
        } else {
            bool more;
            do {
                more = r.ReadBit();
                r.Skip(8);
            } while (more && !r.Overrun());
        }
    }
    if (r.ReadBit()) r.Skip(8); // crcCheckSum
    // Bits past the end read as zeros and can look like valid fields, so the overrun check decides
    // last.
    return !r.Overrun();
}

TWalkResult TLatmReader::ReadFrame(const std::uint8_t* frame, std::size_t length,
                                   std::vector<std::uint8_t>& dse,
                                   std::vector<std::uint8_t>* adts) {
    TBitReader r(frame, length);
    r.Skip(kLoasHeaderSize * 8);
    if (!r.ReadBit()) { // useSameStreamMux = 0: a new configuration follows
        sampleRate_ = 0;
        // A failed read also drops the previous configuration: later frames that refer back to it
        // yield no units until a good one arrives.
        configured_ = ReadStreamMuxConfig(r);
    }
    if (!configured_) return {};
    TWalkResult result{subFrames_, walkable_};
    const std::size_t before = dse.size();
    for (int i = 0; i < subFrames_; ++i) {
        // PayloadLengthInfo: bytes, counted in steps of 255.
        std::size_t bytes = 0;
        std::uint32_t step;
        do {
            // A byte of 255 means that another follows: 255, 255, 40 make 550 bytes.
            step = r.Read(8);
            bytes += step;
        } while (step == 255 && !r.Overrun());
        // A payload longer than the rest of the frame ends the walk, and the DSE bytes of the
        // earlier subframes are dropped with it.
        if (r.BitsLeft() < bytes * 8) {
            dse.resize(before);
            result.Walked = false;
            break;
        }
        // PayloadMux: the raw data block, copied so that it starts on a byte.
        payload_.resize(bytes);
        for (std::size_t k = 0; k < bytes; ++k) payload_[k] = static_cast<std::uint8_t>(r.Read(8));
        // Appended before the walk, so a block that then fails to walk is still kept as an ADTS
        // frame.
        if (adts && walkable_)
            AppendAdtsFrame(*adts, config_, channelConfig_, payload_.data(), bytes);
        if (!walkable_ || !WalkBlocks) continue;
        TBitReader block(payload_.data(), bytes);
        const std::size_t blockStart = dse.size();
        // The block must fill its payload to the last bit; otherwise only its own DSE bytes are
        // removed.
        if (!WalkRawDataBlock(block, config_, dse) || block.Position() != bytes * 8) {
            dse.resize(blockStart);
            result.Walked = false;
        }
    }
    return result;
}

} // namespace quillon
