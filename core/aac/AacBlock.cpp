/*
 * Parses a raw data block bit by bit to collect its data stream bytes and, on request, to sum up
 * the energy of its coefficients. The audio elements carry no length, so each field has to be
 * consumed at its exact width or everything behind it is misread. Within a channel, the window
 * info sets the number of groups and bands, the section data assigns a codebook to each band, and
 * these books decide what the scale factors and spectral values occupy. Both modes must consume
 * the same bits; they differ only in whether values are decoded or skipped. Results reach the
 * caller only once the end element is found.
 */
#include "core/aac/AacBlock.h"

#include "core/aac/AacHuffman.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillon {

namespace {

// Scale factor band offsets of the long (1024) and short (128) windows.
constexpr std::uint16_t kSwbLong96[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,
                                        44,  48,  52,  56,  64,  72,  80,  88,  96,  108, 120,
                                        132, 144, 156, 172, 188, 212, 240, 276, 320, 384, 448,
                                        512, 576, 640, 704, 768, 832, 896, 960, 1024};
constexpr std::uint16_t kSwbLong64[] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  64,
    72,  80,  88,  100, 112, 124, 140, 156, 172, 192, 216, 240, 268, 304, 344, 384,
    424, 464, 504, 544, 584, 624, 664, 704, 744, 784, 824, 864, 904, 944, 984, 1024};
constexpr std::uint16_t kSwbLong48[] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,  64,  72,  80,  88,
    96,  108, 120, 132, 144, 160, 176, 196, 216, 240, 264, 292, 320, 352, 384, 416, 448,
    480, 512, 544, 576, 608, 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
constexpr std::uint16_t kSwbLong32[] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,  64,  72,  80,  88,  96,
    108, 120, 132, 144, 160, 176, 196, 216, 240, 264, 292, 320, 352, 384, 416, 448, 480, 512,
    544, 576, 608, 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 960, 992, 1024};
constexpr std::uint16_t kSwbLong24[] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  52,  60,  68,  76,
    84,  92,  100, 108, 116, 124, 136, 148, 160, 172, 188, 204, 220, 240, 260, 284,
    308, 336, 364, 396, 432, 468, 508, 552, 600, 652, 704, 768, 832, 896, 960, 1024};
