// What the user does with a list: search with Enter, rebuild, the RT+ page, and saving.
#include "WindowTestSupport.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// The expected numbers below rest on these five texts and their order: the index of a text is its
// line in the list. "radio" stands in 0, 2 and 4 in three spellings, "Regen" and the one non-ASCII
// capital in 3. A text added or moved changes the expected lines and counts.
const std::vector<std::string> kTexts = {"Radio Eins am Morgen", "Nachrichten", "RADIO ZWEI",
                                         "Wetter: Ärger mit Regen", "Hier ist radio drei"};

// Opens a generated recording of kTexts in the window; returns the recording's path.
QString OpenDemo(TfrmMain& w, const QTemporaryDir& dir, const QString& name = "x.mp2") {
    // The name may lead into a subfolder, as "nur-lesen/x.mp2" does; the caller has to make that
    // folder first.
    const QString path = dir.filePath(name);
    const auto program = TextProgram(kTexts);
    rdsgen::WriteMp2(path.toStdString(), program, LengthFor(program));
    w.OpenFile(path);
    return path;
}

// The key goes straight to the search field, so the window need not be shown or hold the focus.
void PressEnter(TfrmMain& w) {
    QTest::keyClick(Find<QLineEdit>(w, "edSearch"), Qt::Key_Return);
}

// A cell without an item reads as empty text, so the table's last row compares equal to three
// empty strings whether or not its cells were ever filled.
QStringList GridRow(const QTableWidget* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem* item = grid->item(row, c);
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

// The bytes a saved list must have: one byte per character and CR LF after each line, the last one
// included. Latin-1 agrees with Windows-1252 for the umlauts used here (Ä is C4 in both) but not
// for characters such as the euro sign, so a text with one of those needs another conversion.
QByteArray FileBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toLatin1() + "\r\n";
    return bytes;
}

} // namespace

// Each test makes its own folder and window. The folder is declared first, so the window is
// destroyed before its files are removed.
class ListActionsTest : public QObject {
    Q_OBJECT

private slots:
    void enterMarksAndCountsHits() {
        QTemporaryDir dir;
        TfrmMain w;
        OpenDemo(w, dir);
        QCOMPARE(ShownLines(w).size(), 5);

        // Typed key by key, so that a search started by a change of the text would already show in
        // the label and the marks.
        QTest::keyClicks(Find<QLineEdit>(w, "edSearch"), QStringLiteral("radio"));
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(),
                 QStringLiteral("0 Fundstelle(n)")); // typing does not search
        QVERIFY(RedLines(w).empty());

