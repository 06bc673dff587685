// The page "Schnitt" in the real window (offscreen, audio output "null"): filled from every
// scan and rebuild, emptied for a saved list, the selected title edited in its fields,
// previews with the internal player, rows added by hand, cutting, and its settings.
#include "WindowTestSupport.h"

#include "app/AudioPidDialog.h"
#include "app/CutJob.h"
#include "app/CutPage.h"
#include "app/TimeField.h"
#include "core/titles/Titles.h"
#include "tests/support/PcmOutput.h"
#include "tests/support/Songs.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

using namespace quillon;
using namespace quillon::test;

namespace {

// The songs of tests/support/Songs.h as a program of a recording.
rdsgen::TProgram SongProgram(std::uint16_t pid = 257, const std::string& name = {}) {
    rdsgen::TProgram program = SongsProgram();
    program.Pid = pid;
    program.Name = name;
    return program;
}

constexpr std::int64_t kLengthMs = 90000;

QString Cell(const TCutControls& page, int row, int column) {
    const QTableWidgetItem* item = page.sgTitles->item(row, column);
    return item ? item->text() : QString();
}

bool Checked(const TCutControls& page, int row) {
    return page.sgTitles->item(row, 0)->checkState() == Qt::Checked;
}

// The table's rows as text, one "start|end|artist|title" each.
QStringList TableRows(const TCutControls& page) {
    QStringList rows;
    for (int r = 0; r < page.sgTitles->rowCount(); ++r)
        rows.append(
            QStringList{Cell(page, r, 0), Cell(page, r, 1), Cell(page, r, 2), Cell(page, r, 3)}
                .join(u'|'));
    return rows;
}

QStringList ExpectedRows(const TTitleList& titles) {
    QStringList rows;
    for (const TTitle& t : titles)
        rows.append(QStringList{QString::fromStdString(TitleTimeText(t.Start)),
                                QString::fromStdString(TitleTimeText(t.End)),
                                QString::fromStdString(t.Artist), QString::fromStdString(t.Title)}
                        .join(u'|'));
    return rows;
}

// Where a player's position stopped moving.
double StoppedPosition(TGraph& graph) {
    double at = -1.0;
    for (int tries = 0; tries < 100; ++tries) {
        const double before = graph.GetPosition();
        QTest::qWait(200);
        if ((at = graph.GetPosition()) == before) break;
    }
    return at;
}

// Holds a cut on its thread when it has read half the recording, until GoOn.
class THoldAtHalfway {
public:
    THoldAtHalfway() {
        TCutJob::ProgressProbe = [this](int percent) {
            if (percent < 50 || Held) return;
            Held = true;
            Halfway.release();
            Resume.acquire();
        };
    }
    // A test that failed while the cut holds lets it go on, so that the window can end it.
    ~THoldAtHalfway() {
        Resume.release();
        TCutJob::ProgressProbe = nullptr;
    }
    // Waits, taking the window's events, until the cut holds.
    bool Reached() {
        return QTest::qWaitFor([this] { return Halfway.tryAcquire(); }, 60000);
    }
    void GoOn() { Resume.release(); }

private:
    bool Held = false; // the cut's thread only
    QSemaphore Halfway, Resume;
};

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class CutPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString recording;

private slots:
    void initTestCase() {
        qputenv("QUILLON_AUDIO_OUTPUT", "null");
        qputenv("QUILLON_INI", dir.filePath("Quillon.ini").toUtf8());
        recording = dir.filePath("songs.mp2");
        rdsgen::WriteMp2(recording.toStdString(), SongProgram(), {kLengthMs, 0});
    }

