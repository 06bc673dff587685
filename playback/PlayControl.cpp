/*
 * Turns a play click, a caret move or a slider change into calls on at most one internal player,
 * held in Graph, or into the start of an external one. An empty Graph is the stopped state:
 * stopping destroys the player and the next click builds a new one. DetectPlayers has to run
 * first, as PlayClick falls back to the internal player for a slot not marked found. A TTimeError
 * from GetLineTime passes through PlayClick and SelectionChange to the caller.
 */
#include "playback/PlayControl.h"

#include "playback/WindowsPlayers.h"
#include "playback/WindowsProtocol.h"

namespace quillon {

std::optional<TLineTime> GetLineTime(const QString& line) {
    // The length test comes first, so that indexes 2 and 5 exist. "00:01:05" alone has 8
    // characters and gives none; with one more character after it, the time is read.
    if (line.size() <= 8 || line[2] != u':' || line[5] != u':') return std::nullopt;
    const QString head = line.left(8);
    // Characters outside Latin-1 become '?', which is no digit.
    const std::optional<TLineTime> time = ReadTimeText(head.toLatin1().toStdString());
    if (!time) {
        throw TTimeError(
            QStringLiteral("'%1' ist keine gültige Uhrzeit").arg(head).toUtf8().toStdString());
    }
    return time;
}

int WheelVolume(int volume, int delta) {
    // Only the sign of delta counts, and the clamp follows the step: 98 turned forward becomes
    // 102, then 100.
    if (delta > 0) volume += 4;
    if (delta < 0) volume -= 4;
    return volume < 0 ? 0 : volume > 100 ? 100 : volume;
}

QString ExternalPlayerCaption(int slot) {
#ifdef _WIN32
    return QString::fromLatin1(kWindowsPlayerCaptions[slot]);
#else
    return slot == 0 ? QStringLiteral("mpv") : QStringLiteral("VLC");
#endif
}

QString ExternalPlayerToolTip(int slot) {
#ifdef _WIN32
    return QString::fromLatin1(kWindowsPlayerToolTips[slot]);
#else
    return ExternalPlayerCaption(slot);
#endif
}

TPlayControl::TPlayControl(TExternalPlayers players, TMpvCalls graphCalls)
    : Players(std::move(players)), graphCalls_(std::move(graphCalls)) {}

void TPlayControl::DetectPlayers() {
#ifdef _WIN32
    for (int slot = 0; slot < 2; ++slot) ExternalFound[slot] = WindowsPlayerFound(slot);
#else
    ExternalFound[0] = !FindPlayer(Players, kMpvExecutable).isEmpty();
    ExternalFound[1] = !FindPlayer(Players, kVlcExecutable).isEmpty();
#endif
}

QString TPlayControl::PlayClick(const TPlayRequest& request) {
    int player = pcIntern;
    // While the button says "Stoppen", the click goes to the internal branch even if an external
    // player is chosen; otherwise it could not stop the recording.
    if (request.Caption != kCaptionStop) {
        if (request.Player == pcExternal0 && ExternalFound[0])
            player = pcExternal0;
        else if (request.Player == pcExternal1 && ExternalFound[1])
            player = pcExternal1;
    }

    if (player != pcIntern) {
        // The caption stays: an external player leaves the button as it was.
        Graph.reset();
        // The internal player is already gone here, so a bad time throws with playback ended and
        // no external player started.
        const auto time = GetLineTime(request.CaretLine);
        const std::int64_t ms = time ? time->Milliseconds() : 0;
#ifdef _WIN32
        PlayWithWindowsPlayer(player, request.AudioFileName.toStdString(), ms, Players.SleepTime);
#else
        if (player == pcExternal0)
            PlayWithMpv(Players, request.AudioFileName, ms);
        else
            PlayWithVlc(Players, request.AudioFileName, ms);
#endif
        return request.Caption;
    }

    // A click that stops never reads the caret line, so that no edited line can keep the
    // recording playing.
    if (Graph && Graph->FileName() == request.AudioFileName && Graph->State() == 2) {
        Graph.reset();
        return kCaptionPlay;
    }
    // Read before Graph is touched: a bad time throws and leaves the present graph as it was.
    const auto time = GetLineTime(request.CaretLine);
    const int seconds = time ? time->TotalSeconds() : 0;
    QString caption = request.Caption;
    if (Graph && Graph->FileName() != request.AudioFileName) {
        // Without this reset the old player would play on while the new one loads, since
        // make_unique finishes before the assignment frees the old graph.
        Graph.reset();
        Graph = std::make_unique<TGraph>(request.AudioFileName, graphCalls_);
        caption = kCaptionStop;
    } else if (!Graph) {
        Graph = std::make_unique<TGraph>(request.AudioFileName, graphCalls_);
    }

    if (!Graph->Valid()) {
        Graph.reset();
        return caption;
    }
    // The graph loads paused, so volume and position are set before it runs and no sound comes
    // from the wrong place or at the wrong level.
    Graph->SetVolume(request.Volume);
    Graph->SetPosition(seconds);
    Graph->SetState(2);
    return kCaptionStop;
}

void TPlayControl::SelectionChange(int caretLineIndex, const QString& caretLine) {
    if (!Graph || caretLineIndex == LastSeekLine) return;
    // Stored before the time is read, so a line with a bad time throws once, not again while the
    // caret stays on it.
    LastSeekLine = caretLineIndex;
    if (const auto time = GetLineTime(caretLine)) Graph->SetPosition(time->TotalSeconds());
}

void TPlayControl::VolumeChange(int volume) {
    if (Graph) Graph->SetVolume(volume);
}

QString TPlayControl::RefreshedCaption(const QString& caption) const {
    if (!Graph) return kCaptionPlay;
    if (Graph->State() == 2) return kCaptionStop;
    return caption;
}

bool TPlayControl::Running() const {
    // State() is the last state set, so this stays true after mpv has paused by itself at the end
    // of the file.
    return Graph && Graph->State() == 2;
}

} // namespace quillon
