// Stands in for a running VLC: owns VLC's MPRIS name on the session bus, and on Quit writes the
// marker file named by its argument and ends.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>

class TMprisRoot : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")

public:
    explicit TMprisRoot(QString marker) : Marker(std::move(marker)) {}

public slots:
    void Quit() {
        QFile file(Marker);
        if (file.open(QIODevice::WriteOnly)) file.write("Quit\n");
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

private:
    QString Marker;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mpris_standin MARKER_FILE\n");
        return 2;
    }
    TMprisRoot root(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &root,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.vlc"))) {
        std::fprintf(stderr, "mpris_standin: cannot register on the session bus\n");
        return 1;
    }
    return app.exec();
}

#include "MprisStandIn.moc"