    void fillsAfterEveryScanAndRebuildAndEmptiesForASavedList() {
        TfrmMain w;
        QCOMPARE(Find<QTabWidget>(w, "PageControl1")->tabText(3), QStringLiteral("Schnitt"));
        const TCutControls page(w);
        QCOMPARE(page.sgTitles->rowCount(), 0);
        QVERIFY(!page.btnCut->isEnabled() && !page.btnAddTitle->isEnabled());

        w.OpenFile(recording);
        QVERIFY(std::abs(w.State().Duration - kLengthMs) < 50);
        const TTitleList titles = FindTitles(w.State().RecordList, w.State().Duration);
        QCOMPARE(TableRows(page), ExpectedRows(titles));
        QCOMPARE(page.sgTitles->rowCount(), 3);
        QCOMPARE(Cell(page, 0, 2), QStringLiteral("Zoë Brückner"));
        QCOMPARE(Cell(page, 1, 3), QStringLiteral("Blue Morning"));
        QCOMPARE(Cell(page, 2, 2), QStringLiteral("Hansi & die Wendelsteiner"));
        QCOMPARE(Cell(page, 2, 1), QString::fromStdString(TitleTimeText(w.State().Duration)));
        for (int r = 0; r < 3; ++r) QVERIFY(Checked(page, r));
        QVERIFY(page.btnCut->isEnabled() && page.btnAddTitle->isEnabled());

        // "Aktualisieren" finds the titles again: edits and unchecked rows are gone.
        page.sgTitles->item(0, 0)->setCheckState(Qt::Unchecked);
        page.sgTitles->selectRow(1);
        QTest::keyClicks(page.edArtist, QStringLiteral("X"));
        QCOMPARE(Cell(page, 1, 2), QStringLiteral("The Lakeside FiveX"));
        Find<QPushButton>(w, "btnFilter")->click();
        QCOMPARE(TableRows(page), ExpectedRows(titles));
        QVERIFY(Checked(page, 0));

        // A saved list shown again has no records: nothing to cut.
        Find<QPushButton>(w, "btnSave")->click();
        w.OpenFile(dir.filePath("songs.rds.txt"));
        QCOMPARE(page.sgTitles->rowCount(), 0);
        QVERIFY(!page.btnCut->isEnabled() && !page.btnAddTitle->isEnabled());
        QVERIFY(!page.seStart->isEnabled() && !page.btnPlayStart->isEnabled());
        QFile::remove(dir.filePath("songs.rds.txt"));
    }

    void editsTheSelectedTitleInItsFields() {
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        QVERIFY(!page.seStart->isEnabled());
        page.sgTitles->selectRow(1);
        QVERIFY(page.seStart->isEnabled() && page.edTitle->isEnabled());
        const TTitle second = page.Titles()[1];
        QCOMPARE(page.seStart->text(), Cell(page, 1, 0));
        QCOMPARE(page.seEnd->text(), Cell(page, 1, 1));
        QCOMPARE(page.edArtist->text(), QStringLiteral("The Lakeside Five"));
        QCOMPARE(page.edTitle->text(), QStringLiteral("Blue Morning"));

        // One frame (24 ms at 48 kHz) by the arrows, one second by Page Up/Down and the buttons.
        page.seStart->setFocus();
        QTest::keyClick(page.seStart, Qt::Key_Up);
        QCOMPARE(page.Titles()[1].Start, second.Start + 24);
        page.seStart->stepBy(-2);
        QCOMPARE(page.Titles()[1].Start, second.Start - 24);
        QTest::keyClick(page.seStart, Qt::Key_PageUp);
        QCOMPARE(page.Titles()[1].Start, second.Start + 976);
        page.btnStartBack->click();
        page.btnStartBack->click();
        QCOMPARE(page.Titles()[1].Start, second.Start - 1024);
        page.btnEndForward->click();
        QCOMPARE(page.Titles()[1].End, second.End + 1000);
        QCOMPARE(Cell(page, 1, 1), QString::fromStdString(TitleTimeText(second.End + 1000)));

        // Typed times: fewer decimals are tenths; a time past the recording is not taken.
        page.seStart->selectAll();
        QTest::keyClicks(page.seStart, QStringLiteral("0:00:31.5"));
        QTest::keyClick(page.seStart, Qt::Key_Return);
        QCOMPARE(page.Titles()[1].Start, 31500);
        QCOMPARE(Cell(page, 1, 0), QStringLiteral("00:00:31.500"));
        QCOMPARE(page.seStart->text(), QStringLiteral("00:00:31.500"));
        page.seEnd->selectAll();
        QTest::keyClicks(page.seEnd, QStringLiteral("02:00:00.000"));
        QTest::keyClick(page.seEnd, Qt::Key_Return);
        QCOMPARE(page.Titles()[1].End, second.End + 1000);
        QCOMPARE(page.seEnd->text(), QString::fromStdString(TitleTimeText(second.End + 1000)));

        // The texts: what is typed goes to the row, kept when another row was selected between.
        page.edTitle->selectAll();
        QTest::keyClicks(page.edTitle, QStringLiteral("Blauer Morgen / Live"));
        QCOMPARE(Cell(page, 1, 3), QStringLiteral("Blauer Morgen / Live"));
        page.sgTitles->selectRow(0);
        QCOMPARE(page.edTitle->text(), QStringLiteral("Grüße aus Tölz"));
        page.sgTitles->selectRow(1);
        QCOMPARE(page.edTitle->text(), QStringLiteral("Blauer Morgen / Live"));
        QCOMPARE(page.seStart->text(), QStringLiteral("00:00:31.500"));
    }

