// Encodes a few seconds of synthetic music with libtwolame, with the RDS tail reserved as
// ancillary bits so that rewriting it never touches the audio.
#include "tools/rdsgen/AudioCycle.h"

#include <twolame.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>

namespace quillon::rdsgen::detail {
namespace {

// Indexed by the four bitrate bits of the frame header, in kbit/s. The zeros at both ends are
// codes without a fixed rate, which ReadLayer2Header rejects.
constexpr std::array<int, 16> kBitrates = {0,   32,  48,  56,  64,  80,  96,  112,
                                           128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::array<int, 4> kSampleRates = {44100, 48000, 32000, 0};

// 294 frames: a multiple of the 147-frame padding rhythm of 44.1 kHz, about 7 s at 48 kHz.
constexpr int kCycleFrames = 294;
constexpr int kSamplesPerFrame = 1152;

} // namespace

// A pentatonic melody, a bass line, a soft chord and a hi-hat.
std::vector<short> Synthesize(int sampleRate, int channels, std::size_t n, double gain) {
    // Computes n samples per channel, interleaved for stereo. Every voice is periodic in n or
    // silent at its ends, apart from the noise under the hi-hat's envelope, so the last sample
    // leads back to the first.
    const double rate = sampleRate;
    const double cycleSeconds = static_cast<double>(n) / rate;
    constexpr std::array<double, 8> melody = {523.25, 587.33, 659.25, 783.99,
                                              880.00, 783.99, 659.25, 587.33};
    constexpr std::array<double, 4> bass = {130.81, 174.61, 196.00, 130.81};
    constexpr std::array<double, 3> chord = {261.63, 329.63, 392.00};
    // Eight beats per cycle; 294 * 1152 = 338688 samples give beats of 42336.
    const std::size_t beat = n / melody.size();
    const double twoPi = 2.0 * std::numbers::pi;

    std::vector<short> out(n * static_cast<std::size_t>(channels));
    // A fixed seed makes each call produce the same noise, so the quiet version is the same music
    // at another level.
    std::uint32_t noise = 0x12345678;
    for (std::size_t i = 0; i < n; ++i) {
        // If n is not a multiple of eight, the few samples left over belong to the last beat
        // instead of reading past the melody.
        const std::size_t b = std::min(i / beat, melody.size() - 1);
        const double tb = static_cast<double>(i - b * beat) / rate; // time within the beat
        const double beatLen = static_cast<double>(beat) / rate;
        // Attack of 10 ms, exponential decay, and a 20 ms fade before the beat ends.
        const double fade = std::min({1.0, tb / 0.01, (beatLen - tb) / 0.02});
        const double mel = std::sin(twoPi * melody[b] * tb) * std::exp(-tb / 0.35) * fade;
        // A bass note lasts two beats: beat 5 belongs to note 2, which began at beat 4, and its
        // time runs from there.
        const std::size_t bb = b / 2;
        const double tbb = static_cast<double>(i - bb * 2 * beat) / rate;
        const double bassFade = std::min({1.0, tbb / 0.01, (2 * beatLen - tbb) / 0.02});
        const double bas = std::sin(twoPi * bass[bb] * tbb) * std::exp(-tbb / 0.7) * bassFade;
        // Chord frequencies rounded to whole periods per cycle so that the loop is seamless.
        const double t = static_cast<double>(i) / rate;
        double pad = 0;
        // At 48 kHz the cycle lasts 7.056 s, so 261.63 Hz makes 1846.06 periods; rounding to 1846
        // shifts the tone to 261.62 Hz, which the ear does not notice.
        for (double f : chord)
            pad += std::sin(twoPi * std::round(f * cycleSeconds) / cycleSeconds * t);
        // One slow swell per cycle, between 0 and 1; it has the same value at both ends and so
        // keeps the loop intact.
        pad *= 0.5 + 0.5 * std::sin(twoPi * t / cycleSeconds);
        // Hi-hat: a burst of noise on every half beat.
        const double th = std::fmod(tb, beatLen / 2);
        // A linear congruential generator that relies on unsigned wrap-around. The upper 24 bits,
        // divided by 2^23 and less one, give noise from -1 up to just below 1.
        noise = noise * 1664525u + 1013904223u;
        const double hat = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) *
                           std::exp(-th / 0.015) * std::min(1.0, (beatLen / 2 - th) / 0.002);

        // The chord sums three sines, so the left channel stays within 0.30 + 0.30 + 3 * 0.06 +
        // 0.10 = 0.88 and the right within 0.84. Times 16000 that is at most 14080, which fits a
        // short without clipping for gains up to 1.
        const double left = gain * (0.30 * mel + 0.30 * bas + 0.06 * pad + 0.10 * hat);
        const double right = gain * (0.18 * mel + 0.30 * bas + 0.10 * pad + 0.06 * hat);
        if (channels == 1) {
            out[i] = static_cast<short>(std::lround(16000.0 * (left + right) / 2));
        } else {
            out[2 * i] = static_cast<short>(std::lround(16000.0 * left));
            out[2 * i + 1] = static_cast<short>(std::lround(16000.0 * right));
        }
    }
    return out;
}

namespace {

// Encodes the looped music and cuts the output into frames, keeping those of the second pass with
// their offset, length and duration. Options that fail the checks here or in libtwolame throw.
std::unique_ptr<TAudioCycle> EncodeCycle(const TAudioOptions& o, double gain) {
    if (o.SampleRate != 48000 && o.SampleRate != 44100 && o.SampleRate != 32000)
        throw std::runtime_error("sample rate must be 48000, 44100 or 32000");
    // The search leaves out the zero at each end of the table, so its end, which means not found,
    // is kBitrates.end() - 1.
    if (std::find(kBitrates.begin() + 1, kBitrates.end() - 1, o.BitrateKbps) == kBitrates.end() - 1)
        throw std::runtime_error("bit rate " + std::to_string(o.BitrateKbps) +
                                 " is not an MPEG-1 Layer II rate");
    if (o.Rds && (o.RdsBytesPerFrame < 2 || o.RdsBytesPerFrame > 253))
        throw std::runtime_error("RDS bytes per frame must be 2..253");
    const int channels = o.Mono ? 1 : 2;
    // Space at the end of every frame, in bytes; with the largest permitted RDS size it is 255.
    // Without RDS nothing is reserved.
    const int reserved = o.Rds ? o.RdsBytesPerFrame + 2 : 0;

    twolame_options* tl = twolame_init();
    if (!tl) throw std::runtime_error("twolame_init failed");
    // Refers to the pointer itself, as twolame_close wants its address, and closes the encoder on
    // every return or throw below.
    struct TCloser {
        twolame_options*& P;
        ~TCloser() { twolame_close(&P); }
    } closer{tl};
    twolame_set_verbosity(tl, 0);
    twolame_set_num_channels(tl, channels);
    twolame_set_in_samplerate(tl, o.SampleRate);
    twolame_set_out_samplerate(tl, o.SampleRate);
    twolame_set_version(tl, TWOLAME_MPEG1);
    twolame_set_mode(tl, o.Mono ? TWOLAME_MONO : TWOLAME_STEREO);
    twolame_set_bitrate(tl, o.BitrateKbps);
    twolame_set_padding(tl, TWOLAME_PAD_ALL);
    twolame_set_error_protection(tl, o.Crc ? TRUE : FALSE);
    // Counted in bits, and like the other settings it has to be made before twolame_init_params.
    twolame_set_num_ancillary_bits(tl, reserved * 8);
    if (twolame_init_params(tl) != 0)
        throw std::runtime_error("libtwolame rejects " + std::to_string(o.BitrateKbps) +
                                 " kbit/s " + (o.Mono ? "mono" : "stereo") + " at " +
                                 std::to_string(o.SampleRate) + " Hz");

    // Encode the periodic signal twice (plus a little) and keep the second pass, whose encoder
    // state matches the loop point.
    const std::size_t n = static_cast<std::size_t>(kCycleFrames) * kSamplesPerFrame;
    const std::vector<short> one = Synthesize(o.SampleRate, channels, n, gain);
    const std::size_t total = 2 * n + 4 * kSamplesPerFrame;
    std::vector<short> pcm(total * static_cast<std::size_t>(channels));
    // The samples are interleaved and one.size() is a multiple of the channel count, so the wrap
    // keeps left and right in their places.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = one[i % one.size()];
    // Two bytes per sample are ample: the largest frame, 384 kbit/s at 32 kHz, needs 1728 bytes
    // for 1152 samples, or 1.5 each.
    std::vector<unsigned char> mp2(total * 2 + 65536);
    int produced = twolame_encode_buffer_interleaved(tl, pcm.data(), static_cast<int>(total),
                                                     mp2.data(), static_cast<int>(mp2.size()));
    if (produced < 0) throw std::runtime_error("libtwolame failed to encode");

    auto cycle = std::make_unique<TAudioCycle>();
    cycle->ReservedBytes = reserved;
    std::size_t pos = 0;
    // Steps from header to header, each frame's length giving the start of the next. A bad header
    // or an incomplete last frame ends the walk, and the count after the loop tells whether enough
    // were found.
    for (int index = 0; pos + 4 <= static_cast<std::size_t>(produced); ++index) {
        int length = 0, bitrate = 0, rate = 0;
        if (!ReadLayer2Header(mp2.data() + pos, length, bitrate, rate) ||
            pos + static_cast<std::size_t>(length) > static_cast<std::size_t>(produced))
            break;
        if (index >= kCycleFrames && index < 2 * kCycleFrames) {
            // Reads the reserved bytes backwards from the end of the frame. They may be
            // overwritten with RDS later, so a nonzero byte would mean that audio data lies there.
            for (int k = 1; k <= reserved; ++k)
                if (mp2[pos + static_cast<std::size_t>(length - k)] != 0)
                    throw std::runtime_error("libtwolame wrote into the reserved ancillary bytes");
            // Taken before the frame is appended, so it is where the frame starts in Bytes.
            cycle->Offsets.push_back(static_cast<std::uint32_t>(cycle->Bytes.size()));
            cycle->Lengths.push_back(static_cast<std::uint16_t>(length));
            // Bits divided by kbit/s give whole ms: 1152 bytes at 384 kbit/s last 9216 / 384 = 24
            // ms.
            cycle->Durations.push_back(static_cast<std::uint8_t>(length * 8 / bitrate));
            cycle->Bytes.insert(cycle->Bytes.end(), mp2.begin() + static_cast<std::ptrdiff_t>(pos),
                                mp2.begin() + static_cast<std::ptrdiff_t>(pos) + length);
        }
        pos += static_cast<std::size_t>(length);
    }
    if (cycle->Size() != static_cast<std::size_t>(kCycleFrames))
        throw std::runtime_error("libtwolame produced fewer frames than expected");
    return cycle;
}

} // namespace

// Reads the first three bytes at p, which must exist. The outputs count only when it returns true,
// since the rates are already set when a zero entry makes it fail.
bool ReadLayer2Header(const std::uint8_t* p, int& frameLength, int& bitrateKbps, int& sampleRate) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    if (((p[1] >> 3) & 3) != 3 || ((p[1] >> 1) & 3) != 2) return false; // MPEG-1, Layer II
    bitrateKbps = kBitrates[p[2] >> 4];
    sampleRate = kSampleRates[(p[2] >> 2) & 3];
    if (bitrateKbps == 0 || sampleRate == 0) return false;
    // A frame of 1152 samples holds 144 bytes per bit of each sample period, plus the padding byte
    // if flagged: 128 kbit/s at 44.1 kHz gives 417 or 418 bytes.
    frameLength = 144000 * bitrateKbps / sampleRate + ((p[2] >> 1) & 1);
    return true;
}

