#include "app/SingleInstance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

#include <memory>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quillon {

namespace {

// A name longer than any path the system allows is no file name; the connection is dropped.
constexpr qsizetype kMaxNameBytes = 64 * 1024;
constexpr int kConnectTimeoutMs = 2000;
constexpr char kOpened = 1;
constexpr int kLockTimeoutMs = 5000;
constexpr qsizetype kMaxDisplayChars = 32;

// Whether the process at the other end of the socket runs as this user: a name in the shared
// temporary folder could have been taken by someone else, who must not receive file names.
bool PeerIsThisUser(const QLocalSocket& socket) {
#ifdef _WIN32
    Q_UNUSED(socket);
    return true;
#else
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
#endif
}

#ifndef _WIN32
// The display the window appears on, as a part of a file name; empty without one.
QString DisplayPart() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    for (QChar& c : display)
        if (c.unicode() > 127 || (!c.isLetterOrNumber() && c != u'.' && c != u'-')) c = u'_';
    // A display named by a long path would make the socket's path too long.
    if (display.size() > kMaxDisplayChars)
        display = QString::fromLatin1(
            QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return display;
}
#endif

QString LockFilePath(const QString& serverName) {
    const QString name = serverName + QStringLiteral(".lock");
    return QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
}

} // namespace

QString InstanceServerName() {
#ifdef _WIN32
    return QStringLiteral("Quillon-") + qEnvironmentVariable("USERNAME");
#else
    QString name = QStringLiteral("Quillon-") + QString::number(::getuid());
    const QString display = DisplayPart();
    if (!display.isEmpty()) name += u'-' + display;
    // The runtime folder is the user's own; the temporary folder is shared, hence the uid.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
    return name;
#endif
}

bool PassToRunningInstance(const QString& file, bool instance) {
    if (!instance) return false;
    QLocalSocket socket;
    socket.connectToServer(InstanceServerName());
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    if (!PeerIsThisUser(socket)) return false;
    if (!file.isEmpty()) {
        // Absolute, since the running window has a working folder of its own.
        QByteArray message = QFile::encodeName(QFileInfo(file).absoluteFilePath());
        message.append('\0');
        socket.write(message);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        // No time limit: the opening may wait for the user's answer or a long scan. It ends
        // with the reply byte, or when the running window goes away.
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(-1)) {
        }
    }
    socket.disconnectFromServer();
    return true;
}

TInstanceServer::TInstanceServer(TReceiver receiver, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onReceive_(std::move(receiver)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

bool TInstanceServer::Listen() {
    if (server_->isListening()) return true;
    const QString name = InstanceServerName();
    // Windows that look for a free name at the same time do so one after the other; a lock
    // that cannot be had (a foreign file in a shared folder) is done without.
    QLockFile lock(LockFilePath(name));
    lock.tryLock(kLockTimeoutMs);
    // Listening would take the name over from a running window (the socket file is replaced
    // by a rename), so ask first.
    auto* holder = new QLocalSocket(this);
    holder->connectToServer(name);
    if (holder->waitForConnected(kConnectTimeoutMs)) {
        WatchHolder(holder);
        return false;
    }
    delete holder;
    // Nobody answers: what lies there is left by an instance that ended abruptly.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

bool TInstanceServer::IsListening() const {
    return server_->isListening();
}

void TInstanceServer::WatchHolder(QLocalSocket* holder) {
    // The connection stays open without a name sent; it breaks when the holder ends, and
    // then this window tries to take the name.
    connect(holder, &QLocalSocket::disconnected, this, [this, holder] {
        holder->deleteLater();
        QTimer::singleShot(0, this, [this] { Listen(); });
    });
}

void TInstanceServer::Accept() {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // A client sends one name; its bytes gather here until the zero byte.
        auto name = std::make_shared<QByteArray>();
        auto received = std::make_shared<bool>(false);
        auto read = [this, client, name, received] {
            if (*received) return;
            name->append(client->readAll());
            const qsizetype end = name->indexOf('\0');
            if (end < 0) {
                if (name->size() > kMaxNameBytes) client->abort();
                return;
            }
            *received = true;
            const QString path = QFile::decodeName(name->left(end));
            QPointer<QLocalSocket> waiting(client);
            onReceive_(path, [waiting] {
                if (!waiting || waiting->state() != QLocalSocket::ConnectedState) return;
                waiting->write(&kOpened, 1);
                waiting->flush();
            });
        };
        connect(client, &QLocalSocket::readyRead, this, read);
        if (client->bytesAvailable() > 0) read();
    }
}

} // namespace quillon