    void parsesTypedTimes() {
        const struct {
            const char* text;
            std::int64_t ms; // -1: no time
        } cases[] = {
            {"00:01:02.345", 62345},
            {"1:00:00", 3600000},
            {"01:02", 62000},
            {"00:00:07,5", 7500},
            {"12:34:56.78", 45296780},
            {"00:60:00", -1},
            {"00:00:61", -1},
            {"abc", -1},
            {"", -1},
        };
        for (const auto& c : cases) {
            const auto ms = ParsePlayTime(QString::fromLatin1(c.text));
            QVERIFY2(ms.value_or(-1) == c.ms, c.text);
        }
    }

    void previewsStartAndEndAndStopsWhatPlays() {
        TfrmMain w;
        w.show();
        w.OpenFile(recording);
        const TCutControls page(w);
        Find<QPushButton>(w, "btnPlay")->click();
        QVERIFY(w.State().Play.Running());

        page.sgTitles->selectRow(1);
        const TTitle second = page.Titles()[1];
        page.btnPlayStart->click();
        QVERIFY(!w.State().Play.Graph);
        QCOMPARE(Find<QPushButton>(w, "btnPlay")->text(), QStringLiteral("Abspielen"));
        QVERIFY(page.PreviewGraph() && page.PreviewGraph()->State() == 2);
        QTest::qWait(300);
        const double atStart = page.PreviewGraph()->GetPosition();
        QVERIFY2(std::abs(atStart - static_cast<double>(second.Start) / 1000.0) < 1.5,
                 qPrintable(QString::number(atStart)));

        // "Ende anhören": the five seconds before the end.
        page.btnPlayEnd->click();
        QVERIFY(page.PreviewGraph()->State() == 2);
        QTest::qWait(300);
        const double beforeEnd = page.PreviewGraph()->GetPosition();
        QVERIFY2(std::abs(beforeEnd - static_cast<double>(second.End - 5000) / 1000.0) < 1.5,
                 qPrintable(QString::number(beforeEnd)));

        // The list's own playback ends a preview.
        page.btnPlayStart->click();
        QVERIFY(page.PreviewGraph());
        Find<QPushButton>(w, "btnPlay")->click();
        QVERIFY(!page.PreviewGraph());
        QVERIFY(w.State().Play.Running());
    }

    // Each preview sends five seconds of sound to the output, the first one after opening too,
    // and stops where its range ends ("pcm" writes the sound as fast as it is decoded).
    void previewsPlayFiveSecondsOfSound() {
        TPcmOutput output;
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        page.sgTitles->selectRow(1);
        const TTitle second = page.Titles()[1];
        page.btnPlayStart->click();
        QVERIFY(page.PreviewGraph() && page.PreviewGraph()->Valid());
        QVERIFY(std::abs(StoppedPosition(*page.PreviewGraph()) -
                         static_cast<double>(second.Start + 5000) / 1000.0) < 0.05);
        page.btnPlayEnd->click();
        QVERIFY(std::abs(StoppedPosition(*page.PreviewGraph()) -
                         static_cast<double>(second.End) / 1000.0) < 0.05);
        page.Page->StopPreview();
        const double seconds = output.Seconds();
        QVERIFY2(std::abs(seconds - 10.0) < 0.05, qPrintable(QString::number(seconds)));
    }

