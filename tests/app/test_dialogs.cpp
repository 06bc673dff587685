// The window's dialogs and message boxes: each stands above the main window (also when that
// stays on top), the PID dialog shows its whole title, Qt's own texts in them are German, and
// the open dialog leaves nothing behind.
#include "WindowTestSupport.h"

#include "app/AudioPidDialog.h"
#include "app/QtTranslations.h"

#include <QAction>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;

namespace {

QString WriteRecording(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    const auto program = TextProgram({"Guten Morgen"});
    rdsgen::WriteMp2(path.toStdString(), program, LengthFor(program));
    return path;
}

QString WriteTwoPidStream(const QTemporaryDir& dir) {
    const QString path = dir.filePath("zwei.ts");
    const auto first = TextProgram({"Erstes Programm"}, 257, "Radio Isartal");
    const auto second = TextProgram({"Zweites Programm"}, 258, "Kanal Zwei");
    rdsgen::WriteTs(path.toStdString(), {first, second}, LengthFor(first));
    return path;
}

// Whether a dialog belongs to the main window: its child, and shown as the window's
// transient, which the window manager keeps above it.
bool StandsAbove(const QWidget* dialog, const QWidget& main) {
    return dialog->parentWidget() == &main && dialog->windowHandle() != nullptr &&
           dialog->windowHandle()->transientParent() == main.windowHandle();
}

QWidget* VisibleTopLevelOtherThan(const QWidget& main) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w != &main && w->isVisible()) return w;
    return nullptr;
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void everyDialogStandsAboveTheWindow_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::newRow("rescan question") << "rescan"
                                         << "Frage";
        QTest::newRow("error box") << "missing"
                                   << "Quillon";
        QTest::newRow("PID dialog") << "pids"
                                    << "Audio PID auswählen";
        QTest::newRow("open dialog") << "open"
                                     << "";
        QTest::newRow("save dialog") << "save"
                                     << "Save to File: ";
    }
    void everyDialogStandsAboveTheWindow() {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QTemporaryDir dir;
        TfrmMain w;
        Find<QAction>(w, "pmFront")->trigger(); // "Immer im Vordergrund" checked
        QVERIFY(Find<QAction>(w, "pmFront")->isChecked());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        ModalAnswerer answerer;
        bool above = false;
        answerer.Then([&](QWidget* dialog) {
            above = StandsAbove(dialog, w);
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                QAbstractButton* no = box->button(QMessageBox::No);
                (no ? no : box->button(QMessageBox::Ok))->click();
            } else {
                qobject_cast<QDialog*>(dialog)->reject();
            }
        });
        if (action == "rescan") {
            const QString path = WriteRecording(dir, "x.mp2");
            WriteAll(dir.filePath("x.rds.txt"), "00:00:01    Gespeichert\r\n");
            w.OpenFile(path);
        } else if (action == "missing") {
            w.OpenFile(dir.filePath("fehlt.mp2"));
        } else if (action == "pids") {
            w.OpenFile(WriteTwoPidStream(dir));
        } else if (action == "open") {
            Find<QPushButton>(w, "btnOpen")->click();
        } else {
            Find<QPlainTextEdit>(w, "RichEdit")->setPlainText(QStringLiteral("00:00:01    Liste"));
            Find<QPushButton>(w, "btnSaveAs")->click();
        }
        QCOMPARE(answerer.Seen.size(), 1);
        if (!title.isEmpty()) QCOMPARE(answerer.Seen.front(), title);
        QVERIFY(above);
        QCOMPARE(answerer.Unexpected, 0);
    }

    // The window manager shortens a title that is wider than the window ("Audi…ählen"): the PID
    // dialog leaves room for its title in bold and for the buttons of the title bar.
    void pidDialogIsWiderThanItsTitle() {
        TfrmAudioPID dialog;
        QFont bold = dialog.font();
        bold.setBold(true);
        const int title = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
        QVERIFY2(dialog.width() >= title + 4 * dialog.fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 for a title of %2").arg(dialog.width()).arg(title)));
        QCOMPARE(dialog.minimumWidth(), dialog.maximumWidth());
    }

    // Qt's standard texts are German whatever the system language is.
    void qtTextsAreGerman() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(InstallQtTranslations());

        QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));

        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList entries;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator()) entries.append(a->text());
        QVERIFY2(!entries.isEmpty() && entries.front().startsWith(QStringLiteral("&Rückgängig")),
                 qPrintable(entries.join('|')));

        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Dateien des Typs:"));
    }

    // Accepting the open dialog while its completion list is up leaves neither the dialog nor
    // the list on screen.
    void openDialogLeavesNothingOnScreen() {
        QTemporaryDir dir;
        const QString a = WriteRecording(dir, "aufnahme1.mp2");
        WriteRecording(dir, "aufnahme2.mp2");
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Find<QFileDialog>(w, "OpenDialog")->setDirectory(dir.path());

        ModalAnswerer answerer;
        bool completionShown = false;
        answerer.Then([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name && name->completer());
            // The list stays up while what is typed matches a file.
            QTest::keyClicks(name, QStringLiteral("aufnahme"));
            QTRY_VERIFY(name->completer()->popup()->isVisible());
            QTest::keyClicks(name, QStringLiteral("1.mp2"));
            completionShown = name->completer()->popup()->isVisible();
            QMetaObject::invokeMethod(dialog, "accept");
        });
        Find<QPushButton>(w, "btnOpen")->click();

        QVERIFY(completionShown);
        QCOMPARE(w.State().AudioFileName, a);
        QTest::qWait(50);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QWidget* left = VisibleTopLevelOtherThan(w);
        QVERIFY2(left == nullptr, left ? left->metaObject()->className() : "");
    }
};

QTEST_MAIN(DialogsTest)
#include "test_dialogs.moc"