constexpr std::uint16_t kSwbLong16[] = {0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,
                                        88,  100, 112, 124, 136, 148, 160, 172, 184, 196, 212,
                                        228, 244, 260, 280, 300, 320, 344, 368, 396, 424, 456,
                                        492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
constexpr std::uint16_t kSwbLong8[] = {0,   12,  24,  36,  48,  60,  72,  84,  96,  108, 120,
                                       132, 144, 156, 172, 188, 204, 220, 236, 252, 268, 288,
                                       308, 328, 348, 372, 396, 420, 448, 476, 508, 544, 580,
                                       620, 664, 712, 764, 820, 880, 944, 1024};
constexpr std::uint16_t kSwbShort96[] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
constexpr std::uint16_t kSwbShort48[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
constexpr std::uint16_t kSwbShort24[] = {0,  4,  8,  12, 16, 20, 24,  28,
                                         36, 44, 52, 64, 76, 92, 108, 128};
constexpr std::uint16_t kSwbShort16[] = {0,  4,  8,  12, 16, 20, 24,  28,
                                         32, 40, 48, 60, 72, 88, 108, 128};
constexpr std::uint16_t kSwbShort8[] = {0,  4,  8,  12, 16, 20, 24,  28,
                                        36, 44, 52, 60, 72, 88, 108, 128};

// Band b covers Offsets[b] up to, but not including, Offsets[b + 1]. Offsets therefore has Bands +
// 1 entries, and Offsets[Bands] is a valid read that gives the window length.
struct TBandTable {
    const std::uint16_t* Offsets;
    int Bands;
};

// The size comes from the array type: the 13 offsets of kSwbShort96 give 12 bands.
template <std::size_t N> constexpr TBandTable Table(const std::uint16_t (&offsets)[N]) {
    return {offsets, static_cast<int>(N) - 1};
}

// Per sampling frequency index 0..12 (96000 .. 7350 Hz).
constexpr std::array<TBandTable, 13> kLongBands = {
    Table(kSwbLong96), Table(kSwbLong96), Table(kSwbLong64), Table(kSwbLong48), Table(kSwbLong48),
    Table(kSwbLong32), Table(kSwbLong24), Table(kSwbLong24), Table(kSwbLong16), Table(kSwbLong16),
    Table(kSwbLong16), Table(kSwbLong8),  Table(kSwbLong8)};
constexpr std::array<TBandTable, 13> kShortBands = {
    Table(kSwbShort96), Table(kSwbShort96), Table(kSwbShort96), Table(kSwbShort48),
    Table(kSwbShort48), Table(kSwbShort48), Table(kSwbShort24), Table(kSwbShort24),
    Table(kSwbShort16), Table(kSwbShort16), Table(kSwbShort16), Table(kSwbShort8),
    Table(kSwbShort8)};
constexpr std::array<int, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};
// The scale factor bands that Main profile prediction may cover.
constexpr std::array<int, 13> kPredictionBands = {33, 33, 38, 40, 40, 40, 41,
                                                  41, 37, 37, 37, 34, 34};

// The values are the 3-bit element ids as they stand in the stream, so they cannot be renumbered.
enum : int { kSce = 0, kCpe = 1, kCce = 2, kLfe = 3, kDse = 4, kPce = 5, kFil = 6, kEnd = 7 };
enum : int { kEightShort = 2 };
enum : int { kObjectMain = 1, kObjectSsr = 3, kObjectLtp = 4 };
// Books 1 to 11 code spectral values. Book 0 has neither scale factors nor values; the noise book
// and the intensity books above it have entries in the scale factor data but no spectral values.
enum : int { kZeroBook = 0, kReservedBook = 12, kNoiseBook = 13 };
// Noise energies start this far below the global gain.
constexpr int kNoiseOffset = 90;

// The energy that a scale factor (or a noise energy) of this value gives a unit of power:
// 2^(value / 2), kept finite for any bit stream; from a table, as every band asks for it.
constexpr int kScalePowerReach = 400;
// Entry v + 400 holds 2^(v / 2), so v = 0 is entry 400 with the value 1, and the ends are 2^-200
// and 2^200.
const std::array<double, 2 * kScalePowerReach + 1> kScalePowers = [] {
    std::array<double, 2 * kScalePowerReach + 1> powers{};
    for (int v = -kScalePowerReach; v <= kScalePowerReach; ++v)
        powers[static_cast<std::size_t>(v + kScalePowerReach)] = std::exp2(0.5 * v);
    return powers;
}();

// The clamp keeps the index inside the table. It is needed because stored scale factors reach
// ±1000, and MeasureSection still subtracts 100 from them.
double ScalePower(int value) {
    return kScalePowers[static_cast<std::size_t>(
        std::clamp(value, -kScalePowerReach, kScalePowerReach) + kScalePowerReach)];
}

// Only the first Groups entries of GroupLength count. They add up to 8 for short windows; a long
// window is one group of length 1.
struct TIcsInfo {
    int WindowSequence = 0;
    int MaxSfb = 0;
    int Groups = 1;
    std::array<int, 8> GroupLength{1};
};

// A run of bands from Start up to, but not including, End that share one codebook. A byte is
// enough, as the largest band table has 51 bands.
struct TSection {
    std::uint8_t Book;
    std::uint8_t Start;
    std::uint8_t End;
};

// One channel's bands as the section data codes them, and their scale factors.
struct TChannel {
    TIcsInfo Info;
    // The first index is the window group, the second the band. SectionData fills the bands below
    // Info.MaxSfb for each group in use, and the checks in IcsInfo keep MaxSfb below 64.
    std::array<std::array<std::uint8_t, 64>, 8> Book;
    std::array<std::array<std::int16_t, 64>, 8> Scale;
    // Each stored section covers at least one band, so a group can never need more entries than it
    // has bands.
    std::array<std::array<TSection, 64>, 8> Sections;
    std::array<int, 8> SectionCount;
};

// Lives for one block. It holds the reader, the configuration and the output vector by reference,
// so they must outlive it.
class TBlockWalker {
public:
    // The sample rate index selects the tables without a check here, so AacWalkSupported must have
    // accepted the configuration first.
    TBlockWalker(TBitReader& reader, const TAacConfig& config, std::vector<std::uint8_t>& dse,
                 double* energy)
        : r_(reader), config_(config),
          long_(kLongBands[static_cast<std::size_t>(config.SampleRateIndex)]),
          short_(kShortBands[static_cast<std::size_t>(config.SampleRateIndex)]), dse_(dse),
          energy_(energy) {}

    // Succeeds only at an end element reached within the data. Each pass consumes at least the 3
    // id bits, so a block without an end element runs into the overrun check instead of looping
    // forever.
    bool Walk() {
        for (;;) {
            if (r_.Overrun()) return false;
            const int id = static_cast<int>(r_.Read(3));
            bool ok = false;
            switch (id) {
            // Single channel and LFE elements have the same syntax: a tag, then one channel stream
            // with window info of its own.
            case kSce:
            case kLfe:
                r_.Skip(4); // element_instance_tag
                ok = IndividualChannelStream(false, channel_[0]);
                break;
            case kCpe:
                ok = ChannelPairElement();
                break;
            case kCce:
                ok = CouplingChannelElement();
                break;
            case kDse:
                ok = DataStreamElement();
                break;
            case kPce:
                // The origin 0 fits any block that starts on a whole byte of the reader, since
                // only the distance modulo 8 matters for the alignment.
                ok = SkipProgramConfigElement(r_, 0);
                break;
            case kFil:
                ok = FillElement();
                break;
            case kEnd:
                r_.AlignToByte();
                return !r_.Overrun();
            }
            if (!ok) return false;
        }
    }

private:
    // Reads the window layout that all later parts of the channel depend on. False means a
    // reserved bit, more bands than the table holds, or prediction data that the object type does
    // not have.
    bool IcsInfo(TIcsInfo& info, bool commonWindow) {
        if (r_.ReadBit()) return false; // ics_reserved_bit
        info.WindowSequence = static_cast<int>(r_.Read(2));
        r_.Skip(1); // window_shape
        if (info.WindowSequence == kEightShort) {
            info.MaxSfb = static_cast<int>(r_.Read(4));
            const std::uint32_t grouping = r_.Read(7);
            info.Groups = 1;
            info.GroupLength = {1};
            // Windows 1 to 7 have one bit each, highest first; a set bit joins the window to the
            // group before it. 1011000 gives the group lengths 2, 3, 1, 1, 1, which add up to 8
            // windows.
            for (int w = 0; w < 7; ++w) {
                if (grouping & (1u << (6 - w)))
                    ++info.GroupLength[static_cast<std::size_t>(info.Groups - 1)];
                else
                    info.GroupLength[static_cast<std::size_t>(info.Groups++)] = 1;
            }
            // MaxSfb later indexes the offset table, so a larger value has to end the walk here.
            // Short windows have no prediction bit to read.
            return info.MaxSfb <= short_.Bands;
        }
        info.MaxSfb = static_cast<int>(r_.Read(6));
        info.Groups = 1;
        info.GroupLength = {1};
        if (info.MaxSfb > long_.Bands) return false;
        if (!r_.ReadBit()) return true; // predictor_data_present
        if (config_.ObjectType == kObjectMain) {
            if (r_.ReadBit()) r_.Skip(5); // predictor_reset_group_number
            // One flag per band, limited by the rate: with MaxSfb 49 at index 3, only 40 bits are
            // skipped.
            r_.Skip(static_cast<std::size_t>(std::min(
                info.MaxSfb, kPredictionBands[static_cast<std::size_t>(config_.SampleRateIndex)])));
            return true;
        }
        // LC and SSR streams have no prediction data, so a set bit there means the block cannot be
        // followed any further.
        if (config_.ObjectType != kObjectLtp) return false;
        if (r_.ReadBit()) SkipLtpData(info);
        // With a common window, the info also carries the second channel's LTP data. Its presence
        // bit exists only then, so the order of the two conditions matters.
        if (commonWindow && r_.ReadBit()) SkipLtpData(info);
        return true;
    }

    void SkipLtpData(const TIcsInfo& info) {
        r_.Skip(11 + 3);                                              // ltp_lag, ltp_coef
        r_.Skip(static_cast<std::size_t>(std::min(info.MaxSfb, 40))); // ltp_long_used
    }

    // Splits the bands of each group into runs with the same codebook. On success, the sections of
    // a group cover the bands 0 to MaxSfb - 1 without gaps.
    bool SectionData(TChannel& ch) {
        const TIcsInfo& info = ch.Info;
        const int bits = info.WindowSequence == kEightShort ? 3 : 5;
        const int escape = (1 << bits) - 1;
        for (int g = 0; g < info.Groups; ++g) {
            const auto gi = static_cast<std::size_t>(g);
            int k = 0;
            int count = 0;
            while (k < info.MaxSfb) {
                if (r_.Overrun()) return false;
                const int book = static_cast<int>(r_.Read(4));
                if (book == kReservedBook) return false;
                int length = 0;
                int increment;
                // A length is a sum of increments that goes on while the increment has all bits
                // set. For long windows 35 is coded as 31, 4 and 31 as 31, 0. The check inside the
                // loop stops a run that would pass MaxSfb.
                do {
                    increment = static_cast<int>(r_.Read(bits));
                    length += increment;
                    if (r_.Overrun() || k + length > info.MaxSfb) return false;
                } while (increment == escape);
                // An empty section has used its bits but covers no band. Leaving it out keeps the
                // count within the array, and the overrun check above ends an endless series of
                // them.
                if (length == 0) continue;
                ch.Sections[gi][static_cast<std::size_t>(count++)] = {
                    static_cast<std::uint8_t>(book), static_cast<std::uint8_t>(k),
                    static_cast<std::uint8_t>(k + length)};
                for (int sfb = k; sfb < k + length; ++sfb)
                    ch.Book[gi][static_cast<std::size_t>(sfb)] = static_cast<std::uint8_t>(book);
                k += length;
            }
            ch.SectionCount[gi] = count;
        }
        return true;
    }

    // Scale factors, noise energies and intensity positions, each a running sum of its own; kept
    // only when the energy is measured.
    template <bool Measure> bool ScaleFactorData(TChannel& ch, int globalGain) {
        // Each sum starts from its own base and moves only with bands of its kind. With a global
        // gain of 120, the differences 3 and -5 give the scale factors 123 and 118, whatever noise
        // bands lie between them.
        int scale = globalGain, noise = globalGain - kNoiseOffset, position = 0;
        bool firstNoise = true;
        for (int g = 0; g < ch.Info.Groups; ++g)
            for (int sfb = 0; sfb < ch.Info.MaxSfb; ++sfb) {
                const auto gi = static_cast<std::size_t>(g), bi = static_cast<std::size_t>(sfb);
                const int book = ch.Book[gi][bi];
                if (book == kZeroBook) continue;
                int difference;
                // The first noise band of the channel has 9 plain bits, -256 to 255, in place of a
                // Huffman code. Both modes must take this branch to stay in step with the stream.
                if (book == kNoiseBook && firstNoise) {
                    firstNoise = false;
                    difference = static_cast<int>(r_.Read(9)) - 256; // dpcm_noise_nrg as PCM
                } else if (!Measure) {
                    if (!SkipScaleFactorCode(r_)) return false;
                    continue;
                } else if (!ReadScaleFactorDifference(r_, difference)) {
                    return false;
                }
                if constexpr (Measure) {
                    int& value = book == kNoiseBook ? noise : book > kNoiseBook ? position : scale;
                    value += difference;
                    // Only the stored copy is limited, so that it fits 16 bits; the running sum
                    // goes on unchanged for the next bands.
                    ch.Scale[gi][bi] = static_cast<std::int16_t>(std::clamp(value, -1000, 1000));
                }
            }
        return !r_.Overrun();
    }

    // Skips 1 to 4 pulses but follows their positions, because a start band outside the table or a
    // pulse beyond coefficient 1023 shows that the data is not valid. Pulses cannot occur with
    // short windows.
    bool PulseData(const TIcsInfo& info) {
        if (info.WindowSequence == kEightShort) return false;
        const int pulses = static_cast<int>(r_.Read(2)) + 1;
        const int startBand = static_cast<int>(r_.Read(6));
        if (startBand >= long_.Bands) return false;
        int position = long_.Offsets[startBand];
        for (int i = 0; i < pulses; ++i) {
            position += static_cast<int>(r_.Read(5));
            r_.Skip(4); // pulse_amp
            if (position > 1023) return false;
        }
        return true;
    }

    // Skips the noise shaping filters. The field widths depend on the window type, and the order
    // limit on the object type as well.
    bool TnsData(const TIcsInfo& info) {
        const bool isShort = info.WindowSequence == kEightShort;
        const int maxOrder = isShort ? 7 : config_.ObjectType == kObjectMain ? 20 : 12;
        for (int w = 0; w < (isShort ? 8 : 1); ++w) {
            const int filters = static_cast<int>(r_.Read(isShort ? 1 : 2));
            if (filters == 0) continue;
            const int resolution = static_cast<int>(r_.Read(1));
            for (int f = 0; f < filters; ++f) {
                r_.Skip(isShort ? 4 : 6); // length
                const int order = static_cast<int>(r_.Read(isShort ? 3 : 5));
                if (order > maxOrder) return false;
                // A filter of order 0 ends here: it has no direction bit, no compress bit and no
                // coefficients.
                if (order == 0) continue;
                r_.Skip(1); // direction
                const int compress = static_cast<int>(r_.Read(1));
                // Coefficients have 3 or 4 bits, one less when compressed: order 12 with
                // resolution 1 and compress 1 skips 12 * 3 = 36 bits.
                r_.Skip(static_cast<std::size_t>(order * (resolution + 3 - compress)));
            }
        }
        return !r_.Overrun();
    }

    // Skips the SSR gain control data. It reports no failure itself; an overrun is found by
    // IndividualChannelStream after the spectral data.
    void GainControlData(const TIcsInfo& info) {
        const int bands = static_cast<int>(r_.Read(2));
        int windows = 1;
        int firstLoc = 5, laterLoc = 5;
        switch (info.WindowSequence) {
        case 0: // only long
            break;
        case 1: // long start
            windows = 2;
            firstLoc = 4;
            laterLoc = 2;
            break;
        case kEightShort:
            windows = 8;
            firstLoc = laterLoc = 2;
            break;
        default: // long stop
            windows = 2;
            firstLoc = 4;
            laterLoc = 5;
            break;
        }
        for (int band = 1; band <= bands; ++band)
            for (int w = 0; w < windows; ++w) {
                const int adjusts = static_cast<int>(r_.Read(3));
                // Each adjustment is a 4-bit level and a location whose width differs between the
                // first window and the others. For long stop, two adjustments take 16 bits in
                // window 0 and 18 bits in window 1.
                r_.Skip(static_cast<std::size_t>(adjusts * (4 + (w == 0 ? firstLoc : laterLoc))));
            }
    }

    // Takes the sections in stream order. Without energy, a whole section is skipped at once, as
    // its bands share a codebook; measuring has to go band by band, because each band has its own
    // scale factor.
    bool SpectralData(const TChannel& ch) {
        const bool isShort = ch.Info.WindowSequence == kEightShort;
        const TBandTable& bands = isShort ? short_ : long_;
        for (int g = 0; g < ch.Info.Groups; ++g) {
            const auto gi = static_cast<std::size_t>(g);
            for (int s = 0; s < ch.SectionCount[gi]; ++s) {
                const TSection& section = ch.Sections[gi][static_cast<std::size_t>(s)];
                if (energy_) {
                    if (!MeasureSection(ch, gi, section, bands)) return false;
                    continue;
                }
                if (section.Book == kZeroBook || section.Book >= kNoiseBook) continue;
                // The windows of a group are coded together, so the width counts once per window:
                // 16 coefficients in a group of 3 windows make 48 values.
                const int coefficients =
                    (bands.Offsets[section.End] - bands.Offsets[section.Start]) *
                    ch.Info.GroupLength[gi];
                if (!SkipSpectralValues(r_, section.Book, coefficients)) return false;
            }
        }
        return true;
    }

    // Walks a section band by band and adds the energy of its coefficients as they would be
    // decoded: |q|^(4/3) * 2^((scale factor - 100) / 4) each; a noise band has the energy its
    // noise energy gives in each window. Intensity bands repeat the other channel: left out.
    bool MeasureSection(const TChannel& ch, std::size_t g, const TSection& section,
                        const TBandTable& bands) {
        const int windows = ch.Info.GroupLength[g];
        for (int sfb = section.Start; sfb < section.End; ++sfb) {
            const int scale = ch.Scale[g][static_cast<std::size_t>(sfb)];
            if (section.Book == kNoiseBook) {
                *energy_ += windows * ScalePower(scale);
                continue;
            }
            if (section.Book == kZeroBook || section.Book > kNoiseBook) continue;
            // The gain 2^((scale - 100) / 4) applies to amplitudes, so squared values take
            // 2^((scale - 100) / 2): a scale factor of 104 doubles the amplitude and multiplies
            // the power by 4.
            double power = 0;
            // Codes hold 2 or 4 values and all band offsets are multiples of 4, so each band ends
            // on a code boundary and the bits consumed equal those of a skip over the whole
            // section.
            const int coefficients = (bands.Offsets[sfb + 1] - bands.Offsets[sfb]) * windows;
            if (!MeasureSpectralValues(r_, section.Book, coefficients, power)) return false;
            *energy_ += power * ScalePower(scale - 100);
        }
        return true;
    }

    // individual_channel_stream; with a common window, ch.Info is already set.
    bool IndividualChannelStream(bool commonWindow, TChannel& ch) {
        int globalGain = 0;
        if (energy_)
            globalGain = static_cast<int>(r_.Read(8));
        else
            r_.Skip(8);
        if (!commonWindow && !IcsInfo(ch.Info, false)) return false;
        // Must run before the scale factors and the spectral data, which take their codebooks from
        // it.
        if (!SectionData(ch)) return false;
        if (!(energy_ ? ScaleFactorData<true>(ch, globalGain)
                      : ScaleFactorData<false>(ch, globalGain)))
            return false;
        if (r_.ReadBit() && !PulseData(ch.Info)) return false;
        if (r_.ReadBit() && !TnsData(ch.Info)) return false;
        if (r_.ReadBit()) {
            // Only SSR streams have gain control data, so the bit rules out any other object type.
            if (config_.ObjectType != kObjectSsr) return false;
            GainControlData(ch.Info);
        }
        return SpectralData(ch) && !r_.Overrun();
    }

    // With a common window, the window info is read once and serves both channels; otherwise each
    // channel stream reads its own.
    bool ChannelPairElement() {
        r_.Skip(4); // element_instance_tag
        const bool commonWindow = r_.ReadBit();
        if (commonWindow) {
            if (!IcsInfo(channel_[0].Info, true)) return false;
            const int msMask = static_cast<int>(r_.Read(2));
            if (msMask == 3) return false;
            // Only mask type 1 sends flags, one per group and band: 3 groups of 12 bands take 36
            // bits. Types 0 and 2 send none, and 3 is reserved.
            if (msMask == 1)
                r_.Skip(
                    static_cast<std::size_t>(channel_[0].Info.Groups * channel_[0].Info.MaxSfb));
            // Only the window info is shared; the second channel still reads its own sections,
            // scale factors and spectral values.
            channel_[1].Info = channel_[0].Info;
        }
        return IndividualChannelStream(commonWindow, channel_[0]) &&
               IndividualChannelStream(commonWindow, channel_[1]);
    }

    // Skips the coupling targets, walks the coupled channel like any other, so its energy counts
    // too, and then skips the gain lists.
    bool CouplingChannelElement() {
        r_.Skip(4); // element_instance_tag
        const bool independentlySwitched = r_.ReadBit();
        const int coupled = static_cast<int>(r_.Read(3));
        int gainLists = 0;
        for (int c = 0; c <= coupled; ++c) {
            ++gainLists;
            const bool targetIsCpe = r_.ReadBit();
            r_.Skip(4);                                      // cc_target_tag_select
            // The two select bits exist only for a pair target, so the read must stay behind the
            // test. A single channel and a pair with both bits set make 3 lists.
            if (targetIsCpe && r_.Read(2) == 3) ++gainLists; // cc_l and cc_r
        }
        r_.Skip(1 + 1 + 2); // cc_domain, gain_element_sign, gain_element_scale
        TChannel& ch = channel_[0];
        if (!IndividualChannelStream(false, ch)) return false;
        // Starts at 1 because the first list is not sent: 3 lists leave 2 to skip.
        for (int c = 1; c < gainLists; ++c) {
            // Independent switching implies a common gain without sending the bit. A common gain
            // is one code for the whole list; otherwise there is one code for each band whose book
            // is not zero.
            const bool common = independentlySwitched || r_.ReadBit();
            if (common) {
                if (!SkipScaleFactorCode(r_)) return false;
                continue;
            }
            for (int g = 0; g < ch.Info.Groups; ++g)
                for (int sfb = 0; sfb < ch.Info.MaxSfb; ++sfb)
                    if (ch.Book[static_cast<std::size_t>(g)][static_cast<std::size_t>(sfb)] !=
                            kZeroBook &&
                        !SkipScaleFactorCode(r_))
                        return false;
        }
        return !r_.Overrun();
    }

    bool DataStreamElement() {
        r_.Skip(4); // element_instance_tag
        const bool align = r_.ReadBit();
        std::size_t count = r_.Read(8);
        // 255 announces a second length byte: 300 bytes are coded as 255 and 45, and the limit is
        // 510.
        if (count == 255) count += r_.Read(8);
        if (align) r_.AlignToByte();
        // Checked before the loop, so no byte from beyond the data is ever appended.
        if (r_.BitsLeft() < count * 8) return false;
        for (std::size_t i = 0; i < count; ++i)
            dse_.push_back(static_cast<std::uint8_t>(r_.Read(8)));
        return true;
    }

    bool FillElement() {
        std::size_t count = r_.Read(4);
        // 15 announces a length byte that counts from 14: a byte of 6 gives 20 bytes of payload.
        if (count == 15) count += r_.Read(8) - 1;
        r_.Skip(count * 8); // extension payloads, SBR and PS included, skipped by their count
        return !r_.Overrun();
    }

    TBitReader& r_;
    const TAacConfig& config_;
    const TBandTable& long_;
    const TBandTable& short_;
    std::vector<std::uint8_t>& dse_;
    double* energy_; // null: the walk only finds the DSEs
    // Reused by every element of the block. Single, LFE and coupling channels take the first
    // entry, a pair takes both.
    TChannel channel_[2];
};

} // namespace