    void addsAndRemovesTitlesByHand() {
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        const int line = LineStarting(w, QStringLiteral("00:00:56"));
        QVERIFY(line > 0);
        CaretTo(w, line);
        const QString next = ShownLines(w).at(line + 1);
        const auto nextMs = ParsePlayTime(next.left(8));
        QVERIFY(nextMs && *nextMs > 56000);

        page.btnAddTitle->click();
        QCOMPARE(page.sgTitles->rowCount(), 4);
        // Placed by its start, checked, selected, with empty texts to fill in.
        QCOMPARE(page.Titles()[2].Start, 56000);
        QCOMPARE(page.Titles()[2].End, *nextMs);
        QVERIFY(Checked(page, 2));
        QCOMPARE(page.sgTitles->currentRow(), 2);
        QCOMPARE(page.seStart->text(), QStringLiteral("00:00:56.000"));
        QVERIFY(page.edArtist->text().isEmpty());

        // The last line: the title ends with the recording.
        CaretTo(w, static_cast<int>(ShownLines(w).size()) - 1);
        page.btnAddTitle->click();
        QCOMPARE(page.Titles().back().End, w.State().Duration);

        // Removed: the row below takes the selection.
        const TTitle below = page.Titles()[3];
        page.sgTitles->selectRow(2);
        page.btnRemoveTitle->click();
        QCOMPARE(page.sgTitles->rowCount(), 4);
        QCOMPARE(page.Titles()[2], below);
        QCOMPARE(page.sgTitles->currentRow(), 2);
        QCOMPARE(page.seStart->Value(), below.Start);
    }

    void cutsTheCheckedTitles() {
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        QTemporaryDir out;
        page.edFolder->setText(out.filePath("Lieder"));
        page.sgTitles->item(1, 0)->setCheckState(Qt::Unchecked);
        page.sgTitles->selectRow(0);
        page.edTitle->end(false);
        QTest::keyClicks(page.edTitle, QStringLiteral(" (live)"));

        ModalAnswerer answerer;
        QString text;
        QWidget* parent = nullptr;
        answerer.Then([&](QWidget* box) {
            parent = box->parentWidget();
            ClickButton(QMessageBox::Ok, &text)(box);
        });
        Find<QProgressBar>(w, "ProgressBar")->setValue(0);
        QVERIFY(Cut(page));
        QCOMPARE(answerer.Seen, QStringList({"Quillon"}));
        QCOMPARE(
            text,
            QStringLiteral("2 Titel geschnitten.\nZielordner: %1").arg(out.filePath("Lieder")));
        QCOMPARE(parent, &w);
        QCOMPARE(Find<QProgressBar>(w, "ProgressBar")->value(), 100);
        QCOMPARE(FilesIn(out.filePath("Lieder")),
                 QStringList({"Hansi & die Wendelsteiner - Bergfeuer.mp2",
                              "Zoë Brückner - Grüße aus Tölz (live).mp2"}));
        QVERIFY(ReadAll(out.filePath("Lieder/Zoë Brückner - Grüße aus Tölz (live).mp2"))
                    .startsWith("ID3"));
        // The pause search never moves the recording's end: the last title keeps its last frame.
        QVERIFY(ReadAll(out.filePath("Lieder/Hansi & die Wendelsteiner - Bergfeuer.mp2"))
                    .endsWith(ReadAll(recording).right(1000)));

        // Once more: the files stay, the new ones get " (2)".
        answerer.Then(ClickButton(QMessageBox::Ok));
        QVERIFY(Cut(page));
        QCOMPARE(FilesIn(out.filePath("Lieder")).size(), 4);
        QVERIFY(
            QFile::exists(out.filePath("Lieder/Hansi & die Wendelsteiner - Bergfeuer (2).mp2")));

        // A folder that cannot be made: the error box, no report of cut titles.
        WriteAll(out.filePath("Datei"), "x");
        page.edFolder->setText(out.filePath("Datei/Lieder"));
        QString error;
        answerer.Then([&](QWidget* box) {
            QCOMPARE(box->objectName(), QStringLiteral("ErrorBox"));
            QCOMPARE(box->parentWidget(), &w);
            ClickButton(QMessageBox::Ok, &error)(box);
        });
        QVERIFY(Cut(page));
        QVERIFY2(error.contains(QStringLiteral("kann nicht erstellt werden")), qPrintable(error));
        QCOMPARE(answerer.Unexpected, 0);
    }

