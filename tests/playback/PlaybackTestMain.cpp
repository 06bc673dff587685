// Runs the playback tests inside a QCoreApplication, on a private session bus: the tests talk to
// stand-in players only, never to the desktop's.
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (std::getenv("QUILLON_AUDIO_OUTPUT") == nullptr) setenv("QUILLON_AUDIO_OUTPUT", "null", 1);

    QProcess bus;
    bus.setProgram(QStringLiteral("dbus-daemon"));
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // The bus ends with this process, also when a test crashes.
    bus.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    bus.start();
    if (!bus.waitForReadyRead(10000)) {
        std::fprintf(stderr, "playback_tests: dbus-daemon did not start\n");
        return 1;
    }
    const QByteArray address = bus.readLine().trimmed();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);

    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    bus.kill();
    bus.waitForFinished();
    return result;
}
