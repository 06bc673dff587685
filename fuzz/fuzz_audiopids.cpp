// Arbitrary packets for the audio PID test, arbitrary companion text for the PID names, and
// arbitrary dialog text for the PID choice.
#include "core/text/Lines.h"
#include "core/ts/AudioPidChoice.h"
#include "core/ts/AudioPids.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::TPidList pids;
    for (std::size_t at = 0; at + 188 <= size; at += 188) {
        std::vector<std::uint8_t> packet(data + at, data + at + 188);
        if (const std::uint16_t pid = quillon::AudioPesStartPid(packet.data()))
            pids.push_back({pid, {}});
    }
    if (pids.empty()) pids.push_back({257, {}});
    const std::string text(reinterpret_cast<const char*>(data), size);
    quillon::NameAudioPids(pids, quillon::SplitLines(text));
    try {
        quillon::ChooseAudioPid(pids, text.substr(0, 40));
    } catch (const quillon::TConversionError&) {
    }
    return 0;
}