    // A row whose start is not before its end shows in red and is named in the message as
    // skipped; the others are cut.
    void showsAndNamesRowsThatCannotBeCut() {
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        const auto red = [&page](int row) {
            return page.sgTitles->item(row, 0)->foreground().color() == QColor(Qt::red) &&
                   page.sgTitles->item(row, 1)->foreground().color() == QColor(Qt::red) &&
                   !page.sgTitles->item(row, 1)->toolTip().isEmpty();
        };
        for (int r = 0; r < 3; ++r) QVERIFY(!red(r));
        page.sgTitles->selectRow(1);
        const TTitle second = page.Titles()[1];
        const struct {
            std::int64_t end;
            bool invalid;
        } ends[] = {{second.Start - 1000, true},
                    {second.Start + 1, false},
                    {second.Start, true},
                    {second.End, false},
                    {second.Start, true}};
        for (const auto& e : ends) {
            page.seEnd->SetValue(e.end);
            QCOMPARE(red(1), e.invalid);
            QVERIFY(!red(0) && !red(2));
        }
        // Shown again after another row was selected.
        page.sgTitles->selectRow(0);
        QVERIFY(red(1));

        QTemporaryDir out;
        page.edFolder->setText(out.path());
        ModalAnswerer answerer;
        QString text;
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        QVERIFY(Cut(page));
        QCOMPARE(text, QStringLiteral("2 Titel geschnitten.\nZielordner: %1\n\n"
                                      "1 Titel übersprungen, weil der Anfang nicht vor dem Ende "
                                      "liegt:\n%2  The Lakeside Five - Blue Morning")
                           .arg(out.path(), QString::fromStdString(TitleTimeText(second.Start))));
        QCOMPARE(FilesIn(out.path()).size(), 2);
        QCOMPARE(answerer.Unexpected, 0);
    }

    // "~" at the start of "Zielordner" is the home folder, as in a shell.
    void targetFolderStartsAtHomeWithTilde() {
        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        page.edFolder->setText(QStringLiteral("~/Lieder"));
        QCOMPARE(page.Page->TargetFolder(), home.filePath("Lieder"));
        for (int r = 1; r < 3; ++r) page.sgTitles->item(r, 0)->setCheckState(Qt::Unchecked);
        ModalAnswerer answerer;
        QString text;
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        QVERIFY(Cut(page));
        qputenv("HOME", savedHome);
        QCOMPARE(
            text,
            QStringLiteral("1 Titel geschnitten.\nZielordner: %1").arg(home.filePath("Lieder")));
        QCOMPARE(FilesIn(home.filePath("Lieder")).size(), 1);
        QVERIFY(!QFileInfo::exists(dir.filePath("~")));
    }

