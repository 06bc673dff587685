// The window's side of playback without the widgets: the play button's decision, following the
// caret while playing, the volume and the button's caption. The window passes the controls'
// values in and shows what comes back.
#pragma once

#include "core/rds/RdsData.h"
#include "playback/ExternalPlayers.h"
#include "playback/Graph.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillon {

// The play button's captions: "Stoppen" while the internal player plays.
inline const QString kCaptionPlay = QStringLiteral("Abspielen");
inline const QString kCaptionStop = QStringLiteral("Stoppen");

// A list line starts with a time that is none. what() is the message for the error
// box, UTF-8: "'%s' ist keine gültige Uhrzeit".
struct TTimeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The line's time (ReadTimeText, hours up to 99) when it is longer than 8 characters with ':'
// as its 3rd and 6th; none for other lines (the file name line, empty and edited lines).
// Throws TTimeError when those 8 characters are no valid time.
std::optional<TLineTime> GetLineTime(const QString& line);

// The volume slider after a Ctrl + wheel turn: 4 up for a forward turn, 4 down for a backward
// one, kept within 0..100.
int WheelVolume(int volume, int delta);

// The caption and tooltip of an external slot's choice (0 rbDVBV, 1 rbMPC): the player that
// this platform uses there.
QString ExternalPlayerCaption(int slot);
QString ExternalPlayerToolTip(int slot);

// The player choice as the settings keep it ("Player").
enum TPlayerChoice : int {
    pcExternal0 = 0, // first external slot: mpv, on Windows DVBViewer (rbDVBV)
    pcExternal1 = 1, // second external slot: VLC, on Windows Media Player Classic (rbMPC)
    pcIntern = 2,    // the internal player (rbIntern)
};

// What btnPlayClick reads from the window.
struct TPlayRequest {
    QString AudioFileName;
    QString CaretLine; // text of the line that holds the start of the selection
    int Volume = 100;  // tbVolume
    int Player = pcIntern;
    QString Caption; // btnPlay's caption now
};

class TPlayControl {
public:
    explicit TPlayControl(TExternalPlayers players = {}, TMpvCalls graphCalls = {});

    // btnPlayClick after its enabled check: starts or stops a player and returns the caption
    // the button shows afterwards. Throws TTimeError for a caret line with a bad time.
    QString PlayClick(const TPlayRequest& request);

    // RichEditSelectionChange: moves playback to the caret line's time when the caret has moved
    // to another line. Throws TTimeError for a line with a bad time.
    void SelectionChange(int caretLineIndex, const QString& caretLine);

    // tbVolumeChange: applies the slider to a graph in the slot.
    void VolumeChange(int volume);

    // The caption after a page change: "Abspielen" without a graph, "Stoppen" with a running
    // one, else unchanged.
    QString RefreshedCaption(const QString& caption) const;

    // Whether the slot holds a running graph (OpenFile stops and restarts around it).
    bool Running() const;

    // Empties the slot; destroying the graph stops it.
    void DestroyGraph() { Graph.reset(); }

    // Looks for the external players' executables (window creation): sets ExternalFound.
    void DetectPlayers();

    // A search moved the caret: the next SelectionChange seeks, also onto the line that
    // playback follows already.
    void ForgetSeekLine() {
        if (Graph) LastSeekLine = -1;
    }

    // Whether the external slots' players were found; only a found player is started.
    bool ExternalFound[2] = {false, false};

    TExternalPlayers Players;
    std::unique_ptr<TGraph> Graph;
    int LastSeekLine = 0;

private:
    TMpvCalls graphCalls_;
};

} // namespace quillon
