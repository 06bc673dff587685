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
constexpr int kFrameSamples = 1024;
constexpr std::array<int, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};

int profileFor(int objectType) {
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

std::unique_ptr<AacCycle> encodeCycle(const AudioOptions& o, double gain) {
    int index = -1;
    for (std::size_t i = 0; i < kRates.size(); ++i)
        if (kRates[i] == o.sampleRate) index = static_cast<int>(i);
    if (index < 0) throw std::runtime_error("no AAC sampling rate " + std::to_string(o.sampleRate));
    const int channels = o.mono ? 1 : 2;

    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics are no news
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw std::runtime_error("libavcodec has no AAC encoder");
    struct Freer {
        AVCodecContext* context = nullptr;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        ~Freer() {
            avcodec_free_context(&context);
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
    } f;
    f.context = avcodec_alloc_context3(codec);
    f.frame = av_frame_alloc();
    f.packet = av_packet_alloc();
    if (!f.context || !f.frame || !f.packet) throw std::runtime_error("libavcodec out of memory");
    AVCodecContext* c = f.context;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = o.sampleRate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = static_cast<std::int64_t>(o.bitrateKbps) * 1000;
    c->profile = profileFor(o.aacProfile);
    c->thread_count = 1;
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL; // the encoder's LTP is experimental
    if (o.aacProfile == 4) av_opt_set_int(c->priv_data, "aac_ltp", 1, 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        throw std::runtime_error("libavcodec rejects AAC at " + std::to_string(o.bitrateKbps) +
                                 " kbit/s, " + std::to_string(o.sampleRate) + " Hz");

    AVFrame* frame = f.frame;
    frame->nb_samples = kFrameSamples;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = o.sampleRate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) throw std::runtime_error("libavcodec out of memory");

    // The periodic signal twice and a little more; the blocks of the second period are in the
    // encoder's steady state and join seamlessly.
    const std::size_t period = static_cast<std::size_t>(kCycleFrames) * kFrameSamples;
    const std::vector<short> one = synthesize(o.sampleRate, channels, period, gain);
    auto cycle = std::make_unique<AacCycle>();
    cycle->objectType = o.aacProfile;
    cycle->sampleRateIndex = index;
    cycle->channels = channels;
    std::int64_t produced = 0;
    const auto drain = [&] {
        while (avcodec_receive_packet(c, f.packet) == 0) {
            // Packet k holds the frame that starts k - 1 frames in (one frame of encoder delay).
            if (produced >= kCycleFrames + 1 && produced < 2 * kCycleFrames + 1)
                cycle->blocks.emplace_back(f.packet->data, f.packet->data + f.packet->size);
            ++produced;
            av_packet_unref(f.packet);
        }
    };
    const int frames = 2 * kCycleFrames + 4;
    for (int k = 0; k < frames; ++k) {
        if (av_frame_make_writable(frame) < 0) throw std::runtime_error("libavcodec frame");
        for (int ch = 0; ch < channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
            for (int i = 0; i < kFrameSamples; ++i) {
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
    if (cycle->size() != static_cast<std::size_t>(kCycleFrames))
        throw std::runtime_error("libavcodec produced fewer AAC frames than expected");
    return cycle;
}

const AacCycle& cachedCycle(const AudioOptions& options, bool quiet) {
    if (options.rds && (options.rdsBytesPerFrame < 2 || options.rdsBytesPerFrame > 510))
        throw std::runtime_error("RDS bytes per AAC frame must be 2..510");
    using Key = std::tuple<int, int, bool, int, bool>;
    static std::mutex mutex;
    static std::map<Key, std::unique_ptr<AacCycle>> cache;
    const Key key{options.sampleRate, options.bitrateKbps, options.mono, options.aacProfile, quiet};
    std::lock_guard lock(mutex);
    auto& slot = cache[key];
    if (!slot) slot = encodeCycle(options, quiet ? 0.001 : 1.0);
    return *slot;
}

} // namespace

const AacCycle& aacCycle(const AudioOptions& options) {
    return cachedCycle(options, false);
}

const AacCycle& aacQuietCycle(const AudioOptions& options) {
    return cachedCycle(options, true);
}

} // namespace quillon::rdsgen::detail