bool SkipProgramConfigElement(TBitReader& reader, std::size_t alignOrigin) {
    reader.Skip(4 + 2 + 4); // element_instance_tag, object_type, sampling_frequency_index
    const auto front = reader.Read(4);
    const auto side = reader.Read(4);
    const auto back = reader.Read(4);
    const auto lfe = reader.Read(2);
    const auto assoc = reader.Read(3);
    const auto cc = reader.Read(4);
    if (reader.ReadBit()) reader.Skip(4); // mono_mixdown_element_number
    if (reader.ReadBit()) reader.Skip(4); // stereo_mixdown_element_number
    if (reader.ReadBit()) reader.Skip(3); // matrix_mixdown_idx, pseudo_surround_enable
    // Front, side, back and coupling entries have 5 bits each, LFE and data entries 4: two front,
    // one back and one LFE entry take 19 bits.
    reader.Skip((front + side + back) * 5u + lfe * 4u + assoc * 4u + cc * 5u);
    // At 13 bits behind the origin this skips 3 bits; the outer modulo makes it 0 when already
    // aligned.
    reader.Skip((8 - (reader.Position() - alignOrigin) % 8) % 8);
    reader.Skip(reader.Read(8) * 8u); // comment field
    return !reader.Overrun();
}

// Guards the table lookups in the walker: the band tables have entries for the indexes 0 to 12
// only.
bool AacWalkSupported(const TAacConfig& config) {
    return config.ObjectType >= 1 && config.ObjectType <= 4 && config.SampleRateIndex >= 0 &&
           config.SampleRateIndex <= 12;
}

