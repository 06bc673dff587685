// The options page as the user works it: option changes mark the settings unsaved, the filter
// grid grows and shrinks while cells are edited, "Sende an Filterliste", the page rule of that
// entry, "Immer im Vordergrund", and files dropped on the window.
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

// A window created as the program creates it, with its settings file in `dir` (none there).
void Create(TfrmMain& w, const QTemporaryDir& dir) {
    qputenv("QUILLON_INI", QFile::encodeName(dir.filePath("Quillon.ini")));
    w.FormCreate();
}

// Makes cell `row` current as a click does, and returns its open editor.
QLineEdit* ClickCell(TfrmMain& w, int row) {
    QTableWidget* grid = Find<QTableWidget>(w, "StringGrid");
    const QModelIndex index = grid->model()->index(row, 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    if (grid->currentRow() == row && !grid->indexWidget(index)) grid->edit(index);
    return qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
}

void ClearEditor(QLineEdit* editor) {
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
}

void ShowOptionsPage(TfrmMain& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ClickTab(w, "TabSheet2");
}

// Drags files over `target` and drops them there, as the window system delivers a drop.
void DropFiles(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
    data.setUrls(urls);
    data.setText(paths.join(u'\n')); // file managers add the names as text
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

QString WriteRecording(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    const auto program = TextProgram({text});
    rdsgen::WriteMp2(path.toStdString(), program, LengthFor(program));
    return path;
}

} // namespace

class OptionsPageTest : public QObject {
    Q_OBJECT

private slots:
    void optionChangeOnlyEnablesSave_data() {
        QTest::addColumn<QString>("control");
        for (const char* name :
             {"cbFilterlist", "cbHide", "cbAutoSave", "cbMatchCase", "cbWriteFilename",
              "cbInstance", "cbAutoSaveOptions", "cbSimilar", "tbSimilar", "cbAutoFilter",
              "tbAutoFilter", "seMinute", "cbOnlyAuto", "tbVolume"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void optionChangeOnlyEnablesSave() {
        QFETCH(QString, control);
        QTemporaryDir dir;
        TfrmMain w;
        Create(w, dir);
        Find<QPlainTextEdit>(w, "RichEdit")->setPlainText(QStringLiteral("00:00:01    Liste"));
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());

        QWidget* widget = w.findChild<QWidget*>(control);
        QVERIFY(widget);
        if (auto* box = qobject_cast<QCheckBox*>(widget))
            box->click();
        else if (auto* slider = qobject_cast<QSlider*>(widget))
            slider->setValue(slider->value() == 50 ? 60 : 50);
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            spin->stepUp();

        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        QCOMPARE(Find<QPlainTextEdit>(w, "RichEdit")->toPlainText(),
                 QStringLiteral("00:00:01    Liste"));
        QVERIFY(!Find<QPushButton>(w, "btnFilter")->isEnabled()); // no list build
        QVERIFY(!QFile::exists(dir.filePath("Quillon.ini")));
    }

    // Clicking the player already chosen is no change; choosing another one is.
    void onlyAPlayerChangeEnablesSave() {
        QTemporaryDir dir;
        TfrmMain w;
        Create(w, dir);
        Find<QRadioButton>(w, "rbDVBV")->setEnabled(true);
        QVERIFY(Find<QRadioButton>(w, "rbIntern")->isChecked());
        Find<QRadioButton>(w, "rbIntern")->click();
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        Find<QRadioButton>(w, "rbDVBV")->click();
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
    }

    // Typing into the blank last row adds a new blank row at the first keystroke.
    void typingIntoBlankRowAddsRow() {
        QTemporaryDir dir;
        TfrmMain w;
        Create(w, dir);
        ShowOptionsPage(w);
        QLineEdit* editor = ClickCell(w, 0);
        QVERIFY(editor);

        QTest::keyClick(editor, Qt::Key_W);
        QCOMPARE(GridTexts(w), QStringList({"w", ""}));
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());

        QTest::keyClicks(editor, QStringLiteral("erbung"));
        QCOMPARE(GridTexts(w), QStringList({"werbung", ""}));
        // Typing in the middle keeps the cursor where it is.
        editor->setCursorPosition(1);
        QTest::keyClick(editor, Qt::Key_X);
        QCOMPARE(GridTexts(w), QStringList({"wxerbung", ""}));
    }

    void emptiedRowGoesAtNextSelection() {
        QTemporaryDir dir;
        TfrmMain w;
        Create(w, dir);
        TOptions options;
        options.FilterList = {"A", "B", "C"};
        OptionsPage(w).ApplyOptions(options);
        ShowOptionsPage(w);

        ClearEditor(ClickCell(w, 1));
        QCOMPARE(GridTexts(w), QStringList({"A", "", "C", ""}));
        QVERIFY(Find<QPushButton>(w, "btnSaveOptions")->isEnabled());

        QLineEdit* editor = ClickCell(w, 2); // C
        QCOMPARE(GridTexts(w), QStringList({"A", "C", ""}));
        // The highlight, the current cell and the editor stay together on C, which moved up.
        const int current = Find<QTableWidget>(w, "StringGrid")->currentRow();
        QCOMPARE(current, 1);
        QVERIFY(editor);
        QCOMPARE(Find<QTableWidget>(w, "StringGrid")->rowAt(editor->geometry().center().y()),
                 current);
        QTRY_COMPARE(Find<QTableWidget>(w, "StringGrid")->selectionModel()->selectedIndexes(),
                     QModelIndexList({Find<QTableWidget>(w, "StringGrid")->currentIndex()}));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
        QCOMPARE(GridTexts(w), QStringList({"A", "X", ""}));

        // A selection without emptied rows changes nothing.
        ClickCell(w, 0);
        QCOMPARE(GridTexts(w), QStringList({"A", "X", ""}));
    }

    // An entry typed and deleted again leaves two blank rows; the next selection leaves one.
    void typedAndDeletedEntry() {
        QTemporaryDir dir;
        TfrmMain w;
        Create(w, dir);
        TOptions options;
        options.FilterList = {"A"};
        OptionsPage(w).ApplyOptions(options);
        ShowOptionsPage(w);

        QLineEdit* editor = ClickCell(w, 1);
        QTest::keyClicks(editor, QStringLiteral("xy"));
        QCOMPARE(GridTexts(w), QStringList({"A", "xy", ""}));
        ClearEditor(editor);
        QCOMPARE(GridTexts(w), QStringList({"A", "", ""}));

        ClickCell(w, 0);
        QCOMPARE(GridTexts(w), QStringList({"A", ""}));
    }

    void sendToFilterList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("grid");

        const QString twoLines = QStringLiteral("00:00:01    Erste Zeile\n00:00:03    Zweite");
        const QString longLine = QStringLiteral("00:00:01    ") + QString(300, u'a');
        QTest::newRow("one word") << twoLines << 18 << 23 << QStringList({"Zeile", ""});
        QTest::newRow("into the next line")
            << twoLines << 12 << 30 << QStringList({"Erste Zeile", ""});
        QTest::newRow("300 characters")
            << longLine << 12 << 312 << QStringList({QString(254, u'a'), ""});
        QTest::newRow("blanks kept") << twoLines << 8 << 17 << QStringList({"    Erste", ""});
        QTest::newRow("nothing selected") << twoLines << 5 << 5 << QStringList({""});
    }
    void sendToFilterList() {
        QFETCH(QString, list);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, grid);
        QTemporaryDir dir;
        TfrmMain w;
        Create(w, dir);
        Find<QPlainTextEdit>(w, "RichEdit")->setPlainText(list);
        QTextCursor cursor(Find<QPlainTextEdit>(w, "RichEdit")->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        Find<QPlainTextEdit>(w, "RichEdit")->setTextCursor(cursor);

        Find<QAction>(w, "pmSend")->trigger();
        QCOMPARE(GridTexts(w), grid);
        QCOMPARE(Find<QPushButton>(w, "btnSaveOptions")->isEnabled(), grid.size() > 1);
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->currentWidget(),
                 Find<QWidget>(w, "TabSheet1"));
    }

    // Leaving "RDS" disables "Sende an Filterliste", leaving "Optionen" enables it.
    void sendEntryFollowsPageChanges() {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(Find<QAction>(w, "pmSend")->isEnabled());
        ClickTab(w, "TabSheet3");
        QVERIFY(!Find<QAction>(w, "pmSend")->isEnabled());
        ClickTab(w, "TabSheet1");
        QVERIFY(!Find<QAction>(w, "pmSend")->isEnabled());
        ClickTab(w, "TabSheet2");
        QVERIFY(!Find<QAction>(w, "pmSend")->isEnabled());
        ClickTab(w, "TabSheet3");
        QVERIFY(Find<QAction>(w, "pmSend")->isEnabled());
        ClickTab(w, "TabSheet1");
        QVERIFY(Find<QAction>(w, "pmSend")->isEnabled());
    }

    // Stay-on-top on and off again; the window stays shown, nothing is marked unsaved, and a
    // dropped file opens after each change.
    void stayOnTopKeepsDrops() {
        QTemporaryDir dir;
        const QString a = WriteRecording(dir, "a.mp2", "Erste Aufnahme");
        const QString b = WriteRecording(dir, "b.mp2", "Zweite Aufnahme");
        TfrmMain w;
        Create(w, dir);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        Find<QAction>(w, "pmFront")->trigger();
        QVERIFY(Find<QAction>(w, "pmFront")->isChecked());
        QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w.isVisible());
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        QVERIFY(w.acceptDrops());
        DropFiles(&w, {a});
        QTRY_COMPARE(w.State().AudioFileName, a);

        Find<QAction>(w, "pmFront")->trigger();
        QVERIFY(!Find<QAction>(w, "pmFront")->isChecked());
        QVERIFY(!w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w.isVisible());
        QVERIFY(!Find<QPushButton>(w, "btnSaveOptions")->isEnabled());
        DropFiles(&w, {b});
        QTRY_COMPARE(w.State().AudioFileName, b);
        QVERIFY(ShownLines(w).front().endsWith(QStringLiteral("Zweite Aufnahme")));
    }

    // Of several files only the first is opened; a drop on the list opens it too instead of
    // inserting the names as text.
    void dropOpensFirstFileOnly() {
        QTemporaryDir dir;
        const QString a = WriteRecording(dir, "a.mp2", "Erste Aufnahme");
        const QString b = WriteRecording(dir, "b.mp2", "Zweite Aufnahme");
        const QString c = WriteRecording(dir, "c.mp2", "Dritte Aufnahme");
        TfrmMain w;
        Create(w, dir);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy openings(&w, &TfrmMain::OpenFileFinished);

        DropFiles(Find<QPlainTextEdit>(w, "RichEdit")->viewport(), {b, c, a});
        QTRY_COMPARE(openings.count(), 1);
        QTest::qWait(50);
        QCOMPARE(openings.count(), 1);
        QCOMPARE(w.State().AudioFileName, b);
        QCOMPARE(Find<QLabel>(w, "lblFile")->text(), QStringLiteral("b.mp2"));
        QCOMPARE(ShownLines(w).size(), 1);
        QVERIFY(ShownLines(w).front().endsWith(QStringLiteral("    Zweite Aufnahme")));
    }
};

QTEST_MAIN(OptionsPageTest)
#include "test_options_page.moc"
