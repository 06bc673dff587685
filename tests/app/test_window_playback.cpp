// Playing from the list in the real window with the internal player (audio output "null"):
// play from the caret line, follow the caret, stop, volume by Ctrl + wheel, bad times.
#include "WindowTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// Plays a generated recording in a real TfrmMain and checks how the caret, the play button, the
// search and the wheel act on the player in State().Play. initTestCase runs first and once; it
// picks the audio output and writes the recording that most tests open. Each test has its own
// window, but the temporary folder and the environment are shared. The last test replaces PATH for
// the rest of the process, so a test added after it would run with that PATH. Positions are read
// after 300 ms of event handling, with -1 for an empty player slot.
double PositionAfterSettling(TfrmMain& w) {
    QTest::qWait(300);
    return w.State().Play.Graph ? w.State().Play.Graph->GetPosition() : -1;
}

// A turn of the mouse wheel over the list.
void Wheel(TfrmMain& w, int delta, Qt::KeyboardModifiers modifiers) {
    static ulong timestamp = 0; // each turn its own, as the mouse sends them
    // The list is a scroll area, so wheel events have to go to its viewport.
    QWidget* list = Find<QPlainTextEdit>(w, "RichEdit")->viewport();
    const QPointF at(5, 5);
    // The empty point is the distance in pixels and the next one the angle; an angle of 120 is one
    // notch of a common mouse wheel, positive when turned away from the user.
    QWheelEvent e(at, list->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    e.setTimestamp(++timestamp);
    QApplication::sendEvent(list, &e);
}

} // namespace

class WindowPlaybackTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Path of the shared recording, empty until initTestCase has run. The file goes away with the
    // temporary folder.
    QString recording;