    // A recording without RT+ titles: the empty page says how to make rows by hand.
    void emptyPageHintsAtNewTitle() {
        QTemporaryDir plainDir;
        const QString plain = plainDir.filePath("ohne.mp2");
        const rdsgen::TProgram program = TextProgram({"Guten Morgen", "Das Wetter"});
        rdsgen::WriteMp2(plain.toStdString(), program, LengthFor(program));

        TfrmMain w;
        const TCutControls page(w);
        QVERIFY(page.lblNoTitles->isHidden()); // nothing open
        w.OpenFile(plain);
        QCOMPARE(page.sgTitles->rowCount(), 0);
        QVERIFY(!page.lblNoTitles->isHidden());
        QVERIFY(page.lblNoTitles->text().contains(QStringLiteral("\"Neuer Titel\"")));
        CaretTo(w, 0);
        page.btnAddTitle->click();
        QCOMPARE(page.sgTitles->rowCount(), 1);
        QVERIFY(page.lblNoTitles->isHidden());
        page.btnRemoveTitle->click();
        QVERIFY(!page.lblNoTitles->isHidden());
        w.OpenFile(recording);
        QVERIFY(page.lblNoTitles->isHidden());
    }

    // "Abbrechen" while a cut runs: the window works meanwhile, the cut stops, the files done
    // stay, none in progress is left, and the message says so with the count.
    void cancelsACutAndKeepsTheFilesDone() {
        // Four times the songs: twelve titles.
        const QString longer = dir.filePath("lang.mp2");
        WriteAll(longer, ReadAll(recording).repeated(4));
        TfrmMain w;
        w.OpenFile(longer);
        const TCutControls page(w);
        QCOMPARE(page.sgTitles->rowCount(), 12);
        QTemporaryDir out;
        page.edFolder->setText(out.path());
        QVERIFY(page.btnCancelCut->isHidden());

        THoldAtHalfway hold;
        ModalAnswerer answerer;
        QString text;
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        page.btnCut->click();
        QVERIFY(page.IsCutting());
        QVERIFY(!page.btnCut->isEnabled());
        QVERIFY(!page.btnCancelCut->isHidden() && page.btnCancelCut->isEnabled());
        QVERIFY(hold.Reached());
        // The progress shows, and the page takes input while the cut runs.
        QTRY_VERIFY(Find<QProgressBar>(w, "ProgressBar")->value() >= 50 &&
                    Find<QProgressBar>(w, "ProgressBar")->value() < 100);
        page.sgTitles->selectRow(5);
        QCOMPARE(page.seStart->Value(), page.Titles()[5].Start);
        page.btnCancelCut->click();
        QVERIFY(!page.btnCancelCut->isEnabled());
        hold.GoOn();
        QVERIFY(QTest::qWaitFor([&] { return !page.IsCutting(); }, 60000));

        const QStringList files = FilesIn(out.path());
        QVERIFY2(!files.isEmpty() && files.size() < 12, qPrintable(files.join(u',')));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), files);
        QCOMPARE(text, QStringLiteral("%1 Titel geschnitten.\nZielordner: %2\n\n"
                                      "Abgebrochen: die übrigen Titel sind nicht geschnitten.")
                           .arg(files.size())
                           .arg(out.path()));
        QVERIFY(page.btnCancelCut->isHidden());
        QVERIFY(page.btnCut->isEnabled());
        QCOMPARE(answerer.Unexpected, 0);
    }

    // A window closed while a cut runs stops the cut and leaves no file in progress.
    void closingTheWindowStopsTheCut() {
        QTemporaryDir out;
        auto* w = new TfrmMain;
        w->OpenFile(recording);
        const TCutControls page(*w);
        page.edFolder->setText(out.path());
        THoldAtHalfway hold;
        ModalAnswerer answerer;
        page.btnCut->click();
        QVERIFY(hold.Reached());
        hold.GoOn();
        delete w;
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), FilesIn(out.path()));
        QTest::qWait(50);
        QVERIFY(answerer.Seen.isEmpty());
    }

    // A title that cannot be written is named with its failure, and the count; the others are
    // cut. Here the name does not fit a folder path of the longest length the system takes.
    void namesTheTitlesThatCouldNotBeWritten() {
        QTemporaryDir out;
        QString folder = out.path();
        const int length = PATH_MAX - 1 - 60;
        while (folder.size() < length) {
            const int left = length - static_cast<int>(folder.size());
            const int part = left > 150 ? 100 : left - 1;
            folder += u'/' + QString(part, u'd');
        }
        QVERIFY(QDir().mkpath(folder));
        TfrmMain w;
        w.OpenFile(recording);
        const TCutControls page(w);
        page.edFolder->setText(folder);
        page.sgTitles->selectRow(1);
        page.edTitle->selectAll();
        QTest::keyClicks(page.edTitle, QString(60, u'x'));
        const TTitle refused = page.Titles()[1];

        ModalAnswerer answerer;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        answerer.Then([&](QWidget* box) {
            icon = qobject_cast<QMessageBox*>(box)->icon();
            ClickButton(QMessageBox::Ok, &text)(box);
        });
        QVERIFY(Cut(page));
        QCOMPARE(FilesIn(folder).size(), 2);
        const QString expected =
            QStringLiteral(
                "2 Titel geschnitten.\nZielordner: %1\n\n1 Titel nicht geschnitten:\n%2  "
                "The Lakeside Five - %3: Datei ")
                .arg(folder, QString::fromStdString(TitleTimeText(refused.Start)),
                     QString(60, u'x'));
        QVERIFY2(text.startsWith(expected), qPrintable(text));
        QVERIFY2(
            text.endsWith(QStringLiteral(".mp2\" kann nicht erstellt werden. File name too long")),
            qPrintable(text));
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(answerer.Unexpected, 0);
    }

    void cutsTheChosenProgramOfATransportStream() {
        QTemporaryDir tsDir;
        const QString path = tsDir.filePath("zwei.ts");
        const rdsgen::TProgram other = TextProgram({"Anderes Programm"}, 257, "Radio Isartal");
        rdsgen::WriteTs(path.toStdString(), {other, SongProgram(258, "Kanal Zwei")},
                        {kLengthMs, 0});

        TfrmMain w;
        ModalAnswerer answerer;
        answerer.Then([](QWidget* widget) {
            auto* dialog = qobject_cast<TfrmAudioPID*>(widget);
            QVERIFY(dialog);
            dialog->cbxAudioPID->setEditText(QStringLiteral("Kanal Zwei"));
            dialog->btnOK->click();
        });
        w.OpenFile(path);
        const TCutControls page(w);
        QCOMPARE(page.sgTitles->rowCount(), 3);

        // The preview plays the chosen program.
        page.sgTitles->selectRow(2);
        page.btnPlayStart->click();
        QVERIFY(page.PreviewGraph() && page.PreviewGraph()->State() == 2);
        QVERIFY(page.PreviewGraph()->SelectAudioPid(258));
        QVERIFY(!page.PreviewGraph()->SelectAudioPid(259));
        QTest::qWait(300);
        const double at = page.PreviewGraph()->GetPosition();
        QVERIFY2(std::abs(at - static_cast<double>(page.Titles()[2].Start) / 1000.0) < 1.5,
                 qPrintable(QString::number(at)));

        // Without a folder of its own the files go beside the recording.
        page.sgTitles->item(0, 0)->setCheckState(Qt::Unchecked);
        page.sgTitles->item(1, 0)->setCheckState(Qt::Unchecked);
        QString text;
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        QVERIFY(Cut(page));
        QCOMPARE(text, QStringLiteral("1 Titel geschnitten.\nZielordner: %1").arg(tsDir.path()));
        const QByteArray cut = ReadAll(tsDir.filePath("Hansi & die Wendelsteiner - Bergfeuer.mp2"));
        QVERIFY(cut.startsWith("ID3"));
        QVERIFY(cut.size() > 100000); // about 22 s at 192 kbit/s
        QCOMPARE(answerer.Unexpected, 0);
    }

    // An AAC recording: its frame time steps the fields, its titles become .aac files.
    void cutsAnAacRecording() {
        QTemporaryDir aacDir;
        const QString path = aacDir.filePath("songs.aac");
        rdsgen::TProgram program = SongProgram();
        program.Audio.Codec = rdsgen::TCodec::Aac;
        program.Audio.BitrateKbps = 96;
        rdsgen::WriteAac(path.toStdString(), program, {kLengthMs, 0});

        TfrmMain w;
        w.OpenFile(path);
        const TCutControls page(w);
        QCOMPARE(page.sgTitles->rowCount(), 3);
        page.sgTitles->selectRow(1);
        const std::int64_t start = page.Titles()[1].Start;
        // The arrows land on frame starts (1024 samples at 48 kHz: 21.33 ms), not on 21 ms steps:
        // from the first start after the title's, 3 frames are 64 ms and 375 frames 8 s.
        page.seStart->setFocus();
        QTest::keyClick(page.seStart, Qt::Key_Up);
        const std::int64_t first = page.Titles()[1].Start;
        QVERIFY(first > start && first <= start + 22);
        page.seStart->stepBy(3);
        QCOMPARE(page.Titles()[1].Start, first + 64);
        page.seStart->stepBy(372);
        QCOMPARE(page.Titles()[1].Start, first + 8000);
        page.seStart->stepBy(-375);
        QCOMPARE(page.Titles()[1].Start, first);

        ModalAnswerer answerer;
        QString text;
        answerer.Then(ClickButton(QMessageBox::Ok, &text));
        QVERIFY(Cut(page));
        QCOMPARE(text, QStringLiteral("3 Titel geschnitten.\nZielordner: %1").arg(aacDir.path()));
        const QByteArray cut = ReadAll(aacDir.filePath("The Lakeside Five - Blue Morning.aac"));
        QVERIFY(cut.startsWith("ID3"));
        QVERIFY(cut.size() > 100000); // about 22 s at 96 kbit/s
        QCOMPARE(answerer.Unexpected, 0);
    }

    // Each change is stored at once, in the section "Cut"; loading them stores nothing.
    void keepsItsSettingsInTheSettingsFile() {
        const QString ini = dir.filePath("Quillon.ini");
        const QString musik = dir.filePath("Musik");
        QFile::remove(ini);
        {
            TfrmMain w;
            w.FormCreate();
            const TCutControls page(w);
            QVERIFY(page.cbAlign->isChecked());
            QCOMPARE(page.seAlign->value(), 10);
            QVERIFY(page.edFolder->text().isEmpty());
            QVERIFY(!QFile::exists(ini));
            page.cbAlign->click();
            QVERIFY(!page.seAlign->isEnabled());
            QVERIFY(ReadAll(ini).contains("AlignToPauses=0"));
            page.seAlign->setValue(4);
            const auto typeFolder = [&page](const QString& folder) {
                page.edFolder->setFocus();
                page.edFolder->selectAll();
                QTest::keyClicks(page.edFolder, folder);
                QTest::keyClick(page.edFolder, Qt::Key_Return);
            };
            typeFolder(musik);
            QVERIFY(ReadAll(ini).contains(("TargetFolder=" + musik).toUtf8()));

            // "…" chooses the folder in a dialog of the main window.
            ModalAnswerer answerer;
            QWidget* parent = nullptr;
            QString start;
            answerer.Then([&](QWidget* widget) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                QVERIFY(dialog);
                parent = dialog->parentWidget();
                start = dialog->directory().path();
                static_cast<QDialog*>(dialog)->accept(); // as its "Choose" button does
            });
            page.btnFolder->click();
            QCOMPARE(parent, &w);
            QCOMPARE(start, dir.path()); // the nearest folder that exists
            QCOMPARE(page.edFolder->text(), dir.path());
            QVERIFY(ReadAll(ini).contains(("TargetFolder=" + dir.path()).toUtf8()));
            typeFolder(musik);
        }
        const QByteArray stored = ReadAll(ini);
        QVERIFY2(stored.contains("[Cut]") && !stored.contains("[Position]"), stored.constData());
        TfrmMain w;
        w.FormCreate();
        const TCutControls page(w);
        QVERIFY(!page.cbAlign->isChecked());
        QVERIFY(!page.seAlign->isEnabled());
        QCOMPARE(page.seAlign->value(), 4);
        QCOMPARE(page.edFolder->text(), musik);
        QCOMPARE(ReadAll(ini), stored);
        QFile::remove(ini);
    }
};

QTEST_MAIN(CutPageTest)
#include "test_cut_page.moc"
