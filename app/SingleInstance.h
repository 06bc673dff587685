// One window per user: a later start hands its file to the running window over a local
// socket and ends once that window has opened it.
//
// The exchange: the starting program connects to the socket named InstanceServerName(),
// sends the file's absolute name in native bytes followed by one zero byte, and waits for
// one reply byte, which the running window writes after it has opened the file. A start
// without a file only connects and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace quillon {

// The socket's name: one per user and display (WAYLAND_DISPLAY, else DISPLAY), so that a
// file is never handed to a window on a screen the user does not see; in $XDG_RUNTIME_DIR
// when there is one, else in the temporary folder.
QString InstanceServerName();

// Program start. With `instance` ("Nur eine Instanz zulassen" as stored) on and a running
// window answering, hands it `file` when that is not empty and returns true once the window
// has opened it: the program ends then. False when the test is off or nobody answers.
bool PassToRunningInstance(const QString& file, bool instance);

// The running window's end of the exchange.
class TInstanceServer : public QObject {
    Q_OBJECT

public:
    // Called for every file name received; the window calls `opened` when it has opened
    // the file (or given up on it), which lets the waiting start end.
    using TReceiver = std::function<void(const QString& path, std::function<void()> opened)>;

    explicit TInstanceServer(TReceiver receiver, QObject* parent = nullptr);

    // Listens with access for this user only. A socket left behind by an instance that
    // ended without closing it is removed first; false when another instance listens
    // already or the socket cannot be made. While another instance listens, this one stays
    // connected to it and takes the socket over when that instance ends.
    bool Listen();
    bool IsListening() const;

private:
    void Accept();
    void WatchHolder(QLocalSocket* holder);

    QLocalServer* server_;
    TReceiver onReceive_;
};

} // namespace quillon
