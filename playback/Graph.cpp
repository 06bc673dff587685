#include "playback/Graph.h"

#include "playback/PlayerPath.h"

#include <QFile>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quillon {

namespace {

// How long the constructor waits for mpv to open the file.
constexpr std::chrono::seconds kLoadTimeout{10};
// How long a move of the position waits for mpv to seek.
constexpr std::chrono::seconds kSeekTimeout{1};

void SetOption(mpv_handle* player, const char* name, const char* value) {
    // Options this mpv does not know are skipped: each only trims what the player loads.
    mpv_set_option_string(player, name, value);
}

// Options of a player without video, terminal, configuration files, scripts or key bindings,
// that keeps the file open at its end so that the position can still be moved.
void SetPlayerOptions(mpv_handle* player) {
    SetOption(player, "config", "no");
    SetOption(player, "terminal", "no");
    SetOption(player, "vid", "no");
    SetOption(player, "audio-display", "no");
    SetOption(player, "force-window", "no");
    SetOption(player, "input-default-bindings", "no");
    SetOption(player, "input-vo-keyboard", "no");
    SetOption(player, "osc", "no");
    SetOption(player, "load-scripts", "no");
    SetOption(player, "load-stats-overlay", "no");
    SetOption(player, "load-osd-console", "no");
    SetOption(player, "load-auto-profiles", "no");
    SetOption(player, "ytdl", "no");
    SetOption(player, "resume-playback", "no");
    SetOption(player, "idle", "yes");
    SetOption(player, "keep-open", "yes");
    SetOption(player, "pause", "yes");
    SetOption(player, "audio-client-name", "Quillon");
    const char* output = std::getenv("QUILLON_AUDIO_OUTPUT");
    if (output != nullptr && *output != '\0') SetOption(player, "ao", output);
}

// Waits for the outcome of a loadfile: true when the file is open with an audio track.
bool WaitUntilLoaded(mpv_handle* player) {
    const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
    for (;;) {
        const auto left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const mpv_event* event = mpv_wait_event(player, left.count());
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED: {
            char* track = nullptr;
            if (mpv_get_property(player, "aid", MPV_FORMAT_STRING, &track) < 0) return false;
            const bool audio = std::strcmp(track, "no") != 0;
            mpv_free(track);
            return audio;
        }
        case MPV_EVENT_END_FILE:
        case MPV_EVENT_SHUTDOWN:
            return false;
        default:
            break;
        }
    }
}

// Waits until the player has done the seek just asked for: it starts the seek, then restarts
// playback from the new position. A restart before the seek (the one after loading, which may
// come late) does not count.
void WaitUntilSought(mpv_handle* player) {
    const auto deadline = std::chrono::steady_clock::now() + kSeekTimeout;
    bool seeking = false;
    for (;;) {
        const auto left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        switch (mpv_wait_event(player, left.count())->event_id) {
        case MPV_EVENT_SEEK:
            seeking = true;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (seeking) return;
            break;
        case MPV_EVENT_END_FILE:
        case MPV_EVENT_SHUTDOWN:
            return;
        default:
            break;
        }
    }
}

} // namespace

int VolumeAttenuation(int volume) {
    const int v = volume < 1 ? 1 : volume > 100 ? 100 : volume;
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint((std::log10(static_cast<double>(v)) - 2.0) * 5000.0));
}

double MpvVolume(int attenuation) {
    return 100.0 * std::pow(10.0, attenuation / 6000.0);
}

TGraph::TGraph(const QString& fileName, TMpvCalls calls) : calls_(std::move(calls)) {
    // libmpv refuses to start unless numbers are formatted the C way; Qt programs set the
    // user's locale at start.
    std::setlocale(LC_NUMERIC, "C");
    player_ = mpv_create();
    if (player_ == nullptr) return;
    SetPlayerOptions(player_);
    const QByteArray path = QFile::encodeName(PlayerPath(fileName));
    const char* load[] = {"loadfile", path.constData(), "replace", nullptr};
    if (fileName.isEmpty() || mpv_initialize(player_) < 0 || mpv_command(player_, load) < 0 ||
        !WaitUntilLoaded(player_)) {
        mpv_terminate_destroy(player_);
        player_ = nullptr;
        return;
    }
    file_ = fileName;
}

TGraph::~TGraph() {
    SetState(0);
    if (player_ != nullptr) mpv_terminate_destroy(player_);
}

void TGraph::DrainEvents() {
    // Nothing reads the player's events after loading; keep its queue empty.
    while (mpv_wait_event(player_, 0)->event_id != MPV_EVENT_NONE) {
    }
}

void TGraph::SetState(std::uint8_t state) {
    if (state == currentState_ || player_ == nullptr || state > 2) return;
    DrainEvents();
    // mpv has no stopped state with the file still open: stopped and paused both pause.
    int pause = state == 2 ? 0 : 1;
    if (calls_.SetProperty(player_, "pause", MPV_FORMAT_FLAG, &pause) >= 0) currentState_ = state;
}

double TGraph::GetPosition() {
    if (player_ == nullptr) return 0.0;
    DrainEvents();
    double seconds = 0.0;
    if (calls_.GetProperty(player_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0) return 0.0;
    return seconds;
}

void TGraph::SetPosition(double seconds) {
    if (player_ == nullptr) return;
    DrainEvents();
    if (seconds < 0.0) seconds = 0.0;
    if (calls_.SetProperty(player_, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0) return;
    // Until the seek is done, sound decoded at the old position could still be played.
    WaitUntilSought(player_);
    if (currentState_ == 2) {
        // At the end of the file mpv pauses by itself; a running player plays on from the new
        // position.
        int pause = 0;
        calls_.SetProperty(player_, "pause", MPV_FORMAT_FLAG, &pause);
    }
}

void TGraph::SetEndPosition(double seconds) {
    if (player_ == nullptr) return;
    DrainEvents();
    // mpv's option "end" ends the file there; keep-open then pauses at that position.
    char text[32] = "none";
    if (seconds >= 0.0) *std::to_chars(text, text + sizeof text - 1, seconds).ptr = '\0';
    char* value = text;
    calls_.SetProperty(player_, "end", MPV_FORMAT_STRING, &value);
}

void TGraph::SetVolume(int volume) {
    if (player_ == nullptr) return;
    DrainEvents();
    double level = MpvVolume(VolumeAttenuation(volume));
    calls_.SetProperty(player_, "volume", MPV_FORMAT_DOUBLE, &level);
}

bool TGraph::SelectAudioPid(std::uint16_t pid) {
    if (player_ == nullptr) return false;
    DrainEvents();
    std::int64_t count = 0;
    if (calls_.GetProperty(player_, "track-list/count", MPV_FORMAT_INT64, &count) < 0) return false;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        std::int64_t source = -1;
        std::int64_t id = -1;
        if (calls_.GetProperty(player_, (track + "src-id").c_str(), MPV_FORMAT_INT64, &source) <
                0 ||
            source != pid)
            continue;
        if (calls_.GetProperty(player_, (track + "id").c_str(), MPV_FORMAT_INT64, &id) < 0)
            return false;
        return calls_.SetProperty(player_, "aid", MPV_FORMAT_INT64, &id) >= 0;
    }
    return false;
}

} // namespace quillon
