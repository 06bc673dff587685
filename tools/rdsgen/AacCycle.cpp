// Encodes the synthetic music with libavcodec's AAC encoder. The encoder writes plain raw data
// blocks (no ADTS header); the containers are added when a recording is written.
#include "tools/rdsgen/AacCycle.h"

#include "tools/rdsgen/AudioCycle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace quillon::rdsgen::detail {
namespace {

// 128 frames of 1024 samples: about 2.7 s at 48 kHz.
constexpr int kCycleFrames = 128;
// Samples per channel in one encoder frame; AacFrameStartMs in AacFrames.h counts time with the
// same 1024, so the two have to agree.
constexpr int kFrameSamples = 1024;
// The position in this table is the sampling frequency index written into the ADTS header and the
// AudioSpecificConfig, so the order is fixed: 48000 gives 3, 44100 gives 4.
constexpr std::array<int, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};

int ProfileFor(int objectType) {
    switch (objectType) {
    case 1:
        return FF_PROFILE_AAC_MAIN;
    case 2:
        return FF_PROFILE_AAC_LOW;
    case 4:
        return FF_PROFILE_AAC_LTP;
    }
    throw std::runtime_error("AAC object type must be 1 (Main), 2 (LC) or 4 (LTP)");
}

// Opens an encoder, feeds it the looped music frame by frame and keeps just the packets of the
// second period. Any libavcodec failure throws, so a returned cycle holds exactly kCycleFrames
// blocks.
std::unique_ptr<TAacCycle> EncodeCycle(const TAudioOptions& o, double gain) {
    int index = -1;
    for (std::size_t i = 0; i < kRates.size(); ++i)
        if (kRates[i] == o.SampleRate) index = static_cast<int>(i);
    if (index < 0) throw std::runtime_error("no AAC sampling rate " + std::to_string(o.SampleRate));
    const int channels = o.Mono ? 1 : 2;

    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are no news
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw std::runtime_error("libavcodec has no AAC encoder");
    // Frees all three objects on each way out, including the throws below; the libavcodec free
    // functions accept a pointer that is still null.
    struct TFreer {
        AVCodecContext* Context = nullptr;
        AVFrame* Frame = nullptr;
        AVPacket* Packet = nullptr;
        ~TFreer() {
            avcodec_free_context(&Context);
            av_frame_free(&Frame);
            av_packet_free(&Packet);
        }
    } f;
    f.Context = avcodec_alloc_context3(codec);
    f.Frame = av_frame_alloc();
    f.Packet = av_packet_alloc();
    if (!f.Context || !f.Frame || !f.Packet) throw std::runtime_error("libavcodec out of memory");
    AVCodecContext* c = f.Context;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = o.SampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = static_cast<std::int64_t>(o.BitrateKbps) * 1000;
    c->profile = ProfileFor(o.AacProfile);
    c->thread_count = 1;
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL; // the encoder's LTP is experimental
    if (o.AacProfile == 4) av_opt_set_int(c->priv_data, "aac_ltp", 1, 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        throw std::runtime_error("libavcodec rejects AAC at " + std::to_string(o.BitrateKbps) +
                                 " kbit/s, " + std::to_string(o.SampleRate) + " Hz");

    AVFrame* frame = f.Frame;
    frame->nb_samples = kFrameSamples;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = o.SampleRate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    // The buffer size follows from nb_samples, format and ch_layout, which is why those are set
    // first.
    if (av_frame_get_buffer(frame, 0) < 0) throw std::runtime_error("libavcodec out of memory");

    // The periodic signal twice and a little more; the blocks of the second period are in the
    // encoder's steady state and join seamlessly.
    const std::size_t period = static_cast<std::size_t>(kCycleFrames) * kFrameSamples;
    // One period of interleaved samples, 128 * 1024 = 131072 per channel; the encoder wants one
    // plane per channel, so the loop below splits them.
    const std::vector<short> one = Synthesize(o.SampleRate, channels, period, gain);
    auto cycle = std::make_unique<TAacCycle>();
    cycle->ObjectType = o.AacProfile;
    cycle->SampleRateIndex = index;
    cycle->Channels = channels;
    std::int64_t produced = 0;
    // Takes whatever packets are ready and stops when the encoder wants more input. Packets 129 to
    // 256 are kept: packet 129 holds frame 128, the first of the second period, and packet 256
    // holds frame 255, its last.
    const auto drain = [&] {
        while (avcodec_receive_packet(c, f.Packet) == 0) {
            // Packet k holds the frame that starts k - 1 frames in (one frame of encoder delay).
            if (produced >= kCycleFrames + 1 && produced < 2 * kCycleFrames + 1)
                cycle->Blocks.emplace_back(f.Packet->data, f.Packet->data + f.Packet->size);
            ++produced;
            av_packet_unref(f.Packet);
        }
    };
    // The last packet needed is number 256, so 257 frames' worth of output must come out. The
    // encoder is not flushed; the four frames beyond the two periods push the wanted packets out.
    const int frames = 2 * kCycleFrames + 4;
    for (int k = 0; k < frames; ++k) {
        // The encoder may still hold a reference to the samples sent last time; without this call
        // the new ones could overwrite them.
        if (av_frame_make_writable(frame) < 0) throw std::runtime_error("libavcodec frame");
        for (int ch = 0; ch < channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
            for (int i = 0; i < kFrameSamples; ++i) {
                // Wraps at the period: frame 128 starts at 131072 % 131072 = 0, the same sample as
                // frame 0.
                const std::size_t at = (static_cast<std::size_t>(k) * kFrameSamples + i) % period;
                plane[i] =
                    one[at * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] /
                    32768.0f;
            }
        }
        frame->pts = static_cast<std::int64_t>(k) * kFrameSamples;
        if (avcodec_send_frame(c, frame) < 0)
            throw std::runtime_error("libavcodec failed to encode");
        drain();
    }
    // AacBlock takes the frame index modulo Size(), so a short or empty cycle must not get out.
    if (cycle->Size() != static_cast<std::size_t>(kCycleFrames))
        throw std::runtime_error("libavcodec produced fewer AAC frames than expected");
    return cycle;
}

// Finds or encodes the cycle for one set of options. The returned reference stays valid for the
// rest of the program, since entries are held by pointer and none is erased.
const TAacCycle& CachedCycle(const TAudioOptions& options, bool quiet) {
    // Checked ahead of the lookup because the RDS size is not part of the key: the blocks hold
    // audio alone, and the RDS bytes are added later for each frame.
    if (options.Rds && (options.RdsBytesPerFrame < 2 || options.RdsBytesPerFrame > 510))
        throw std::runtime_error("RDS bytes per AAC frame must be 2..510");
    using TKey = std::tuple<int, int, bool, int, bool>;
    static std::mutex mutex;
    static std::map<TKey, std::unique_ptr<TAacCycle>> cache;
    const TKey key{options.SampleRate, options.BitrateKbps, options.Mono, options.AacProfile,
                   quiet};
    // Held while encoding too, so a second thread asking for the same cycle waits for it instead
    // of encoding it again.
    std::lock_guard lock(mutex);
    // Inserts an empty slot for a new key. If EncodeCycle throws, the slot stays null and the next
    // call tries again.
    auto& slot = cache[key];
    if (!slot) slot = EncodeCycle(options, quiet ? 0.001 : 1.0);
    return *slot;
}

} // namespace

const TAacCycle& AacCycle(const TAudioOptions& options) {
    return CachedCycle(options, false);
}

const TAacCycle& AacQuietCycle(const TAudioOptions& options) {
    return CachedCycle(options, true);
}

} // namespace quillon::rdsgen::detail