private slots:
    void initTestCase() {
        // Set before the first window is built, and valid for the whole process.
        qputenv("QUILLON_AUDIO_OUTPUT", "null");
        recording = dir.filePath("x.mp2");
        rdsgen::TProgram program;
        // The script gives minutes and seconds, while the list shows hours as well: 01:05 becomes
        // the line starting 00:01:05, at 65 seconds.
        program.Events = rdsgen::ParseScript("00:10 rt Erstes Lied\n"
                                             "01:05 rt Zweites Lied\n"
                                             "01:40 rt Drittes Lied\n")
                             .Events;
        rdsgen::WriteMp2(recording.toStdString(), program, {120000, 0});
    }

    void playsFromTheCaretLineAndFollowsIt() {
        TfrmMain w;
        w.show();
        w.OpenFile(recording);
        QVERIFY(Find<QPushButton>(w, "btnPlay")->isEnabled());
        const int second = LineStarting(w, "00:01:05");
        // The line must be found and must not be the first, or starting at the caret could not be
        // told from starting at the top.
        QVERIFY(second > 0);
        CaretTo(w, second);
        Find<QPushButton>(w, "btnPlay")->click();
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Stoppen"));
        QVERIFY(w.State().Play.Running());
        // 00:01:05 is 65 seconds; the two seconds allowed cover what plays while the position
        // settles.
        QVERIFY(std::abs(PositionAfterSettling(w) - 65.0) < 2.0);

        // To another line: playback jumps there. Within that line: no seek.
        CaretTo(w, LineStarting(w, "00:01:40"));
        QVERIFY(std::abs(PositionAfterSettling(w) - 100.0) < 2.0);
        // Moves playback away from the 100 seconds of the caret's line. If the caret step below
        // caused a seek, the position would be near 100 and not near 30.
        w.State().Play.Graph->SetPosition(30);
        QTextCursor c = Find<QPlainTextEdit>(w, "RichEdit")->textCursor();
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
        Find<QPlainTextEdit>(w, "RichEdit")->setTextCursor(c);
        const double within = PositionAfterSettling(w);
        QVERIFY2(std::abs(within - 30.0) < 2.0, qPrintable(QString::number(within)));
        QVERIFY(w.State().Play.Running());

        // The page change keeps the caption; the next click stops and empties the slot.
        ClickTab(w, "TabSheet2");
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Stoppen"));
        ClickTab(w, "TabSheet1");
        Find<QPushButton>(w, "btnPlay")->click();
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Abspielen"));
        QVERIFY(!w.State().Play.Graph);
    }

    void openingAnotherFileStopsAndRestarts() {
        TfrmMain w;
        w.show();
        w.OpenFile(recording);
        CaretTo(w, LineStarting(w, "00:00:10"));
        Find<QPushButton>(w, "btnPlay")->click();
        QVERIFY(w.State().Play.Running());
        const QString other = dir.filePath("y.mp2");
        QFile::copy(recording, other);
        w.OpenFile(other);
        QVERIFY(w.State().Play.Running());
        // The second file is a copy with the same content, so only the file name shows which one
        // is playing.
        QCOMPARE(w.State().Play.Graph->FileName(), other);
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Stoppen"));
    }

    void ctrlWheelChangesTheVolumeOnTheRdsPageOnly() {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Starts at 98 so that the first turn up hits the limit of 100. The next turn down then
        // gives 96, a step of 4.
        Find<QSlider>(w, "tbVolume")->setValue(98);
        // Switched off by hand, so that finding it enabled after the turn shows that the wheel
        // counts as a changed option.
        Find<QPushButton>(w, "btnSaveOptions")->setEnabled(false);
        Wheel(w, 120, Qt::ControlModifier);
        QCOMPARE(Find<QSlider>(w, "tbVolume")->value(), 100);
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        Wheel(w, -120, Qt::ControlModifier);
        QCOMPARE(Find<QSlider>(w, "tbVolume")->value(), 96);
        Wheel(w, -120, Qt::NoModifier);
        QCOMPARE(Find<QSlider>(w, "tbVolume")->value(), 96);
        ClickTab(w, "TabSheet2");
        // sendEvent reaches the list although its page is hidden now, so the unchanged value shows
        // that the current page is taken into account.
        Wheel(w, -120, Qt::ControlModifier);
        QCOMPARE(Find<QSlider>(w, "tbVolume")->value(), 96);
    }

    void anEditedLineWithABadTimeShowsTheError() {
        TfrmMain w;
        w.show();
        w.OpenFile(recording);
        // Replaces the whole list by one line, whose 75 minutes are out of range.
        Find<QPlainTextEdit>(w, "RichEdit")->setPlainText(QStringLiteral("00:75:00    bearbeitet"));
        CaretTo(w, 0);
        ModalAnswerer answers;
        QString text;
        // The answer is registered before the click that brings up the message; text receives what
        // it said.
        answers.Then(ClickButton(QMessageBox::Ok, &text));
        Find<QPushButton>(w, "btnPlay")->click();
        // Waits for the message to be answered, as text stays empty until then.
        QTRY_COMPARE(text, QStringLiteral("'00:75:00' ist keine gültige Uhrzeit."));
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Abspielen"));
        QVERIFY(!w.State().Play.Graph);
    }

    void stoppingNeverReadsTheCaretLine() {
        TfrmMain w;
        w.show();
        w.OpenFile(recording);
        const int first = LineStarting(w, "00:00:10");
        CaretTo(w, first);
        Find<QPushButton>(w, "btnPlay")->click();
        QVERIFY(w.State().Play.Running());
        CaretTo(w, LineStarting(w, "00:01:05"));
        CaretTo(w, first); // followed: editing it seeks no more

        // The followed line edited into no valid time.
        QTextCursor c(Find<QPlainTextEdit>(w, "RichEdit")->document()->findBlockByNumber(first));
        // Selects the line from its start to its end, so insertText replaces this line only and
        // the other titles stay for the steps below.
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.insertText(QStringLiteral("12:61:30    bearbeitet"));
        Find<QPlainTextEdit>(w, "RichEdit")->setTextCursor(c);
        ModalAnswerer answers;
        // No answer is registered here, so a message about the bad time would count as unexpected
        // at the end.
        Find<QPushButton>(w, "btnPlay")->click();
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Abspielen"));
        QVERIFY(!w.State().Play.Graph);

        // Playing again from a good line; an opening stops it, though the caret line is bad.
        CaretTo(w, LineStarting(w, "00:01:05"));
        Find<QPushButton>(w, "btnPlay")->click();
        QVERIFY(w.State().Play.Running());
        CaretTo(w, first); // the line sought last: no seek, no message
        const QString ts = dir.filePath("z.ts");
        rdsgen::WriteTs(ts.toStdString(), {rdsgen::TProgram{}}, {5000, 0});
        w.OpenFile(ts);
        QVERIFY(!Find<QPushButton>(w, "btnPlay")->isEnabled());
        QVERIFY(!w.State().Play.Graph);
        // Gives a message that opens late the time to appear before the count is read.
        QTest::qWait(50);
        QCOMPARE(answers.Unexpected, 0); // no message at any point
    }

    void searchSeeksBackToTheLineFollowed() {
        TfrmMain w;
        w.show();
        w.OpenFile(recording);
        CaretTo(w, LineStarting(w, "00:00:10"));
        Find<QPushButton>(w, "btnPlay")->click();
        const int third = LineStarting(w, "00:01:40");
        CaretTo(w, third);
        QVERIFY(std::abs(PositionAfterSettling(w) - 100.0) < 2.0);

        // Played on; a search whose only hit is the line followed seeks back to it.
        w.State().Play.Graph->SetPosition(30);
        // The caret is already on the line that will be found, so a seek made only when the caret
        // changes lines would leave playback near 30.
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("Drittes"));
        QTest::keyClick(Find<QLineEdit>(w, "edSearch"), Qt::Key_Return);
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("1 Fundstelle(n)"));
        const double position = PositionAfterSettling(w);
        QVERIFY2(std::abs(position - 100.0) < 2.0, qPrintable(QString::number(position)));
    }

    // The settings choose the second external player, which the start does not find.
    void aMissingPlayerGivesWayToTheInternalOne() {
        qputenv("PATH", dir.path().toLocal8Bit()); // neither mpv nor vlc here
        const QString ini = dir.filePath("Quillon.ini");
        WriteAll(ini, "[Options]\r\nPlayer=1\r\n");
        qputenv("QUILLON_INI", QFile::encodeName(ini));
        TfrmMain w;
        // Reads the settings, so QUILLON_INI has to be set before this call; it is removed right
        // after, so that later windows do not use this file.
        w.FormCreate();
        qunsetenv("QUILLON_INI");
        QVERIFY(Find<QRadioButton>(w, "rbIntern")->isChecked());
        QVERIFY(!Find<QRadioButton>(w, "rbMPC")->isEnabled());
        // The player in use now differs from the stored Player=1, and the options can be saved.
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
    }
};

QTEST_MAIN(WindowPlaybackTest)
#include "test_window_playback.moc"
