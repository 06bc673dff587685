// The window as it starts: pages, captions, initial states, context menu, size limits, keeping
// it on the screen, the error box text and the text file names with the play button.
#include "WindowTestSupport.h"

#include "app/CoreText.h"
#include "app/ErrorBox.h"
#include "app/ScreenPlacement.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using quillon::TfrmMain;
using quillon::test::Find;

// Builds a new TfrmMain in most tests and compares its widgets, looked up by object name, with the
// expected captions, states and limits. Qt Test runs the private slots in order, and a slot whose
// name ends in _data fills the table for its namesake, which then runs once per row. The class has
// no fields, so no test depends on what another one left behind. KeepOnScreen, ErrorBoxText and
// TextFileNameFor are called directly, without a window. The last test ties the file name rules to
// the window: it writes real files, opens them and looks at the play button.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void pagesInOrder() {
        TfrmMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Quillon"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->count(), 4);
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->tabText(0), QStringLiteral("RDS"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->tabText(1), QStringLiteral("RT-Plus"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->tabText(2), QStringLiteral("Optionen"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->tabText(3), QStringLiteral("Schnitt"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->widget(0)->objectName(),
                 QStringLiteral("TabSheet1"));
        // The numbers in the object names do not follow the order of the tabs: the second tab is
        // TabSheet3 and the third TabSheet2. Tests that click a tab by object name rely on this
        // assignment.
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->widget(1)->objectName(),
                 QStringLiteral("TabSheet3"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->widget(2)->objectName(),
                 QStringLiteral("TabSheet2"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->widget(3)->objectName(),
                 QStringLiteral("TabSheet4"));
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->currentIndex(), 0);
    }

    void buttons_data() {
        // The names and types given here must match the QFETCH lines in buttons(). String literals
        // streamed into a QString column are converted to QString.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("open") << "btnOpen"
                              << "Öffnen" << true;
        // Two buttons have the caption "Speichern", this one and btnSaveOptions, so the rows
        // identify a button by object name and not by its text.
        QTest::newRow("save") << "btnSave"
                              << "Speichern" << true;
        QTest::newRow("save as") << "btnSaveAs"
                                 << "Speichern als" << true;
        // The three buttons expected to be disabled, this one, btnPlay and btnSaveOptions, are so
        // in a window that has opened no file and had no option changed.
        QTest::newRow("rebuild") << "btnFilter"
                                 << "Aktualisieren" << false;
        QTest::newRow("play") << "btnPlay"
                              << "Abspielen" << false;
        QTest::newRow("close") << "btnClose"
                               << "Schließen" << true;
        QTest::newRow("save options") << "btnSaveOptions"
                                      << "Speichern" << false;
    }
    void buttons() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        TfrmMain w;
        auto* b = w.findChild<QPushButton*>(name);
        // findChild returns null when no button has this name; QVERIFY then leaves the test before
        // the pointer is used.
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->isEnabled(), enabled);
    }

    void rdsPageStartsEmpty() {
        TfrmMain w;
        QCOMPARE(w.findChild<QLabel*>("lblAnz")->text(), QStringLiteral("0 Fundstellen"));
        QVERIFY(w.findChild<QLabel*>("lblFile")->text().isEmpty());
        // Despite its name the list is a QPlainTextEdit. That class does not derive from
        // QTextEdit, so a lookup by QTextEdit would find nothing.
        auto* list = w.findChild<QPlainTextEdit*>("RichEdit");
        QVERIFY(list && list->toPlainText().isEmpty() && !list->isReadOnly());
        QVERIFY(w.findChild<QLineEdit*>("edSearch")->text().isEmpty());
        auto* bar = w.findChild<QProgressBar*>("ProgressBar");
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->height(), 20);
    }

    void rtPlusPageStartsEmpty() {
        TfrmMain w;
        auto* grid = w.findChild<QTableWidget*>("StringGrid1");
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->rowCount(), 1);
        for (const char* name : {"ComboBox1", "ComboBox2"}) {
            auto* box = w.findChild<QComboBox*>(name);
            // An editable box can hold text that is not among its entries, so an empty list and an
            // empty text are checked separately.
            QVERIFY(box->isEditable());
            QCOMPARE(box->count(), 0);
            QVERIFY(box->currentText().isEmpty());
        }
    }

    // The user drags a row border in the RT+ table's row header to change the row's height;
    // the choosers stay above the columns they fill.
    void rtPlusRowsResizeByMouse() {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The pages that are not current are hidden, and the row header's visibility checked below
        // needs its page in front.
        quillon::test::ClickTab(w, "TabSheet3");
        QTableWidget* grid = Find<QTableWidget>(w, "StringGrid1");
        // With three rows there is a neighbour below the dragged border, which shows that the drag
        // changes row 0 alone.
        grid->setRowCount(3);
        QHeaderView* rows = grid->verticalHeader();
        QVERIFY(rows->isVisible() && rows->width() > 0);
        // Interactive is the resize mode in which the user can drag a border; with Fixed or
        // ResizeToContents the drag below would change nothing.
        QCOMPARE(rows->sectionResizeMode(0), QHeaderView::Interactive);

        const int before = grid->rowHeight(0);
        // A header view is a scroll area and handles the mouse on its viewport, so the events go
        // there and not to the header itself.
        QWidget* strip = rows->viewport();
        // The last pixel row of row 0, close enough to the border to grab it. For a row that
        // starts at 0 and is 30 high this is y = 29.
        const QPoint border(rows->width() / 2, rows->sectionViewportPosition(0) + before - 1);
        QTest::mousePress(strip, Qt::LeftButton, {}, border);
        // Both moves are measured from the point of the press, so 7 and then 15 make a drag of 15
        // pixels in total, not 22.
        QTest::mouseMove(strip, border + QPoint(0, 7));
        QTest::mouseMove(strip, border + QPoint(0, 15));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, border + QPoint(0, 15));
        QCOMPARE(grid->rowHeight(0), before + 15);
        QCOMPARE(grid->rowHeight(1), before);

        // Column 0 has no chooser; ComboBox1 belongs to column 1 and ComboBox2 to column 2.
        for (int c = 1; c <= 2; ++c) {
            QComboBox* box =
                c == 1 ? Find<QComboBox>(w, "ComboBox1") : Find<QComboBox>(w, "ComboBox2");
            // Both x positions are converted to coordinates of the page, as the box and the grid's
            // columns have different parents. Starting from the viewport takes in the width of the
            // row header: with the viewport at 30 and the column at 100 within it, the column is
            // at 130, and a box from 129 to 131 passes.
            const int column =
                grid->viewport()->mapTo(Find<QWidget>(w, "TabSheet3"), QPoint(0, 0)).x() +
                grid->columnViewportPosition(c);
            QVERIFY2(
                std::abs(box->mapTo(Find<QWidget>(w, "TabSheet3"), QPoint(0, 0)).x() - column) <= 1,
                qPrintable(QString::number(c)));
        }
    }

    // The states expected here are those after construction alone, as checkBoxes() does not call
    // FormCreate.
    void checkBoxes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("checked");
        QTest::newRow("filter list") << "cbFilterlist"
                                     << "Benutze Filterliste" << true;
        QTest::newRow("hide") << "cbHide"
                              << "Verhindere wiederholte Einträge" << true;
        QTest::newRow("auto save") << "cbAutoSave"
                                   << "Automatisches Speichern der Textdatei" << false;
        QTest::newRow("match case") << "cbMatchCase"
                                    << "Beachte Groß/Kleinschreibung" << false;
        QTest::newRow("file name") << "cbWriteFilename"
                                   << "Audiodateiname einfügen" << false;
        QTest::newRow("instance") << "cbInstance"
                                  << "Nur eine Instanz zulassen" << true;
        QTest::newRow("auto save options") << "cbAutoSaveOptions"
                                           << "Optionen automatisch speichern" << true;
        QTest::newRow("similar") << "cbSimilar"
                                 << "Ähnliche Kombinationen" << false;
        QTest::newRow("auto filter") << "cbAutoFilter"
                                     << "Automatische Filterliste" << true;
        QTest::newRow("only auto") << "cbOnlyAuto"
                                   << "und ohne normaler Filterliste" << false;
    }
    void checkBoxes() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, checked);
        TfrmMain w;
        auto* box = w.findChild<QCheckBox*>(name);
        QVERIFY(box);
        QCOMPARE(box->text(), caption);
        QCOMPARE(box->isChecked(), checked);
    }

    void slidersAndMinutes() {
        TfrmMain w;
        // All three sliders share the range 0 to 100 and differ only in their starting value, so
        // one loop checks them; the name is the failure message when a slider is not found.
        const std::pair<const char*, int> sliders[] = {
            {"tbSimilar", 0}, {"tbAutoFilter", 70}, {"tbVolume", 100}};
        for (const auto& [name, value] : sliders) {
            auto* s = w.findChild<QSlider*>(name);
            QVERIFY2(s, name);
            QCOMPARE(s->minimum(), 0);
            QCOMPARE(s->maximum(), 100);
            QCOMPARE(s->value(), value);
            QCOMPARE(s->tickPosition(), QSlider::NoTicks);
        }
        auto* minutes = w.findChild<QSpinBox*>("seMinute");
        QCOMPARE(minutes->minimum(), 0);
        QCOMPARE(minutes->maximum(), 180);
        // From 30 the steps of 5 reach both limits exactly: six steps down to 0 and thirty steps
        // up to 180.
        QCOMPARE(minutes->singleStep(), 5);
        QCOMPARE(minutes->value(), 30);

        // This is another table than StringGrid1 on the RT+ page, which has three columns; the
        // names differ only in the final digit.
        auto* grid = w.findChild<QTableWidget*>("StringGrid");
        QCOMPARE(grid->columnCount(), 1);
        QCOMPARE(grid->rowCount(), 1);
    }

    void playerChoice() {
        TfrmMain w;
        auto* dvbv = w.findChild<QRadioButton*>("rbDVBV");
        auto* mpc = w.findChild<QRadioButton*>("rbMPC");
        auto* intern = w.findChild<QRadioButton*>("rbIntern");
        QVERIFY(!dvbv->isEnabled() && !dvbv->isChecked());
        QVERIFY(!mpc->isEnabled() && !mpc->isChecked());
        QVERIFY(intern->isEnabled() && intern->isChecked());
        QCOMPARE(intern->text(), QStringLiteral("Intern"));
        QCOMPARE(intern->toolTip(), QStringLiteral("Interner Player"));
        // They exclude each other.
        dvbv->setEnabled(true);
        // Checking a radio button in code unchecks another one only if the two share a parent or a
        // button group, so this line tests how the buttons are grouped. It works on the real
        // widgets without starting a player.
        dvbv->setChecked(true);
        QVERIFY(!intern->isChecked());
    }

    void contextMenu() {
        TfrmMain w;
        auto* menu = w.findChild<QMenu*>("PopupMenu");
        QVERIFY(menu);
        const QList<QAction*> actions = menu->actions();
        // A separator is an action too, so two commands and the line between them count as three.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->objectName(), QStringLiteral("pmSend"));
        QCOMPARE(actions[0]->text(), QStringLiteral("Sende an Filterliste"));
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->objectName(), QStringLiteral("pmFront"));
        QCOMPARE(actions[2]->text(), QStringLiteral("Immer im Vordergrund"));
        QVERIFY(actions[2]->isCheckable() && !actions[2]->isChecked());
    }

    // The window's menu opens over the list and over controls without a menu of their own;
    // the search field keeps its own edit menu.
    void rightClickOpensWindowMenu_data() {
        // The first two targets expect the window's own menu, the third expects that it stays
        // closed; which other menu the search field opens is not checked.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("windowMenu");
        QTest::newRow("list") << "RichEdit" << true;
        QTest::newRow("file label") << "lblFile" << true;
        QTest::newRow("search field") << "edSearch" << false;
    }
    void rightClickOpensWindowMenu() {
        QFETCH(QString, target);
        QFETCH(bool, windowMenu);
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* menu = w.findChild<QMenu*>("PopupMenu");
        QWidget* widget = w.findChild<QWidget*>(target);
        // A scroll area gets its context menu events through the viewport, so for the list the
        // event must be sent there. The label and the search field take it directly.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
        bool opened = false;
        // The zero timer fires as soon as an event loop runs: inside sendEvent if a menu runs its
        // own loop there, otherwise in the qWait below. The lambda holds references to local
        // variables, so it has to run before this function returns.
        QTimer::singleShot(0, [&] {
            // A control's own menu runs modally; close whatever menu is open.
            opened = menu->isVisible();
            // The visibility is recorded before this line because closing hides the menu. Without
            // the closing, a menu that runs modally would keep sendEvent from returning.
            if (auto* popup = QApplication::activePopupWidget()) popup->close();
        });
        // The event carries the same point twice, in the widget's coordinates and on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(widget, &event);
        QTest::qWait(20);
        // Covers both ways a menu can open: one seen by the timer may be closed again by now,
        // while one opened without a loop of its own may still be showing. Another control's menu
        // satisfies neither side.
        QCOMPARE(opened || menu->isVisible(), windowMenu);
        menu->close();
    }

    void onlyTheHeightChanges() {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The width is read from the shown window and not written as a number. What matters is
        // that the minimum and the maximum are both equal to it, which fixes it.
        const int width = w.width();
        QCOMPARE(w.minimumWidth(), width);
        QCOMPARE(w.maximumWidth(), width);
        QCOMPARE(w.minimumHeight(), 450);
        // A resize beyond the limits is clamped to them: 200 too wide comes back to the fixed
        // width, and a height of 300 rises to the minimum of 450.
        w.resize(width + 200, 300);
        QCOMPARE(w.width(), width);
        QCOMPARE(w.height(), 450);
        w.resize(width, 900);
        QCOMPARE(w.height(), 900);
    }

    // A window's outer rectangle comes back onto the available area of a screen.
    void keepOnScreen_data() {
        // frame is the rectangle before, available the usable part of the screen and placed the
        // result. Each QRect is given as x, y, width and height.
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1280, 1000);
        QTest::newRow("inside") << QRect(100, 50, 700, 600) << screen << QRect(100, 50, 700, 600);
        // The window moves just far enough to touch the right and lower edges: 1280 - 700 = 580
        // and 1000 - 600 = 400. Its size stays.
        QTest::newRow("from a larger screen")
            << QRect(1800, 900, 700, 600) << screen << QRect(580, 400, 700, 600);
        QTest::newRow("partly left and above")
            << QRect(-300, -40, 700, 600) << screen << QRect(0, 0, 700, 600);
        // A height above the screen's is cut, here from 1400 to 1000, and the top goes to 0. The x
        // of 100 fits and stays.
        QTest::newRow("taller than the screen")
            << QRect(100, 300, 700, 1400) << screen << QRect(100, 0, 700, 1000);
        // The width is not cut, unlike the height, which suits a window of fixed width. The left
        // edge takes precedence, so the right part hangs over by 220.
        QTest::newRow("wider than the screen")
            << QRect(100, 50, 1500, 600) << screen << QRect(0, 50, 1500, 600);
        // The available area begins at x 1920 and ends at 1920 + 1600 = 3520, so the largest x
        // that fits is 3520 - 700 = 2820. The y of 100 already fits between 30 and 900 and stays.
        QTest::newRow("second screen with a panel on top")
            << QRect(3500, 100, 700, 600) << QRect(1920, 30, 1600, 870)
            << QRect(2820, 100, 700, 600);
        // Only y changes, from 0 to the 30 where the available area begins; x 2000 lies between
        // 1920 and 2820.
        QTest::newRow("second screen, from above its panel")
            << QRect(2000, 0, 700, 600) << QRect(1920, 30, 1600, 870) << QRect(2000, 30, 700, 600);
    }
    void keepOnScreen() {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        QCOMPARE(quillon::KeepOnScreen(frame, available), placed);
    }

    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A message whose last character is a letter gets a full stop; the rows below show endings
        // that get none.
        QTest::newRow("letter") << "Stream-Lesefehler"
                                << "Stream-Lesefehler.";
        QTest::newRow("full stop") << "Fertig."
                                   << "Fertig.";
        QTest::newRow("parenthesis") << "Fehler (5)"
                                     << "Fehler (5)";
        // Only the end counts: the message starts with a quote but ends in a letter, so the full
        // stop is added.
        QTest::newRow("quote") << "'x' ist kein gültiger Integerwert"
                               << "'x' ist kein gültiger Integerwert.";
        QTest::newRow("umlaut") << "Größe"
                                << "Größe.";
        // An empty message must stay empty and not become a lone full stop.
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(quillon::ErrorBoxText(message), shown);
    }

    // The text file names as the window gives them to the core and gets them back.
    void textFileNameFor_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("textFile");
        QTest::newRow("mp2") << "/rec/x.mp2"
                             << "/rec/x.rds.txt";
        QTest::newRow("ts") << "/rec/x.ts"
                            << "/rec/x.rds.txt";
        // The name of a saved list is its own text file name and is returned unchanged, without a
        // second ending.
        QTest::newRow("saved list") << "/rec/x.rds.txt"
                                    << "/rec/x.rds.txt";
        // An empty result stands for a file without a text file; a plain .txt is one of these.
        QTest::newRow("other txt") << "/rec/x.txt"
                                   << "";
        // Endings are compared with their case, so .MP2 is not taken for .mp2.
        QTest::newRow("capitals") << "/rec/X.MP2"
                                  << "";
        // The ending must belong to the file name; the .mp2 here is part of the folder, and the
        // file x has none.
        QTest::newRow("dot in folder") << "/rec.mp2/x"
                                       << "";
        // The 250 letters are cut to 239, which with the eight characters of .rds.txt gives a name
        // of 247 characters.
        QTest::newRow("long") << "/" + QString(250, u'a') + ".mp2"
                              << "/" + QString(239, u'a') + ".rds.txt";
        // Characters, not UTF-16 units, are counted, none cut in two; a name keeps 255 bytes.
        const QString note = QString::fromUtf8("\xF0\x9D\x85\x9E");
        // Here the bytes set the limit: each character takes four in UTF-8, so 61 of them and the
        // ending make 244 + 8 = 252, while a 62nd would give 256. In UTF-16 each is a surrogate
        // pair, which must not be split.
        QTest::newRow("long, four-byte characters") << "/" + note.repeated(250) + ".ts"
                                                    << "/" + note.repeated(61) + ".rds.txt";
    }
    void textFileNameFor() {
        QFETCH(QString, path);
        QFETCH(QString, textFile);
        QCOMPARE(quillon::TextFileNameFor(path), textFile);
    }

    // Opening a file that has a text file switches "Abspielen": on for a recording that can be
    // played, off for a transport stream and a saved list; other files leave it as it was.
    void openingSwitchesPlay_data() {
        // Where opening should switch the button, playBefore is the opposite of playAfter, so a
        // button left alone fails the row. Where it should stay, both are equal.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("playBefore");
        QTest::addColumn<bool>("playAfter");
        QTest::newRow("mp2") << "x.mp2" << false << true;
        QTest::newRow("ts") << "x.ts" << true << false;
        QTest::newRow("saved list") << "x.rds.txt" << true << false;
        QTest::newRow("other txt") << "x.txt" << true << true;
        QTest::newRow("capitals") << "X.MP2" << false << false;
        QTest::newRow("dot in folder") << "rec.mp2/x" << true << true;
        QTest::newRow("long") << QString(250, u'a') + ".mp2" << false << true;
    }
    void openingSwitchesPlay() {
        QFETCH(QString, name);
        QFETCH(bool, playBefore);
        QFETCH(bool, playAfter);
        QTemporaryDir dir;
        // The row "dot in folder" writes its file into this folder, which has to exist first.
        QDir(dir.path()).mkdir("rec.mp2");
        const QString path = dir.filePath(name);
        // The comparison for .mp2 ignores case so that X.MP2 gets real MP2 content. Its button
        // then stays off because of the name and not because of unplayable data.
        if (name.endsWith(".ts"))
            quillon::rdsgen::WriteTs(path.toStdString(), {quillon::rdsgen::TProgram{}}, {2000, 0});
        else if (name.endsWith(".mp2", Qt::CaseInsensitive))
            quillon::rdsgen::WriteMp2(path.toStdString(), quillon::rdsgen::TProgram{}, {2000, 0});
        else
            quillon::test::WriteAll(path, "00:00:01    Gespeichert\r\n");
        // Confirms that the file was written, as a missing one could leave the button unchanged
        // and let some rows pass for the wrong reason.
        QVERIFY(QFileInfo(path).isFile());

        TfrmMain w;
        // Must exist before OpenFile, so that a message box during the opening is counted in
        // Unexpected.
        quillon::test::ModalAnswerer answerer;
        Find<QPushButton>(w, "btnPlay")->setEnabled(playBefore);
        w.OpenFile(path);
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->isEnabled(), playAfter);
        QCOMPARE(answerer.Unexpected, 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included after it.
QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
