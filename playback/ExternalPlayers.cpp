/*
 * Plays a recording from a given time in mpv or VLC, run as separate programs. A running mpv is
 * reused: the file is sent over its local socket, and a new mpv is started on that same socket
 * when this fails. VLC is replaced instead: a running one is asked over D-Bus to quit, then a new
 * one starts after a pause. Both ways share the search for the program and the text form of the
 * start time.
 */
#include "playback/ExternalPlayers.h"

#include "playback/PlayerPath.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace quillon {

namespace {

const QString kVlcService = QStringLiteral("org.mpris.MediaPlayer2.vlc");

// Starts a player with its own arguments, no shell; its output goes nowhere. The start is not
// checked: nothing is shown when it fails.
void StartPlayer(const QString& program, const QStringList& arguments) {
    // FindPlayer returns an empty path when the player is not installed; nothing is started then.
    if (program.isEmpty()) return;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached, the player outlives both this QProcess object and the program itself.
    process.startDetached();
}

} // namespace

QString DefaultMpvSocket() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/quillon-mpv.sock");
}

// Without an application object there is no program folder to ask for; the empty result makes
// FindPlayer go straight to the search paths.
QString DefaultProgramFolder() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString FindPlayer(const TExternalPlayers& players, const QString& executable) {
    if (!players.ProgramFolder.isEmpty()) {
        const QFileInfo local(QDir(players.ProgramFolder).filePath(executable));
        // The file test matters because a folder can carry the executable bit too.
        if (local.isFile() && local.isExecutable()) return local.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(executable, players.SearchPaths);
}

QString StartSeconds(std::int64_t ms) {
    // mpv would take a negative start as a distance from the end of the file.
    if (ms < 0) ms = 0;
    QString text = QString::number(ms / 1000);
    // 61500 gives "61.5", 5 gives "0.005" and 2000 gives "2". The fraction is not 0 here, so
    // chopping zeros stops before the point.
    if (const auto fraction = ms % 1000) {
        text += u'.' + QStringLiteral("%1").arg(fraction, 3, 10, QChar(u'0'));
        while (text.endsWith(u'0')) text.chop(1);
    }
    return text;
}

QStringList MpvArguments(const QString& socket, const QString& path, std::int64_t ms) {
    // Idle and keep-open hold mpv open after the file ends, so its socket can take the next file.
    QStringList arguments{QStringLiteral("--input-ipc-server=") + socket,
                          QStringLiteral("--force-window=yes"), QStringLiteral("--idle=yes"),
                          QStringLiteral("--keep-open=yes"),
                          QStringLiteral("--start=") + StartSeconds(ms)};
    const QString output = qEnvironmentVariable("QUILLON_AUDIO_OUTPUT");
    if (!output.isEmpty()) arguments << QStringLiteral("--ao=") + output;
    // The "--" ends the options, so a path that begins with a dash is not read as one.
    arguments << QStringLiteral("--") << PlayerPath(path);
    return arguments;
}

QStringList VlcArguments(const QString& path, std::int64_t ms) {
    return {QStringLiteral("--start-time=") + StartSeconds(ms), QStringLiteral("--"),
            PlayerPath(path)};
}

QByteArray MpvLoadCommand(const QString& path, std::int64_t ms, int requestId) {
    // These options belong to the loaded file; "pause" set to "no" makes it play even when mpv was
    // paused.
    const QJsonObject options{{QStringLiteral("start"), StartSeconds(ms)},
                              {QStringLiteral("pause"), QStringLiteral("no")}};
    const QJsonObject command{{QStringLiteral("name"), QStringLiteral("loadfile")},
                              {QStringLiteral("url"), PlayerPath(path)},
                              {QStringLiteral("flags"), QStringLiteral("replace")},
                              {QStringLiteral("options"), options}};
    const QJsonObject message{{QStringLiteral("command"), command},
                              {QStringLiteral("request_id"), requestId}};
    // mpv reads one message per line: the compact form holds no line break, and the final one
    // completes the command.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// True only when mpv reports success. Connecting, writing and waiting for the reply may each take
// up to replyTimeout, so a call can last about three times as long.
bool SendToMpv(const QString& socket, const QString& path, std::int64_t ms, int replyTimeout) {
    constexpr int kRequestId = 1124;
    QLocalSocket connection;
    connection.connectToServer(socket);
    if (!connection.waitForConnected(replyTimeout)) return false;
    connection.write(MpvLoadCommand(path, ms, kRequestId));
    if (connection.bytesToWrite() > 0 && !connection.waitForBytesWritten(replyTimeout))
        return false;

    // mpv answers with one line per request among its event lines.
    const QDeadlineTimer deadline(replyTimeout);
    while (!deadline.hasExpired()) {
        while (connection.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(connection.readLine()).object();
            // Event lines carry no request_id; they read as -1 and are skipped.
            if (reply.value(QStringLiteral("request_id")).toInt(-1) == kRequestId)
                return reply.value(QStringLiteral("error")).toString() == u"success";
        }
        // Waits for just the time left, so a stream of events cannot extend the deadline; a closed
        // connection ends the wait too.
        if (!connection.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
    }
    return false;
}

void PlayWithMpv(const TExternalPlayers& players, const QString& path, std::int64_t ms) {
    if (SendToMpv(players.MpvSocket, path, ms, players.ReplyTimeout)) return;
    StartPlayer(FindPlayer(players, kMpvExecutable), MpvArguments(players.MpvSocket, path, ms));
}

// True means that a registered VLC was sent the request, not that it has ended: the reply, awaited
// for up to 2 seconds, is not examined.
bool AskVlcToQuit() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(kVlcService))
        return false;
    bus.call(QDBusMessage::createMethodCall(kVlcService, QStringLiteral("/org/mpris/MediaPlayer2"),
                                            QStringLiteral("org.mpris.MediaPlayer2"),
                                            QStringLiteral("Quit")),
             QDBus::Block, 2000);
    return true;
}

// With no VLC on the bus the new one starts without the pause.
void PlayWithVlc(const TExternalPlayers& players, const QString& path, std::int64_t ms) {
    // Waiting here blocks the window, as the old player needs the time to end.
    if (AskVlcToQuit() && players.SleepTime > 0)
        QThread::msleep(static_cast<unsigned long>(players.SleepTime));
    StartPlayer(FindPlayer(players, kVlcExecutable), VlcArguments(path, ms));
}

} // namespace quillon