        PressEnter(w);
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("3 Fundstelle(n)"));
        QCOMPARE(RedLines(w), std::vector<int>({0, 2, 4}));
        QCOMPARE(Find<QLineEdit>(w, "edSearch")->text(),
                 QStringLiteral("radio")); // Enter inserts nothing
        // The caret stands at the start of the last marked line.
        QCOMPARE(Find<QPlainTextEdit>(w, "RichEdit")->textCursor().blockNumber(), 4);
        QCOMPARE(Find<QPlainTextEdit>(w, "RichEdit")->textCursor().positionInBlock(), 0);
        QVERIFY(!Find<QPlainTextEdit>(w, "RichEdit")->textCursor().hasSelection());

        // Enter on the same text starts over: the count stays 3 and does not add up to 6.
        PressEnter(w);
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("3 Fundstelle(n)"));
        QCOMPARE(RedLines(w), std::vector<int>({0, 2, 4}));

        // A new search removes the old marks first.
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("regen"));
        PressEnter(w);
        QCOMPARE(RedLines(w), std::vector<int>({3}));
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("1 Fundstelle(n)"));
    }

    void searchText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hits");
        // An empty text is contained in any line, yet it has to count as no hit and mark nothing.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("only ASCII letters are folded") << "ärger" << 0;
        QTest::newRow("umlaut as written") << "Ärger" << 1;
        // The search covers the line as shown, time included. Five hits also need all five texts
        // to start before 00:00:10.
        QTest::newRow("time prefix") << "00:00:0" << 5;
        QTest::newRow("capitals in the search text") << "RADIO" << 3;
    }
    void searchText() {
        QFETCH(QString, text);
        QFETCH(int, hits);
        QTemporaryDir dir;
        TfrmMain w;
        OpenDemo(w, dir);
        Find<QLineEdit>(w, "edSearch")->setText(text);
        PressEnter(w);
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QString::number(hits) + " Fundstelle(n)");
        // Each search text occurs at most once in a line, so the hits and the marked lines are
        // equal in number.
        QCOMPARE(static_cast<int>(RedLines(w).size()), hits);
    }

    void openingRepeatsTheSearch() {
        QTemporaryDir dir;
        TfrmMain w;
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("zwei"));
        OpenDemo(w, dir);
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("1 Fundstelle(n)"));
        QCOMPARE(RedLines(w), std::vector<int>({2}));
    }

    void rebuildClearsMarksButKeepsCount() {
        QTemporaryDir dir;
        TfrmMain w;
        OpenDemo(w, dir);
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("radio"));
        PressEnter(w);
        const QStringList before = ShownLines(w);

        // Without a filter the rebuild gives the same lines, but as new text without red. The
        // label still tells the result of the last search.
        QTest::mouseClick(Find<QPushButton>(w, "btnFilter"), Qt::LeftButton);
        QCOMPARE(ShownLines(w), before);
        QVERIFY(RedLines(w).empty());
        QCOMPARE(Find<QLabel>(w, "lblAnz")->text(), QStringLiteral("3 Fundstelle(n)"));

        // The filter grid counts at the next build.
        Find<QTableWidget>(w, "StringGrid")->item(0, 0)->setText(QStringLiteral("Wetter"));
        QTest::mouseClick(Find<QPushButton>(w, "btnFilter"), Qt::LeftButton);
        // The filter drops the lines that contain its word: one of the five has "Wetter", four
        // remain.
        QCOMPARE(ShownLines(w).size(), 4);
        QCOMPARE(OptionsPage(w).ReadOptions().FilterList, std::vector<std::string>({"Wetter"}));
    }

    void rtPlusPage() {
        QTemporaryDir dir;
        const QString path = dir.filePath("rtplus.mp2");
        rdsgen::TProgram program;
        // From second to second at most one tag changes: 00:02 repeats 00:01, 00:03 brings a new
        // title, 00:04 a new artist. That lets the table show whether it lists changes or every
        // record.
        program.Events = rdsgen::ParseScript("00:01 rt A1 - T1\n"
                                             "00:01 rtplus title=\"T1\" artist=\"A1\"\n"
                                             "00:02 rt A1 - T1\n"
                                             "00:02 rtplus title=\"T1\" artist=\"A1\"\n"
                                             "00:03 rt A1 - T2\n"
                                             "00:03 rtplus title=\"T2\" artist=\"A1\"\n"
                                             "00:04 rt A2 - T2\n"
                                             "00:04 rtplus title=\"T2\" artist=\"A2\"\n")
                             .Events;
        rdsgen::WriteMp2(path.toStdString(), program, {6000, 0});
        TfrmMain w;
        w.OpenFile(path);
        // One record for each second of the script, the repeat at 00:02 included.
        QCOMPARE(w.State().RecordList.size(), 4u);
        // Fills the table before the rebuild; otherwise the single row expected afterwards would
        // not show that the rebuild emptied it.
        Find<QComboBox>(w, "ComboBox1")->setCurrentIndex(0);
        QVERIFY(Find<QTableWidget>(w, "StringGrid1")->rowCount() > 1);
        QTest::mouseClick(Find<QPushButton>(w, "btnFilter"), Qt::LeftButton);

        // The build fills the choosers, chooses nothing and empties the table.
        for (QComboBox* box : {Find<QComboBox>(w, "ComboBox1"), Find<QComboBox>(w, "ComboBox2")}) {
            // The two tag types of the recording and "Nothing".
            QCOMPARE(box->count(), 3);
            QCOMPARE(box->itemText(0), QStringLiteral("ItemTitle"));
            QCOMPARE(box->itemText(1), QStringLiteral("ItemArtist"));
            QCOMPARE(box->itemText(2), QStringLiteral("Nothing"));
            QCOMPARE(box->currentIndex(), -1);
        }
        // An empty table still has one row, the blank one that also ends a filled table.
        QCOMPARE(Find<QTableWidget>(w, "StringGrid1")->rowCount(), 1);

        // Only the first chooser: rows for changes of the title only.
        Find<QComboBox>(w, "ComboBox1")->setCurrentIndex(0);
        // T1 at 00:01, T2 at 00:03 and the blank row. The new artist at 00:04 gives no row while
        // the second chooser is unset.
        QCOMPARE(Find<QTableWidget>(w, "StringGrid1")->rowCount(), 3);
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 0),
                 QStringList({"00:00:01", "T1", ""}));
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 1),
                 QStringList({"00:00:03", "T2", ""}));
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 2), QStringList({"", "", ""}));

        // Title and artist: three rows with what changed, then the empty row.
        Find<QComboBox>(w, "ComboBox2")->setCurrentIndex(1);
        QCOMPARE(Find<QTableWidget>(w, "StringGrid1")->rowCount(), 4);
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 0),
                 QStringList({"00:00:01", "T1", "A1"}));
        // The artist is still A1 at 00:03, so its cell stays empty: a row shows only what differs
        // from before.
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 1),
                 QStringList({"00:00:03", "T2", ""}));
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 2),
                 QStringList({"00:00:04", "", "A2"}));
        QCOMPARE(GridRow(Find<QTableWidget>(w, "StringGrid1"), 3), QStringList({"", "", ""}));

        // "Nothing" in both: all tag texts of that type are empty.
        Find<QComboBox>(w, "ComboBox1")->setCurrentIndex(2);
        Find<QComboBox>(w, "ComboBox2")->setCurrentIndex(2);
        QCOMPARE(Find<QTableWidget>(w, "StringGrid1")->rowCount(), 1);
    }

    void saveWritesTheListWithoutMarks() {
        QTemporaryDir dir;
        TfrmMain w;
        OpenDemo(w, dir);
        Find<QLineEdit>(w, "edSearch")->setText(QStringLiteral("radio"));
        PressEnter(w);
        // Saves without a dialog, next to the recording: x.mp2 gives x.rds.txt.
        QTest::mouseClick(Find<QPushButton>(w, "btnSave"), Qt::LeftButton);

        const QByteArray saved = ReadAll(dir.filePath("x.rds.txt"));
        QCOMPARE(saved, FileBytes(ShownLines(w)));
        // Checks the byte itself, independent of the conversion in FileBytes.
        QVERIFY(saved.contains("Wetter: \xc4rger")); // Windows-1252, one byte for Ä
    }

    void saveAsAsksForANameAndKeepsTheTextFile() {
        QTemporaryDir dir;
        TfrmMain w;
        OpenDemo(w, dir);
        const QString textFile = dir.filePath("x.rds.txt");
        ModalAnswerer answerer;
        QString title, suffix;
        QStringList filters;
        // Queued before the click, because the click returns only after the modal dialog has
        // closed. The title, suffix and filters are read while it is open and compared afterwards.
        answerer.Then([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            suffix = dialog->defaultSuffix();
            filters = dialog->nameFilters();
            // Typed as a user would: the folder, then a name without the ending.
            dialog->setDirectory(dir.path());
            // The object name of the field in Qt's own file dialog; a native dialog of the
            // platform has no such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(QStringLiteral("kopie"));
            // Enter accepts the dialog, and the default suffix turns "kopie" into "kopie.rds.txt".
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::mouseClick(Find<QPushButton>(w, "btnSaveAs"), Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("Save to File: "));
        QCOMPARE(suffix, QStringLiteral("rds.txt"));
        QCOMPARE(filters, QStringList({"RDS-Textdatei (*.rds.txt)"}));
        QCOMPARE(ReadAll(dir.filePath("kopie.rds.txt")), FileBytes(ShownLines(w)));
        // Saving under another name does not redirect the window: the next plain save still goes
        // to x.rds.txt, which does not exist until then.
        QCOMPARE(w.State().TextFileName, textFile);
        QVERIFY(!QFile::exists(textFile));
        QTest::mouseClick(Find<QPushButton>(w, "btnSave"), Qt::LeftButton);
        QVERIFY(QFile::exists(textFile));
        QCOMPARE(answerer.Unexpected, 0);
    }

    // A recording without RadioText gives an empty list, which neither button saves.
    void emptyListIsNeverSaved() {
        QTemporaryDir dir;
        const QString path = dir.filePath("leer.mp2");
        rdsgen::WriteMp2(path.toStdString(), rdsgen::TProgram{}, {2000, 0});
        TfrmMain w;
        w.OpenFile(path);
        // The target name is set even for an empty list, so it is not a missing name that keeps
        // the buttons from saving.
        QCOMPARE(w.State().TextFileName, dir.filePath("leer.rds.txt"));
        QVERIFY(Find<QPlainTextEdit>(w, "RichEdit")->toPlainText().isEmpty());
        ModalAnswerer answerer;
        QTest::mouseClick(Find<QPushButton>(w, "btnSaveAs"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(w, "btnSave"), Qt::LeftButton);
        // Leaves time for a dialog that would come up only after the clicks.
        QTest::qWait(50);
        QVERIFY(answerer.Seen.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("leer.rds.txt")));
    }

    // The list of a recording whose folder has become read-only since it was opened.
    void saveIntoReadOnlyFolderShowsError() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("nur-lesen");
        TfrmMain w;
        OpenDemo(w, dir, "nur-lesen/x.mp2");
        const QString textFile = dir.filePath("nur-lesen/x.rds.txt");
        const QStringList lines = ShownLines(w);
        // Made read-only only now, since OpenDemo has to write the recording into the folder
        // first. Declared after dir, it ends before the temporary folder is removed.
        const ReadOnlyFolder folder(QFile::encodeName(dir.filePath("nur-lesen")).toStdString());
        if (!folder) QSKIP("cannot make a folder read-only here");
        ModalAnswerer answerer;
        QString error;
        answerer.Then(ClickButton(QMessageBox::Ok, &error));
        QTest::mouseClick(Find<QPushButton>(w, "btnSave"), Qt::LeftButton);

        QCOMPARE(answerer.Seen, QStringList({"Quillon"}));
        // Only the start and the full stop are fixed; the reason in between is left open.
        QVERIFY2(error.startsWith("Datei \"" + textFile + "\" kann nicht erstellt werden. "),
                 qPrintable(error));
        QVERIFY(error.endsWith('.'));
        // A failed save changes nothing: the list stays as it was and no file is left behind.
        QCOMPARE(ShownLines(w), lines);
        QVERIFY(!QFile::exists(textFile));
    }

    // Saved automatically with the file name on top, the list leads back to its recording
    // from another folder.
    void autoSavedListWithHeadFindsItsRecording() {
        QTemporaryDir dir;
        TfrmMain w;
        Find<QCheckBox>(w, "cbAutoSave")->setChecked(true);
        // Both boxes are checked before the recording opens, because opening it builds the list
        // and saves it at once.
        Find<QCheckBox>(w, "cbWriteFilename")->setChecked(true);
        const QString recording = OpenDemo(w, dir);
        const QStringList lines = ShownLines(w);
        // The head is the recording's full path and an empty line.
        QCOMPARE(lines.mid(0, 2), QStringList({recording, ""}));
        QCOMPARE(ReadAll(dir.filePath("x.rds.txt")), FileBytes(lines));

        QDir(dir.path()).mkdir("kopie");
        // Another folder and another name, so neither leads to x.mp2; only the path in the list's
        // first line does.
        const QString copy = dir.filePath("kopie/y.rds.txt");
        QVERIFY(QFile::copy(dir.filePath("x.rds.txt"), copy));
        // A second window, which has not opened the recording and knows of it only through the
        // text file.
        TfrmMain other;
        ModalAnswerer answerer;
        other.OpenFile(copy);
        // The head is read back as part of the list, so the lines match the first window's in
        // full.
        QCOMPARE(ShownLines(other), lines);
        QCOMPARE(other.State().AudioFileName, recording);
        QVERIFY(Find<QPushButton>(other, "btnPlay")->isEnabled());
        QCOMPARE(answerer.Unexpected, 0);
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(ListActionsTest)
#include "test_list_actions.moc"