namespace {

// The reserved tail is part of the encoded frames, so the RDS size belongs to the key here; -1
// stands for no RDS, whatever size the options carry.
const TAudioCycle& CachedCycle(const TAudioOptions& options, bool quiet) {
    using TKey = std::tuple<int, int, bool, bool, int, bool>;
    static std::mutex mutex;
    static std::map<TKey, std::unique_ptr<TAudioCycle>> cache;
    const TKey key{options.SampleRate,
                   options.BitrateKbps,
                   options.Mono,
                   options.Crc,
                   options.Rds ? options.RdsBytesPerFrame : -1,
                   quiet};
    std::lock_guard lock(mutex);
    auto& slot = cache[key];
    // A slot left null by a failed encoding is tried again on the next call.
    if (!slot) slot = EncodeCycle(options, quiet ? 0.001 : 1.0);
    return *slot;
}

} // namespace

const TAudioCycle& AudioCycle(const TAudioOptions& options) {
    return CachedCycle(options, false);
}

// Encodes the music as well if it is not cached yet. Each CachedCycle call releases the mutex
// before it returns, so the two calls here do not block each other.
const TAudioCycle& QuietCycle(const TAudioOptions& options) {
    const TAudioCycle& quiet = CachedCycle(options, true);
    // With equal lengths, a quiet frame can take the place of the music frame with the same index
    // without moving the frames after it.
    if (quiet.Lengths != CachedCycle(options, false).Lengths)
        throw std::runtime_error("quiet frames differ in length from the music");
    return quiet;
}

} // namespace quillon::rdsgen::detail