int AacSampleRate(int index) {
    return index >= 0 && index <= 12 ? kSampleRates[static_cast<std::size_t>(index)] : 0;
}

int AacSampleRateIndexFor(int frequency) {
    // The frequency ranges that share the band tables of a standard rate.
    constexpr std::array<int, 11> kLowerBounds = {92017, 75132, 55426, 46009, 37566, 27713,
                                                  23004, 18783, 13856, 11502, 9391};
    // The bounds fall, so the first match is the right one: 44100 fails 46009 and passes 37566,
    // which gives index 4. Anything below 9391 gets 11, whose band tables index 12 shares.
    for (std::size_t i = 0; i < kLowerBounds.size(); ++i)
        if (frequency >= kLowerBounds[i]) return static_cast<int>(i);
    return 11;
}

bool WalkRawDataBlock(TBitReader& reader, const TAacConfig& config, std::vector<std::uint8_t>& dse,
                      double* energy) {
    if (!AacWalkSupported(config)) return false;
    const std::size_t before = dse.size();
    // A sum of its own, so that a walk that fails halfway adds nothing to the caller's energy.
    double blockEnergy = 0;
    TBlockWalker walker(reader, config, dse, energy ? &blockEnergy : nullptr);
    if (walker.Walk()) {
        if (energy) *energy += blockEnergy;
        return true;
    }
    // Cuts off only what this block appended; bytes from earlier blocks stay. The reader is not
    // moved back, so it stands wherever the walk stopped.
    dse.resize(before);
    return false;
}

} // namespace quillon
