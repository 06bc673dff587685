// Opening files through the real window: scans of generated recordings, the rescan question,
// the PID dialog, reopened lists that look for their recording, and ignored or missing files.
#include "WindowTestSupport.h"

#include "app/AudioPidDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// Runs the real TfrmMain against files written into a temporary directory and compares what its
// widgets and State() hold afterwards. Where a recording is scanned, the expected lines are
// derived from the result the generator returns, so a test need not know the times in advance.
// OpenFile has done its work when it returns, and the checks follow it directly. Dialogs appear
// inside that call, so their answers are queued on a ModalAnswerer beforehand; its Unexpected and
// Seen then tell whether other dialogs turned up.
const std::vector<std::string> kTexts = {"Guten Morgen aus dem Studio", "Wetter: sonnig, 24 Grad",
                                         "Grüße an alle Hörer"};

} // namespace

// Qt Test calls the private slots one after another, and a slot ending in _data supplies the rows
// for its namesake. The tests share no state: each makes its own directory and window. The
// directory is declared before the window, so the window is destroyed first, while its files still
// exist.
class OpenFileTest : public QObject {
    Q_OBJECT

private slots:
    void recordingFillsListAndEnablesButtons() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.mp2");
        const auto program = TextProgram(kTexts);
        const auto result = rdsgen::WriteMp2(path.toStdString(), program, LengthFor(program));

        TfrmMain w;
        ModalAnswerer answerer;
        w.OpenFile(path);

