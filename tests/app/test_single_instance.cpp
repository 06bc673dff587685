// One window per user: the hand-over socket, a hand-over that arrives during an opening, and
// real quillon processes handing their files over (or not, with "Instance" off).
#include "ProgramTestSupport.h"
#include "WindowTestSupport.h"

#include "app/SingleInstance.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Sets the socket folder for the servers made in this process.
void UseSocketFolder(const QTemporaryDir& dir) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
}

// Sets (or with an empty value removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        Set(value, !value.isEmpty());
    }
    ~ScopedEnv() { Set(old_, had_); }

private:
    void Set(const QByteArray& value, bool set) {
        if (set)
            qputenv(name_, value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Sends `path` to whichever window listens now and collects its reply, without blocking this
// thread, whose event loop runs the windows' servers.
struct HandOver {
    explicit HandOver(const QString& path) {
        QObject::connect(&client, &QLocalSocket::readyRead, [this] { reply += client.readAll(); });
        client.connectToServer(InstanceServerName());
        client.write(QFile::encodeName(path) + '\0');
    }
    QLocalSocket client;
    QByteArray reply;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    // The socket is the user's own; a socket file nobody answers on is taken over, one that
    // is answered is left to its window.
    void socketPerUser() {
        QTemporaryDir dir;
        UseSocketFolder(dir);
        const QString name = InstanceServerName();
        QVERIFY(name.startsWith(dir.path()));
        QVERIFY(name.contains(QString::number(::getuid())));

        WriteAll(name, "übrig geblieben");
        QVERIFY(!PassToRunningInstance(QString(), true));
        TInstanceServer first([](const QString&, std::function<void()>) {});
        QVERIFY(first.Listen());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(name).permissions() & others, QFile::Permissions());

        TInstanceServer second([](const QString&, std::function<void()>) {});
        QVERIFY(!second.Listen());
        QVERIFY(!PassToRunningInstance(QString(), false));
    }

    // Each display has a socket of its own: a start on another display finds nobody there.
    void socketPerDisplay() {
        QTemporaryDir dir;
        UseSocketFolder(dir);
        const ScopedEnv noWayland("WAYLAND_DISPLAY", {});
        const ScopedEnv x7("DISPLAY", ":7");
        const QString onX7 = InstanceServerName();
        QVERIFY(onX7.endsWith("_7"));
        TInstanceServer server([](const QString&, std::function<void()>) {});
        QVERIFY(server.Listen());
        QVERIFY(PassToRunningInstance(QString(), true));
        {
            const ScopedEnv x8("DISPLAY", ":8");
            QVERIFY(InstanceServerName() != onX7);
            QVERIFY(!PassToRunningInstance(QString(), true));
        }
        const ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-1");
        QVERIFY(InstanceServerName().endsWith("wayland-1"));
        QVERIFY(!PassToRunningInstance(QString(), true));
    }

    // Windows started while another held the socket take it over, one after the other as
    // each holder ends, and the holder receives the files of later starts.
    void laterWindowsTakeOverTheSocket() {
        QTemporaryDir dir;
        UseSocketFolder(dir);
        QStringList received;
        std::vector<std::unique_ptr<TInstanceServer>> windows;
        for (int i = 0; i < 3; ++i)
            windows.push_back(std::make_unique<TInstanceServer>(
                [&received, i](const QString& path, std::function<void()> opened) {
                    received.append(QString::number(i) + u' ' + QFileInfo(path).fileName());
                    opened();
                }));
        QVERIFY(windows[0]->Listen());
        QVERIFY(!windows[1]->Listen());
        QVERIFY(!windows[2]->Listen());

        auto holders = [&] {
            QList<int> listening;
            for (int i = 0; i < 3; ++i)
                if (windows[i] && windows[i]->IsListening()) listening.append(i);
            return listening;
        };
        for (const QString& file : QStringList{"a.mp2", "b.mp2"}) {
            const int holder = holders().front();
            windows[holder].reset();
            QTRY_COMPARE(holders().size(), 1);
            QTest::qWait(100);
            QCOMPARE(holders().size(), 1); // one holder, not two

            received.clear();
            HandOver handOver(dir.filePath(file));
            QTRY_COMPARE(handOver.reply, QByteArray(1, '\1'));
            QCOMPARE(received, QStringList({QString::number(holders().front()) + u' ' + file}));
        }
    }

    // A socket of that name held by another user (possible in a shared folder) gets no file.
    void socketOfAnotherUserGetsNothing() {
        if (::getuid() != 0) QSKIP("needs root to act as another user");
        QTemporaryDir dir;
        QFile::setPermissions(dir.path(), QFile::Permissions(0x7777));
        UseSocketFolder(dir);
        const QByteArray name = QFile::encodeName(InstanceServerName());
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // The other user listens and reports whether anything was sent to it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, name.constData(), sizeof addr.sun_path - 1);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
            ::chmod(name.constData(), 0777);
            ::listen(fd, 1);
            ::write(ready[1], "r", 1);
            const int client = ::accept(fd, nullptr, nullptr);
            char c;
            ::_exit(::read(client, &c, 1) > 0 ? 1 : 0);
        }
        char c;
        QCOMPARE(::read(ready[0], &c, 1), ssize_t{1});
        QVERIFY(!PassToRunningInstance(dir.filePath("x.mp2"), true));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void commandLineFileAtFirstActivation_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("name with blanks") << true;
        QTest::newRow("missing file") << false;
    }
    // The command-line file opens when the window is first active, and only then.
    void commandLineFileAtFirstActivation() {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const Recording r = MakeRecording(dir, "mit Leerzeichen.mp2", "Erste Aufnahme");
        TfrmMain w(exists ? r.path : dir.filePath("fehlt.mp2"));
        QSignalSpy openings(&w, &TfrmMain::OpenFileFinished);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(openings.count(), exists ? 1 : 0);

        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::qWait(700); // past the wait for a window manager that does not activate
        QCOMPARE(openings.count(), exists ? 1 : 0);
        QCOMPARE(ShownLines(w), exists ? r.lines : QStringList({""}));
    }

    // A hand-over that arrives while the window waits in the rescan question is opened after
    // that opening, and only then gets its reply.
    void handOverWaitsForOpening() {
        QTemporaryDir dir;
        UseSocketFolder(dir);
        const Recording a = MakeRecording(dir, "a.mp2", "Erste Aufnahme");
        const Recording b = MakeRecording(dir, "b.mp2", "Zweite Aufnahme");
        WriteAll(dir.filePath("a.rds.txt"), "00:00:05    Gespeichert\r\n");

        TfrmMain w;
        QStringList received;
        TInstanceServer server([&](const QString& path, std::function<void()> opened) {
            received.append(path);
            w.OpenWhenIdle(path, std::move(opened));
        });
        QVERIFY(server.Listen());

        QLocalSocket client;
        QByteArray reply;
        connect(&client, &QLocalSocket::readyRead, [&] { reply += client.readAll(); });
        QString audioWhileAsked;
        ModalAnswerer answerer;
        answerer.Then([&](QWidget* box) {
            client.connectToServer(InstanceServerName());
            client.write(QFile::encodeName(b.path) + '\0');
            QTRY_COMPARE(received.size(), 1);
            QTest::qWait(50);
            audioWhileAsked = w.State().AudioFileName;
            ClickButton(QMessageBox::No)(box);
        });
        w.OpenFile(a.path);

        QCOMPARE(audioWhileAsked, a.path);
        QCOMPARE(ShownLines(w), QStringList({"00:00:05    Gespeichert"}));
        QVERIFY(reply.isEmpty());
        QTRY_COMPARE(reply, QByteArray(1, '\1'));
        QCOMPARE(w.State().AudioFileName, b.path);
        QCOMPARE(ShownLines(w), b.lines);
        QCOMPARE(answerer.Unexpected, 0);
    }

    // The second start hands its file (named relative to its own folder) to the running
    // window and ends only after that window has opened it; a start without a file ends at
    // once and changes nothing.
    void secondStartHandsOver() {
        QTemporaryDir dir;
        const Recording a = MakeRecording(dir, "a.mp2", "Erste Aufnahme");
        // Long enough that the second start would be seen ending before the scan did.
        const Recording b = MakeRecording(dir, "b.mp2", "Zweite Aufnahme", 20 * 60 * 1000);
        const QString firstReport = dir.filePath("first.txt");
        const QString otherReport = dir.filePath("other.txt");
        Processes processes;

        QProcess* first = processes.Start(dir, firstReport, {a.path});
        QTRY_COMPARE_WITH_TIMEOUT(ListIn(firstReport), a.lines, kProcessTimeoutMs);

        QProcess* second = processes.Start(dir, otherReport, {QStringLiteral("b.mp2")});
        QVERIFY(second->waitForFinished(kProcessTimeoutMs));
        QCOMPARE(ListIn(firstReport), b.lines);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);

        QProcess* third = processes.Start(dir, otherReport, {});
        QVERIFY(third->waitForFinished(kProcessTimeoutMs));
        QCOMPARE(third->exitCode(), 0);

        QTest::qWait(200);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(ListIn(firstReport), b.lines);
        QVERIFY(!QFile::exists(otherReport)); // neither later start opened a window
    }

    // With "Instance" stored as off every start opens its own window and its own file.
    void instanceOffGivesTwoWindows() {
        QTemporaryDir dir;
        WriteAll(dir.filePath("Quillon.ini"), "[Options]\r\nInstance=0\r\n");
        const Recording a = MakeRecording(dir, "a.mp2", "Erste Aufnahme");
        const Recording b = MakeRecording(dir, "b.mp2", "Zweite Aufnahme");
        const QString firstReport = dir.filePath("first.txt");
        const QString secondReport = dir.filePath("second.txt");
        Processes processes;

        QProcess* first = processes.Start(dir, firstReport, {a.path});
        QTRY_COMPARE_WITH_TIMEOUT(ListIn(firstReport), a.lines, kProcessTimeoutMs);
        QProcess* second = processes.Start(dir, secondReport, {b.path});
        QTRY_COMPARE_WITH_TIMEOUT(ListIn(secondReport), b.lines, kProcessTimeoutMs);

        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(second->state(), QProcess::Running);
        QCOMPARE(ListIn(firstReport), a.lines);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
