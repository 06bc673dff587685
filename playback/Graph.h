// TGraph: the internal player. One libmpv player for one audio file, with the operations the
// play control needs: build from a file name (valid or not), stop/pause/run, position in
// seconds, and the volume slider turned into an attenuation in hundredths of a decibel.
#pragma once

#include <QString>

#include <mpv/client.h>

#include <cstdint>
#include <functional>

namespace quillon {

// The libmpv calls that move or read the player. Tests replace them to count or fail calls;
// the defaults are libmpv's own.
struct TMpvCalls {
    std::function<int(mpv_handle*, const char*, mpv_format, void*)> SetProperty = mpv_set_property;
    std::function<int(mpv_handle*, const char*, mpv_format, void*)> GetProperty = mpv_get_property;
};

// The attenuation for a slider volume: (log10(v) - 2) * 5000 with v clamped to 1..100, rounded
// to the nearest integer with halves to even. 0 is full volume, -10000 silence.
int VolumeAttenuation(int volume);

// mpv's volume that gives the amplitude of an attenuation: mpv's volume is cubic (amplitude
// (v/100)^3), an attenuation of a hundredths of a decibel is the amplitude 10^(a/2000).
double MpvVolume(int attenuation);

class TGraph {
public:
    // Loads the file paused and waits until mpv has opened it or given up. A file that cannot be
    // played gives an object that is not valid; every operation on it does nothing.
    explicit TGraph(const QString& fileName, TMpvCalls calls = {});
    virtual ~TGraph();

    TGraph(const TGraph&) = delete;
    TGraph& operator=(const TGraph&) = delete;

    bool Valid() const { return player_ != nullptr; }

    // The last state set successfully through this object: 0 stopped, 1 paused, 2 running.
    // Events of the player (the end of the file) do not change it.
    std::uint8_t State() const { return currentState_; }

    // The file the player was built for; empty when it is not valid.
    const QString& FileName() const { return file_; }

    // 0 stop, 1 pause, 2 run. Asks the player only when the state changes; a failed call keeps
    // the state, so the next call with the same value asks again.
    void SetState(std::uint8_t state);

    // Play position in seconds; 0.0 when the player cannot tell.
    double GetPosition();

    // Moves the play position, and waits (a second at most) until the player has moved it;
    // negative times mean the start.
    void SetPosition(double seconds);

    // From the next SetPosition on, playback pauses by itself when the position reaches
    // `seconds`, as at the end of the file; a negative value plays to the end of the file.
    void SetEndPosition(double seconds);

    // Volume slider position, nominally 0..100.
    void SetVolume(int volume);

    // Plays the audio of a transport stream's PID: the player's track whose source id is the
    // PID. False when the file has no such track; the choice is then unchanged.
    bool SelectAudioPid(std::uint16_t pid);

private:
    void DrainEvents();

    TMpvCalls calls_;
    mpv_handle* player_ = nullptr;
    std::uint8_t currentState_ = 0;
    QString file_;
};

} // namespace quillon
