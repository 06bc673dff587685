// The program ended by a signal from the system or the terminal: it closes as through its
// close box, and the exit save is made.
#include "ProgramTestSupport.h"

#include <QtTest>

#include <csignal>

using namespace quillon;
using namespace quillon::test;

class ProgramEndTest : public QObject {
    Q_OBJECT

private slots:
    void signalClosesTheWindow_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("ignoredAtStart");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGHUP under nohup") << SIGHUP << true;
    }
    void signalClosesTheWindow() {
        QFETCH(int, signal);
        QFETCH(bool, ignoredAtStart);
        QTemporaryDir dir;
        const Recording r = MakeRecording(dir, "a.mp2", "Erste Aufnahme");
        const QString report = dir.filePath("list.txt");
        const QString ini = dir.filePath("Quillon.ini");
        Processes processes;
        QProcess* program = processes.Start(dir, report, {r.path}, [ignoredAtStart] {
            // As started from a terminal, whatever this test was started from.
            for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
            if (ignoredAtStart) ::signal(SIGHUP, SIG_IGN);
        });
        QTRY_COMPARE_WITH_TIMEOUT(ListIn(report), r.lines, kProcessTimeoutMs);
        QVERIFY(!QFile::exists(ini));

        QCOMPARE(::kill(static_cast<pid_t>(program->processId()), signal), 0);
        if (ignoredAtStart) {
            QVERIFY(!program->waitForFinished(1000));
            QVERIFY(!QFile::exists(ini));
            return;
        }
        QVERIFY(program->waitForFinished(kProcessTimeoutMs));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        // The window's position, and the options, since "Optionen automatisch speichern" is on.
        const QByteArray saved = ReadAll(ini);
        QVERIFY2(saved.contains("[Position]") && saved.contains("[Options]"), saved.constData());
    }

    // A second signal ends the program at once, whenever it comes: a settings file being
    // written then leaves no temporary behind, visible or hidden.
    void twoQuickSignalsLeaveNoTemporary_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("unnamed files") << false;
        QTest::newRow("hidden temporaries") << true;
    }
    void twoQuickSignalsLeaveNoTemporary() {
        QFETCH(bool, named);
        if (named) qputenv("QUILLON_NO_TMPFILE", "1");
        for (const int gapMs : {0, 2, 10, 40}) {
            QTemporaryDir dir;
            const Recording r = MakeRecording(dir, "a.mp2", "Erste Aufnahme");
            const QString report = dir.filePath("list.txt");
            Processes processes;
            QProcess* program = processes.Start(dir, report, {r.path}, [] {
                for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
            });
            QTRY_COMPARE_WITH_TIMEOUT(ListIn(report), r.lines, kProcessTimeoutMs);
            const auto pid = static_cast<pid_t>(program->processId());
            QCOMPARE(::kill(pid, SIGTERM), 0);
            QThread::msleep(static_cast<unsigned long>(gapMs));
            ::kill(pid, SIGTERM);
            QVERIFY(program->waitForFinished(kProcessTimeoutMs));
            const QStringList left =
                QDir(dir.path())
                    .entryList({QStringLiteral("*.tmp*"), QStringLiteral(".quillon-*")},
                               QDir::Files | QDir::Hidden | QDir::System);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        }
        qunsetenv("QUILLON_NO_TMPFILE");
    }
};

QTEST_MAIN(ProgramEndTest)
#include "test_program_end.moc"