        QCOMPARE(answerer.Unexpected, 0);
        QCOMPARE(ShownLines(w), ExpectedLines(result));
        // Comparing with ExpectedLines alone would also pass if both lists were empty; the fixed
        // count of three, one per text, rules that out.
        QCOMPARE(ShownLines(w).size(), 3);
        // The last text has to come third, after four blanks, with its umlauts intact, which
        // checks the order, the layout and the character conversion in one go.
        QVERIFY(ShownLines(w)[2].endsWith(QStringLiteral("    Grüße an alle Hörer")));
        QVERIFY(Find<QPushButton>(w, "btnFilter")->isEnabled());
        QVERIFY(Find<QPushButton>(w, "btnPlay")->isEnabled());
        QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QStringLiteral("x.mp2"));
        QCOMPARE(Find<QLabel>(w, "lblFile")->toolTip(), QStringLiteral("x.mp2"));
        QCOMPARE(w.State().AudioFileName, path);
        // The list name replaces the extension instead of adding to it: x.mp2 gives x.rds.txt.
        QCOMPARE(w.State().TextFileName, dir.filePath("x.rds.txt"));
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("0 Fundstelle(n)"));
        QVERIFY(!QFile::exists(w.State().TextFileName)); // automatic saving is off by design
        QCOMPARE(Find<QProgressBar>(w, "ProgressBar")->value(), 100);
    }

    // An AAC recording (ADTS) is a recording like an .mp2: scanned, playable, x.rds.txt.
    void aacRecordingFillsList() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.aac");
        auto program = TextProgram(kTexts);
        // Codec and bitrate have to be set before the next statement, since both LengthFor and
        // WriteAac are given this program.
        program.Audio.Codec = rdsgen::TCodec::Aac;
        program.Audio.BitrateKbps = 64;
        const auto result = rdsgen::WriteAac(path.toStdString(), program, LengthFor(program));

        TfrmMain w;
        ModalAnswerer answerer;
        w.OpenFile(path);

        QCOMPARE(answerer.Unexpected, 0);
        QCOMPARE(ShownLines(w), ExpectedLines(result));
        QCOMPARE(ShownLines(w).size(), 3);
        QVERIFY(Find<QPushButton>(w, "btnPlay")->isEnabled());
        QCOMPARE(w.State().TextFileName, dir.filePath("x.rds.txt"));
    }

    // A long scan moves the bar through the percentages, and the window draws meanwhile.
    void progressBarMovesDuringScan() {
        QTemporaryDir dir;
        const QString path = dir.filePath("lang.mp2");
        rdsgen::TLength length;
        // 40u << 20 is 41,943,040 bytes, or 40 MiB. A short recording could be read in so few
        // steps that the bar would jump over most percentages.
        length.MinBytes = 40u << 20;
        rdsgen::WriteMp2(path.toStdString(), TextProgram(kTexts), length);

        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<int> progress;
        // -1 lies outside the range accepted below, so the test fails if the timer never fires
        // during the scan.
        int seenByEventLoop = -1;
        bool posted = false;
        connect(Find<QProgressBar>(w, "ProgressBar"), &QProgressBar::valueChanged, [&](int v) {
            progress.append(v);
            // Posted halfway (large reads may step over 50 itself): it runs before the scan
            // ends only if the scan lets events (the bar's repaints among them) through.
            if (v >= 50 && !posted) {
                posted = true;
                // A zero timer fires only when events are processed, not at this call. It reads
                // the bar afresh at that moment, so the value stored is how far the scan had come
                // when it let events through.
                QTimer::singleShot(
                    0, [&] { seenByEventLoop = Find<QProgressBar>(w, "ProgressBar")->value(); });
            }
        });
        w.OpenFile(path);

        // The bar signals only real changes of value, so more than 50 entries means more than 50
        // steps and not repeats of the same percentage.
        QVERIFY2(progress.size() > 50, qPrintable(QString::number(progress.size())));
        QCOMPARE(progress.back(), 100);
        // Ascending order also excludes a fall back to 0 during the scan or after it.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // If the scan held events back, the value would still be -1 here, as nothing after
        // OpenFile runs the event loop. A value of 100 would mean that the timer got its turn only
        // once the bar was full.
        QVERIFY2(seenByEventLoop >= 50 && seenByEventLoop < 100,
                 qPrintable(QString::number(seenByEventLoop)));
    }

    void existingTextFileAsksBeforeRescan() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.mp2");
        const auto program = TextProgram(kTexts);
        const auto result = rdsgen::WriteMp2(path.toStdString(), program, LengthFor(program));
        // The byte \xe4 is "ä" in Latin-1 and would be invalid as UTF-8 here, so the list has to
        // be read as Latin-1 to show the "ä" expected below.
        WriteAll(dir.filePath("x.rds.txt"), "00:00:01    Gespeichert \xe4\r\n00:00:09    Zwei\r\n");

        TfrmMain w;
        // Enabled by hand so that finding it disabled later proves that loading the saved list
        // switched it off.
        Find<QPushButton>(w, "btnFilter")->setEnabled(true);
        // Differs in case from "Zwei" in the second saved line, and is still expected to count as
        // one match.
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("zwei"));
        ModalAnswerer answerer;
        QString title, text;
        bool noIsDefault = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        answerer.Then([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // The box is only there while the question is open, so its properties are copied out
            // now and compared after OpenFile has returned.
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            QVERIFY(box->button(QMessageBox::Yes));
            box->button(QMessageBox::No)->click();
        });
        w.OpenFile(path);

        QCOMPARE(title, QStringLiteral("Frage"));
        QCOMPARE(text, QStringLiteral("Textdatei existiert bereits. Neu scannen??"));
        QCOMPARE(icon, QMessageBox::Question);
        QVERIFY(noIsDefault);
        // No: the saved list, unchanged, with the search already run over it.
        QCOMPARE(ShownLines(w), QStringList({"00:00:01    Gespeichert ä", "00:00:09    Zwei"}));
        QVERIFY(!Find<QPushButton>(w, "btnFilter")->isEnabled());
        QVERIFY(Find<QPushButton>(w, "btnPlay")->isEnabled());
        QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QStringLiteral("x.mp2"));
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("1 Fundstelle(n)"));

        // Yes: the recording is scanned again.
        answerer.Then(ClickButton(QMessageBox::Yes));
        w.OpenFile(path);
        QCOMPARE(ShownLines(w), ExpectedLines(result));
        QVERIFY(Find<QPushButton>(w, "btnFilter")->isEnabled());
        QCOMPARE(answerer.Unexpected, 0);
    }

    void transportStreamWithOnePidOpensWithoutDialog() {
        QTemporaryDir dir;
        const QString path = dir.filePath("one.ts");
        const auto program = TextProgram(kTexts, 300, "Radio Isartal");
        const auto result = rdsgen::WriteTs(path.toStdString(), {program}, LengthFor(program));

        TfrmMain w;
        ModalAnswerer answerer;
        w.OpenFile(path);

        // An empty Seen means that no dialog came up at all, the PID choice included.
        QVERIFY(answerer.Seen.isEmpty());
        QCOMPARE(w.State().SelectedPid, 300);
        QCOMPARE(ShownLines(w), ExpectedLines(result, 300));
        // The list is filled as for an .mp2, yet playing stays disabled for a transport stream.
        QVERIFY(!Find<QPushButton>(w, "btnPlay")->isEnabled());
        QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QStringLiteral("one.ts"));
    }

    void transportStreamWithTwoPidsAsksForOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath("two.ts");
        const auto first = TextProgram({"Erstes Programm"}, 257, "Radio Isartal");
        const auto second = TextProgram({"Zweites Programm", "Noch etwas"}, 258, "Kanal Zwei");
        // The length is taken from the second program because it has two texts against one in the
        // first.
        const auto result = rdsgen::WriteTs(path.toStdString(), {first, second}, LengthFor(second));

        TfrmMain w;
        // The window has to be on screen before the dialog opens, as the centring check compares
        // the outer frames of both.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ModalAnswerer answerer;
        QStringList items;
        QString shownText;
        // A start value far outside the tolerance of one pixel, so the check fails if the handler
        // never fills it in.
        QPoint centreOffset(-100, -100);
        answerer.Then([&](QWidget* widget) {
            auto* dialog = qobject_cast<TfrmAudioPID*>(widget);
            QVERIFY(dialog);
            for (int i = 0; i < dialog->cbxAudioPID->count(); ++i)
                items.append(dialog->cbxAudioPID->itemText(i));
            shownText = dialog->cbxAudioPID->currentText();
            centreOffset = dialog->frameGeometry().center() - w.frameGeometry().center();
            // The box opens with "Radio Isartal" in it, which has to go before typing. Only "Zwei"
            // is then typed, a part of "Kanal Zwei", and that is expected to select PID 258.
            dialog->cbxAudioPID->lineEdit()->clear();
            QTest::keyClicks(dialog->cbxAudioPID->lineEdit(), QStringLiteral("Zwei"));
            QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
        });
        w.OpenFile(path);

        QCOMPARE(answerer.Seen, QStringList({"Audio PID auswählen"}));
        QCOMPARE(items, QStringList({"Radio Isartal", "Kanal Zwei"}));
        QCOMPARE(shownText, QStringLiteral("Radio Isartal"));
        // Centred on the window by the outer sizes at its first showing (halves rounded).
        QVERIFY2(std::abs(centreOffset.x()) <= 1 && std::abs(centreOffset.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(centreOffset.x()).arg(centreOffset.y())));
        QCOMPARE(w.State().SelectedPid, 258);
        QCOMPARE(ShownLines(w), ExpectedLines(result, 258));
    }

    void pidDialogKeepsOpenOnBadText() {
        QTemporaryDir dir;
        const QString path = dir.filePath("two.ts");
        const auto first = TextProgram({"Erstes Programm"}, 257, "Radio Isartal");
        const auto second = TextProgram({"Zweites Programm"}, 258, "Kanal Zwei");
        const auto result = rdsgen::WriteTs(path.toStdString(), {first, second}, LengthFor(first));

        TfrmMain w;
        ModalAnswerer answerer;
        // Returns a handler that enters the text and presses OK. The text is captured by value
        // because the handler runs later, when the argument of this call is gone.
        auto type = [](const QString& text) {
            return [text](QWidget* widget) {
                auto* dialog = qobject_cast<TfrmAudioPID*>(widget);
                QVERIFY(dialog);
                dialog->cbxAudioPID->setEditText(text);
                dialog->btnOK->click();
            };
        };
        QString error;
        QString errorTitle;
        // The answers are queued in the order in which the dialogs appear: the PID dialog gets a
        // name it doesn't know, the error message is confirmed, and the PID dialog, still open,
        // gets a number.
        answerer.Then(type(QStringLiteral("Kanal Drei")));
        answerer.Then([&](QWidget* widget) {
            errorTitle = widget->windowTitle();
            // ClickButton returns a handler, which is called at once with this box; the title is
            // read first because the click closes the box.
            ClickButton(QMessageBox::Ok, &error)(widget);
        });
        // A PID may be entered as a decimal number instead of a programme name.
        answerer.Then(type(QStringLiteral("257")));
        w.OpenFile(path);

        QCOMPARE(errorTitle, QStringLiteral("Quillon"));
        QCOMPARE(error, QStringLiteral("'Kanal Drei' ist kein gültiger Integerwert."));
        QCOMPARE(w.State().SelectedPid, 257);
        QCOMPARE(ShownLines(w), ExpectedLines(result, 257));
        QCOMPARE(answerer.Unexpected, 0);
    }

    // A reopened list looks for its recording beside it, then by its first line.
    void savedListFindsRecording_data() {
        // "beside" lists the files created next to the list; "audio", "play" and "searched" are
        // expectations: the file name kept in the state, whether it can be played, and whether the
        // search ran by itself.
        QTest::addColumn<QStringList>("beside");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("searched");
        // Together with the row "ts and aac beside" this sets the precedence: .mp2 goes before
        // .ts, and .ts before .aac, even though a .ts cannot be played.
        QTest::newRow("mp2 and ts beside") << QStringList{"x.mp2", "x.ts"} << "00:00:01    a"
                                           << "x.mp2" << true << true;
        QTest::newRow("ts beside") << QStringList{"x.ts"} << "00:00:01    a"
                                   << "x.ts" << false << true;
        QTest::newRow("ts and aac beside") << QStringList{"x.ts", "x.aac"} << "00:00:01    a"
                                           << "x.ts" << false << true;
        QTest::newRow("aac beside") << QStringList{"x.aac"} << "00:00:01    a"
                                    << "x.aac" << true << true;
        QTest::newRow("first line names it") << QStringList{} << "<other>"
                                             << "<other>" << true << true;
        // The named file does not exist, so the list's own path takes the place of the recording
        // and playing stays off, but the search still runs. With an ordinary first line, as in the
        // next row, it does not.
        QTest::newRow("first line names a missing file") << QStringList{} << "<missing>"
                                                         << "x.rds.txt" << false << true;
        QTest::newRow("nothing found") << QStringList{} << "00:00:01    a"
                                       << "x.rds.txt" << false << false;
    }
    void savedListFindsRecording() {
        QFETCH(QStringList, beside);
        QFETCH(QString, firstLine);
        QFETCH(QString, audio);
        QFETCH(bool, play);
        QFETCH(bool, searched);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("elsewhere");
        const QString other = dir.filePath("elsewhere/aufnahme.mp2");
        // Empty files are enough, as a recording found this way only has to exist: its name is
        // taken over, and the lines shown come from the list.
        WriteAll(other, "");
        for (const QString& name : beside) WriteAll(dir.filePath(name), "");
        // Turns a table entry into a full path. "<other>" becomes the absolute path in "elsewhere"
        // and is returned as it is; "x.mp2" does not start with a slash and is placed in the
        // temporary directory.
        auto resolve = [&](QString s) {
            s.replace("<other>", other);
            s.replace("<missing>", dir.filePath("elsewhere/weg.mp2"));
            return s.startsWith('/') ? s : dir.filePath(s);
        };
        // Only placeholders are resolved; "00:00:01    a" has to stay a plain line, and resolve
        // would put the directory in front of it.
        const QString head = firstLine.startsWith('<') ? resolve(firstLine) : firstLine;
        const QString list = dir.filePath("x.rds.txt");
        WriteAll(list, (head + "\r\n\r\n00:00:02    Suchwort\r\n").toLatin1());

        TfrmMain w;
        // From here to the label, the window gets leftovers that differ from the expected outcome:
        // four combo box entries that must go, three grid rows that must shrink to one, and a
        // count text that only a search replaces.
        Find<QPushButton>(w, "btnFilter")->setEnabled(true);
        Find<QComboBox>(w, "ComboBox1")->addItems({"ItemTitle", "Nothing"});
        Find<QComboBox>(w, "ComboBox2")->addItems({"ItemTitle", "Nothing"});
        Find<QTableWidget>(w, "StringGrid1")->setRowCount(3);
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("suchwort"));
        Find<QLabel>(w, "lblAnz")->setText(QStringLiteral("alt"));
        ModalAnswerer answerer;
        w.OpenFile(list);

        QCOMPARE(answerer.Unexpected, 0);
        // The blank line in the middle has to be kept, so the window shows three lines and not
        // two.
        QCOMPARE(ShownLines(w), QStringList({head, "", "00:00:02    Suchwort"}));
        QCOMPARE(w.State().TextFileName, list);
        QCOMPARE(w.State().AudioFileName, resolve(audio));
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->isEnabled(), play);
        QVERIFY(!Find<QPushButton>(w, "btnFilter")->isEnabled());
        QCOMPARE(
            Find<QComboBox>(w, "ComboBox1")->count() + Find<QComboBox>(w, "ComboBox2")->count(), 0);
        QCOMPARE(Find<QTableWidget>(w, "StringGrid1")->rowCount(), 1);
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), searched ? "1 Fundstelle(n)" : "alt");
        // For the row whose first line names an absent file, the label is expected to show the
        // list itself, "x.rds.txt".
        if (searched)
            QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QFileInfo(resolve(audio)).fileName());
    }

    // "X.MP2" is no recording: the window stays with the file opened before.
    void capitalExtensionIsIgnored() {
        QTemporaryDir dir;
        const QString before = dir.filePath("vorher.mp2");
        const QString path = dir.filePath("X.MP2");
        const auto program = TextProgram(kTexts);
        rdsgen::WriteMp2(before.toStdString(), program, LengthFor(program));
        // A different text, so that an unwanted scan of this file would show up in the list. The
        // base names differ too, so the two files stay separate even where the file system ignores
        // case.
        const auto other = TextProgram({"Anderes Lied"});
        rdsgen::WriteMp2(path.toStdString(), other, LengthFor(other));

        TfrmMain w;
        w.OpenFile(before);
        const QStringList lines = ShownLines(w);
        // A marker that a new search or scan would overwrite; it has to survive the ignored
        // opening.
        Find<QLabel>(w, "lblAnz")->setText(QStringLiteral("alt"));
        ModalAnswerer answerer;
        w.OpenFile(path);

        QVERIFY(answerer.Seen.isEmpty());
        QCOMPARE(ShownLines(w), lines);
        QCOMPARE(w.State().AudioFileName, before);
        QCOMPARE(w.State().TextFileName, dir.filePath("vorher.rds.txt"));
        QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QStringLiteral("vorher.mp2"));
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("alt"));
    }

    // An opening that fails leaves the window as it was: the names, the label, the list, the
    // records and the buttons still belong to the recording opened before, and "Speichern"
    // saves that list under its own name.
    void failedOpeningChangesNothing_data() {
        QTest::addColumn<QString>("name");
        // The extension decides which kind of opening is tried. None of the three files exists,
        // and all three have to end in the same message and the same unchanged window.
        QTest::newRow("recording") << "fehlt.mp2";
        QTest::newRow("transport stream") << "fehlt.ts";
        QTest::newRow("saved list") << "fehlt.rds.txt";
    }
    void failedOpeningChangesNothing() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString recording = dir.filePath("x.mp2");
        const auto program = TextProgram(kTexts);
        const auto result = rdsgen::WriteMp2(recording.toStdString(), program, LengthFor(program));
        TfrmMain w;
        w.OpenFile(recording);
        // Choices and records must be above zero before the failing call; otherwise "unchanged"
        // would also hold for a window that had been emptied.
        const int choices = Find<QComboBox>(w, "ComboBox1")->count();
        QVERIFY(choices > 0);
        const QStringList lines = ShownLines(w);
        const std::size_t records = w.State().RecordList.size();
        QVERIFY(records > 0);

        ModalAnswerer answerer;
        QString error;
        answerer.Then(ClickButton(QMessageBox::Ok, &error));
        const QString missing = dir.filePath(name);
        w.OpenFile(missing);

        QCOMPARE(answerer.Seen, QStringList({"Quillon"}));
        // Only the start, with the full path, and the closing full stop are checked; the reason in
        // between may vary with the system.
        QVERIFY2(error.startsWith("Datei " + missing + " kann nicht geöffnet werden. "),
                 qPrintable(error));
        QVERIFY(error.endsWith('.'));
        QCOMPARE(w.State().AudioFileName, recording);
        QCOMPARE(w.State().TextFileName, dir.filePath("x.rds.txt"));
        QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QStringLiteral("x.mp2"));
        QCOMPARE(Find<QLabel>(w, "lblFile")->toolTip(), QStringLiteral("x.mp2"));
        QCOMPARE(ShownLines(w), lines);
        QCOMPARE(w.State().RecordList.size(), records);
        QCOMPARE(Find<QComboBox>(w, "ComboBox1")->count(), choices);
        QVERIFY(Find<QPushButton>(w, "btnPlay")->isEnabled());
        QVERIFY(Find<QPushButton>(w, "btnFilter")->isEnabled());
        // The opening state has to be ended on the failure path as well.
        QVERIFY(!w.IsOpening());

        QTest::mouseClick(Find<QPushButton>(w, "btnSave"), Qt::LeftButton);
        // Each saved line ends in a carriage return, so splitting there gives one piece more than
        // there are lines: three lines give four pieces.
        QCOMPARE(ReadAll(dir.filePath("x.rds.txt")).split('\r').size(), lines.size() + 1);
        // Saving must not have created a list named after the file that failed to open, such as
        // fehlt.rds.txt.
        QCOMPARE(QDir(dir.path()).entryList({"*.rds.txt"}), QStringList({"x.rds.txt"}));
        QCOMPARE(answerer.Unexpected, 0);
    }
};

// Supplies main with the QApplication that widgets need. The .moc include after it is required
// because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(OpenFileTest)
#include "test_open_file.moc"
