// The two external players: the first slot hands the recording to a running mpv over its JSON
// IPC socket or starts mpv; the second asks a running VLC to quit and starts VLC anew. Paths go
// to the players as single arguments or as JSON strings, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quillon {

inline const QString kMpvExecutable = QStringLiteral("mpv");
inline const QString kVlcExecutable = QStringLiteral("vlc");

// The user's mpv socket: in the runtime folder, which only the user can enter.
QString DefaultMpvSocket();

// The program's folder: where the external players are looked for first.
QString DefaultProgramFolder();

struct TExternalPlayers {
    QString ProgramFolder = DefaultProgramFolder();
    QStringList SearchPaths; // where else to look; empty: PATH
    QString MpvSocket = DefaultMpvSocket();
    int SleepTime = 700;     // ms between asking VLC to quit and starting it again ("sleeptime")
    int ReplyTimeout = 3000; // ms that a running mpv has to confirm a hand-over
};

// The executable's path when it lies in the program's folder or else on the search path;
// empty when it is in neither.
QString FindPlayer(const TExternalPlayers& players, const QString& executable);

// Start time for the players: seconds with the milliseconds as a fraction ("65", "65.25").
QString StartSeconds(std::int64_t ms);

// The arguments that start mpv on a file: it listens on the socket, plays from the start time,
// shows a window to control it, keeps the file open at its end and stays open without a file
// (one it cannot play, also one handed over later). QUILLON_AUDIO_OUTPUT, when
// set, chooses its audio output.
QStringList MpvArguments(const QString& socket, const QString& path, std::int64_t ms);

// The arguments that start VLC on a file from the start time.
QStringList VlcArguments(const QString& path, std::int64_t ms);

// One line of mpv's JSON IPC that loads the file in place of the current one, from the start
// time, playing. The arguments are named, which mpv understands from 0.35 on both before and
// after loadfile took an index among its positional arguments.
QByteArray MpvLoadCommand(const QString& path, std::int64_t ms, int requestId);

// Hands the file to the mpv listening on the socket; true when it confirmed the hand-over.
bool SendToMpv(const QString& socket, const QString& path, std::int64_t ms, int replyTimeout);

// First slot: the running mpv takes the file, else mpv is started with the socket.
void PlayWithMpv(const TExternalPlayers& players, const QString& path, std::int64_t ms);

// Second slot: a running VLC is asked to quit over MPRIS, then after SleepTime ms VLC starts.
void PlayWithVlc(const TExternalPlayers& players, const QString& path, std::int64_t ms);

// Asks the VLC on the session bus to quit; true when one was there to ask.
bool AskVlcToQuit();

} // namespace quillon
